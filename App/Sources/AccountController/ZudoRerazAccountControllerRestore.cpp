// Restoration at start: the facade's sequence over the ledger, the saved
// accounts and the steps of the display cache, hand-off settlement and
// publication.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"

#include "AccountController/restore/LedgerAtStart.hpp"
#include "AccountController/restore/LegacyReceiptCleanup.hpp"
#include "AccountController/restore/RecoveryReconciliation.hpp"
#include "AccountController/restore/SavedAccountRestoration.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"

namespace tessory::app {

// The identity-only facts of the display cache. Declared here because its
// header redefines a record the controller's records already hold.
boundary::CodexAccountFacts identityFacts(const ZudoRerazAccount& account);

bool ZudoRerazAccountController::restoreSavedAccountsIfNeeded() {
    RestorationSteps steps;
    steps.finishPendingAccountDeletions = [this] { finishPendingAccountDeletions(); };
    steps.settleCurrentAccessAcknowledgement = [this] { settleCurrentAccessAcknowledgement(); };
    steps.loadPendingImports = [this] { return loadPendingImports(); };
    steps.finishLegacyRemovedReceipts = [this] { finishLegacyRemovedReceipts(); };
    steps.reconcileAuthorizationUpdates = [this](const std::vector<ZudoRerazAccount>& accounts) {
        reconcileAuthorizationUpdates(accounts);
    };
    steps.restoreDisplayCache = [this] { restoreDisplayCache(true); };
    steps.restoredFacts = [this](const ZudoRerazAccount& account) {
        std::optional<boundary::CodexAccountFacts> cached;
        if (auto snapshot = matchingDisplaySnapshot(account)) cached = snapshot->facts;
        return restoredFacts(cached, identityFacts(account), matchingMembershipObservation(account));
    };
    steps.setDisplaySeat = [this](const std::optional<SeatID>& seatID) { setDisplaySeat(seatID); };
    steps.publish = [this] { publish(true); };

    SavedAccountRestoration restoration(dependencies_.store, dependencies_.diagnostics);
    const auto outcome = restoration.restoreIfNeeded(dependencies_.now(), fields_.saved, fields_.scheduledReads,
                                                     fields_.publication.state, steps);
    return outcome == RestorationOutcome::alreadyRestored || outcome == RestorationOutcome::restored;
}

bool ZudoRerazAccountController::loadPendingImports() {
    LedgerLoadChecks checks;
    checks.validateLocalOwnedGraphInventory = [this](const std::vector<ZudoRerazPendingImport>& records) {
        validateLocalOwnedGraphInventory(records);
    };
    checks.validateProtectedRelationships = [this] { validateProtectedRelationships(); };
    return loadPendingImportLedger(*dependencies_.importStore, {replacementOwner(), updateNamespace()}, fields_.ledger,
                                   fields_.cachedCLIImport, fields_.publication.state.notice, checks);
}

void ZudoRerazAccountController::finishPendingAccountDeletions() {
    finishRecordedDeletions(*dependencies_.importStore, {replacementOwner(), updateNamespace()},
                            fields_.ledger.deletionInProgress,
                            [this](const ZudoRerazDeletionIntent& intent) { finishAccountDeletion(intent); });
}

void ZudoRerazAccountController::finishLegacyRemovedReceipts(std::stop_token cancellation) {
    const auto desktop = dependencies_.desktop;
    LegacyReceiptEnvironment environment;
    environment.store = dependencies_.store;
    environment.importStore = dependencies_.importStore;
    environment.queueStorage = dependencies_.queueStorage;
    environment.preferences = dependencies_.preferences;
    environment.ownership = {replacementOwner(), updateNamespace()};
    environment.hasRecovery = [desktop] { return desktop->hasRecovery(); };
    environment.ensureExclusiveHostMutation = [desktop] { desktop->ensureExclusiveHostMutation(); };
    environment.withNoOwnedAccountRecoveryArtifacts =
        [desktop](const std::string& accountID, const std::string& userID,
                  const std::function<void(const std::function<void()>&)>& body, const std::stop_token& stop) {
            desktop->withNoOwnedAccountRecoveryArtifacts(accountID, userID, body, stop);
        };
    environment.hasUnresolvedRebind = [this] { return hasUnresolvedRebind(); };
    environment.isUnresolvedRebind = [this](const ZudoRerazPendingImport& record) {
        return isUnresolvedRebind(record);
    };
    environment.protectLocalOwnedUnlink = [this](const platform::Uuid& recordID) { protectLocalOwnedUnlink(recordID); };
    environment.cancellation = cancellation;

    finishLegacyReceipts(
        environment, fields_.ledger,
        {fields_.desktop.desktopBindingIDs, fields_.cachedCLIImport.cachedFailureRemoval, gate_.anyTaskRunning()});
}

void ZudoRerazAccountController::reconcileAuthorizationUpdates(const std::vector<ZudoRerazAccount>& accounts) {
    const auto owner = replacementOwner();
    const auto desktop = dependencies_.desktop;
    RecoveryReconciliationHooks hooks;
    hooks.recoveryReferences = [this](const std::vector<ZudoRerazAccount>& groups,
                                      const std::optional<platform::Uuid>& excluding) {
        return recoveryReferences430(groups, excluding);
    };
    hooks.admission = [desktop, owner] { return desktop->authorizationUpdateAdmission(owner); };
    hooks.validateRebindSource = [this](const ZudoRerazPendingImport& record, const OptionalAdmission& admission) {
        validateRebindSource(record, admission);
    };
    hooks.finishRebindQueue = [this](ZudoRerazPendingImport& record, const OptionalAdmission& admission,
                                     bool readOnly) { finishRebindQueue(record, admission, readOnly); };
    hooks.validateLocalOwnedRefresh = [this](const ZudoRerazPendingImport& record, bool allowRevokedReadback,
                                             bool pointerMayBeWritten,
                                             const std::optional<std::vector<ZudoRerazAccount>>& snapshot) {
        validateLocalOwnedRefresh(record, allowRevokedReadback, pointerMayBeWritten, snapshot);
    };
    hooks.persistRecovery430 = [this](ZudoRerazPendingImport& record) { persistRecovery430(record, nullptr); };
    hooks.now = dependencies_.now;

    // A copy: a commit rewrites the record it confirms in the ledger.
    const auto records = fields_.ledger.pendingImports;
    reconcileRecoveries(records, fields_.ledger.revoked430Operations, accounts, {owner, updateNamespace()}, hooks);
}

} // namespace tessory::app
