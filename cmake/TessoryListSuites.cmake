# Run after a test executable is linked (cmake -P): asks it for its tests
# (--gtest_list_tests) and writes CTEST_FILE, which registers one ctest entry
# per GoogleTest suite of the executable. Each entry runs the suite's tests in
# one process and writes GoogleTest's own XML report, which .ci/check-skips
# reads for the tests that skipped or were disabled.
#
# A suite whose tests together take longer than SPLIT_ABOVE seconds in
# COST_FILE (ctest's cost data, .ci/test-costs) is registered one entry per
# test instead: run in one process it would be the stage's last entry,
# running alone on one core while the others idle.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_LABEL, REPORT_DIR,
# CTEST_FILE, DISCOVERY_TIMEOUT, TIMEOUT_FIRST, TIMEOUT_EACH, TIMEOUT_MOST;
# optional: COST_FILE, SPLIT_ABOVE.

# Run as a script, which starts with the oldest policies (IN_LIST needs newer).
cmake_policy(VERSION 3.25)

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
    list(APPEND names_${suite} "${test}")
    math(EXPR tests_${suite} "${tests_${suite}} + 1")
    # GoogleTest's own rule: a suite or test named DISABLED_..., or whose
    # last part after a "/" is, does not run unless asked for.
    if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT test MATCHES "(^|/)DISABLED_")
      math(EXPR enabled_${suite} "${enabled_${suite}} + 1")
    endif()
  endif()
endforeach()

# The suites that cost more than SPLIT_ABOVE seconds ("<name> <runs> <seconds>"
# lines; the list of failed tests after "---" is not read).
set(split_suites)
if(DEFINED COST_FILE AND DEFINED SPLIT_ABOVE AND EXISTS "${COST_FILE}")
  file(STRINGS "${COST_FILE}" cost_lines REGEX "^[^ ]+ [0-9]+ [0-9.]+$")
  foreach(cost_line IN LISTS cost_lines)
    string(REGEX MATCH "^([^ ]+) [0-9]+ ([0-9]+)" ignored "${cost_line}")
    if(CMAKE_MATCH_2 GREATER_EQUAL SPLIT_ABOVE AND CMAKE_MATCH_1 IN_LIST suites)
      list(APPEND split_suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

# Bracket arguments keep any character of a name as it is.
set(script "# Written by TessoryListSuites.cmake from ${TEST_EXECUTABLE} --gtest_list_tests\n")
# entry(<name> <filter> <timeout> <disabled>): one ctest entry.
macro(entry name filter timeout disabled)
  # A suite name holds letters, digits, "_" and "/" (a parameterised or typed
  # suite's prefix and index), a test's name "." between suite and test:
  # the report's file name is unique.
  string(REPLACE "/" "." report_name "${name}")
  set(report "${REPORT_DIR}/${report_name}.xml")
  # ctest reads every executable's entries into one list, where a name may
  # occur once: two entries of one name would share their report and their
  # cost data.
  string(APPEND script
    "if(DEFINED [==[tessory_suite_${name}]==])\n"
    "  message(FATAL_ERROR [==[Suite ${name} of ${TEST_EXECUTABLE} is also one of ]==] \"\${tessory_suite_${name}}\" [==[: give one of them another name]==])\n"
    "endif()\n"
    "set([==[tessory_suite_${name}]==] [==[${TEST_EXECUTABLE}]==])\n"
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==]"
    " [==[--gtest_output=xml:${report}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " LABELS [==[${TEST_LABEL}]==] TIMEOUT ${timeout})\n")
  if("${disabled}")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endmacro()

foreach(suite IN LISTS suites)
  if(suite IN_LIST split_suites)
    foreach(test IN LISTS names_${suite})
      set(entry_disabled FALSE)
      if(suite MATCHES "(^|/)DISABLED_" OR test MATCHES "(^|/)DISABLED_")
        set(entry_disabled TRUE)
      endif()
      entry("${suite}.${test}" "${suite}.${test}" ${TIMEOUT_FIRST} ${entry_disabled})
    endforeach()
    continue()
  endif()
  # Each test gets the time one test had when each ran alone, the suite at
  # most TIMEOUT_MOST.
  math(EXPR timeout "${TIMEOUT_FIRST} + (${tests_${suite}} - 1) * ${TIMEOUT_EACH}")
  if(timeout GREATER TIMEOUT_MOST)
    set(timeout ${TIMEOUT_MOST})
  endif()
  set(entry_disabled FALSE)
  if(enabled_${suite} EQUAL 0)
    set(entry_disabled TRUE)
  endif()
  entry("${suite}" "${suite}.*" ${timeout} ${entry_disabled})
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
