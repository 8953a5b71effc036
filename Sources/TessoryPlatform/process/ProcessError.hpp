#pragma once
// The error the process runner throws when it cannot run a child at all. A
// child that runs and fails (non-zero exit, signal, time-out) is not an error:
// the result says so. The message names the step and the errno, never the
// executable, its arguments or its environment, which may hold paths in the
// user's home or secrets.

#include <stdexcept>
#include <string>

namespace tessory::platform {

class ProcessError : public std::runtime_error {
public:
    enum class Code {
        invalidRequest, // relative executable, NUL in a text, '=' in a variable name
        launchFailed, // posix_spawn refused: missing executable, bad working folder, ...
        ioFailed, // pipe, poll or wait failed while the child ran
    };

    ProcessError(Code code, std::string operation, int errorNumber = 0);

    Code errorCase() const noexcept { return code_; }
    const std::string& operation() const noexcept { return operation_; }
    int errorNumber() const noexcept { return errorNumber_; }

private:
    Code code_;
    std::string operation_;
    int errorNumber_;
};

} // namespace tessory::platform
