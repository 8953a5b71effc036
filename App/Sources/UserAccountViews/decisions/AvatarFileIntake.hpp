#pragma once
// Reads the image file a user chose or dropped as a new avatar: its bytes, or
// nothing when the file may not be taken. Only the name's extension says
// whether it is a PNG or JPEG; the content is the avatar normaliser's to
// judge. The file is opened without following a final symbolic link and
// without blocking (a named pipe never hangs the read), must be a regular
// file of 1 to 5 MiB, and is read in chunks of at most 64 KiB, never more
// than 5 MiB and one byte in all. Blocks on file input: call it off the GUI
// thread. Never throws.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tessory::app::profileviews {

inline constexpr std::size_t kAvatarFileLimit = 5 * 1024 * 1024;
inline constexpr std::size_t kAvatarReadChunk = 64 * 1024;

// The local path of a "file:" URL (empty or "localhost" host, percent-decoded),
// or nothing for any other URL.
std::optional<std::filesystem::path> avatarFilePath(std::string_view url);

// Whether the name's extension denotes a PNG or a JPEG image.
bool isAvatarImageName(const std::filesystem::path& path);

std::optional<platform::Bytes> readAvatarFile(std::string_view url);

} // namespace tessory::app::profileviews
