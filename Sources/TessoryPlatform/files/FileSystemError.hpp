#pragma once
// The error a platform file helper throws: the operation that failed and its
// errno. The message never holds the path, which may lie in the user's home.

#include <stdexcept>
#include <string>

namespace tessory::platform {

class FileSystemError : public std::runtime_error {
public:
    FileSystemError(std::string operation, int errorNumber);

    const std::string& operation() const noexcept { return operation_; }
    int errorNumber() const noexcept { return errorNumber_; }

private:
    std::string operation_;
    int errorNumber_;
};

} // namespace tessory::platform
