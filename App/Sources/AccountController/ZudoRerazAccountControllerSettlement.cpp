// The facade's settlements of the desktop switch: the ordinary outcome the
// switcher keeps, and the callbacks of keeping the original login when a
// current-access hand-off stopped while writing. The steps live in
// settlement/; here they are handed the fields and services.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/review/CurrentAccessSettlement.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/settlement/OrdinarySettlement.hpp"
#include "AccountController/settlement/OriginalRetention.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

namespace tessory::app {

void ZudoRerazAccountController::completeDesktopHandoff(
    storage::DesktopAccountSwitcher::RecoveryOutcome outcome,
    const std::optional<storage::DesktopOrdinaryFinalizationSnapshot>& snapshot) {
    const OrdinarySettlementServices services{
        .desktop = *dependencies_.desktop,
        .preferences = *dependencies_.preferences,
        .synchronizePreferences = dependencies_.synchronizePreferences,
        .store = *dependencies_.store,
        .importStore = *dependencies_.importStore,
        .replacementOwner = replacementOwner(),
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .recordsGeneration = [this](const auto& records) { return recordsGeneration(records, std::nullopt); },
        .committedCachedCLIHistory =
            [this](const auto& record, const auto& namespace_) {
                return committedCachedCLIHistory(record, namespace_);
            },
        // The settlement runs synchronously inside the refresh run or the
        // review; both test their own cancellation around it.
        .isCancelled = [] { return false; },
    };
    completeOrdinaryDesktopHandoff(
        services, {fields_.publication, fields_.saved, fields_.ledger, fields_.desktop, fields_.updateGate}, outcome,
        snapshot);
    clearExplicitDesktopRecoveryAfterSettlement();
}

void ZudoRerazAccountController::withOriginalRetention(
    CurrentAccessSettlementScope& scope,
    const std::function<void(const OriginalRetentionServices&, OriginalRetentionFields&,
                             const OriginalRetentionScope&)>& step) {
    // The hand-off's descriptor is that of the attempt the review recorded
    // just before it asked the switcher.
    const auto& attempt = fields_.desktop.originalRetentionAttempt;
    if (!attempt) throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict);
    const std::string descriptor = attempt->descriptor;
    const OriginalRetentionServices services{
        .store = *dependencies_.store,
        .importStore = *dependencies_.importStore,
        .replacementOwner = replacementOwner(),
        .updateNamespace = updateNamespace(),
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .recordsGeneration = [this](const auto& records) { return recordsGeneration(records, std::nullopt); },
        .validateRecovery430 = [this](const auto& record) { validateRecovery430(record, std::nullopt, false); },
    };
    OriginalRetentionFields fields{fields_.publication.enabled, fields_.updateGate, fields_.ledger,
                                   fields_.saved.accounts};
    const OriginalRetentionScope retention{scope.namespace_, scope.operation,        scope.accountsDigest,
                                           scope.matching,   scope.protectedRecords, descriptor};
    step(services, fields, retention);
}

bool ZudoRerazAccountController::settlementRecordRefersTo(const ZudoRerazPendingImport& record,
                                                          const CurrentAccessSettlementScope& scope) {
    return retentionRecordDependsOn(record, scope.matching ? scope.matching->id : scope.operation.id);
}

void ZudoRerazAccountController::authorizeOriginalRetention(CurrentAccessSettlementScope& scope,
                                                            const storage::DesktopAccountUpdateSource& source,
                                                            const storage::DesktopLoginGrant& original,
                                                            const storage::DesktopLoginGrant& target, bool repeated) {
    scope.checkpoint = UpdateAccountRecoveryCheckpoint::receiptOwnership;
    withOriginalRetention(scope, [&](const auto& services, auto& fields, const auto& retention) {
        app::authorizeOriginalRetention(services, fields, retention, source, original, target, repeated);
    });
    scope.checkpoint = UpdateAccountRecoveryCheckpoint::terminalProof;
}

void ZudoRerazAccountController::finalizeOriginalRetentionReceipt(CurrentAccessSettlementScope& scope) {
    scope.checkpoint = UpdateAccountRecoveryCheckpoint::receiptCommit;
    withOriginalRetention(scope, [](const auto& services, auto& fields, const auto& retention) {
        app::finalizeOriginalRetentionReceipt(services, fields, retention);
    });
    scope.checkpoint = UpdateAccountRecoveryCheckpoint::terminalProof;
}

void ZudoRerazAccountController::verifyOriginalRetentionReceipt(CurrentAccessSettlementScope& scope) {
    scope.checkpoint = UpdateAccountRecoveryCheckpoint::receiptCommit;
    withOriginalRetention(scope, [](const auto& services, auto& fields, const auto& retention) {
        app::verifyOriginalRetentionReceipt(services, fields, retention);
    });
    scope.checkpoint = UpdateAccountRecoveryCheckpoint::terminalProof;
}

} // namespace tessory::app
