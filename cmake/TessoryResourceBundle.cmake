# tessory_resource_bundle(<name> <source folder>): copies the bundle folder
# into <build>/share/tessory/<name>.bundle, where the executables of the
# build tree find it (platform/files/ResourceBundleLocation), as the target
# <name>Bundle. The copy is made anew whenever a file of the bundle changes,
# so a file removed from the sources leaves the copy too. A target that reads
# the bundle depends on <name>Bundle.
function(tessory_resource_bundle name source)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${source}/*")
  set(share "${CMAKE_BINARY_DIR}/share/tessory")
  set(destination "${share}/${name}.bundle")
  set(stamp "${share}/.${name}.bundle.copied")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${destination}"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${source}" "${destination}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${files}
    COMMENT "Copying ${name}.bundle into the build tree"
    VERBATIM)
  add_custom_target(${name}Bundle ALL DEPENDS "${stamp}")
endfunction()
