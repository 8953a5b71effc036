# tessory_suite_tests(<target> LABEL <label>)
# Registers one ctest entry per GoogleTest suite of a test executable, named
# for the suite ("StoreTests", "EveryRule/RecoveryValidationRules",
# "Backends/KeychainContractTests/0"), running `<exe> --gtest_filter=<suite>.*`.
# A test process costs far more than most tests: under AddressSanitizer a
# one-assertion test spent 0.38 s of processor time starting and ending the
# program (registering the instrumented globals, the leak scan at exit) before
# it did anything, so a process per suite instead of per test saves most of
# CI's test time. The suites are listed after each link (like
# gtest_discover_tests); each entry writes GoogleTest's XML report to
# <build>/Testing/suites/<suite>.xml, where .ci/check-skips finds every test
# that skipped or was disabled, with its reason.
set(tessory_list_suites_script "${CMAKE_CURRENT_LIST_DIR}/TessoryListSuites.cmake")
function(tessory_suite_tests target)
  cmake_parse_arguments(ARG "" "LABEL" "" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(include_file "${base}_include.cmake")
  set(tests_file "${base}.cmake")
  # A timeout the slowest suite meets under ThreadSanitizer: each test the
  # 300 s it had alone, counting 60 s for each test after the first (most
  # run in well under a second), 40 minutes at most.
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_LABEL=${ARG_LABEL}"
            -D "REPORT_DIR=${CMAKE_BINARY_DIR}/Testing/suites"
            -D "CTEST_FILE=${tests_file}"
            -D "DISCOVERY_TIMEOUT=60"
            -D "TIMEOUT_FIRST=300"
            -D "TIMEOUT_EACH=60"
            -D "TIMEOUT_MOST=2400"
            -D "COST_FILE=${PROJECT_SOURCE_DIR}/.ci/test-costs"
            -D "SPLIT_ABOVE=20"
            -P "${tessory_list_suites_script}"
    VERBATIM)
  # A change of the listing script or of the cost data lists the suites again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${tessory_list_suites_script}"
               "${PROJECT_SOURCE_DIR}/.ci/test-costs")
  file(WRITE "${include_file}"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# The listing itself, over a program that lists known suites.
if(TESSORY_BUILD_TESTS)
  add_test(NAME "SuiteListing.registersEachSuite"
           COMMAND "${CMAKE_COMMAND}" "-DWORK=${CMAKE_BINARY_DIR}/suite-listing-probe"
                   "-DLISTER=${tessory_list_suites_script}" -P "${CMAKE_CURRENT_LIST_DIR}/TessorySuiteListingProbe.cmake")
  set_tests_properties("SuiteListing.registersEachSuite" PROPERTIES LABELS cmake)
  # The reader of these reports, which the skip check and the test command's
  # summary of failures share.
  add_test(NAME "SuiteReports.readBrokenReports"
           COMMAND python3 "${PROJECT_SOURCE_DIR}/scripts/lib/reports_test.py")
  set_tests_properties("SuiteReports.readBrokenReports" PROPERTIES LABELS cmake)
endif()
