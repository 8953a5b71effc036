# Finds relative includes that leave their own library: a quoted include
# holding ".." that, resolved from the including file's folder, lands outside
# the library folder (a folder directly below one of ROOTS). Such an include
# bypasses the include folders the layers offer, so a lower layer could reach
# a higher one. Fails naming each one.
# cmake -DROOTS=<list of folders holding libraries> -P TessoryRelativeIncludeProbe.cmake
set(findings "")
foreach(root IN LISTS ROOTS)
  get_filename_component(root "${root}" ABSOLUTE)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false "${root}/*.hpp" "${root}/*.cpp" "${root}/*.h" "${root}/*.cc")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH inside "${root}" "${source}")
    string(REGEX MATCH "^[^/]+" library "${inside}")
    set(library_folder "${root}/${library}")
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\.[^\"]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      get_filename_component(folder "${source}" DIRECTORY)
      get_filename_component(target "${folder}/${included}" ABSOLUTE)
      string(FIND "${target}/" "${library_folder}/" at)
      if(NOT at EQUAL 0)
        string(APPEND findings "  ${source}: \"${included}\" leaves ${library}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(findings)
  message(FATAL_ERROR "relative includes that leave their library:\n${findings}")
endif()
