#pragma once
// The two accounts of a desktop switch: the target the user clicked and the
// source whose login the desktop application holds now (a saved account with
// the same account and user identifiers as the admission's login, or none).
// The durable records of a handoff name both by their queue binding, so each
// one without a binding gets a fresh one, saved in the account store.
//
// It writes only while the controller stands still: the controller's
// bookkeeping, the desktop-switch preferences, the account store, the import
// ledger and the desktop's admission are captured before the first write and
// compared again around every write (the fence); the keychain write itself
// re-checks the controller inside the store's compare-and-replace (the memory
// gate). Any difference abandons the preparation with ZudoRerazError
// (cancelled); the running task's cancellation throws its cancellation
// error. When both accounts already carry a binding nothing durable is read
// or written.
//
// After a failure from the namespace check on, the saved accounts are marked
// unread before the error leaves; a binding saved before the failure stays
// saved and comes back with the next restoration.
// Main thread only; nothing here suspends.

#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

// The field groups the preparation of a switch reads and binds.
struct ManualSwitchFields {
    PublicationFields& publication;
    SavedAccountFields& saved;
    ImportLedgerFields& ledger;
    OperationFields& operations;
    DesktopFields& desktop;
    DiscoveryFields& discovery;
    UpdateGateFields& updateGate;

    // The groups of the facade's whole field set, or of a test's.
    template <class Whole>
    static ManualSwitchFields of(Whole&& whole) {
        return {whole.publication, whole.saved, whole.ledger, whole.operations, whole.desktop, whole.discovery, whole.updateGate};
    }
};

class ChatGPTDesktopBridging;
class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

struct ManualSwitchAccounts {
    // After a successful preparation it always has a queue binding.
    ZudoRerazAccount target;
    std::optional<ZudoRerazAccount> source;
};

// The stored values of the ten desktop-switch keys a switch must not see
// move while it waits; absent keys have no entry. Equal as stored values.
using ManualBindingPreferences = std::map<std::string, platform::UserDefaultsValue>;
ManualBindingPreferences manualBindingPreferences(const platform::UserDefaults& preferences);

struct ManualSwitchServices {
    ZudoRerazAccountStoring& store;
    ZudoRerazImportStoring& importStore;
    ChatGPTDesktopBridging& desktop;
    const platform::UserDefaults& preferences;
    std::string owner;
    std::function<std::string()> updateNamespace;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    std::function<void()> invalidateAccountCatalogReadiness;
    // The running switch task's stop token.
    std::stop_token cancellation;
    // Draws a fresh binding identifier; random by default.
    std::function<platform::Uuid()> drawBinding;
};

// The saved account among `accounts` whose login the admission holds.
// Throws ZudoRerazError(secureStorage) when more than one matches.
std::optional<ZudoRerazAccount> manualSwitchSource(const std::map<SeatID, ZudoRerazAccount>& accounts,
                                                   const storage::DesktopCurrentAccessAdmission& admission);

ManualSwitchAccounts prepareManualSwitchAccounts(const ManualSwitchServices& services, ManualSwitchFields fields,
                                                 const ZudoRerazAccount& clicked,
                                                 const storage::DesktopCurrentAccessAdmission& admission);

} // namespace tessory::app
