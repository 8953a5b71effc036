#include "AccountController/hostsync/HostRefreshField.hpp"

#include <chrono>
#include <cmath>

namespace tessory::app {

namespace {

platform::SwiftDate swiftDate(platform::WallTime time) {
    return platform::SwiftDate::fromSystemTime(std::chrono::time_point_cast<platform::SystemTime::duration>(time));
}

double seconds(platform::WallTime::duration duration) { return std::chrono::duration<double>(duration).count(); }

} // namespace

std::optional<ZudoRerazAccount> exactHostRefreshUpdate(const ZudoRerazAccount& account,
                                                       const storage::DesktopCurrentAccessAdmission& admission,
                                                       platform::WallTime now) {
    if (account.sourceLastRefreshAt || !admission.grant || account.loginGrant() != *admission.grant)
        return std::nullopt;
    if (!admission.lastRefreshAt || seconds(*admission.lastRefreshAt - now) > kClickWindowSeconds) return std::nullopt;
    auto updated = account;
    updated.sourceLastRefreshAt = swiftDate(*admission.lastRefreshAt);
    return updated;
}

bool clickIsFresh(platform::WallTime now, platform::WallTime clickStartedAt, UptimeSeconds uptimeNow,
                  UptimeSeconds clickStartedUptime) {
    const double wallAge = seconds(now - clickStartedAt);
    const double uptimeAge = uptimeNow - clickStartedUptime;
    const auto within = [](double age) { return age >= 0 && age <= kClickWindowSeconds; };
    // Every comparison with a value that is not a number is false.
    return within(wallAge) && within(uptimeAge) && std::fabs(wallAge - uptimeAge) <= kClickWindowSeconds;
}

bool hostSyncPreparationAllowed(std::size_t pendingImports, const ZudoRerazAccount& saved,
                                const ZudoRerazAccount& updated) {
    return pendingImports < 128 && saved.queueBindingID && updated.queueBindingID && saved.seatID() == updated.seatID();
}

ZudoRerazPendingImport hostSyncRecord(const HostSyncRecordInputs& inputs) {
    ZudoRerazRecovery430 recovery;
    recovery.mode = ZudoRerazRecovery430::Mode::hostSync;
    recovery.owner = inputs.owner;
    recovery.channel = inputs.owner;
    recovery.namespace_ = inputs.namespace_;
    recovery.operation = {inputs.operationID, inputs.saved.queueBindingID.value_or(platform::Uuid()),
                          inputs.saved.accountID, inputs.saved.userID};
    recovery.source = inputs.source;
    recovery.expected = inputs.saved;
    recovery.proposed = inputs.updated;
    recovery.expectedAbsent = false;
    recovery.referencedRecords = inputs.referencedRecords;
    recovery.stage = ZudoRerazRecovery430::Stage::prepared;
    recovery.hostDescriptor = inputs.descriptor;
    recovery.preparedAt = swiftDate(inputs.preparedAt);

    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = inputs.operationID;
    record.candidate = inputs.saved;
    record.received = inputs.updated;
    record.phase = ZudoRerazPendingImport::Phase::prepared;
    record.recovery430 = std::move(recovery);
    return record;
}

} // namespace tessory::app
