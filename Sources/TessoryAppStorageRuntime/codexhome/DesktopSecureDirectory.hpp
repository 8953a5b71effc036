#pragma once
// One open descriptor of a private directory that was reached from "/"
// without following a symbolic link. The descriptor stays open and valid for
// the life of the object; work inside the directory goes through it (openat,
// fstatat, renameat, unlinkat), never through the path again, so renaming or
// replacing an ancestor after opening cannot redirect it.
//
// Built on the platform's private folder handle. The directory belongs to the
// current user, gives no write permission to others, nor to its group unless
// that group is the owner's user-private group (a Codex home the command line
// made under umask 002 is 0775), and its access-control list grants no
// foreign write.
// Errors are DesktopSwitchError: unsafePath for a refused path or object,
// storage for a failing system call that changes or flushes the file system,
// conflict for an object that changed while in use, busy for a held lock.
// Nothing retries or waits.
//
// File names given to read, write and remove are single entry names, used
// relative to the descriptor. Thread-safety: the object is immutable; every
// operation is a sequence of blocking calls on the caller's thread and may run
// on any thread. Exclusion between processes is the caller's, through lock()
// or the Codex credential-file lock.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/files/FileLock.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::storage {

class DesktopSecureDirectory {
public:
    static constexpr std::size_t kMaximumFileBytes = 1'048'576;

    // The path must be absolute and hold no ".." (or ".") component. With
    // createLeaf, a missing last component is created with mode 0700 (an
    // existing one is accepted); ancestors are never created. A missing
    // component, a link, a non-directory, a foreign owner, group or other
    // write (group write as above), or a foreign write entry in the ACL is
    // unsafePath; failing to open "/" or to create the leaf is storage.
    DesktopSecureDirectory(const std::filesystem::path& path, bool createLeaf);

    // The same checks, but nothing when a component of the path is missing.
    static std::unique_ptr<DesktopSecureDirectory> openIfPresent(const std::filesystem::path& path);

    DesktopSecureDirectory(const DesktopSecureDirectory&) = delete;
    DesktopSecureDirectory& operator=(const DesktopSecureDirectory&) = delete;

    int fd() const noexcept { return directory_.fd(); }

    // Opens the path afresh (creating nothing) and throws unsafePath unless it
    // leads to this very directory (device and inode). Errors of the fresh
    // open pass through.
    void verifyLocation(const std::filesystem::path& path) const;

    // The bytes of a regular file of the current user with one link and at
    // most 1 MiB, or nothing when the name does not exist. With
    // requirePrivate the file may grant nothing to group or others; with
    // requirePrivate or rejectForeignReadACL its ACL may grant nobody else
    // read or write, and the file is proven unchanged after the read (same
    // object, size, mode and times, same ACL, as many bytes as its size):
    // conflict otherwise. Without either flag the bytes are returned as read.
    std::optional<platform::Bytes> read(std::string_view name, bool requirePrivate, bool rejectForeignReadACL) const;

    // Replaces the file atomically: a new private file ".tessory-<UUID>"
    // (mode 0600) is written, flushed and proven private, the directory is
    // re-proven, the file is renamed over `name` and the directory flushed.
    // The destination is never opened. On failure the destination is
    // untouched and the temporary name is removed. With a diagnostic
    // operation, the write is one activity of the shared diagnostics log
    // (module accounts, source system).
    void write(platform::ByteView bytes, std::string_view name,
               std::optional<DiagnosticOperation> diagnosticOperation = std::nullopt) const;

    // Unlinks the name (an absent name is no error), then flushes the directory.
    void remove(std::string_view name) const;

    // Opens or creates the empty file "lock" (mode 0600 when new, never
    // following a link) and takes its exclusive lock without waiting. The
    // lock lives until the returned lock is released or destroyed; the file is
    // never removed. Open failure: unsafePath; a foreign owner, a second link,
    // a non-regular file or a lock held elsewhere: busy.
    platform::LockFile lock() const;

private:
    explicit DesktopSecureDirectory(platform::PrivateDirectory directory) noexcept : directory_(std::move(directory)) {}

    platform::PrivateDirectory directory_;
};

// Removes what a crash left inside write() (or the switcher's own private
// writes): owner-only regular files named ".tessory-" or ".tessory-ordinary-"
// followed by a canonical UUID. The caller holds the lock that guards the
// directory's writers; nothing else is touched and nothing fails.
void sweepPrivateWriteLeftovers(const DesktopSecureDirectory& directory);

} // namespace tessory::storage
