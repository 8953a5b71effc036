#include "AccountController/hostsync/ExternalSyncDependencies.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using ExternalSyncDependenciesPhase = ZudoRerazPendingImport::Phase;

constexpr std::size_t kMaximumDurableRecords = 128;

bool bindingMatches(const ZudoRerazRecovery430& recovery, const ZudoRerazAccount& account) {
    return account.queueBindingID && recovery.operation.targetBindingID == *account.queueBindingID;
}

bool isOurs(const ZudoRerazRecovery430& recovery, const ExternalHistoryIdentity& identity) {
    return recovery.owner == identity.owner && recovery.namespace_ == identity.namespace_;
}

bool isCommitted(const ZudoRerazRecovery430& recovery, const ZudoRerazPendingImport& record) {
    return recovery.stage == Stage::committed && record.phase == ExternalSyncDependenciesPhase::committed && recovery.committedAt &&
        std::isfinite(recovery.committedAt->secondsSinceReferenceDate);
}

bool isClean(const ZudoRerazRecovery430& recovery) {
    return recovery.accessVerified && recovery.revokedBindings.empty() && recovery.removedBindings.empty();
}

bool validStart(const ZudoRerazPendingImport& start, const ZudoRerazAccount& target,
                const ExternalHistoryIdentity& identity) {
    if (!start.supportedVersion() || start.cancelled || start.poolRemovalRequested == true) return false;
    if (identity.erasedImportIDs.contains(start.id) || identity.revoked430Operations.contains(start.id)) return false;
    if (!start.recovery430) return false;
    const auto& recovery = *start.recovery430;
    if (!isOurs(recovery, identity) || recovery.channel != identity.owner) return false;
    if (!bindingMatches(recovery, target)) return false;
    for (const auto* account : {&recovery.expected, &recovery.proposed})
        if (account->accountID != target.accountID || account->userID != target.userID) return false;
    if (!recovery.hostDescriptor || recovery.hostDescriptor->empty() || !isClean(recovery)) return false;
    switch (recovery.mode) {
    case Mode::hostSync: return isCommitted(recovery, start);
    case Mode::accessHandoff:
        return recovery.stage == Stage::active && start.phase == ExternalSyncDependenciesPhase::verified &&
            start.freshIdentity && recovery.stoppedSourceCaptured == true && recovery.hostTargetAuthDigest &&
            recovery.hostTargetAuthDigest->size() == 64 &&
            ZudoRerazProtectedValue::same(recovery.expected, recovery.proposed);
    default: return false;
    }
}

// A committed external sync of the target's binding that continues the chain
// at (`previous`, its digest, `previousAccount`).
bool continuesChain(const ZudoRerazPendingImport& record, const ZudoRerazAccount& target,
                    const ZudoRerazPendingImport& previous, const std::string& previousDigest,
                    const ZudoRerazAccount& previousAccount, const ExternalHistoryIdentity& identity) {
    if (record.version != 4 || !record.recovery430) return false;
    const auto& recovery = *record.recovery430;
    if (!recovery.validates(record) || record.cancelled || record.poolRemovalRequested == true) return false;
    if (recovery.mode != Mode::externalCurrentAccessSync || !isOurs(recovery, identity)) return false;
    if (!isCommitted(recovery, record) || !isClean(recovery)) return false;
    if (recovery.hostDescriptor || recovery.hostTargetAuthDigest || recovery.retainedHostGroup) return false;
    if (!bindingMatches(recovery, target)) return false;
    const auto reference = recovery.referencedRecords.find(previous.id.uuidString());
    if (reference == recovery.referencedRecords.end() || reference->second != previousDigest) return false;
    return ZudoRerazProtectedValue::same(recovery.expected, previousAccount);
}

[[noreturn]] void refuseExternalSyncDependencies(ZudoRerazError::Case error) { throw ZudoRerazError(error); }

} // namespace

bool externalHostHistory(const ZudoRerazPendingImport& start, const ZudoRerazAccount& target,
                         const std::vector<ZudoRerazPendingImport>& records, const ExternalHistoryIdentity& identity) {
    if (!validStart(start, target, identity)) return false;
    std::vector<std::pair<const ZudoRerazPendingImport*, const ZudoRerazAccount*>> stack{
        {&start, &start.recovery430->proposed}};
    std::set<platform::Uuid> visited;
    while (!stack.empty()) {
        const auto [record, account] = stack.back();
        stack.pop_back();
        if (!visited.insert(record->id).second) continue;
        if (ZudoRerazProtectedValue::same(*account, target)) return true;
        const auto digest = identity.dependencyDigest(*record);
        for (const auto& candidate : records)
            if (continuesChain(candidate, target, *record, digest, *account, identity))
                stack.emplace_back(&candidate, &candidate.recovery430->proposed);
    }
    return false;
}

