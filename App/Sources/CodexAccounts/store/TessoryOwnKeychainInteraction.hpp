#pragma once
// The guard around every keychain call of the saved-account store and the
// import ledger: the keychain's process-wide recursive lock is held for the
// whole body, and user interaction is switched off for its duration, so an
// operation that would need the user's consent fails instead of asking.
//
// The same thread may nest guards (the lock is recursive): an inner guard reads
// "off", switches off again and restores "off"; only the outermost restores the
// user's setting. Reading or switching off the setting failing gives
// ZudoRerazError(secureStorage) and the body does not run; the restore's own
// status is ignored. Bodies run with the lock held, so they must not wait for
// another thread that needs the keychain.

#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/keychain/Keychain.hpp"

#include <mutex>
#include <utility>

namespace tessory::app::TessoryOwnKeychainInteraction {

template <class Body>
auto withoutUserInteraction(platform::Keychain& keychain, Body&& body) -> decltype(body()) {
    std::lock_guard guard(platform::Keychain::processLock());
    const auto allowed = keychain.userInteractionAllowed();
    if (!allowed) throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
    if (keychain.setUserInteractionAllowed(false) != platform::KeychainStatus::success) {
        throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
    }
    struct Restore {
        platform::Keychain& keychain;
        bool allowed;
        ~Restore() { keychain.setUserInteractionAllowed(allowed); }
    } restore{keychain, allowed.value()};
    return std::forward<Body>(body)();
}

} // namespace tessory::app::TessoryOwnKeychainInteraction
