/*
 * Builds the message of a process error from the step's name and, where there is one, the system's
 * text for the errno.
 */
#include "TessoryPlatform/process/ProcessError.hpp"

#include <cstring>

namespace tessory::platform {

namespace {

std::string describe(const std::string& operation, int errorNumber) {
    std::string message = "process: " + operation;
    // Zero means that no errno belongs to the failure.
    if (errorNumber != 0) {
        message += ": ";
        message += std::strerror(errorNumber);
    }
    return message;
}

} // namespace

ProcessError::ProcessError(Case errorCase, std::string operation, int errorNumber)
    : CaseError(errorCase, describe(operation, errorNumber)), operation_(std::move(operation)),
      errorNumber_(errorNumber) {}

} // namespace tessory::platform
