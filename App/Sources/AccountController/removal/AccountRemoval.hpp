#pragma once
// Removing a saved account with everything the controller keeps for it.
//
// Crash safety: a removal first writes a ZudoRerazDeletionIntent and reads it
// back; every later step is idempotent (a missing item counts as removed, the
// rejected-candidate list is written only when the seat is missing from it,
// the queue only while the seat is in it), and the intent is deleted only
// after every effect was read back. A run that stops anywhere leaves the
// intent, and running it again finishes it: the account is either kept whole
// (no intent was written) or gone whole. Nothing is ever restored.
//
// Not promised: removing an account while another edition of the application
// changes the desktop login; the bridge refuses (`ensureExclusiveHostMutation`).
//
// Errors: a failed check throws ZudoRerazError(secureStorage); errors of the
// stores, the defaults and the switcher pass unchanged.
// Main thread only; nothing here suspends.

#include "AccountController/core/BindingReadHealthFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/ledger/ZudoRerazDeletionIntent.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::foundation {
class AccountQueueSettingsDataStorage;
}

namespace tessory::app {

// The field groups a removal works on.
struct AccountRemovalFields {
    PublicationFields& publication;
    SavedAccountFields& saved;
    BindingReadHealthFields& bindingHealth;
    ImportLedgerFields& ledger;
    OperationFields& operations;
    DesktopFields& desktop;
    DiscoveryFields& discovery;
    ScheduledReadFields& scheduledReads;

    // The groups of the facade's whole field set, or of a test's.
    template <class Whole>
    static AccountRemovalFields of(Whole&& whole) {
        return {whole.publication, whole.saved, whole.bindingHealth, whole.ledger, whole.operations, whole.desktop, whole.discovery, whole.scheduledReads};
    }
};

class ChatGPTDesktopBridging;
class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

// The flags that decide whether a removal may start.
struct RemovalGuardFacts {
    bool configurationSelectionPresented = false;
    bool updateInstallationLocked = false;
    bool enabled = false;
    bool deletionInProgress = false;
    bool desktopTaskRunning = false;
    bool ownedPreparationRunning = false;
    bool ownedReplacementRunning = false;
    bool restored = false;
    bool pendingImportsLoaded = false;
};

// Why a removal of `seatID` (or any removal, without a seat) cannot start, as
// the user's text; nothing when it may. `seatSaved` and `hasSavedIntent` are
// asked only when the flags allow; an intent ledger that cannot be read
// (hasSavedIntent throws) counts as having none.
std::optional<std::string> removalBlockReason(const RemovalGuardFacts& facts, const std::optional<SeatID>& seatID,
                                              const std::function<bool()>& seatSaved,
                                              const std::function<bool()>& hasSavedIntent);

// What a removal works with besides the fields.
struct AccountRemovalServices {
    ZudoRerazAccountStoring& store;
    ZudoRerazImportStoring& importStore;
    ChatGPTDesktopBridging& desktop;
    std::shared_ptr<foundation::AccountQueueSettingsDataStorage> queueStorage;
    // True for the placeholder storage that refuses everything: the queue is
    // then left alone.
    bool queueUnavailable = false;
    platform::UserDefaults& preferences;
    std::function<bool()> synchronizePreferences;
    // Asked at each removal: the namespace follows the stored preference.
    std::function<std::string()> owner;
    std::function<std::string()> namespace_;
    // The accounts a ledger record names (its primary groups).
    std::function<std::vector<ZudoRerazAccount>(const ZudoRerazPendingImport&)> namedAccounts;
    std::function<std::string(const storage::DesktopLoginCandidate&)> candidateSeatID;
    // Steps of other behaviour groups.
    std::function<void(const SeatID&)> clearBindingReadObservation;
    std::function<void()> persistDisplayCache;
    std::function<void()> clearDesktopConfirmation;
    // Cancels the running sign-in task and its loopback listener.
    std::function<void()> cancelSignIn;
};

class AccountRemoval {
public:
    AccountRemoval(AccountRemovalFields fields, AccountRemovalServices services);

    // The intent for removing `seatID`: a saved one of that seat, or a new one
    // written and read back. Nothing else is changed. Throws secureStorage when
    // memory and the keychain disagree about the account.
    ZudoRerazDeletionIntent recordIntent(const SeatID& seatID);

    // Carries out a recorded intent step by step; does not publish.
    void finishDeletion(const ZudoRerazDeletionIntent& intent);

    // Forgets the seat in memory and in the defaults (the defaults not flushed).
    void clearRemovedAccountState(const SeatID& seatID);

private:
    bool namesSeat(const ZudoRerazPendingImport& record, const SeatID& seatID) const;
    bool retainsSeat(const ZudoRerazPendingImport& record, const SeatID& seatID) const;
    void cancelSignInAndSettle();
    void runDeletion(const ZudoRerazDeletionIntent& intent);

    AccountRemovalFields fields_;
    AccountRemovalServices services_;
};

} // namespace tessory::app
