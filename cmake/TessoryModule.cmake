# Shared compile settings for every target of the project.
add_library(tessory_options INTERFACE)
target_compile_features(tessory_options INTERFACE cxx_std_23)
target_compile_options(tessory_options INTERFACE -Wall -Wextra -Wpedantic)

if(TESSORY_SANITIZE STREQUAL "address")
  target_compile_options(tessory_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tessory_options INTERFACE -fsanitize=address,undefined)
elseif(TESSORY_SANITIZE STREQUAL "thread")
  target_compile_options(tessory_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tessory_options INTERFACE -fsanitize=thread)
elseif(NOT TESSORY_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TESSORY_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(TESSORY_BUILD_FUZZ)
  # clang 14 cannot emit the function-type check's prologue data for coroutine
  # frames that also carry coverage counters ("Cannot represent a difference
  # across sections"), so that one check is left out of the fuzz build.
  target_compile_options(tessory_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize=function -fno-omit-frame-pointer)
  target_link_options(tessory_options INTERFACE -fsanitize=address,undefined)
endif()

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
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${include_root}")
    target_link_libraries(${name} INTERFACE tessory_options ${ARG_PUBLIC_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TESSORY_MODULES ${name})
  # Which library an include prefix belongs to ("CodexAccounts/..." -> TessoryCodexAccounts).
  set_property(GLOBAL PROPERTY TESSORY_INCLUDE_NAME_${ARG_INCLUDE_NAME} ${name})
endfunction()

# tessory_tests(<module> [THREADS] [DEPS <targets>...])
# One test executable per module, made of every .cpp below the test folder
# (none while the folder holds no test),
# each test registered with CTest. THREADS marks a module whose tests also run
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
  target_compile_definitions(${target} PRIVATE TESSORY_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  # One label only: gtest_discover_tests cannot pass a list through PROPERTIES.
  set(label ${module})
  if(ARG_THREADS)
    set(label threads)
    add_dependencies(tessory_thread_tests ${target})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${label})
endfunction()
