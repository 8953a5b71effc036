#include "TessoryPlatform/keychain/KeychainSelection.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryPlatform/keychain/KeychainSecretService.hpp"

#include <cstdlib>

namespace tessory::platform {

KeychainEnvironment KeychainEnvironment::current() {
    KeychainEnvironment environment{UserFolderEnvironment::current(), std::nullopt};
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        environment.sessionBusAddress = address;
    }
    return environment;
}

KeychainSelection selectUserKeychain(const KeychainEnvironment& environment) {
    const auto folder = KeychainFileBackend::defaultFolder(applicationSupportRoot(environment.folders));
    std::string reason = "no session bus";
    if (environment.sessionBusAddress && !environment.sessionBusAddress->empty()) {
        KeychainSecretService::Options options;
        options.busAddress = *environment.sessionBusAddress;
        options.lockFile = folder / ".lock";
        auto connected = KeychainSecretService::connect(options);
        if (connected) {
            return {std::shared_ptr<Keychain>(std::move(*connected)), KeychainBackendKind::secretService, {}};
        }
        reason = connected.error();
    }
    return {std::make_shared<KeychainFileBackend>(folder), KeychainBackendKind::ownerOnlyFiles, reason};
}

} // namespace tessory::platform
