#include "AccountController/desktopgrantsync/DesktopGrantSyncDecisions.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <chrono>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using SnapshotStage = storage::DesktopCurrentAccessSnapshot::Stage;

using platform::swiftDate;

bool settled(const ZudoRerazRecovery430& recovery) {
    return (recovery.mode == Mode::hostSync && recovery.stage == Stage::committed) ||
        (recovery.mode == Mode::accessHandoff && recovery.stage == Stage::active);
}

// The record names the admitted desktop configuration and the account's binding.
bool namesHostAndBinding(const ZudoRerazRecovery430& recovery, const ZudoRerazAccount& account,
                         const storage::DesktopCurrentAccessAdmission& admission) {
    return recovery.hostDescriptor == admission.descriptor && account.queueBindingID &&
        recovery.operation.targetBindingID == *account.queueBindingID;
}

} // namespace

bool desktopJournalAllowsSync(const storage::DesktopAccountUpdateSource& source) {
    return !source.journalDigest || source.journalStage == "launched";
}

bool desktopLoginBelongsTo(const storage::DesktopCurrentAccessAdmission& admission, const ZudoRerazAccount& account) {
    return admission.grant && admission.grant->accountID == account.accountID &&
        admission.grant->userID == account.userID;
}

ZudoRerazAccount proposedDesktopAccount(const ZudoRerazAccount& saved,
                                        const storage::DesktopCurrentAccessAdmission& admission,
                                        platform::WallTime now) {
    const auto& grant = admission.grant.value();
    auto proposed = saved;
    proposed.accessToken = grant.accessToken;
    proposed.refreshToken = grant.refreshToken;
    proposed.idToken = grant.idToken;
    proposed.oauthProvenance = grant.oauthProvenance;
    proposed.loginOwnerID = grant.loginOwnerID;
    proposed.sourceLastRefreshAt =
        admission.lastRefreshAt ? std::optional(swiftDate(*admission.lastRefreshAt)) : std::nullopt;
    proposed.refreshAt = ZudoRerazTokenClaims::refreshDate(grant.accessToken, now);
    return proposed;
}

bool desktopLoginUnchanged(const ZudoRerazAccount& saved, const ZudoRerazAccount& proposed) {
    return ZudoRerazProtectedValue::same(saved, proposed);
}

bool isDesktopLineageRecord(const ZudoRerazPendingImport& record, const ZudoRerazAccount& account,
                            const storage::DesktopCurrentAccessAdmission& admission) {
    if (!record.recovery430) return false;
    const auto& recovery = *record.recovery430;
    if (!recovery.source || record.cancelled || record.poolRemovalRequested == true) return false;
    if (!namesHostAndBinding(recovery, account, admission)) return false;
    const auto& source = *recovery.source;
    if (source.rootDevice != admission.source.rootDevice || source.rootInode != admission.source.rootInode ||
        source.configurationGeneration != admission.source.configurationGeneration)
        return false;
    return ZudoRerazProtectedValue::same(recovery.proposed, account) && settled(recovery);
}

bool hasDesktopLineageRecord(const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                             const ZudoRerazAccount& account, const storage::DesktopCurrentAccessAdmission& admission) {
    for (const auto& [id, record] : pendingImports)
        if (isDesktopLineageRecord(record, account, admission)) return true;
    return false;
}

bool desktopHandoffComplete(const std::optional<storage::DesktopCurrentAccessSnapshot>& snapshot,
                            const storage::DesktopCurrentAccessAdmission& admission, const ZudoRerazAccount& account,
                            const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports) {
    if (!snapshot || snapshot->stage != SnapshotStage::launched) return false;
    if (snapshot->descriptor != admission.descriptor) return false;
    if (!account.queueBindingID || snapshot->operation.targetBindingID != *account.queueBindingID) return false;
    const auto entry = pendingImports.find(snapshot->operation.id);
    if (entry == pendingImports.end() || !entry->second.recovery430) return false;
    return launchedHandoffRecordFits(entry->second, *snapshot);
}

std::optional<ZudoRerazPendingImport>
reacknowledgedRecord(const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                     const ZudoRerazAccount& account, const storage::DesktopCurrentAccessAdmission& admission) {
    for (const auto& [id, record] : pendingImports) {
        if (!record.recovery430) continue;
        const auto& recovery = *record.recovery430;
        if (namesHostAndBinding(recovery, account, admission) && settled(recovery) &&
            ZudoRerazProtectedValue::same(recovery.proposed, account))
            return record;
    }
    return std::nullopt;
}

ChatGPTAuthorizationUpdateAdmission authorizationAdmissionOf(const storage::DesktopCurrentAccessAdmission& admission) {
    ChatGPTAuthorizationUpdateAdmission result;
    result.source = admission.source;
    result.hostInstances.reserve(admission.instances.size());
    for (const auto& instance : admission.instances)
        result.hostInstances.push_back({instance.pid, instance.launchedAt, instance.canonicalBundle});
    result.accessDescriptor = admission.descriptor;
    return result;
}

ZudoRerazPendingImport desktopGrantSyncRecord(const DesktopGrantSyncRecordInputs& inputs) {
    // The proposed login keeps the saved account's identity and binding.
    return hostSyncRecord({.operationID = inputs.operationID,
                           .saved = inputs.saved,
                           .updated = inputs.proposed,
                           .owner = inputs.owner,
                           .namespace_ = inputs.namespace_,
                           .source = inputs.admission.source,
                           .descriptor = inputs.admission.descriptor,
                           .preparedAt = inputs.preparedAt,
                           .referencedRecords = inputs.referencedRecords});
}

} // namespace tessory::app
