#pragma once
// SHA-256 of a whole file, read in 256 KiB chunks with a stop token checked
// between them.
// Nothing when the file cannot be opened as a regular file or read; a stop
// request gives CancellationError. Thread-safe: no state; blocking, meant for
// a worker thread.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace tessory::platform {

// The file is opened without following a final symbolic link. 64 lower-case
// hexadecimal digits.
std::optional<std::string> sha256HexOfFile(const std::filesystem::path& file, std::stop_token stop = {});
// The same for a descriptor the caller opened.
std::optional<std::string> sha256HexOfDescriptor(int descriptor, std::stop_token stop = {});

} // namespace tessory::platform
