/*
 * Gives a refusal its code text and builds the error's message from it, such as "Codex CLI update:
 * inUse".
 */
#include "PluginMarketplace/commands/CodexCLIFailure.hpp"

#include <string>

namespace tessory::app {

std::string_view toRaw(CodexCLIFailure failure) noexcept {
    switch (failure) {
    case CodexCLIFailure::sourceChanged: return "sourceChanged";
    case CodexCLIFailure::inUse: return "inUse";
    case CodexCLIFailure::unavailable: return "unavailable";
    case CodexCLIFailure::localVersionUnavailable: return "localVersionUnavailable";
    case CodexCLIFailure::downloadFailed: return "downloadFailed";
    case CodexCLIFailure::installFailed: return "installFailed";
    case CodexCLIFailure::readback: return "readback";
    }
    // Reached only by a value outside the enumerators. Leaving out a default label lets compilers
    // warn when a new case has no text.
    return "unavailable";
}

CodexCLIUpdateError::CodexCLIUpdateError(Case failure)
    : CaseError(failure, "Codex CLI update: " + std::string(toRaw(failure))) {}

} // namespace tessory::app
