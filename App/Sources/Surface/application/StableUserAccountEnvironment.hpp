#pragma once
// Assembles the application's own user-account stack: the account service's
// HTTP configuration, the storage scope, the device identifier, the HTTP
// client, the session vault and the controller. Each call builds a complete
// new stack; nothing is cached between calls. The controller is returned as
// built: restoring the stored session is the caller's next step.
//
// The shipped application speaks to the origin the build names
// (TESSORY_ACCOUNT_SERVICE_ORIGIN) in the production environment; a build that
// names none gets no controller, and the account page says the service is not
// configured. Only the end-to-end build names a service of its own (a local
// fake in the development environment, with its own trust anchor).
//
// Errors: the storage scope's own (ProtectedVaultError, AccountError from its
// lease), AccountError storageUnavailable for the device identifier's suite,
// platform::ApplicationSupportError when no home folder is known. No keychain
// is chosen here. GUI thread.

#include "Surface/application/AccountServiceEndpoints.hpp"
#include "UserAccounts/controller/UserAccountController.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/keychain/Keychain.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::app {

class StableUserAccountEnvironment {
public:
    StableUserAccountEnvironment() = delete;

    static constexpr const char* kDefaultsSuite = "tessory.mac.stable.user-accounts.v1";
    // The device preference key of the test build's development service.
    static constexpr const char* kDevelopmentDeviceIDKey = "userAccountDeviceID.v1.dev2";

    struct Inputs {
        // None: the build's production origin.
        std::optional<UserAccountServiceEndpoint> developmentService;
        platform::UserFolderEnvironment folders;
        // The user's keychain, asked for with the vault's first use (the
        // restore) and again while it gives nothing (none reachable).
        std::function<std::shared_ptr<platform::Keychain>()> keychain;
    };

    // Nothing when no service is configured; throws as the header says.
    static std::shared_ptr<useraccounts::UserAccountController> makeController(const Inputs& inputs);

    // The device identifier kept under `key` in `suite`: created (a random
    // UUID in lower case, synchronised) when absent, read as stored (either
    // case) otherwise. Throws AccountError storageUnavailable for a value that
    // is not a UUID text or a suite that cannot be written; a stored value is
    // never repaired or replaced.
    static platform::Uuid deviceID(platform::UserDefaults& suite, const std::string& key);
};

} // namespace tessory::app
