/*
 * Checks an already opened lock file and then waits for an exclusive flock on it.
 */
#include "TessoryPlatform/keychain/KeychainWriterLock.hpp"

#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

KeychainStatus lockKeychainWriters(const UniqueFd& lockFile) {
    if (!lockFile) return KeychainStatus::notAvailable;
    struct stat status {};
    // Checked through the descriptor, so the file examined is the one locked even if its path
    // changes meanwhile.
    if (::fstat(lockFile.get(), &status) != 0 ||
        !meetsRequirement(FileIdentity::from(status), {.kind = FileKind::regularFile, .forbiddenPermissions = 0})) {
        return KeychainStatus::notAvailable;
    }
    // A signal can interrupt the wait; it is then resumed.
    while (::flock(lockFile.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return KeychainStatus::notAvailable;
    }
    return KeychainStatus::success;
}

} // namespace tessory::platform
