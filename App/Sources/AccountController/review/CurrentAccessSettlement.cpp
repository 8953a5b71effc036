#include "AccountController/review/CurrentAccessSettlement.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Checkpoint = UpdateAccountRecoveryCheckpoint;

[[noreturn]] void conflict() { throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict); }

} // namespace

storage::DesktopRetainedLogin settleWritingCurrentAccess(const CurrentAccessSettlementServices& services,
                                                         const GateFacts& gate,
                                                         const storage::DesktopCurrentAccessSnapshot& snapshot,
                                                         Checkpoint& checkpoint) {
    checkpoint = Checkpoint::protectedInventory;
    if (!operationAdmitted(GatedOperation::writingSettlement, gate) ||
        services.preferences.object(kReplacementOperationKey))
        conflict();

    const auto& operation = snapshot.operation;
    auto records = services.protectedPendingRecords();
    auto accountsDigest = seatSortedAccountsDigest(services.store.load().accounts);
    auto namespace_ = services.updateNamespace();

    std::optional<ZudoRerazPendingImport> matching;
    if (const auto found =
            std::find_if(records.begin(), records.end(), [&](const auto& record) { return record.id == operation.id; });
        found != records.end())
        matching = *found;

    CurrentAccessSettlementScope scope{checkpoint,          std::move(namespace_), operation, std::move(accountsDigest),
                                       std::move(matching), std::move(records)};
    if (scope.matching) {
        services.protectLocalOwnedUnlink(scope.matching->id);
        for (const auto& record : scope.protectedRecords)
            if (record.id != operation.id && services.recordRefersToOperation(record, scope)) conflict();
    }

    checkpoint = Checkpoint::originalEvidence;
    services.desktop.ensureExclusiveHostMutation();
    try {
        return services.desktop.settleCurrentAccessKeepingOriginal(
            snapshot,
            [&](const storage::DesktopAccountUpdateSource& source, const storage::DesktopLoginGrant& original,
                const storage::DesktopLoginGrant& target, bool repeated) {
                checkpoint = Checkpoint::receiptOwnership;
                services.authorize(scope, source, original, target, repeated);
            },
            [&] {
                checkpoint = Checkpoint::receiptCommit;
                services.finalizeReceipt(scope);
                checkpoint = Checkpoint::terminalProof;
            },
            [&] {
                checkpoint = Checkpoint::receiptCommit;
                services.verifyReceipt(scope);
            },
            services.stop);
    } catch (const storage::DesktopSwitchError& error) {
        if (error.errorCase() == storage::DesktopSwitchError::Case::foreignLoginWithoutOriginal)
            checkpoint = Checkpoint::otherProgramLogin;
        throw;
    }
}

bool acknowledgementRecordFits(const ZudoRerazPendingImport& pending,
                               const storage::DesktopCurrentAccessSnapshot& snapshot,
                               const AcknowledgementIdentity& identity) {
    using Mode = ZudoRerazRecovery430::Mode;
    using Stage = ZudoRerazRecovery430::Stage;
    if (pending.id != snapshot.operation.id || !pending.recovery430) return false;
    const auto& recovery = *pending.recovery430;
    if (!recovery.validates(pending)) return false;
    if (recovery.owner != identity.owner || recovery.namespace_ != identity.namespace_) return false;
    if (identity.erasedImportIDs.contains(pending.id) || identity.revoked430Operations.contains(pending.id))
        return false;
    if (recovery.mode != Mode::accessHandoff || recovery.stage != Stage::active) return false;
    if (pending.cancelled || pending.poolRemovalRequested == true) return false;
    if (recovery.operation != snapshot.operation) return false;
    return recovery.hostDescriptor == snapshot.descriptor && recovery.hostTargetAuthDigest == snapshot.targetDigest;
}

bool settleCurrentAccessAcknowledgement(const CurrentAccessAcknowledgementServices& services,
                                        CurrentAccessAcknowledgementFields fields) {
    if (services.isCancelled && services.isCancelled()) return false;

    services.desktop.ensureExclusiveHostMutation();
    const auto snapshot = services.desktop.currentAccessHandoffSnapshot();
    if (!snapshot || snapshot->stage != storage::DesktopCurrentAccessSnapshot::Stage::launched) return false;

    const auto pendingImports = services.importStore.load();
    const auto pending = std::find_if(pendingImports.begin(), pendingImports.end(),
                                      [&](const auto& record) { return record.id == snapshot->operation.id; });
    if (pending == pendingImports.end()) return false;
    const AcknowledgementIdentity identity{services.owner, services.namespace_, fields.ledger.erasedImportIDs,
                                           fields.ledger.revoked430Operations};
    if (!acknowledgementRecordFits(*pending, *snapshot, identity)) return false;

    const auto& proposed = pending->recovery430->proposed;
    std::string proposedSeat;
    try {
        proposedSeat = proposed.seatID();
    } catch (...) {
        return false;
    }
    const auto saved = services.store.load().accounts;
    const auto account = std::find_if(saved.begin(), saved.end(), [&](const ZudoRerazAccount& candidate) {
        try {
            return candidate.seatID() == proposedSeat;
        } catch (...) {
            return false;
        }
    });
    if (account == saved.end() || !ZudoRerazProtectedValue::same(*account, proposed)) return false;

    services.desktop.ensureExclusiveHostMutation();
    services.desktop.acknowledgeCurrentAccess(*snapshot, std::nullopt);

    if (fields.desktop.explicitDesktopRecoveryNeedsProof && !services.desktop.hasRecovery()) {
        fields.desktop.explicitDesktopRecoveryNeedsProof = false;
        fields.state.desktopRecoveryAvailable = false;
    }
    return true;
}

} // namespace tessory::app
