# The running build's information, fixed when the tree is configured: the
# display name, version and build number, the candidate (the version and the
# commit it was configured from), the configure time in UTC and a SHA-256 of
# the sources (every file under Sources/ and App/Sources/, in path order, each
# path and its bytes). The digest describes the sources as they were at the
# last configure; a later edit shows only after the next one.
function(tessory_generate_build_information target)
  set(display_name "Tessory")
  set(version "${PROJECT_VERSION}")
  string(TIMESTAMP build_utc "%Y-%m-%dT%H:%M:%SZ" UTC)
  set(build_number "")
  set(candidate "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                    OUTPUT_VARIABLE build_number OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE count_failed)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=12 HEAD WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE commit_failed)
    if(count_failed)
      set(build_number "")
    endif()
    if(NOT commit_failed AND commit)
      set(candidate "${version}+g${commit}")
    endif()
  endif()
  file(GLOB_RECURSE source_files LIST_DIRECTORIES false RELATIVE "${CMAKE_SOURCE_DIR}"
       "${CMAKE_SOURCE_DIR}/Sources/*" "${CMAKE_SOURCE_DIR}/App/Sources/*")
  list(SORT source_files)
  set(digests "")
  foreach(file IN LISTS source_files)
    file(SHA256 "${CMAKE_SOURCE_DIR}/${file}" file_digest)
    string(APPEND digests "${file}\n${file_digest}\n")
  endforeach()
  string(SHA256 source_digest "${digests}")
  set(output "${CMAKE_BINARY_DIR}/generated/ProductBuildConstants.cpp")
  file(CONFIGURE OUTPUT "${output}" @ONLY CONTENT [=[
// Generated when the build tree was configured; do not edit.
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

namespace tessory::product {

const ProductBuildConstants& configuredBuildConstants() noexcept {
    static const ProductBuildConstants constants{
        .displayName = R"tessory(@display_name@)tessory",
        .version = R"tessory(@version@)tessory",
        .buildNumber = R"tessory(@build_number@)tessory",
        .candidate = R"tessory(@candidate@)tessory",
        .buildTimeUTC = R"tessory(@build_utc@)tessory",
        .sourceSHA256 = R"tessory(@source_digest@)tessory",
    };
    return constants;
}

} // namespace tessory::product
]=])
  target_sources(${target} PRIVATE "${output}")
endfunction()
