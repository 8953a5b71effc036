#pragma once
// The identity and state of one file-system object, from fstat/fstatat, at
// Linux's full widths (dev_t, ino_t and nlink_t are 64-bit here): compare these
// values before narrowing any of them for a record.
//
// Equality compares every field, so two identities taken before and after a
// read differ when the object was replaced (device, inode), re-owned or
// re-moded, linked, resized, written (modification time) or touched in its
// metadata (status-change time). Timestamps have the file system's granularity:
// a same-size rewrite within one clock tick of the previous write cannot be
// seen, which is why readers also compare sizes and read past the end.

#include <cstdint>
#include <optional>
#include <string_view>

struct stat;

namespace tessory::platform {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0; // type and permission bits
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint64_t links = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    static FileIdentity from(const struct stat& status) noexcept;

    bool operator==(const FileIdentity&) const = default;
    // Same object: device and inode.
    bool sameObject(const FileIdentity& other) const noexcept { return device == other.device && inode == other.inode; }
    // Same object with the same owner and mode (type and permissions); what a
    // directory keeps while files come and go inside it.
    bool sameObjectOwnerAndMode(const FileIdentity& other) const noexcept {
        return sameObject(other) && uid == other.uid && mode == other.mode;
    }

    std::uint32_t permissions() const noexcept { return mode & 07777; }
    bool isDirectory() const noexcept;
    bool isRegularFile() const noexcept;
    bool isSymbolicLink() const noexcept;
};

// fstat; throws FileSystemError.
FileIdentity identityOfDescriptor(int descriptor);

// fstatat without following a link; nothing when the name does not exist.
// Requires: `name` is a single entry name (else FileCheckError(invalidName)).
// Throws FileSystemError for other failures.
std::optional<FileIdentity> identityOfEntry(int directory, std::string_view name);

// Whether `name` is one entry of a directory: not empty, not "." or "..", no
// "/" and no NUL, at most 255 bytes.
bool isEntryName(std::string_view name) noexcept;
// Throws FileCheckError(invalidName) unless isEntryName.
void requireEntryName(std::string_view name);

} // namespace tessory::platform
