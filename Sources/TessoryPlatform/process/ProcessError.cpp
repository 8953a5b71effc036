#include "TessoryPlatform/process/ProcessError.hpp"

#include <cstring>

namespace tessory::platform {

namespace {

std::string describe(const std::string& operation, int errorNumber) {
    std::string message = "process: " + operation;
    if (errorNumber != 0) {
        message += ": ";
        message += std::strerror(errorNumber);
    }
    return message;
}

} // namespace

ProcessError::ProcessError(Code code, std::string operation, int errorNumber)
    : std::runtime_error(describe(operation, errorNumber)), code_(code), operation_(std::move(operation)),
      errorNumber_(errorNumber) {}

} // namespace tessory::platform
