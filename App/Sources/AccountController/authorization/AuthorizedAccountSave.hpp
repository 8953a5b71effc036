#pragma once
// The last step of adding an account by browser sign-in: the signed-in
// account is saved under a fresh binding and becomes the selected,
// non-delegated account, in memory and in the user defaults.
//
// Guarantees:
// - An account whose seat is already saved is refused with
//   ZudoRerazJSONImportError(duplicate) before anything changes, and the
//   keychain write only ever adds an item (an item already stored for the
//   seat refuses with ZudoRerazError(secureStorage)): a sign-in never
//   overwrites a saved account and orphans its queue and ledger records.
//   Renewing a saved account's login goes through its rebind instead.
// - Refuses with ZudoRerazError(cancelled) while a deletion runs or is
//   recorded, when the account's binding was erased, and when a shared
//   desktop discovery stopped being current before the keychain write.
// - When the keychain write fails, no field and no defaults key changes; once
//   it succeeded the remaining steps cannot fail. The revocation of aliasing
//   owned families has already happened when a later step refuses.
// Does not publish and does not flush the defaults; the caller does.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <functional>
#include <optional>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

struct AuthorizedAccountSaveServices {
    ZudoRerazAccountStoring& store;
    ZudoRerazImportStoring& importStore;
    platform::UserDefaults& preferences;
    // Marks revoked every owned refresh family that aliases the account.
    std::function<void(const ZudoRerazAccount&)> revokeLocalOwnedFamilies;
    std::function<bool(const SharedDesktopDiscovery&)> sharedDesktopDiscoveryIsCurrent;
    std::function<boundary::CodexAccountFacts(const ZudoRerazAccount&)> identityFacts;
    // Accepts the command line's shared display match of the saved seat, when
    // the discovery's display resolves to it.
    std::function<void(const SeatID&)> acceptSharedDisplayMatch;
    std::function<void()> clearDesktopConfirmation;
};

struct AuthorizedAccountSaveFields {
    SavedAccountFields& saved;
    const ImportLedgerFields& ledger;
    DesktopFields& desktop;
    ZudoRerazSurfaceState& state;
};

// The copy that is saved: a new random queue binding, also as its desktop
// ownership binding; every other field as given.
ZudoRerazAccount withFreshBinding(const ZudoRerazAccount& account);

// Saves `account` and returns the saved copy. Throws as described above, and
// passes on the errors of the revocation and of the stores.
ZudoRerazAccount saveAuthorizedAccount(const AuthorizedAccountSaveServices& services,
                                       AuthorizedAccountSaveFields fields, const ZudoRerazAccount& account,
                                       const std::optional<SharedDesktopDiscovery>& discovery);

} // namespace tessory::app
