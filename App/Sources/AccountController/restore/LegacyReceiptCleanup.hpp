#pragma once
// Deleting the removal receipts the earlier record format kept for accounts
// taken out of the account queue, once nothing depends on them any more.
//
// Guarantees: a receipt is deleted only when every test passes (its account
// has a new binding, no record, queue member, desktop binding, pending
// hand-off or recovery still names it, and its refresh is protected
// elsewhere); any doubt passes it over silently, to be tried on a later call.
// The delete runs under the desktop switcher's journal guard, only while no
// other instance of the application mutates the desktop host, and after
// re-reading the saved accounts, the ledger, the preferences and the queue
// bytes. A receipt that moved on or went away, changed preferences, or queue
// bytes that appeared or went away end its step quietly (a later call tries
// again); a change to the saved accounts, another record or the queue's bytes
// throws ZudoRerazError secureStorage, and so does any change after the delete.
// So does inconsistent stored state (duplicate seats or record identifiers,
// queue bytes that disagree with their snapshot). When queue members of the
// removed binding remain, the first pass removes them and a later one deletes
// the receipt. Store, queue and host errors pass through unchanged.
//
// Main thread only, synchronous.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/restore/RestoreDecisions.hpp"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace tessory::foundation {
class AccountQueueSettingsDataStorage;
}

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

struct LegacyReceiptEnvironment {
    std::shared_ptr<ZudoRerazAccountStoring> store;
    std::shared_ptr<ZudoRerazImportStoring> importStore;
    std::shared_ptr<foundation::AccountQueueSettingsDataStorage> queueStorage;
    std::shared_ptr<platform::UserDefaults> preferences;
    LedgerOwnership ownership;
    // The desktop side: whether the switcher holds a recovery, the refusal
    // while another instance may mutate the host, and the switcher's guard
    // that runs its body only while no recovery artefact names the account
    // (handing it a revalidation that throws once that changed, or once the
    // stop token it is given was requested).
    std::function<bool()> hasRecovery;
    std::function<void()> ensureExclusiveHostMutation;
    std::function<void(const std::string& accountID, const std::string& userID,
                       const std::function<void(const std::function<void()>&)>& body, const std::stop_token& stop)>
        withNoOwnedAccountRecoveryArtifacts;
    // The ledger's rebind checks and the protection of an owned family whose
    // receipt is about to go.
    std::function<bool()> hasUnresolvedRebind;
    std::function<bool(const ZudoRerazPendingImport&)> isUnresolvedRebind;
    std::function<void(const platform::Uuid&)> protectLocalOwnedUnlink;
    // The calling task's: the cleanup, the guard and each of its
    // revalidations stop with the cancellation error once it is requested.
    std::stop_token cancellation;
};

// What of the controller the cleanup reads besides the ledger.
struct LegacyReceiptController {
    const std::map<SeatID, platform::Uuid>& desktopBindingIDs;
    const std::optional<CachedFailureRemoval>& cachedFailureRemoval;
    // Some sign-in, refresh, desktop or discovery task exists.
    bool accountTaskRunning = false;
};

void finishLegacyReceipts(const LegacyReceiptEnvironment& environment, ImportLedgerFields& ledger,
                          const LegacyReceiptController& controller);

} // namespace tessory::app
