# Shared compile settings for every target of the project.
add_library(tessory_options INTERFACE)
target_compile_features(tessory_options INTERFACE cxx_std_23)
target_compile_options(tessory_options INTERFACE -Wall -Wextra -Wpedantic)

if(TESSORY_SANITIZE STREQUAL "address")
  target_compile_options(tessory_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tessory_options INTERFACE -fsanitize=address,undefined)
  # Optimised, the instrumented code makes g++ 12 warn of uninitialised members
  # inside the standard library's own <regex> automaton, a false alarm the
  # sanitizers' checks provoke; every other build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(tessory_options INTERFACE -Wno-maybe-uninitialized)
  endif()
elseif(TESSORY_SANITIZE STREQUAL "thread")
  target_compile_options(tessory_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tessory_options INTERFACE -fsanitize=thread)
elseif(NOT TESSORY_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TESSORY_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Cheaper builds. Most of a file's compile time goes to parsing the same heavy
# headers (the standard library, nlohmann/json, GoogleTest, Qt): they are parsed
# once per build into a precompiled header that every library and test file
# starts from. A unity build (off by default; scripts/test turns it on for the
# sanitizer trees, scripts/fuzz for the fuzz tree) compiles a target's files in
# batches, so the inline functions and template instances the files share are
# optimised and emitted once a batch instead of once a file, most of an
# instrumented file's compile.
# A batch is one translation unit: a file-local helper is named for its file
# where another file of the target has one of the same name, and a file that
# cannot share a batch sets the source property SKIP_UNITY_BUILD_INCLUSION.
# The batches are written by cmake/TessoryUnity.cmake rather than CMake, with
# relative includes, so the compiler cache serves them to a clone at any path.
option(TESSORY_PRECOMPILED_HEADERS "Precompile the heavy headers shared by most files" ON)
option(TESSORY_UNITY_BUILD "Compile each library's and test executable's files in batches" OFF)
# Measured on the controller's library and tests (ASan + UBSan, cold, 4 cores):
# one object a file 1,964 job-seconds, batches of 8 849, batches of 16 998.
set(TESSORY_UNITY_BATCH_SIZE 8 CACHE STRING "Files in one unity batch")
include(${CMAKE_CURRENT_LIST_DIR}/TessoryUnity.cmake)
# g++ takes every file a batch includes for a header, and warns of each type
# there that uses the file's anonymous namespace (coroutine frames among them):
# inside a batch that is each file's own type, as it is in a build without it.
if(TESSORY_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tessory_options INTERFACE -Wno-subobject-linkage)
endif()
# The sanitizer tree that runs every test on optimised code optimises only the
# code under test: a test file's own code at -O1 costs 1.7 times its -O0
# compile (most of it instantiating fixtures and assertions), and it checks the
# same product code either way.
option(TESSORY_UNOPTIMISED_TEST_CODE "Compile the tests' own files at -O0 whatever the configuration" OFF)
function(tessory_test_code target)
  if(TESSORY_UNOPTIMISED_TEST_CODE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

if(TESSORY_BUILD_FUZZ)
  # clang 14 cannot emit the function-type check's prologue data for coroutine
  # frames that also carry coverage counters ("Cannot represent a difference
  # across sections"), so that one check is left out of the fuzz build.
  # Undefined behaviour is fatal, as in the address sanitizer tree: a report
  # that lets the run go on would end it with success and save nothing.
  target_compile_options(tessory_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize=function -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tessory_options INTERFACE -fsanitize=address,undefined)
endif()

# The headers most files include. Two precompiled headers per build, one for
# the libraries and one for the tests (with GoogleTest), each made by a target
# of its own with the project's flags and reused by every target with the same
# flags. A target with flags of its own makes its own precompiled header: a Qt
# target is compiled position-independent (and gets Qt's headers too), and a
# pkg-config library may bring flags such as -pthread, which defines a macro
# the shared header was made without (the compiler would ignore it).
set(tessory_common_headers <algorithm> <array> <chrono> <cstddef> <cstdint> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view> <utility> <variant> <vector>
    <nlohmann/json.hpp>)
set(tessory_qt_core_headers <QObject> <QString>)
set(tessory_qt_headers ${tessory_qt_core_headers} <QGuiApplication>)

if(TESSORY_PRECOMPILED_HEADERS)
  set(tessory_pch_source "${CMAKE_BINARY_DIR}/tessory_pch.cpp")
  # Written only when its text changes: a new time stamp on every configure
  # would rebuild the precompiled headers and everything that uses them.
  file(CONFIGURE OUTPUT "${tessory_pch_source}" CONTENT "// The precompiled headers' own file: empty.\n")
  add_library(tessory_pch_library OBJECT "${tessory_pch_source}")
  target_link_libraries(tessory_pch_library PRIVATE tessory_options nlohmann_json::nlohmann_json)
  target_precompile_headers(tessory_pch_library PRIVATE ${tessory_common_headers})
  if(TESSORY_BUILD_TESTS)
    add_library(tessory_pch_tests OBJECT "${tessory_pch_source}")
    target_link_libraries(tessory_pch_tests PRIVATE tessory_options nlohmann_json::nlohmann_json GTest::gtest)
    target_precompile_headers(tessory_pch_tests PRIVATE ${tessory_common_headers} <gtest/gtest.h>)
    tessory_test_code(tessory_pch_tests)
  endif()
endif()

# tessory_cheaper_build(<target> <library|tests> <own flags: NONE|QT|QTCORE|OTHER>)
function(tessory_cheaper_build target kind own)
  if(kind STREQUAL "tests")
    tessory_test_code(${target})
  endif()
  if(TESSORY_PRECOMPILED_HEADERS)
    if(own MATCHES "^(QT|QTCORE|OTHER)$")
      set(headers ${tessory_common_headers})
      if(own STREQUAL "QT")
        list(APPEND headers ${tessory_qt_headers})
      elseif(own STREQUAL "QTCORE")
        list(APPEND headers ${tessory_qt_core_headers})
      endif()
      if(kind STREQUAL "tests")
        list(APPEND headers <gtest/gtest.h>)
      endif()
      target_precompile_headers(${target} PRIVATE ${headers})
    else()
      target_precompile_headers(${target} REUSE_FROM tessory_pch_${kind})
    endif()
  endif()
  if(TESSORY_UNITY_BUILD)
    # Our own batches (cmake/TessoryUnity.cmake), written at the end of the
    # configure; a target that sets UNITY_BUILD OFF before then keeps one
    # object a file.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TESSORY_UNITY_BATCH_SIZE})
    tessory_unity(${target})
  endif()
endfunction()

# tessory_path_definition(<target> <NAME> <value>): a definition naming a path
# of this checkout or its build tree (a string literal), given only to the
# target's files that mention NAME. ccache hashes a definition as it is
# written, so each such file compiles anew in a clone elsewhere; a definition
# on the whole target would make every one of its files miss the cache that a
# session's worktree left for CI.
function(tessory_path_definition target name value)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE file)
    if(NOT EXISTS "${file}")
      continue()
    endif()
    file(STRINGS "${file}" uses REGEX "${name}")
    if(uses)
      set_property(SOURCE "${file}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS "${name}=\"${value}\"")
    endif()
  endforeach()
endfunction()

# tessory_own_flags(<out-var> <dependencies>...): QT, QTCORE (Qt without its
# GUI, whose headers it cannot include), OTHER (a pkg-config library) or NONE.
function(tessory_own_flags out)
  set(own NONE)
  if("${ARGN}" MATCHES "PkgConfig::")
    set(own OTHER)
  endif()
  if("${ARGN}" MATCHES "Qt6::")
    set(own QTCORE)
  endif()
  if("${ARGN}" MATCHES "Qt6::(Gui|Quick|Qml|Widgets)")
    set(own QT)
  endif()
  set(${out} ${own} PARENT_SCOPE)
endfunction()

# tessory_module(<target> [INCLUDE_NAME <folder>] [PUBLIC_DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# One static library made of every .cpp below the calling folder (an interface
# library while the folder holds none yet). Its headers are included as
# "<folder>/<concern>/<File>.hpp", where <folder> is INCLUDE_NAME (the target's
# name by default). The library exposes only its own folder: the build makes
# <build>/include/<target>/<folder> a link to the source folder and puts only
# that include root on the library's interface, so a file sees the headers of
# the libraries it links and nothing else. A dependency is PUBLIC when the
# library's headers include it, PRIVATE otherwise.
function(tessory_module name)
  cmake_parse_arguments(ARG "" "INCLUDE_NAME" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_INCLUDE_NAME)
    set(ARG_INCLUDE_NAME ${name})
  endif()
  set(include_root "${CMAKE_BINARY_DIR}/include/${name}")
  file(MAKE_DIRECTORY "${include_root}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${include_root}/${ARG_INCLUDE_NAME}" SYMBOLIC)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${include_root}")
    target_link_libraries(${name} PUBLIC tessory_options ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    tessory_own_flags(own ${ARG_PUBLIC_DEPS} ${ARG_PRIVATE_DEPS})
    set_target_properties(${name} PROPERTIES TESSORY_OWN_FLAGS ${own})
    tessory_cheaper_build(${name} library ${own})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${include_root}")
    target_link_libraries(${name} INTERFACE tessory_options ${ARG_PUBLIC_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TESSORY_MODULES ${name})
  # Which library an include prefix belongs to ("CodexAccounts/..." -> TessoryCodexAccounts).
  set_property(GLOBAL PROPERTY TESSORY_INCLUDE_NAME_${ARG_INCLUDE_NAME} ${name})
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/TessorySuiteTests.cmake")

# tessory_tests(<module> [THREADS] [DEPS <targets>...])
# One test executable per module, made of every .cpp below the test folder
# (none while the folder holds no test),
# each of its test suites registered with CTest (cmake/TessorySuiteTests.cmake). THREADS marks a module whose tests also run
# under ThreadSanitizer (label "threads", built by the target tessory_thread_tests).
if(NOT TARGET tessory_thread_tests)
  add_custom_target(tessory_thread_tests)
endif()
function(tessory_tests module)
  cmake_parse_arguments(ARG "THREADS" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target ${module}Tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${module} ${ARG_DEPS} TessoryTestSupport)
  tessory_path_definition(${target} TESSORY_TEST_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_target_property(own ${module} TESSORY_OWN_FLAGS)
  if(NOT own)
    tessory_own_flags(own ${ARG_DEPS})
  elseif(own STREQUAL "NONE")
    tessory_own_flags(own ${ARG_DEPS})
  endif()
  tessory_cheaper_build(${target} tests ${own})
  # ctest starts the executable once per suite. An AddressSanitizer +
  # UndefinedBehaviorSanitizer test program holds millions of pointers in its
  # check data; linked position-independent, the loader relocated every one at
  # each start (about 1 s and 900 MB for the controller's tests; 0.5 s linked
  # at a fixed address). Qt's code expects a position-independent program.
  if(TESSORY_SANITIZE STREQUAL "address" AND NOT own MATCHES "^QT")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  set(label ${module})
  if(ARG_THREADS)
    set(label threads)
    add_dependencies(tessory_thread_tests ${target})
  endif()
  tessory_suite_tests(${target} LABEL ${label})
endfunction()
include("${CMAKE_CURRENT_LIST_DIR}/TessoryResourceBundle.cmake")
