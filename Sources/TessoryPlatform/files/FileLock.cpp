/*
 * Takes flock locks without waiting, either on a descriptor the caller owns or on a lock file
 * opened by name. For a lock file the order matters: open or create, check the descriptor, run the
 * caller's own check, lock, then confirm that the name still leads to the same file. Both holders
 * give the lock up on destruction, the guard by unlocking and the lock file by closing its
 * descriptor.
 */
#include "TessoryPlatform/files/FileLock.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>

namespace tessory::platform {

namespace {

using Reason = FileCheckError::Case;

// Size and times are not compared by this code, as a holder may write to its lock file. The link
// count matters because deleting the name lowers it from 1 to 0 while the open file otherwise
// looks the same.
bool sameLockedFile(const FileIdentity& locked, const FileIdentity& now) {
    return locked.sameObjectOwnerAndMode(now) && locked.links == now.links;
}

} // namespace

FileLockAttempt tryLockDescriptor(int descriptor, FileLockKind kind) {
    const int operation = (kind == FileLockKind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    while (::flock(descriptor, operation) != 0) {
        if (errno == EWOULDBLOCK) return FileLockAttempt::wouldBlock;
        if (errno != EINTR) throw FileSystemError("lock file", errno);
    }
    return FileLockAttempt::acquired;
}

void unlockDescriptor(int descriptor) noexcept { ::flock(descriptor, LOCK_UN); }

std::optional<FileLockGuard> FileLockGuard::tryAcquire(int descriptor, FileLockKind kind) {
    if (tryLockDescriptor(descriptor, kind) == FileLockAttempt::wouldBlock) return std::nullopt;
    return FileLockGuard(descriptor);
}

FileLockGuard::FileLockGuard(FileLockGuard&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileLockGuard& FileLockGuard::operator=(FileLockGuard&& other) noexcept {
    // Without this test a self-move would release the lock and leave the guard empty.
    if (this != &other) {
        release();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

FileLockGuard::~FileLockGuard() { release(); }

void FileLockGuard::release() noexcept {
    // The member becomes -1 before the unlock, so a second release or the destructor does nothing
    // to a descriptor number that may since have been reused.
    if (descriptor_ >= 0) unlockDescriptor(std::exchange(descriptor_, -1));
}

LockFileAttempt LockFile::tryAcquireAt(int directory, std::string_view name, const LockFileOptions& options) {
    requireEntryName(name);
    const std::string entry(name);
    const int flags =
        (options.kind == FileLockKind::exclusive ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

    UniqueFd file(::openat(directory, entry.c_str(), flags));
    // The first open has no O_CREAT, so an existing file is never given a new mode. O_EXCL then
    // makes success mean that this call created the file.
    if (!file && errno == ENOENT) {
        if (!options.createIfMissing) return LockFileRefusal::absent;
        faultPoint("fileLock.create");
        file.reset(
            ::openat(directory, entry.c_str(), flags | O_CREAT | O_EXCL, static_cast<mode_t>(options.creationMode)));
        if (file) {
            // The umask may have removed bits from the mode given to openat; this sets the exact
            // one.
            if (::fchmod(file.get(), static_cast<mode_t>(options.creationMode)) != 0) {
                throw FileSystemError("set lock file mode", errno);
            }
        } else if (errno == EEXIST) {
            file.reset(::openat(directory, entry.c_str(), flags)); // created by someone else meanwhile
        }
    }
    if (!file) {
        const int error = errno;
        // With O_NOFOLLOW, a symbolic link at the final name makes the open fail with ELOOP.
        if (error == ELOOP) throw FileCheckError(Reason::symbolicLink);
        throw FileSystemError("open lock file", error);
    }

    FileRequirement requirement;
    requirement.kind = FileKind::regularFile;
    requirement.owner = OwnerRule::currentUser;
    requirement.forbiddenPermissions = options.forbiddenPermissions;
    requirement.groupWrite = options.groupWrite;
    requirement.singleLink = true;
    requirement.maximumSize = options.maximumSize;
    const FileIdentity identity = requireDescriptor(file.get(), requirement);
    if (options.checkBeforeLock) options.checkBeforeLock(file.get());
    if (tryLockDescriptor(file.get(), options.kind) == FileLockAttempt::wouldBlock) {
        return LockFileRefusal::busy;
    }
    LockFile lock(std::move(file), identity);
    // Between the open and the lock, another process may have deleted or replaced the file. If
    // this throws, the local lock object closes the descriptor and the lock goes with it.
    lock.revalidate(directory, name);
    return lock;
}

void LockFile::revalidate(int directory, std::string_view name) const {
    if (!held()) throw FileCheckError(Reason::changed);
    const FileIdentity now = identityOfDescriptor(descriptor_.get());
    const auto named = identityOfEntry(directory, name);
    // Both looks are needed: after a rename the descriptor can still match while the name leads
    // elsewhere or nowhere.
    if (!sameLockedFile(identity_, now) || !named || !sameLockedFile(identity_, *named)) {
        throw FileCheckError(Reason::changed);
    }
}

} // namespace tessory::platform
