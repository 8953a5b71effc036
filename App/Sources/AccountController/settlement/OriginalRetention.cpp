#include "AccountController/settlement/OriginalRetention.hpp"

#include "AccountController/settlement/OrdinarySettlement.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Code = storage::DesktopSwitchError::Case;
using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using UpdateStage = ZudoRerazAuthorizationUpdate::Stage;

[[noreturn]] void conflict() { throw storage::DesktopSwitchError(Code::conflict); }
void require(bool condition) {
    if (!condition) conflict();
}

bool sameBytes(const ZudoRerazAccount& left, const ZudoRerazAccount& right) {
    return ZudoRerazProtectedValue::same(left, right);
}

bool sameIdentity(const storage::DesktopLoginGrant& grant, const std::string& accountID, const std::string& userID) {
    return grant.accountID == accountID && grant.userID == userID;
}

// The stored copy under the account's seat is byte for byte the account.
bool storeHoldsExactly(const std::vector<ZudoRerazAccount>& stored, const ZudoRerazAccount& account) {
    const auto seat = account.seatID();
    return std::any_of(stored.begin(), stored.end(), [&](const ZudoRerazAccount& candidate) {
        return candidate.seatID() == seat && sameBytes(candidate, account);
    });
}

} // namespace

bool retentionRecordDependsOn(const ZudoRerazPendingImport& record, const platform::Uuid& protectionID) {
    if (record.id == protectionID) return false;
    if (record.correlationUpdateIDs &&
        std::find(record.correlationUpdateIDs->begin(), record.correlationUpdateIDs->end(), protectionID) !=
            record.correlationUpdateIDs->end())
        return true;
    if (record.recovery430 && record.recovery430->referencedRecords.contains(protectionID.uuidString())) return true;
    if (!record.authorizationUpdate) return false;
    const auto& update = *record.authorizationUpdate;
    if (update.stage != UpdateStage::committed && update.stage != UpdateStage::aborted) return true;
    if (update.continuationOf == protectionID || update.settledBy == protectionID) return true;
    if (update.source.priorReplacement && update.source.priorReplacement->operation.id == protectionID) return true;
    return std::any_of(update.qualifications.begin(), update.qualifications.end(),
                       [&](const auto& edge) { return edge.receiptID == protectionID; });
}

void validateRetentionScope(const OriginalRetentionServices& services, const OriginalRetentionFields& fields,
                            const OriginalRetentionScope& scope) {
    const auto& ledger = fields.ledger;
    const auto& gate = fields.updateGate;
    require(gate.reviewingUpdateAccountRecovery && fields.enabled && !gate.updateInstallationLocked &&
            !ledger.deletionInProgress && !ledger.importFormPresented && !ledger.configurationSelectionPresented);
    require(services.updateNamespace == scope.namespace_);
    require(!ledger.erasedImportIDs.contains(scope.operation.id) &&
            !ledger.erasedBindingIDs.contains(scope.operation.targetBindingID) &&
            !ledger.revoked430Operations.contains(scope.operation.id));
    require(services.importStore.deletionIntents().empty());
    require(seatSortedAccountsDigest(services.store.load().accounts) == scope.accountsDigest);
}

