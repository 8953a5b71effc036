#pragma once
// Chooses the keychain backend of this session, once, at start-up.
//
// The backend that holds the user's items is remembered in a small owner-only
// record in the item files' folder, and every later session keeps to it:
// - recorded Secret Service: the session waits up to `secretServiceWait` for
//   org.freedesktop.secrets on the bus the environment names (a login whose
//   keyring starts late) and otherwise reports the keychain unavailable. It
//   never falls back to the files: that would write new tokens there in the
//   clear and hide the accounts already in the keyring;
// - recorded owner-only files: the files, even when a Secret Service is up;
// - nothing recorded (the first session): the Secret Service when the named
//   bus has one, else the files; an older installation whose folder already
//   holds item files keeps the files. The choice is recorded.
// Items move between backends only through moveUserKeychainItems.
// With the files, the selection says so, so the application can tell the user
// that secrets are kept in files only the user can read. Only the bus the
// environment names is contacted: never an autolaunched or guessed one.

#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/keychain/Keychain.hpp"

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

namespace tessory::platform {

struct KeychainEnvironment {
    UserFolderEnvironment folders;
    std::optional<std::string> sessionBusAddress; // DBUS_SESSION_BUS_ADDRESS
    // How long a session whose items are in the Secret Service waits for it.
    std::chrono::milliseconds secretServiceWait{std::chrono::seconds(20)};

    static KeychainEnvironment current();
};

enum class KeychainBackendKind { secretService, ownerOnlyFiles };

// "secretService", "ownerOnlyFiles": the text of the backend record.
std::string_view toRaw(KeychainBackendKind kind) noexcept;
std::optional<KeychainBackendKind> keychainBackendKindFromRaw(std::string_view raw) noexcept;

struct KeychainSelection {
    // Nothing when the backend that holds the items cannot be reached.
    std::shared_ptr<Keychain> keychain;
    KeychainBackendKind kind = KeychainBackendKind::ownerOnlyFiles;
    // Why the files are used, or why the keychain is unavailable (no path, no
    // secret); empty when the Secret Service is in use.
    std::string fallbackReason;

    bool available() const noexcept { return keychain != nullptr; }
    // Whether the application must tell the user that secrets sit in owner-only files.
    bool needsUserNotice() const noexcept { return available() && kind == KeychainBackendKind::ownerOnlyFiles; }
};

// Throws ApplicationSupportError when no home folder is known.
KeychainSelection selectUserKeychain(const KeychainEnvironment& environment);

// The explicit step that moves the items of `services` from the recorded
// backend to `target` (both must be reachable now; the Secret Service is not
// waited for), records `target`, and only then deletes them from the source.
// An item already in the target with the same service and account stops the
// move before anything is recorded (duplicateItem). Moving to the recorded
// backend changes nothing. Throws ApplicationSupportError as above.
KeychainStatus moveUserKeychainItems(const KeychainEnvironment& environment, KeychainBackendKind target,
                                     const std::vector<std::string>& services);

} // namespace tessory::platform
