#include "TessoryPlatform/keychain/KeychainWriterLock.hpp"

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

KeychainStatus lockKeychainWriters(const UniqueFd& lockFile) {
    if (!lockFile) return KeychainStatus::notAvailable;
    struct stat status {};
    if (::fstat(lockFile.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        return KeychainStatus::notAvailable;
    }
    while (::flock(lockFile.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return KeychainStatus::notAvailable;
    }
    return KeychainStatus::success;
}

} // namespace tessory::platform