void authorizeOriginalRetention(const OriginalRetentionServices& services, const OriginalRetentionFields& fields,
                                const OriginalRetentionScope& scope, const storage::DesktopAccountUpdateSource& source,
                                const storage::DesktopLoginGrant& original, const storage::DesktopLoginGrant& target,
                                bool historyFound) {
    validateRetentionScope(services, fields, scope);
    const auto stored = services.store.load().accounts;
    const auto& owner = services.replacementOwner;
    const auto& operation = scope.operation;
    const auto& erased = fields.ledger.erasedBindingIDs;

    require(source.owner == owner && source.channel == owner);
    require(sameIdentity(target, operation.accountID, operation.userID));

    // The target account: saved, bound to the operation, holding the target login.
    const ZudoRerazAccount* targetAccount = nullptr;
    for (const auto& [seat, account] : fields.accounts)
        if (account.accountID == operation.accountID && account.userID == operation.userID) {
            targetAccount = &account;
            break;
        }
    require(targetAccount && targetAccount->queueBindingID == operation.targetBindingID);
    require(targetAccount->loginGrant().replacementDigest() == target.replacementDigest());
    require(storeHoldsExactly(stored, *targetAccount));

    // The original account, unless the hand-off stayed with one person and workspace.
    std::optional<platform::Uuid> originalBinding;
    const ZudoRerazAccount* originalAccount = nullptr;
    if (!sameIdentity(original, target.accountID, target.userID)) {
        std::size_t matches = 0;
        for (const auto& [seat, account] : fields.accounts)
            if (sameIdentity(original, account.accountID, account.userID)) {
                originalAccount = &account;
                ++matches;
            }
        require(matches == 1);
        const auto& binding = originalAccount->queueBindingID;
        require(binding && *binding != operation.targetBindingID && !erased.contains(*binding));
        require(originalAccount->loginGrant().replacementDigest() == original.replacementDigest());
        require(storeHoldsExactly(stored, *originalAccount));
        originalBinding = binding;
    }

    if (!scope.protection) {
        if (historyFound) return;
        throw storage::DesktopSwitchError(Code::recoveryRequired);
    }
    const auto& record = *scope.protection;
    require(record.recovery430.has_value());
    const auto& recovery = *record.recovery430;
    require(recovery.mode == Mode::accessHandoff && recovery.stage == Stage::verified);
    require(record.phase == ZudoRerazPendingImport::Phase::verified && record.freshIdentity && !record.cancelled &&
            !record.malformed && !record.identityRejected && !record.duplicateSession &&
            record.poolRemovalRequested != true && record.correlationPending != true);
    require(recovery.owner == owner && recovery.channel == owner);
    require(recovery.operation == operation);
    require(recovery.hostDescriptor == scope.descriptor && recovery.stoppedSourceCaptured == true &&
            !recovery.hostTargetAuthDigest);
    if (originalBinding)
        require(recovery.retainedHostGroup && recovery.retainedHostGroup->queueBindingID == originalBinding);
    require(recovery.accessVerified && recovery.revokedBindings.empty() && recovery.removedBindings.empty());
    require(recovery.source && recovery.source->rootDevice == source.rootDevice &&
            recovery.source->rootInode == source.rootInode &&
            recovery.source->configurationGeneration == source.configurationGeneration &&
            !recovery.source->journalDigest && !recovery.source->priorReplacement);
    require(sameBytes(recovery.expected, *targetAccount) && sameBytes(recovery.proposed, *targetAccount));
    const auto originalDigest = recovery.retainedHostGroup
        ? std::optional<std::string>(recovery.retainedHostGroup->loginGrant().replacementDigest())
        : recovery.source->originalGrantDigest;
    require(originalDigest == original.replacementDigest());
    services.validateRecovery430(record);
}

void finalizeOriginalRetentionReceipt(const OriginalRetentionServices& services, OriginalRetentionFields fields,
                                      const OriginalRetentionScope& scope) {
    validateRetentionScope(services, fields, scope);
    if (!scope.protection) return;
    const auto& record = *scope.protection;
    auto& ledger = fields.ledger;
    services.importStore.remove(record, scope.protectedRecords, [&] {
        const auto& gate = fields.updateGate;
        require(gate.reviewingUpdateAccountRecovery && !gate.updateInstallationLocked && !ledger.deletionInProgress);
        const auto held = ledger.pendingImports.find(record.id);
        require(held != ledger.pendingImports.end() && sameRecord(held->second, record));
    });
    ledger.pendingImports.erase(record.id);
}

void verifyOriginalRetentionReceipt(const OriginalRetentionServices& services, const OriginalRetentionFields& fields,
                                    const OriginalRetentionScope& scope) {
    validateRetentionScope(services, fields, scope);
    std::vector<ZudoRerazPendingImport> remaining;
    for (const auto& record : scope.protectedRecords)
        if (record.id != scope.operation.id) remaining.push_back(record);
    const auto stored = services.protectedPendingRecords();
    require(services.recordsGeneration(stored) == services.recordsGeneration(remaining));
}

} // namespace tessory::app
