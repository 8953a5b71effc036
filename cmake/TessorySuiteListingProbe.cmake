# The suite listing over a program that lists a known set of suites (cmake -P,
# WORK and LISTER given): one entry a suite, typed and parameterised suites
# included, a suite whose every test is disabled registered disabled, each
# entry with its filter, its report file, its label and its timeout.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(program "${WORK}/lister")
file(WRITE "${program}" [=[#!/bin/sh
cat <<'LISTING'
Plain.
  First
  Second
Inst/Values.
  Case/0  # GetParam() = [1, 2]
  Case/1  # GetParam() = (3; 4]
Backends/Typed/0.  # TypeParam = std::pair<int, int>
  Works
DISABLED_Later.
  Anything
Mixed.
  DISABLED_Off
  On
Off.
  DISABLED_A
  DISABLED_B/0
LISTING
]=])
file(CHMOD "${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=${program}" -D "TEST_WORKING_DIR=${WORK}" -D "TEST_LABEL=threads"
          -D "REPORT_DIR=${WORK}/suites" -D "CTEST_FILE=${WORK}/suites.cmake" -D DISCOVERY_TIMEOUT=10
          -D TIMEOUT_FIRST=300 -D TIMEOUT_EACH=60 -D TIMEOUT_MOST=400 -P "${LISTER}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the listing failed: ${result}")
endif()
file(READ "${WORK}/suites.cmake" written)

function(expect what)
  string(FIND "${written}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing: ${what}\nin:\n${written}")
  endif()
endfunction()

string(REGEX MATCHALL "\nadd_test\\(\\[==\\[[^]]*\\]==\\]" entries "${written}")
list(LENGTH entries count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "want 6 entries, one a suite, got ${count}:\n${written}")
endif()
foreach(suite report IN ZIP_LISTS "Plain;Inst/Values;Backends/Typed/0;DISABLED_Later;Mixed;Off"
        "Plain;Inst.Values;Backends.Typed.0;DISABLED_Later;Mixed;Off")
  expect("add_test([==[${suite}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==] [==[--gtest_output=xml:${WORK}/suites/${report}.xml]==])")
endforeach()
# 300 s for the first test, 60 for each further one, 400 at most.
expect("set_tests_properties([==[Plain]==] PROPERTIES WORKING_DIRECTORY [==[${WORK}]==] LABELS [==[threads]==] TIMEOUT 360)")
expect("set_tests_properties([==[Backends/Typed/0]==] PROPERTIES WORKING_DIRECTORY [==[${WORK}]==] LABELS [==[threads]==] TIMEOUT 300)")
expect("set_tests_properties([==[Off]==] PROPERTIES WORKING_DIRECTORY [==[${WORK}]==] LABELS [==[threads]==] TIMEOUT 360)")
string(REGEX MATCHALL "\\[==\\[[^]]*\\]==\\] PROPERTIES DISABLED TRUE" disabled "${written}")
if(NOT disabled STREQUAL "[==[DISABLED_Later]==] PROPERTIES DISABLED TRUE;[==[Off]==] PROPERTIES DISABLED TRUE")
  message(FATAL_ERROR "want DISABLED_Later and Off disabled, got: ${disabled}")
endif()

# A suite whose cost data is above the split point gets one entry a test, the
# others stay whole; the list of failed tests after "---" is not cost data.
file(WRITE "${WORK}/costs" "Plain 1 25.5\nInst/Values 1 19.9\nMixed.On 1 3.0\n---\nMixed\n")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=${program}" -D "TEST_WORKING_DIR=${WORK}" -D "TEST_LABEL=threads"
          -D "REPORT_DIR=${WORK}/suites" -D "CTEST_FILE=${WORK}/split.cmake" -D DISCOVERY_TIMEOUT=10
          -D TIMEOUT_FIRST=300 -D TIMEOUT_EACH=60 -D TIMEOUT_MOST=400
          -D "COST_FILE=${WORK}/costs" -D SPLIT_ABOVE=20 -P "${LISTER}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the listing with cost data failed: ${result}")
endif()
file(READ "${WORK}/split.cmake" written)
string(REGEX MATCHALL "\nadd_test\\(\\[==\\[[^]]*\\]==\\]" entries "${written}")
list(LENGTH entries count)
if(NOT count EQUAL 7)
  message(FATAL_ERROR "want 7 entries, Plain's two tests apart, got ${count}:\n${written}")
endif()
foreach(test IN ITEMS First Second)
  expect("add_test([==[Plain.${test}]==] [==[${program}]==] [==[--gtest_filter=Plain.${test}]==] [==[--gtest_output=xml:${WORK}/suites/Plain.${test}.xml]==])")
  expect("set_tests_properties([==[Plain.${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORK}]==] LABELS [==[threads]==] TIMEOUT 300)")
endforeach()
expect("add_test([==[Inst/Values]==] [==[${program}]==] [==[--gtest_filter=Inst/Values.*]==]")
expect("add_test([==[Mixed]==] [==[${program}]==] [==[--gtest_filter=Mixed.*]==]")
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the suites are registered as listed")
