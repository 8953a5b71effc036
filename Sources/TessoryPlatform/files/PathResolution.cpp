/*
 * Answers small questions about a path and hands back failure as a value (nothing, false, an errno
 * or an absent property). One function cleans up the path as text; the others ask the kernel, some
 * following a final link and some looking at the link itself. Answers from the disk hold for the
 * moment of the call, so a later open can meet another object.
 */
#include "TessoryPlatform/files/PathResolution.hpp"

#include <cerrno>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tessory::platform {

std::optional<std::filesystem::path> resolvedPath(const std::filesystem::path& path) {
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    return resolved;
}

std::filesystem::path standardPath(const std::filesystem::path& path) {
    // Normalizing keeps a trailing separator: "/a/./b//" becomes "/a/b/", and the loop cuts it to
    // "/a/b". ".." is removed as text, so after a link the result can differ from resolvedPath.
    auto standard = path.lexically_normal();
    auto text = standard.native();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return text;
}

bool isDirectoryPath(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat status {};
    // The type test is needed because a searchable directory passes X_OK too.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool isRegularFileNoFollow(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int nodePresenceError(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? 0 : errno;
}

VolumeProperties volumeProperties(const std::filesystem::path& path) {
    VolumeProperties properties;
    struct statfs fileSystem {};
    if (::statfs(path.c_str(), &fileSystem) == 0) {
        // Compared unsigned: 0xFF534D42 has its top bit set and would be negative in a 32-bit
        // signed field.
        const auto type = static_cast<unsigned long>(fileSystem.f_type);
        constexpr unsigned long kCifs = 0xFF534D42UL;
        constexpr unsigned long kSmb2 = 0xFE534D42UL;
        constexpr unsigned long kFuse = 0x65735546UL;
        // A type outside this list counts as local, and a FUSE mount counts as not local whatever
        // lies behind it. If statfs fails, isLocal stays absent while isReadOnly can still be
        // filled below.
        properties.isLocal = type != NFS_SUPER_MAGIC && type != SMB_SUPER_MAGIC && type != kCifs && type != kSmb2 &&
            type != kFuse && type != CODA_SUPER_MAGIC && type != AFS_SUPER_MAGIC;
    }
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) == 0) properties.isReadOnly = (volume.f_flag & ST_RDONLY) != 0;
    return properties;
}

} // namespace tessory::platform
