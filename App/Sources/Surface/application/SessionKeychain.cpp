/*
 * Chooses the keychain for the current environment and turns both ways of having none, a thrown
 * ApplicationSupportError and a selection that is not available, into a reason for the callback
 * and an empty result.
 */
#include "Surface/application/SessionKeychain.hpp"

#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"

namespace tessory::app {

std::optional<platform::KeychainSelection> sessionKeychain(const std::function<void(const char* reason)>& unavailable) {
    platform::KeychainSelection keychain;
    try {
        keychain = platform::selectUserKeychain(platform::KeychainEnvironment::current());
    } catch (const platform::ApplicationSupportError&) {
        unavailable("no home folder");
        return std::nullopt;
    }
    if (!keychain.available()) {
        unavailable("no keychain");
        return std::nullopt;
    }
    return keychain;
}

} // namespace tessory::app
