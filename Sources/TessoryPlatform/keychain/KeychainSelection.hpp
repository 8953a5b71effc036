#pragma once
// Chooses the keychain backend of this session, once, at start-up.
//
// The Secret Service is used when the environment names a session bus
// (DBUS_SESSION_BUS_ADDRESS) on which org.freedesktop.secrets is running or can
// be started. Otherwise the owner-only item files below the Application
// Support root are used, and the selection says so, so the application can
// tell the user that secrets are kept in files only the user can read.
// Only the bus the environment names is contacted: never an autolaunched or
// guessed one.

#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/keychain/Keychain.hpp"

#include <memory>

namespace tessory::platform {

struct KeychainEnvironment {
    UserFolderEnvironment folders;
    std::optional<std::string> sessionBusAddress; // DBUS_SESSION_BUS_ADDRESS

    static KeychainEnvironment current();
};

enum class KeychainBackendKind { secretService, ownerOnlyFiles };

struct KeychainSelection {
    std::shared_ptr<Keychain> keychain;
    KeychainBackendKind kind = KeychainBackendKind::ownerOnlyFiles;
    // Why the files are used (no path, no secret); empty with the Secret Service.
    std::string fallbackReason;

    // Whether the application must tell the user that secrets sit in owner-only files.
    bool needsUserNotice() const noexcept { return kind == KeychainBackendKind::ownerOnlyFiles; }
};

// Throws ApplicationSupportError when no home folder is known.
KeychainSelection selectUserKeychain(const KeychainEnvironment& environment);

} // namespace tessory::platform
