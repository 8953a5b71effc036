#pragma once
// The advisory lock "auth.lock" beside the Codex home's "auth.json", which the
// Codex command line takes too: shared (read) before this system reads the
// login, exclusive (write) before it rewrites it. Nothing waits: a lock held
// elsewhere in a conflicting mode is busy at once.
//
// The lock remembers which file it locked (device, inode, owner, mode and ACL
// identity), so that revalidate() can prove after each step done under the
// lock that "auth.lock" was neither removed nor replaced (a lock on a replaced
// file protects nothing). A read lock on a Codex home without "auth.lock"
// locks nothing and creates nothing; it then proves that the file is still
// absent. A write lock creates a missing "auth.lock" with mode 0600; the file
// is never removed and never written.
//
// Lock order in the Codex home: the switcher's journal lock ("lock" in its
// journal directory) before "auth.lock".
// Errors are DesktopSwitchError: unsafePath (a link, a foreign owner, group or
// other write, a second link, an ACL granting another user write), storage (a
// failed creation), busy, conflict. Used by one caller at a time; the lock is
// released by release() or by destruction.

#include "TessoryPlatform/files/FileLock.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tessory::storage {

class DesktopSecureDirectory;

class DesktopCodexAuthFileLock {
public:
    enum class Access { read, write };

    static constexpr const char* kFileName = "auth.lock";

    // Requires: root outlives the lock.
    DesktopCodexAuthFileLock(const DesktopSecureDirectory& root, Access access);

    DesktopCodexAuthFileLock(const DesktopCodexAuthFileLock&) = delete;
    DesktopCodexAuthFileLock& operator=(const DesktopCodexAuthFileLock&) = delete;

    // conflict unless the lock is still active and "auth.lock" is still the
    // locked file (or, for a read lock taken while it was absent, still absent).
    void revalidate() const;
    // Closes the descriptor (ending the lock) and marks the lock inactive.
    void release() noexcept;

    // Whether a file was locked (false for a read lock on a missing file).
    bool locksFile() const noexcept { return lock_.has_value(); }
    bool isActive() const noexcept { return active_; }
    // The descriptor of "auth.lock" while one is held, else -1.
    int descriptor() const noexcept { return lock_ ? lock_->descriptor() : -1; }

private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint32_t owner = 0;
        std::uint32_t mode = 0;
        std::string acl;

        bool operator==(const Identity&) const = default;
    };

    static Identity identityOf(int descriptor);
    static void validate(const DesktopSecureDirectory& root, int descriptor, const Identity& expected);
    // conflict unless the name leads, without a link, to the expected file with one link.
    static void validateName(const DesktopSecureDirectory& root, const Identity& expected);

    const DesktopSecureDirectory& root_;
    std::optional<platform::LockFile> lock_;
    std::optional<Identity> identity_;
    bool active_ = true;
};

} // namespace tessory::storage
