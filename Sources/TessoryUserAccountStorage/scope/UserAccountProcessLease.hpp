#pragma once
// The lease that confines the account storage to one process: an exclusive,
// non-blocking flock on "main.lock" in the storage's private folder.
//
// Taking it checks the folder chain from the Application Support root down
// (real folders, no link), creates the private folder 0700, requires it to be
// the user's and closed to group and others, and opens the lock file without
// following a link. check() proves, before every storage access, that the
// file is still the very one locked (device and inode at full width), still a
// private single-link regular file of the user with the same mode, and still
// without an access-control list beyond its mode bits. Nothing re-locks or
// recreates the file: a lease that fails its check stays failed.
//
// Errors: AccountError(storageUnavailable) for a refused folder or path, a
// failed open or an extended ACL; AccountError(busy) for a lock held elsewhere
// (also by a second open in this process) or a lock file that is not private or
// was swapped, thrown as LockRefusal, which says which of these it was;
// platform::FileSystemError, unchanged, when reading attributes or
// creating the folder fails. Immutable after construction: check() may run on
// any thread. Released (unlocked and closed) on destruction; the file stays.

#include "TessoryUserAccounts/errors/LockRefusal.hpp"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tessory::useraccounts {

class UserAccountProcessLease {
public:
    // `directory` is the private folder, `applicationSupportRoot` the prepared
    // root it lies below (the folders trusted start there).
    UserAccountProcessLease(const std::filesystem::path& directory,
                            const std::filesystem::path& applicationSupportRoot);
    ~UserAccountProcessLease();
    UserAccountProcessLease(const UserAccountProcessLease&) = delete;
    UserAccountProcessLease& operator=(const UserAccountProcessLease&) = delete;

    void check() const;

    int descriptor() const noexcept { return descriptor_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    std::uint64_t device() const noexcept { return device_; }
    std::uint64_t inode() const noexcept { return inode_; }
    // "no-acl": the only state a lease is taken in on Linux.
    const std::string& acl() const noexcept { return acl_; }

    // The identity test of check(), at the full width of the stat fields.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    static bool sameLockFile(Identity stored, Identity opened, Identity named) noexcept;

private:
    int descriptor_ = -1;
    std::filesystem::path path_;
    std::filesystem::path root_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::string acl_;
};

} // namespace tessory::useraccounts
