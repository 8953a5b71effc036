#pragma once
// Advisory whole-file locks through flock, never fcntl record locks: an flock
// lock belongs to one open file description, so a second open of the same file
// in the same process is refused like one from another process, and closing
// an unrelated descriptor of the file does not drop the lock.
//
// Nothing here waits: every attempt is LOCK_NB, and a lock held elsewhere in a
// conflicting mode is the result wouldBlock (or LockFileRefusal::busy), not an
// error. Other failures throw FileSystemError; refused lock files throw
// FileCheckError. Thread-safety: the objects are plain values; the lock they
// hold is shared by every thread of the process.

#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tessory::platform {

enum class FileLockKind { shared, exclusive };
enum class FileLockAttempt { acquired, wouldBlock };

// flock(LOCK_SH or LOCK_EX | LOCK_NB), retried on EINTR.
FileLockAttempt tryLockDescriptor(int descriptor, FileLockKind kind);
void unlockDescriptor(int descriptor) noexcept;

// Holds a lock on a descriptor the caller owns (a store directory, say) and
// unlocks it when destroyed or released. The descriptor must outlive the guard.
class FileLockGuard {
public:
    static std::optional<FileLockGuard> tryAcquire(int descriptor, FileLockKind kind);

    FileLockGuard(FileLockGuard&& other) noexcept;
    FileLockGuard& operator=(FileLockGuard&& other) noexcept;
    FileLockGuard(const FileLockGuard&) = delete;
    FileLockGuard& operator=(const FileLockGuard&) = delete;
    ~FileLockGuard();

    bool held() const noexcept { return descriptor_ >= 0; }
    void release() noexcept;

private:
    explicit FileLockGuard(int descriptor) noexcept : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

struct LockFileOptions {
    FileLockKind kind = FileLockKind::exclusive;
    bool createIfMissing = true;
    std::uint32_t creationMode = 0600;
    std::uint32_t forbiddenPermissions = kNoForeignWritePermissions;
    GroupWriteRule groupWrite = GroupWriteRule::refused;
    std::optional<std::int64_t> maximumSize; // 0: the lock file must stay empty
    // Runs on the opened, checked file before the lock is asked, so a file
    // that may not be used is refused as such even while someone holds it.
    std::function<void(int descriptor)> checkBeforeLock;
};

enum class LockFileRefusal {
    busy, // held elsewhere in a conflicting mode
    absent, // missing, and the options do not create it
};

class LockFile;
class LockFileAttempt;

// A lock file opened relative to a directory descriptor
// (O_NOFOLLOW|O_NONBLOCK|O_CLOEXEC; created with O_EXCL and its exact mode when
// missing), checked (a regular file of the current user, one link, no
// forbidden permission bit, within the size cap) and locked. After locking,
// the name must still lead to the locked file, else FileCheckError(changed):
// a lock on a file that was replaced protects nothing. The lock lasts until
// release() or destruction closes the descriptor; the file is never removed.
class LockFile {
public:
    static LockFileAttempt tryAcquireAt(int directory, std::string_view name, const LockFileOptions& options = {});

    LockFile(LockFile&&) noexcept = default;
    LockFile& operator=(LockFile&&) noexcept = default;

    bool held() const noexcept { return static_cast<bool>(descriptor_); }
    int descriptor() const noexcept { return descriptor_.get(); }
    // The locked file's identity when it was locked.
    const FileIdentity& identity() const noexcept { return identity_; }

    // The lock is held, the descriptor is still the same file (device, inode,
    // owner, mode, links) and `name` in `directory` still leads to it;
    // FileCheckError(changed) otherwise.
    void revalidate(int directory, std::string_view name) const;

    void release() noexcept { descriptor_.reset(); }
    // Hands the locked descriptor to a caller that unlocks and closes it
    // itself (to see those calls fail); the lock then lasts while it is open.
    UniqueFd takeDescriptor() noexcept { return std::move(descriptor_); }

private:
    LockFile(UniqueFd descriptor, FileIdentity identity) noexcept
        : descriptor_(std::move(descriptor)), identity_(identity) {}

    UniqueFd descriptor_;
    FileIdentity identity_;
};

// The lock, or why there is none; read like std::expected (which the clang
// builds of this code base cannot use yet).
class LockFileAttempt {
public:
    LockFileAttempt(LockFile lock) : lock_(std::move(lock)) {}
    LockFileAttempt(LockFileRefusal refusal) : refusal_(refusal) {}

    explicit operator bool() const noexcept { return lock_.has_value(); }
    bool has_value() const noexcept { return lock_.has_value(); }
    // Requires: a lock was acquired.
    LockFile& operator*() { return *lock_; }
    LockFile* operator->() { return &*lock_; }
    const LockFile* operator->() const { return &*lock_; }
    // Requires: no lock was acquired.
    LockFileRefusal error() const noexcept { return refusal_; }

private:
    std::optional<LockFile> lock_;
    LockFileRefusal refusal_ = LockFileRefusal::busy;
};

} // namespace tessory::platform
