#pragma once
// The error the process runner throws when it cannot run a child at all. A
// child that runs and fails (non-zero exit, signal, time-out) is not an error:
// the result says so. The message names the step and the errno, never the
// executable, its arguments or its environment, which may hold paths in the
// user's home or secrets.

#include "TessoryPlatform/base/CaseError.hpp"

#include <stdexcept>
#include <string>

namespace tessory::platform {

enum class ProcessErrorCase {
    invalidRequest, // relative executable, NUL in a text, '=' in a variable name
    launchFailed, // posix_spawn refused: missing executable, bad working folder, ...
    ioFailed, // pipe, poll or wait failed while the child ran
};

class ProcessError : public CaseError<ProcessErrorCase, std::runtime_error> {
public:
    ProcessError(Case errorCase, std::string operation, int errorNumber = 0);

    const std::string& operation() const noexcept { return operation_; }
    int errorNumber() const noexcept { return errorNumber_; }

    friend bool operator==(const ProcessError& left, const ProcessError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.operation_ == right.operation_ &&
            left.errorNumber_ == right.errorNumber_;
    }

private:
    std::string operation_;
    int errorNumber_;
};

} // namespace tessory::platform
