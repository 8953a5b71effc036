# The Codex command line from npm, the peer that tests of the Codex home and of
# its account protocol run against. It is installed once per build tree (npm's
# own cache makes a second install cheap), where the test accounts can read it.
# Where the registry cannot be reached its peer tests are not built.
#
# tessory_use_codex_cli(<test target>) defines TESSORY_CODEX_CLI (the
# command line's script) and TESSORY_NODE for the target when both are there.
set(TESSORY_CODEX_CLI_VERSION "0.177.3")
set(TESSORY_CODEX_CLI_PREFIX "${CMAKE_BINARY_DIR}/codex-cli-${TESSORY_CODEX_CLI_VERSION}")
set(TESSORY_CODEX_CLI_SCRIPT "${TESSORY_CODEX_CLI_PREFIX}/node_modules/@openai/codex/bin/codex.js")

function(tessory_install_codex_cli)
  # The prefix is this file's variable, set only where the file is included:
  # an empty one would make npm install into the working folder (the sources).
  if(NOT TESSORY_CODEX_CLI_PREFIX MATCHES "^${CMAKE_BINARY_DIR}/")
    message(FATAL_ERROR "include cmake/TessoryCodexCli.cmake in ${CMAKE_CURRENT_SOURCE_DIR} before using it")
  endif()
  find_program(TESSORY_NODE node)
  find_program(TESSORY_NPM npm)
  if(EXISTS "${TESSORY_CODEX_CLI_SCRIPT}" OR NOT TESSORY_NPM)
    return()
  endif()
  file(MAKE_DIRECTORY "${TESSORY_CODEX_CLI_PREFIX}")
  file(LOCK "${TESSORY_CODEX_CLI_PREFIX}.lock" TIMEOUT 900 RESULT_VARIABLE lock_result)
  if(NOT EXISTS "${TESSORY_CODEX_CLI_SCRIPT}")
    message(STATUS "Installing @openai/codex ${TESSORY_CODEX_CLI_VERSION} for the tests")
    execute_process(
      COMMAND "${TESSORY_NPM}" install --no-audit --no-fund --no-save --prefix "${TESSORY_CODEX_CLI_PREFIX}"
              "@openai/codex@${TESSORY_CODEX_CLI_VERSION}"
      RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_QUIET TIMEOUT 900)
  endif()
  file(LOCK "${TESSORY_CODEX_CLI_PREFIX}.lock" RELEASE)
endfunction()

function(tessory_use_codex_cli target)
  if(NOT TARGET ${target})
    return()
  endif()
  tessory_install_codex_cli()
  if(TESSORY_NODE AND EXISTS "${TESSORY_CODEX_CLI_SCRIPT}")
    tessory_path_definition(${target} TESSORY_CODEX_CLI "${TESSORY_CODEX_CLI_SCRIPT}")
    tessory_path_definition(${target} TESSORY_NODE "${TESSORY_NODE}")
  else()
    message(WARNING "The Codex command line could not be installed; the peer tests of ${target} are left out")
  endif()
endfunction()
