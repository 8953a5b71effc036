# An independent HPKE from npm (@hpke/core), the peer that the sharing
# cryptography's interoperation tests seal to and open from. It is installed
# once per build tree, outside the sources; where the registry cannot be
# reached the live peer tests are not built (the peer's recorded vectors are
# checked all the same).
#
# tessory_use_hpke_peer(<test target>) defines TESSORY_HPKE_CORE (the
# package's module) and TESSORY_NODE for the target when both are there.
set(TESSORY_HPKE_CORE_VERSION "1.9.0")
set(TESSORY_HPKE_CORE_PREFIX "${CMAKE_BINARY_DIR}/hpke-core-${TESSORY_HPKE_CORE_VERSION}")
set(TESSORY_HPKE_CORE_MODULE "${TESSORY_HPKE_CORE_PREFIX}/node_modules/@hpke/core/esm/mod.js")

function(tessory_use_hpke_peer target)
  if(NOT TARGET ${target})
    return()
  endif()
  find_program(TESSORY_NODE node)
  find_program(TESSORY_NPM npm)
  if(NOT EXISTS "${TESSORY_HPKE_CORE_MODULE}" AND TESSORY_NPM)
    file(MAKE_DIRECTORY "${TESSORY_HPKE_CORE_PREFIX}")
    file(LOCK "${TESSORY_HPKE_CORE_PREFIX}.lock" TIMEOUT 600 RESULT_VARIABLE lock_result)
    if(NOT EXISTS "${TESSORY_HPKE_CORE_MODULE}")
      message(STATUS "Installing @hpke/core ${TESSORY_HPKE_CORE_VERSION} for the tests")
      execute_process(
        COMMAND "${TESSORY_NPM}" install --no-audit --no-fund --no-save --prefix "${TESSORY_HPKE_CORE_PREFIX}"
                "@hpke/core@${TESSORY_HPKE_CORE_VERSION}"
        RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
    endif()
    file(LOCK "${TESSORY_HPKE_CORE_PREFIX}.lock" RELEASE)
  endif()
  if(TESSORY_NODE AND EXISTS "${TESSORY_HPKE_CORE_MODULE}")
    tessory_path_definition(${target} TESSORY_HPKE_CORE "${TESSORY_HPKE_CORE_MODULE}")
    tessory_path_definition(${target} TESSORY_NODE "${TESSORY_NODE}")
  else()
    message(WARNING "@hpke/core could not be installed; the live HPKE peer tests of ${target} are left out")
  endif()
endfunction()
