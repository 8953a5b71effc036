#pragma once
// What the benchmarks that touch files share: scratch folders that are removed
// with everything in them when the benchmark process ends, and the name of the
// file system a folder lies on, which a disk figure carries in its label (a
// flush costs nothing on tmpfs and milliseconds on a real disk).

#include "TessoryPlatform/text/Uuid.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tessory::bench {

namespace detail {
struct ScratchFolders {
    ~ScratchFolders() {
        std::error_code ignored;
        for (const auto& folder : made) {
            // A benchmark may leave read-only folders behind.
            for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
                if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                 std::filesystem::perm_options::add, ignored);
                }
            }
            std::filesystem::remove_all(folder, ignored);
        }
    }
    std::vector<std::filesystem::path> made;
};
inline ScratchFolders& scratchFolders() {
    static ScratchFolders folders;
    return folders;
}
} // namespace detail

// A new folder below $TMPDIR (or /tmp), or on /dev/shm when `memory` asks for
// it and it is there; removed at the end of the process.
inline std::filesystem::path scratchFolder(const std::string& prefix, bool memory = false) {
    auto& folders = detail::scratchFolders();
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') base = tmp;
    if (memory && ::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    std::string pattern = base + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folders.made.emplace_back(pattern);
    return folders.made.back();
}

// The file system `path` (or its nearest existing ancestor) lies on.
inline std::string fileSystemOf(std::filesystem::path path) {
    std::error_code ignored;
    while (!path.empty() && !std::filesystem::exists(path, ignored) && path != path.parent_path()) {
        path = path.parent_path();
    }
    struct statfs status {};
    if (::statfs(path.c_str(), &status) != 0) return "unknown";
    switch (static_cast<unsigned long>(status.f_type)) {
    case EXT4_SUPER_MAGIC: return "ext4";
    case TMPFS_MAGIC: return "tmpfs";
    case XFS_SUPER_MAGIC: return "xfs";
    case BTRFS_SUPER_MAGIC: return "btrfs";
    case OVERLAYFS_SUPER_MAGIC: return "overlayfs";
    default: break;
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "fs 0x%lx", static_cast<unsigned long>(status.f_type));
    return hex;
}

// Labels a disk figure with the file system it was measured on.
inline void labelFileSystem(benchmark::State& state, const std::filesystem::path& path) {
    state.SetLabel("on " + fileSystemOf(path));
}

// A version-4 UUID whose last two bytes are `number`: stable identifiers for
// fixtures, distinct for distinct numbers below 2^24.
inline platform::Uuid numberedUuid(int number) {
    platform::Uuid::Storage bytes{};
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    bytes[13] = static_cast<std::uint8_t>(number >> 16);
    bytes[14] = static_cast<std::uint8_t>(number >> 8);
    bytes[15] = static_cast<std::uint8_t>(number);
    return platform::Uuid(bytes);
}

} // namespace tessory::bench
