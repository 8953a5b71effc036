/*
 * Builds the message from the operation and strerror's text before the operation is moved into its
 * member.
 */
#include "TessoryPlatform/files/FileSystemError.hpp"

#include <cstring>

namespace tessory::platform {

FileSystemError::FileSystemError(std::string operation, int errorNumber)
    : std::runtime_error(operation + ": " + std::strerror(errorNumber)), operation_(std::move(operation)),
      errorNumber_(errorNumber) {}

} // namespace tessory::platform
