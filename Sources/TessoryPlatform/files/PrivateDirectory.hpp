#pragma once
// One open descriptor of a private folder that was reached from "/" without
// following a symbolic link. The descriptor stays open and valid for the life
// of the object; work inside the folder goes through it (openat, fstatat,
// renameat, unlinkat), never through the path again, so renaming or replacing
// an ancestor after opening cannot redirect it.
//
// The folder belongs to the current user, gives nobody else write permission
// (group write judged by the folder's GroupWriteRule), and its access-control
// list grants no foreign write. Errors are PrivateDirectoryError: unsafePath
// for a refused path or object, storage for a failing system call that
// changes or flushes the file system, conflict for an object that changed
// while in use, busy for a held lock. Nothing retries or waits. Each store
// maps these to its own errors.
//
// File names given to read, write and remove are single entry names, used
// relative to the descriptor. Thread-safety: the object is immutable; every
// operation is a sequence of blocking calls on the caller's thread and may run
// on any thread. Exclusion between processes is the caller's, through lock().

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/files/FileLock.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::platform {

enum class PrivateDirectoryErrorCase { unsafePath, storage, conflict, busy };

template <>
struct RawValueTable<PrivateDirectoryErrorCase> {
    static constexpr std::array<std::pair<PrivateDirectoryErrorCase, std::string_view>, 4> entries{{
        {PrivateDirectoryErrorCase::unsafePath, "unsafePath"},
        {PrivateDirectoryErrorCase::storage, "storage"},
        {PrivateDirectoryErrorCase::conflict, "conflict"},
        {PrivateDirectoryErrorCase::busy, "busy"},
    }};
};

// The message is "private folder: " and the case's name.
class PrivateDirectoryError : public CaseError<PrivateDirectoryErrorCase, std::runtime_error> {
public:
    explicit PrivateDirectoryError(Case errorCase);
};

// The case's name ("unsafePath", ...).
std::string_view toString(PrivateDirectoryErrorCase code) noexcept;

class PrivateDirectory {
public:
    static constexpr std::size_t kMaximumFileBytes = 1'048'576;

    // The path must be absolute and hold no ".." (or ".") component. With
    // createLeaf, a missing last component is created with mode 0700 (an
    // existing one is accepted); ancestors are never created. A missing
    // component, a link, a non-directory, a foreign owner, write for others
    // (or for the group, as the rule judges it), or a foreign write entry in
    // the ACL is unsafePath; failing to open "/" or to create the leaf is
    // storage.
    PrivateDirectory(const std::filesystem::path& path, bool createLeaf,
                     GroupWriteRule groupWrite = GroupWriteRule::refused);

    // The same checks, but nothing when a component of the path is missing.
    static std::unique_ptr<PrivateDirectory> openIfPresent(const std::filesystem::path& path,
                                                           GroupWriteRule groupWrite = GroupWriteRule::refused);

    PrivateDirectory(PrivateDirectory&&) noexcept = default;
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    int fd() const noexcept { return fd_.get(); }

    // Opens the path afresh (creating nothing) and throws unsafePath unless it
    // leads to this very folder (device and inode). Errors of the fresh open
    // pass through.
    void verifyLocation(const std::filesystem::path& path) const;

    // Whether the folder's status can be read and meets the requirement (a
    // store that keeps nothing for group or others, say).
    bool meets(const FileRequirement& requirement) const noexcept;

    // The bytes of a regular file of the current user with one link and at
    // most 1 MiB, or nothing when the name does not exist. With
    // requirePrivate the file may grant nothing to group or others; with
    // requirePrivate or rejectForeignReadACL its ACL may grant nobody else
    // read or write, and the file is proven unchanged after the read (same
    // object, size, mode and times, same ACL, as many bytes as its size):
    // conflict otherwise. Without either flag the bytes are returned as read.
    std::optional<Bytes> read(std::string_view name, bool requirePrivate, bool rejectForeignReadACL) const;

    // Replaces the file atomically through the durable write: a new private
    // file ".tessory-<UUID>" (mode 0600) is written, flushed and proven
    // private, the folder is re-proven, the file is renamed over `name` and
    // the folder flushed (a failed flush is storage). The destination is
    // never opened. On failure before the rename the destination is untouched
    // and the temporary name is removed.
    void write(ByteView bytes, std::string_view name) const;

    // Unlinks the name (an absent name is no error), then flushes the folder.
    void remove(std::string_view name) const;

    // fsync of the folder; storage on failure.
    void flush() const;

    // Opens or creates the empty file "lock" (mode 0600 when new, never
    // following a link) and takes its exclusive lock without waiting. The
    // lock lives until the returned lock is released or destroyed; the file is
    // never removed. Open failure: unsafePath; a foreign owner, a second link,
    // a non-regular file or a lock held elsewhere: busy.
    LockFile lock() const;

    // The opened folder with the path it was opened by and the identity of
    // each directory on it, outermost first.
    struct Location {
        UniqueFd descriptor;
        std::string path;
        std::vector<FileIdentity> components;
    };

private:
    PrivateDirectory(Location location, GroupWriteRule groupWrite) noexcept;

    // Whether the opening path still leads to this folder by the directories
    // it led through at opening.
    bool locationUnchanged() const;

    // Re-proves the folder (owner, type, nobody else writing) and returns its
    // ACL identity.
    std::string checkedDirectoryAcl() const;
    // Proves that the descriptor is a private regular file of the current
    // user with one link that `name` still names; returns its ACL identity.
    std::string checkedPrivateFileAcl(int fileDescriptor, const std::string& name) const;

    UniqueFd fd_;
    GroupWriteRule groupWrite_ = GroupWriteRule::refused;
    std::string location_;
    std::vector<FileIdentity> components_;
};

} // namespace tessory::platform