std::vector<ZudoRerazAccount> leasedAccounts(const ZudoRerazPendingImport& record, bool updateSettlementProven) {
    if (updateSettlementProven && record.authorizationUpdate) return {record.authorizationUpdate->old};
    return record.leasedGroups();
}

void qualifyExternalSyncDependencies(const ExternalSyncServices& services, const ExternalSyncFields& fields,
                                     const ZudoRerazAccount& current, const ZudoRerazAccount& proposed,
                                     const std::optional<platform::Uuid>& excluding) {
    using Case = ZudoRerazError::Case;
    const auto& ledger = fields.ledger;

    // 1, 2. The same binding and identity, and nothing in flight.
    if (!current.queueBindingID || proposed.queueBindingID != current.queueBindingID ||
        current.accountID != proposed.accountID || current.userID != proposed.userID ||
        current.desktopOwnershipBindingID != proposed.desktopOwnershipBindingID ||
        current.requiresGrantVerification != proposed.requiresGrantVerification)
        refuseExternalSyncDependencies(Case::desktopRefreshPending);
    if (ledger.erasedBindingIDs.contains(*current.queueBindingID) || !ledger.pendingImportsLoaded ||
        !ledger.nondurableImports.empty() || services.desktop.hasRecovery() ||
        services.hasActiveRetirementReference(current))
        refuseExternalSyncDependencies(Case::desktopRefreshPending);

    // 3. No deletion of the account.
    const auto seat = current.seatID();
    const auto intents = services.importStore.deletionIntents();
    if (std::any_of(intents.begin(), intents.end(), [&](const auto& intent) { return intent.seatID() == seat; }))
        refuseExternalSyncDependencies(Case::desktopRefreshPending);

    // 4, 5. Every durable record that touches the grant is finished history.
    const auto records = services.protectedPendingRecords();
    if (records.size() > kMaximumDurableRecords) refuseExternalSyncDependencies(Case::secureStorage);
    const ExternalHistoryIdentity identity{services.owner, services.namespace_, ledger.erasedImportIDs,
                                           ledger.revoked430Operations, services.dependencyDigest};
    for (const auto& record : records) {
        if (excluding && record.id == *excluding) continue;
        const auto leased = leasedAccounts(record, services.updateSettlementIsProven(record));
        const bool touches = std::any_of(leased.begin(), leased.end(), [&](const ZudoRerazAccount& account) {
            return account.seatID() == seat || services.ownedAlias(account, current) ||
                services.ownedAlias(account, proposed);
        });
        if (!touches) continue;
        const auto* recovery = record.recovery430 ? &*record.recovery430 : nullptr;
        const bool revokedArmedSync = record.version == 4 && recovery &&
            recovery->mode == ZudoRerazRecovery430::Mode::externalCurrentAccessSync && isOurs(*recovery, identity) &&
            recovery->stage == ZudoRerazRecovery430::Stage::revoked &&
            recovery->externalSyncWriteArmed == std::optional<bool>(false) && bindingMatches(*recovery, current) &&
            recovery->expected.seatID() == seat;
        if (revokedArmedSync) continue;
        if (externalHostHistory(record, current, records, identity)) continue;
        const bool cachedHistory = recovery && services.committedCachedCLIHistory(record, services.namespace_) &&
            bindingMatches(*recovery, current) && recovery->expected.accountID == current.accountID &&
            recovery->expected.userID == current.userID && recovery->proposed.accountID == current.accountID &&
            recovery->proposed.userID == current.userID;
        if (!cachedHistory) refuseExternalSyncDependencies(Case::desktopRefreshPending);
    }

    // 6, 7. The store holds exactly the accounts in memory, and no other
    // saved account aliases the grant.
    const auto stored = services.store.load().accounts;
    if (stored.size() != fields.accounts.size()) refuseExternalSyncDependencies(Case::secureStorage);
    for (const auto& account : stored) {
        const auto held = fields.accounts.find(account.seatID());
        if (held == fields.accounts.end() || !ZudoRerazProtectedValue::same(held->second, account))
            refuseExternalSyncDependencies(Case::secureStorage);
    }
    for (const auto& account : stored)
        if (account.seatID() != seat &&
            (services.ownedAlias(account, current) || services.ownedAlias(account, proposed)))
            refuseExternalSyncDependencies(Case::secureStorage);
}

} // namespace tessory::app
