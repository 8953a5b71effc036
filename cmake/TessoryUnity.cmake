# Unity batches the project writes itself, so that the compiler cache serves
# them to a checkout at any path.
#
# CMake's own unity build (before 3.32's UNITY_BUILD_RELOCATABLE) writes each
# batch as `#include "/absolute/path/of/the/checkout/File.cpp"`: the batch's
# text and its preprocessed line markers name the checkout, and ccache, which
# hashes paths below CCACHE_BASEDIR relative to the build folder, misses every
# batch in a clone elsewhere (CI's checkout among them). Here a batch includes
# its files by a path relative to the batch's own folder, which is the same in
# every clone whose build tree has the same name.
#
# The grouping is CMake's: per target, in source order, batches of
# UNITY_BUILD_BATCH_SIZE C++ files. As with CMake, a file is compiled alone
# when it sets SKIP_UNITY_BUILD_INCLUSION or has flags of its own
# (COMPILE_DEFINITIONS, COMPILE_OPTIONS, COMPILE_FLAGS, INCLUDE_DIRECTORIES),
# or when the build makes it (AUTOMOC's mocs_compilation, Qt's resources,
# qmlcachegen's output); also when it skips the precompiled header, and when
# the configure writes it into the build tree (the build's constants, which
# CMake batched). A batched file is marked HEADER_FILE_ONLY: it stays in the
# target (its edits rebuild its batch through the batch's dependencies) and
# is not compiled a second time. The mark holds for the file's folder, so a
# file that another target of the folder also compiles is compiled alone.
#
# A target opts in with UNITY_BUILD ON (tessory_cheaper_build sets it); the
# batches are written once every folder has been read, so properties set
# after the target was made (a test folder's tessory_path_definition, a
# SKIP_UNITY_BUILD_INCLUSION, UNITY_BUILD OFF) still count. UNITY_BUILD is then
# turned off, so CMake does not batch the batches.

# tessory_unity(<target>): write <target>'s batches at the end of the configure.
function(tessory_unity target)
  # A deferred call reads its arguments' variables when it runs: the name is
  # put in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL tessory_unity_write_batches [[${target}]])")
endfunction()

# Writes <file> only when <text> differs from what it holds: a new time stamp
# on every configure would rebuild every batch.
function(tessory_unity_write file text)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
endfunction()

# True in <out> when <file> may share a batch of <target>.
function(tessory_unity_batchable out target file)
  set(${out} FALSE PARENT_SCOPE)
  get_filename_component(extension "${file}" LAST_EXT)
  string(SUBSTRING "${extension}" 1 -1 extension)
  if(NOT extension IN_LIST CMAKE_CXX_SOURCE_FILE_EXTENSIONS)
    return()
  endif()
  get_source_file_property(language "${file}" TARGET_DIRECTORY ${target} LANGUAGE)
  if(language AND NOT language STREQUAL "CXX")
    return()
  endif()
  foreach(flag IN ITEMS SKIP_UNITY_BUILD_INCLUSION SKIP_PRECOMPILE_HEADERS HEADER_FILE_ONLY GENERATED)
    get_source_file_property(value "${file}" TARGET_DIRECTORY ${target} ${flag})
    if(value)
      return()
    endif()
  endforeach()
  foreach(own IN ITEMS COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
    get_source_file_property(value "${file}" TARGET_DIRECTORY ${target} ${own})
    if(NOT value STREQUAL "NOTFOUND")
      return()
    endif()
  endforeach()
  # A file the configure writes (the build's constants, stamped with its
  # time) changes on every configure: alone, it does not take the files of a
  # batch with it out of the compiler cache.
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${file}" NORMALIZE in_build_tree)
  if(in_build_tree)
    return()
  endif()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

function(tessory_unity_write_batches target)
  get_target_property(unity ${target} UNITY_BUILD)
  if(NOT unity)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT size OR size LESS 1)
    set(size 8)
  endif()

  # HEADER_FILE_ONLY holds for the whole folder: a file another target of the
  # folder compiles too stays a file of its own, or that target would lose it.
  set(shared "")
  get_property(neighbours DIRECTORY "${source_dir}" PROPERTY BUILDSYSTEM_TARGETS)
  list(REMOVE_ITEM neighbours ${target})
  foreach(neighbour IN LISTS neighbours)
    get_target_property(theirs ${neighbour} SOURCES)
    get_target_property(their_dir ${neighbour} SOURCE_DIR)
    foreach(source IN LISTS theirs)
      if(source AND NOT source MATCHES "\\$<")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${their_dir}" NORMALIZE OUTPUT_VARIABLE file)
        list(APPEND shared "${file}")
      endif()
    endforeach()
  endforeach()

  set(files "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE file)
    tessory_unity_batchable(batchable ${target} "${file}")
    if(batchable AND NOT file IN_LIST files AND NOT file IN_LIST shared)
      list(APPEND files "${file}")
    endif()
  endforeach()

  # Beside the target's other generated folders (<target>_autogen); its
  # objects go to CMakeFiles/<target>.dir/<target>_unity/.
  set(folder "${binary_dir}/${target}_unity")
  file(MAKE_DIRECTORY "${folder}")
  list(LENGTH files count)
  set(batches "")
  set(index 0)
  set(start 0)
  while(start LESS count)
    set(batch "${folder}/unity_${index}.cpp")
    set(text "// One translation unit of ${target}'s files (cmake/TessoryUnity.cmake).\n")
    math(EXPR end "${start} + ${size}")
    if(end GREATER count)
      set(end ${count})
    endif()
    while(start LESS end)
      list(GET files ${start} file)
      file(RELATIVE_PATH included "${folder}" "${file}")
      string(APPEND text "#include \"${included}\"\n")
      math(EXPR start "${start} + 1")
    endwhile()
    tessory_unity_write("${batch}" "${text}")
    list(APPEND batches "${batch}")
    math(EXPR index "${index} + 1")
  endwhile()
  # Batches left from a configure with more files.
  file(GLOB stale "${folder}/unity_*.cpp")
  list(REMOVE_ITEM stale ${batches})
  if(stale)
    file(REMOVE ${stale})
  endif()
  if(files)
    set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batches})
  endif()
endfunction()

# The batches' own check: a small project built in batches at two paths
# (cmake/TessoryUnityProbe.cmake says what it checks).
if(TESSORY_BUILD_TESTS)
  add_test(NAME "Build.unityBatches"
           COMMAND "${CMAKE_COMMAND}" "-DUNITY=${CMAKE_CURRENT_LIST_DIR}/TessoryUnity.cmake"
                   "-DGENERATOR=${CMAKE_GENERATOR}" "-DCOMPILER=${CMAKE_CXX_COMPILER}"
                   "-DWORK=${CMAKE_BINARY_DIR}/unity-probe"
                   -P "${CMAKE_CURRENT_LIST_DIR}/TessoryUnityProbe.cmake")
  set_tests_properties("Build.unityBatches" PROPERTIES LABELS build)
endif()
