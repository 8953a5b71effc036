/*
 * Takes the lock without waiting and keeps it by storing the open descriptor. That happens only
 * after the open, the file check and flock have succeeded, so a failed try changes no member and
 * can be repeated.
 */
#include "TessoryPlatform/files/ExclusiveLockFile.hpp"

#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

ExclusiveLockFile::ExclusiveLockFile(std::filesystem::path file) : file_(std::move(file)) {}

bool ExclusiveLockFile::tryHold() {
    const std::lock_guard lock(mutex_);
    // Without this return, a repeated call would open the file anew and be refused by this
    // object's own lock.
    if (held_) return true;
    UniqueFd file(::open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return false;
    struct stat status {};
    // Any mode: the lock is never read, only held.
    const FileRequirement ownLockFile{.kind = FileKind::regularFile, .forbiddenPermissions = 0};
    if (::fstat(file.get(), &status) != 0 || !meetsRequirement(FileIdentity::from(status), ownLockFile)) return false;
    int result = 0;
    do {
        result = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return false;
    // The lock lives as long as this open file; closing the descriptor here would release it.
    held_ = std::move(file);
    return true;
}

} // namespace tessory::platform
