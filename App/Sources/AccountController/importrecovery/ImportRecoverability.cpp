#include "AccountController/importrecovery/ImportRecoverability.hpp"

#include "CodexAccounts/accounts/ZudoRerazImportedAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using Phase = ZudoRerazPendingImport::Phase;

bool isTrue(const std::optional<bool>& flag) { return flag.value_or(false); }

// A rotation whose answer came back and was recorded in full.
bool rotationAnswered(const ZudoRerazRecovery430& recovery) {
    return (recovery.mode == Mode::refresh || recovery.mode == Mode::localOwnedRefresh) &&
        isTrue(recovery.latestRefreshKnown) && !recovery.returnedFields.empty() &&
        (recovery.stage == Stage::responseReceived || recovery.stage == Stage::verified);
}

void sortByIdentifierText(std::vector<platform::Uuid>& identifiers) {
    std::sort(identifiers.begin(), identifiers.end(), [](const platform::Uuid& left, const platform::Uuid& right) {
        return left.uuidString() < right.uuidString();
    });
}

} // namespace

bool isRecoverableImport(const ZudoRerazPendingImport& record, bool /*includeCancelled*/,
                         const ImportRecoveryContext& context) {
    if (record.recovery430 && !rotationAnswered(*record.recovery430)) return false;
    if (record.authorizationUpdate || record.replacement) return false;
    if (isTrue(record.correlationPending) || isTrue(record.poolRemovalRequested)) return false;
    if (record.cancelled || record.identityRejected || record.duplicateSession || record.malformed) return false;
    if (context.erasedImportIDs.contains(record.id)) return false;
    if (record.phase != Phase::received && record.phase != Phase::verified) return false;
    if (!record.received) return false;

    std::string seat;
    try {
        seat = record.candidate.seatID();
    } catch (...) {
        return false;
    }
    const auto saved = context.accounts.find(seat);
    if (saved == context.accounts.end() || !saved->second.queueBindingID) return false;
    if (!ZudoRerazProtectedValue::same(saved->second, record.candidate)) return false;
    if (record.received->queueBindingID != saved->second.queueBindingID) return false;
    try {
        ZudoRerazImportedAccount::validateImportIdentity(*record.received, saved->second);
    } catch (...) {
        return false;
    }

    if (!record.recovery430) return record.freshIdentity;
    const auto& recovery = *record.recovery430;
    return recovery.isRotation() && rotationAnswered(recovery) && recovery.validates(record) &&
        recovery.owner == context.owner && recovery.namespace_ == context.namespace_;
}

std::vector<platform::Uuid> recoverableImportIDs(const std::map<platform::Uuid, ZudoRerazPendingImport>& records,
                                                 bool includeCancelled, const ImportRecoveryContext& context) {
    std::vector<platform::Uuid> identifiers;
    for (const auto& [id, record] : records)
        if (isRecoverableImport(record, includeCancelled, context)) identifiers.push_back(id);
    sortByIdentifierText(identifiers);
    return identifiers;
}

std::vector<platform::Uuid> recoveriesToMakeDurable(const std::set<platform::Uuid>& nondurableImports,
                                                    const std::map<platform::Uuid, ZudoRerazPendingImport>& records,
                                                    const std::set<platform::Uuid>& erasedImportIDs) {
    std::vector<platform::Uuid> identifiers;
    for (const auto& id : nondurableImports) {
        const auto record = records.find(id);
        if (record == records.end() || !record->second.recovery430 || erasedImportIDs.contains(id)) continue;
        identifiers.push_back(id);
    }
    sortByIdentifierText(identifiers);
    return identifiers;
}

} // namespace tessory::app
