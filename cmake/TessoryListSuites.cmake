# Run after a test executable is linked (cmake -P): asks it for its tests
# (--gtest_list_tests) and writes CTEST_FILE, which registers one ctest entry
# per GoogleTest suite of the executable. Each entry runs the suite's tests in
# one process and writes GoogleTest's own XML report, which .ci/check-skips
# reads for the tests that skipped or were disabled.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_LABEL, REPORT_DIR,
# CTEST_FILE, DISCOVERY_TIMEOUT, TIMEOUT_FIRST, TIMEOUT_EACH, TIMEOUT_MOST.

foreach(input TEST_EXECUTABLE TEST_WORKING_DIR TEST_LABEL REPORT_DIR CTEST_FILE DISCOVERY_TIMEOUT
        TIMEOUT_FIRST TIMEOUT_EACH TIMEOUT_MOST)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "TessoryListSuites: ${input} is not set")
  endif()
endforeach()

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${listing_errors}")
endif()

# A suite line is unindented and ends with "." (a typed suite adds
# "  # TypeParam = ..."); its tests follow, indented by two spaces (a
# parameterised test adds "  # GetParam() = ...").
# Square brackets (a printed parameter may hold them) would group list items.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_${suite} 0)
    set(enabled_${suite} 0)
  elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
    set(test "${CMAKE_MATCH_1}")
    math(EXPR tests_${suite} "${tests_${suite}} + 1")
    # GoogleTest's own rule: a suite or test named DISABLED_..., or whose
    # last part after a "/" is, does not run unless asked for.
    if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT test MATCHES "(^|/)DISABLED_")
      math(EXPR enabled_${suite} "${enabled_${suite}} + 1")
    endif()
  endif()
endforeach()

# Bracket arguments keep any character of a name as it is.
set(script "# Written by TessoryListSuites.cmake from ${TEST_EXECUTABLE} --gtest_list_tests\n")
foreach(suite IN LISTS suites)
  # A suite name holds letters, digits, "_" and "/" (a parameterised or typed
  # suite's prefix and index); "." never occurs in one, so the report's file
  # name is unique.
  string(REPLACE "/" "." report_name "${suite}")
  set(report "${REPORT_DIR}/${report_name}.xml")
  # Each test gets the time one test had when each ran alone, the suite at
  # most TIMEOUT_MOST.
  math(EXPR timeout "${TIMEOUT_FIRST} + (${tests_${suite}} - 1) * ${TIMEOUT_EACH}")
  if(timeout GREATER TIMEOUT_MOST)
    set(timeout ${TIMEOUT_MOST})
  endif()
  # ctest reads every executable's entries into one list, where a suite name
  # may occur once: two entries of one name would share their report and
  # their cost data.
  string(APPEND script
    "if(DEFINED [==[tessory_suite_${suite}]==])\n"
    "  message(FATAL_ERROR [==[Suite ${suite} of ${TEST_EXECUTABLE} is also one of ]==] \"\${tessory_suite_${suite}}\" [==[: give one of them another name]==])\n"
    "endif()\n"
    "set([==[tessory_suite_${suite}]==] [==[${TEST_EXECUTABLE}]==])\n"
    "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==]"
    " [==[--gtest_output=xml:${report}]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " LABELS [==[${TEST_LABEL}]==] TIMEOUT ${timeout})\n")
  if(enabled_${suite} EQUAL 0)
    string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
