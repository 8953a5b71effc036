#pragma once
// The lock file that serialises the keychain's writers across processes.

#include "TessoryPlatform/keychain/Keychain.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

namespace tessory::platform {

// Blocks until `lockFile`, just opened (created if missing, O_NOFOLLOW) by the
// caller, holds an exclusive flock, kept for as long as it stays open.
// notAvailable when it did not open, is not a regular file of this user, or
// cannot be locked.
KeychainStatus lockKeychainWriters(const UniqueFd& lockFile);

} // namespace tessory::platform
