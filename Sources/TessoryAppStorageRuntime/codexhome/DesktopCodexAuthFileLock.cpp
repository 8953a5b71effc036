#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tessory::storage {

namespace {

using DesktopCodexAuthFileLockCode = DesktopSwitchError::Case;

[[noreturn]] void failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode code) { throw DesktopSwitchError(code); }

// The command line creates "auth.lock" 0664 under umask 002; the owner's
// private group writing it is the owner alone.
constexpr auto kLockFileGroupWrite = platform::GroupWriteRule::ownersPrivateGroupHarmless;

bool lockFileExists(int directory) {
    struct stat status {};
    return ::fstatat(directory, DesktopCodexAuthFileLock::kFileName, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

DesktopCodexAuthFileLock::DesktopCodexAuthFileLock(const DesktopSecureDirectory& root, Access access) : root_(root) {
    platform::LockFileOptions options;
    options.kind = access == Access::write ? platform::FileLockKind::exclusive : platform::FileLockKind::shared;
    options.createIfMissing = access == Access::write;
    options.creationMode = 0600;
    options.forbiddenPermissions = platform::kNoForeignWritePermissions;
    options.groupWrite = kLockFileGroupWrite;
    try {
        auto attempt = platform::LockFile::tryAcquireAt(root.fd(), kFileName, options);
        if (!attempt) {
            if (attempt.error() == platform::LockFileRefusal::absent) return; // read lock, nothing to lock
            failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::busy);
        }
        lock_.emplace(std::move(*attempt));
    } catch (const platform::FileCheckError& error) {
        // After the lock was taken the name no longer led to the locked file.
        if (error.errorCase() == platform::FileCheckError::Case::changed) failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::conflict);
        failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::unsafePath);
    } catch (const platform::FileSystemError&) {
        // A write lock whose file still does not exist failed to create it.
        if (access == Access::write && !lockFileExists(root.fd())) failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::storage);
        failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::unsafePath);
    }
    try {
        identity_ = identityOf(lock_->descriptor());
        // The held file was judged just now: only whether the name still
        // leads to it is left to see.
        validateName(root_, *identity_);
    } catch (...) {
        lock_.reset();
        identity_.reset();
        throw;
    }
}

DesktopCodexAuthFileLock::Identity DesktopCodexAuthFileLock::identityOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 ||
        !platform::meetsRequirement(platform::FileIdentity::from(status),
                                    {.forbiddenPermissions = platform::kNoForeignWritePermissions,
                                     .groupWrite = kLockFileGroupWrite,
                                     .singleLink = true})) {
        failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::unsafePath);
    }
    // The directory rules: another user may be granted read on the lock file,
    // never write.
    return Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                    static_cast<std::uint32_t>(status.st_uid), static_cast<std::uint32_t>(status.st_mode),
                    DesktopConfigurationSnapshot::aclIdentity(descriptor, true, platform::currentUserId(),
                                                              platform::FileIdentity::from(status))};
}

void DesktopCodexAuthFileLock::validate(const DesktopSecureDirectory& root, int descriptor, const Identity& expected) {
    // Whatever the held file has become (removed, re-moded, linked), it is no
    // longer the file that was locked.
    std::optional<Identity> current;
    try {
        current = identityOf(descriptor);
    } catch (const DesktopSwitchError&) {
        failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::conflict);
    }
    if (*current != expected) failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::conflict);
    validateName(root, expected);
}

void DesktopCodexAuthFileLock::validateName(const DesktopSecureDirectory& root, const Identity& expected) {
    struct stat named {};
    if (::fstatat(root.fd(), kFileName, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        static_cast<std::uint64_t>(named.st_dev) != expected.device ||
        static_cast<std::uint64_t>(named.st_ino) != expected.inode ||
        static_cast<std::uint32_t>(named.st_mode) != expected.mode ||
        static_cast<std::uint32_t>(named.st_uid) != expected.owner || named.st_nlink != 1) {
        failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::conflict);
    }
}

void DesktopCodexAuthFileLock::revalidate() const {
    if (!active_) failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::conflict);
    if (lock_ && identity_) {
        validate(root_, lock_->descriptor(), *identity_);
        return;
    }
    struct stat status {};
    if (::fstatat(root_.fd(), kFileName, &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) failDesktopCodexAuthFileLock(DesktopCodexAuthFileLockCode::conflict);
}

void DesktopCodexAuthFileLock::release() noexcept {
    lock_.reset();
    active_ = false;
}

} // namespace tessory::storage
