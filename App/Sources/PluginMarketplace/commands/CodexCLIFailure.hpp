#pragma once
// The refusals of the Codex command-line version check and upgrade. The
// update model words each case; the codes are the cases' names.

#include "TessoryPlatform/base/CaseError.hpp"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace tessory::app {

enum class CodexCLIFailure {
    sourceChanged,
    inUse,
    unavailable,
    // Never raised by the service: the update model's own verdict.
    localVersionUnavailable,
    downloadFailed,
    installFailed,
    readback,
};

std::string_view toRaw(CodexCLIFailure failure) noexcept;

class CodexCLIUpdateError : public platform::CaseError<CodexCLIFailure, std::runtime_error> {
public:
    explicit CodexCLIUpdateError(Case failure);
};

} // namespace tessory::app
