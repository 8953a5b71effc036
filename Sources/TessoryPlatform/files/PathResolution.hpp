#pragma once
// Small path questions answered by the file system, for layers that must not
// call it directly. Paths are compared as bytes. Thread-safe: no state.

#include <filesystem>
#include <optional>

namespace tessory::platform {

// Symbolic links resolved, absolute; nothing when a component does not exist.
std::optional<std::filesystem::path> resolvedPath(const std::filesystem::path& path);
// "." and ".." and doubled separators removed, without touching the disk; a
// trailing separator dropped (except for "/").
std::filesystem::path standardPath(const std::filesystem::path& path);
bool isDirectoryPath(const std::filesystem::path& path);
// A regular file (links followed) that this process may execute.
bool isExecutableFile(const std::filesystem::path& path);
// A regular file, the final link not followed.
bool isRegularFileNoFollow(const std::filesystem::path& path);
// 0 when something (a file, a folder, a link, even dangling) is at the path,
// else the errno of the look (ENOENT when nothing is there).
int nodePresenceError(const std::filesystem::path& path);

// What the volume under a path says of itself; absent when it cannot tell.
struct VolumeProperties {
    std::optional<bool> isLocal;
    std::optional<bool> isReadOnly;
};
VolumeProperties volumeProperties(const std::filesystem::path& path);

} // namespace tessory::platform
