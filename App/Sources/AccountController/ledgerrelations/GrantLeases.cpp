#include "AccountController/ledgerrelations/GrantLeases.hpp"

#include "AccountController/core/StoredReplacementOperation.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace tessory::app {

bool sharesRefreshToken(const ZudoRerazAccount& left, const ZudoRerazAccount& right) noexcept {
    return left.refreshToken == right.refreshToken;
}

std::vector<ZudoRerazAccount> heldGrants(const ZudoRerazPendingImport& record, const UpdateSettlementProof& settled) {
    if (record.authorizationUpdate && settled && settled(record)) return {record.authorizationUpdate->old};
    return record.leasedGroups();
}

namespace {

bool holdsGrant(const ZudoRerazPendingImport& record, const ZudoRerazAccount& account,
                const UpdateSettlementProof& settled) {
    for (const auto& held : heldGrants(record, settled))
        if (sharesRefreshToken(held, account)) return true;
    return false;
}

} // namespace

bool anyRecordHoldsGrant(const PendingImportMap& records, const ZudoRerazAccount& account,
                         const UpdateSettlementProof& settled) {
    for (const auto& [id, record] : records)
        if (holdsGrant(record, account, settled)) return true;
    return false;
}

bool hasReplacementOwnershipFence(const std::optional<platform::UserDefaultsValue>& stored,
                                  const ZudoRerazAccount& account) {
    if (!stored) return false;
    const auto* data = stored->asData();
    // Whatever sits under the key and cannot be read still fences.
    if (!data) return true;
    try {
        const auto operation = decodeStoredReplacementOperation(*data);
        return operation.accountID == account.accountID && operation.userID == account.userID &&
            account.queueBindingID && operation.targetBindingID == *account.queueBindingID;
    } catch (...) {
        return true;
    }
}

bool holdsImportSession(const ImportSessionFacts& facts, const ZudoRerazAccount& account) {
    if (!facts.pendingImportsLoaded) return true;
    if (facts.replacementFenced) return true;
    return anyRecordHoldsGrant(facts.pendingImports, account, facts.settled);
}

namespace {

bool attemptIsUnknown(const ZudoRerazPendingImport& record) {
    using Phase = ZudoRerazPendingImport::Phase;
    if (!record.recovery430) return record.version <= 2 && record.phase == Phase::requestUnknown;
    const auto& recovery = *record.recovery430;
    if (!recovery.isRotation()) return false;
    return recovery.dispatchArmedAt.has_value() && recovery.latestRefreshKnown != true;
}

} // namespace

bool hasUnknownRefreshAttempt(const PendingImportMap& records, const ZudoRerazAccount& account) {
    for (const auto& [id, record] : records) {
        for (const auto& leased : record.leasedGroups()) {
            if (!sharesRefreshToken(leased, account)) continue;
            // The first matching leased account decides for the record; the
            // answer depends on the record alone.
            if (attemptIsUnknown(record)) return true;
            break;
        }
    }
    return false;
}

void checkImportOwnership(const ImportOwnershipServices& services, const ZudoRerazAccount& account) {
    services.revokeLocalOwnedFamilies(account);
    const auto seat = account.seatID();
    for (const auto& [savedSeat, saved] : services.savedAccounts) {
        if (!sharesRefreshToken(saved, account)) continue;
        if (saved.seatID() != seat) throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
        if (services.isDesktopDelegated(saved)) throw ZudoRerazError(ZudoRerazError::Case::desktopRefreshPending);
    }
}

void preserveCurrentAccessLeases(const PendingImportMap& records, const std::set<platform::Uuid>& nondurable,
                                 const ZudoRerazAccount& account, const UpdateSettlementProof& settled,
                                 const std::function<void(const ZudoRerazPendingImport&)>& persistImport) {
    for (const auto& id : nondurable) {
        const auto record = records.find(id);
        if (record == records.end() || record->second.leasedGroups().empty()) continue;
        if (holdsGrant(record->second, account, settled)) persistImport(record->second);
    }
}

} // namespace tessory::app
