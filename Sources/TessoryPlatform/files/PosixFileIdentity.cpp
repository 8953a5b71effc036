/*
 * Reads the status of an open descriptor or of a named entry into one common identity, so that the
 * two can be compared. It also holds the rule for what counts as a single entry name, which the
 * lookup by name applies before calling the kernel.
 */
#include "TessoryPlatform/files/PosixFileIdentity.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace tessory::platform {

// Nanoseconds are kept beside the seconds, so two changes within one second can still differ.
FileIdentity FileIdentity::from(const struct stat& status) noexcept {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.mode = static_cast<std::uint32_t>(status.st_mode);
    identity.uid = static_cast<std::uint32_t>(status.st_uid);
    identity.gid = static_cast<std::uint32_t>(status.st_gid);
    identity.links = static_cast<std::uint64_t>(status.st_nlink);
    identity.size = static_cast<std::int64_t>(status.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    identity.changedSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec);
    identity.changedNanoseconds = static_cast<std::int64_t>(status.st_ctim.tv_nsec);
    return identity;
}

// The tests need the file-type bits, so `mode` must stay the full st_mode: 040755 is a directory,
// while a bare 0755 would match none of the three.
bool FileIdentity::isDirectory() const noexcept { return S_ISDIR(mode); }
bool FileIdentity::isRegularFile() const noexcept { return S_ISREG(mode); }
bool FileIdentity::isSymbolicLink() const noexcept { return S_ISLNK(mode); }

FileIdentity identityOfDescriptor(int descriptor) {
    struct stat status {};
    // The status belongs to the open object, wherever its name has moved since.
    if (::fstat(descriptor, &status) != 0) throw FileSystemError("inspect descriptor", errno);
    return FileIdentity::from(status);
}

std::optional<FileIdentity> identityOfEntry(int directory, std::string_view name) {
    requireEntryName(name);
    const std::string entry(name);
    struct stat status {};
    // Without AT_SYMLINK_NOFOLLOW a link would report its target, and callers that refuse links
    // could not see one.
    if (::fstatat(directory, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only ENOENT means missing; other failures throw, so an entry that could not be inspected
        // is not taken for an absent one.
        if (errno == ENOENT) return std::nullopt;
        throw FileSystemError("inspect entry", errno);
    }
    return FileIdentity::from(status);
}

bool isEntryName(std::string_view name) noexcept {
    // The limit counts bytes, not characters: "é" in UTF-8 takes two. A NUL inside must be refused
    // because the kernel stops there and would see "a" for "a", NUL, "b".
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
        name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void requireEntryName(std::string_view name) {
    if (!isEntryName(name)) throw FileCheckError(FileCheckError::Case::invalidName);
}

} // namespace tessory::platform
