# Builds a small project in unity batches of two, at two paths, and checks:
# the batches group the C++ files in source order and leave alone a file with
# flags of its own or one that opts out (even when the property is set after
# the target was made), or one another target of the folder compiles too;
# every file is compiled exactly once (the program links and counts its files); a batch names its files by relative paths, so its text
# is the same at both paths; a reconfigure rewrites no batch; a batch left over
# from a larger target is removed.
# cmake -DUNITY=<TessoryUnity.cmake> -DGENERATOR=... -DCOMPILER=... -DWORK=<folder> -P TessoryUnityProbe.cmake
file(REMOVE_RECURSE "${WORK}")

function(write_fixture folder files)
  set(list "")
  set(calls "")
  foreach(name IN LISTS files)
    file(WRITE "${folder}/src/${name}.cpp" "int ${name}() { return 1; }\n")
    string(APPEND list " src/${name}.cpp")
    string(APPEND calls " + ${name}()")
  endforeach()
  set(declarations "")
  foreach(name IN LISTS files)
    string(APPEND declarations "int ${name}();\n")
  endforeach()
  list(LENGTH files count)
  file(WRITE "${folder}/main.cpp" "${declarations}int main() { return (0${calls}) == ${count} ? 0 : 1; }\n")
  file(WRITE "${folder}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(unity_probe CXX)
include([[${UNITY}]])
add_executable(probe main.cpp${list})
set_target_properties(probe PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 2)
tessory_unity(probe)
# Set after the target asked for batches: still honoured.
set_property(SOURCE src/own.cpp APPEND PROPERTY COMPILE_DEFINITIONS OWN=1)
set_source_files_properties(src/alone.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Another target of the folder compiles a.cpp too: it must keep it.
add_library(neighbour STATIC src/a.cpp)
target_link_libraries(probe PRIVATE neighbour)
")
endfunction()

function(configure_and_build folder)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${folder}" -B "${folder}/build" -G "${GENERATOR}"
                          "-DCMAKE_CXX_COMPILER=${COMPILER}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring ${folder} failed:\n${output}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${folder}/build"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "building ${folder} failed (a file compiled twice or not at all?):\n${output}")
  endif()
  execute_process(COMMAND "${folder}/build/probe" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the probe of ${folder} did not count each of its files once")
  endif()
endfunction()

function(read_batches out folder)
  file(GLOB batches "${folder}/build/probe_unity/*.cpp")
  list(SORT batches)
  set(texts "")
  foreach(batch IN LISTS batches)
    get_filename_component(name "${batch}" NAME)
    file(STRINGS "${batch}" lines REGEX "^#include")
    list(JOIN lines "," lines)
    list(APPEND texts "${name}:${lines}")
  endforeach()
  set(${out} "${texts}" PARENT_SCOPE)
endfunction()

set(files a b own c alone d e)
write_fixture("${WORK}/first" "${files}")
configure_and_build("${WORK}/first")
read_batches(first "${WORK}/first")
set(expected
  [[unity_0.cpp:#include "../../main.cpp",#include "../../src/b.cpp"]]
  [[unity_1.cpp:#include "../../src/c.cpp",#include "../../src/d.cpp"]]
  [[unity_2.cpp:#include "../../src/e.cpp"]])
if(NOT first STREQUAL expected)
  message(FATAL_ERROR "batches:\n  ${first}\nexpected:\n  ${expected}")
endif()

# Another path, the same text.
file(COPY "${WORK}/first/" DESTINATION "${WORK}/elsewhere/at/another/depth" PATTERN build EXCLUDE)
configure_and_build("${WORK}/elsewhere/at/another/depth")
read_batches(second "${WORK}/elsewhere/at/another/depth")
if(NOT second STREQUAL first)
  message(FATAL_ERROR "the batches differ at another path:\n  ${second}\nthere:\n  ${first}")
endif()

# A reconfigure leaves the batches as they were, time stamps included.
file(TIMESTAMP "${WORK}/first/build/probe_unity/unity_0.cpp" before "%s")
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
execute_process(COMMAND "${CMAKE_COMMAND}" "${WORK}/first/build" RESULT_VARIABLE result OUTPUT_QUIET)
file(TIMESTAMP "${WORK}/first/build/probe_unity/unity_0.cpp" after "%s")
if(NOT result EQUAL 0 OR NOT before STREQUAL after)
  message(FATAL_ERROR "a reconfigure rewrote an unchanged batch (${before} -> ${after})")
endif()

# Fewer files: the batch they filled is gone.
file(REMOVE_RECURSE "${WORK}/first/src")
write_fixture("${WORK}/first" "a;own;alone")
configure_and_build("${WORK}/first")
read_batches(fewer "${WORK}/first")
set(expected [[unity_0.cpp:#include "../../main.cpp"]])
if(NOT fewer STREQUAL expected)
  message(FATAL_ERROR "batches after files went:\n  ${fewer}\nexpected:\n  ${expected}")
endif()

file(REMOVE_RECURSE "${WORK}")
