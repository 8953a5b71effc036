#include "AccountController/switching/CurrentAccessSwitchSteps.hpp"

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tessory::app {

std::string_view admittedNotice(bool startsStopped, DesktopHostKind host) noexcept {
    if (host == DesktopHostKind::commandLine) return kVerifyingAndHandingOverNotice;
    return startsStopped ? kVerifyingAndLaunchingNotice : kVerifyingAndReopeningNotice;
}

std::string_view handedOffNotice(bool startsStopped, DesktopHostKind host) noexcept {
    if (host == DesktopHostKind::commandLine) return kHandedOffToCommandLineNotice;
    return startsStopped ? kHandedOffLaunchedNotice : kHandedOffReopenedNotice;
}

namespace {

using Stage = ZudoRerazRecovery430::Stage;
using Checkpoint = storage::DesktopCurrentAccessCheckpoint;

double secondsBetween(platform::WallTime from, platform::WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

using platform::swiftDate;
using platform::wallTime;

// A recorded date keeps its seconds in a double, which may come back up to a
// fraction of a microsecond after the instant it was made from. A proof must
// never claim a later verification or a longer window than the one recorded:
// the switcher refuses a verification that lies after its own reading of now.
constexpr std::chrono::seconds kLongestVerification{120};

platform::WallTime wallTimeNotAfter(const platform::SwiftDate& date) {
    return wallTime(date) - std::chrono::microseconds(1);
}

} // namespace

bool refreshDateAcceptable(const platform::SwiftDate& date, platform::WallTime now) noexcept {
    const double seconds = date.unixSeconds();
    if (!std::isfinite(seconds)) return false;
    const double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    return seconds <= nowSeconds + kRefreshDateLeewaySeconds;
}

ChatGPTAuthorizationUpdateAdmission captureOf(const storage::DesktopCurrentAccessAdmission& admission) {
    ChatGPTAuthorizationUpdateAdmission capture;
    capture.source = admission.source;
    for (const auto& instance : admission.instances)
        capture.hostInstances.push_back({instance.pid, instance.launchedAt, instance.canonicalBundle});
    capture.accessDescriptor = admission.descriptor;
    return capture;
}

bool desktopAlreadyCurrent(const storage::DesktopCurrentAccessAdmission& admission, const ZudoRerazAccount& account) {
    return !admission.instances.empty() && admission.grant && admission.grant->accountID == account.accountID &&
        admission.grant->userID == account.userID;
}

ZudoRerazPendingImport accessHandoffRecord(const AccessHandoffRecordInputs& inputs) {
    const ZudoRerazAccount& target = inputs.target;
    ZudoRerazRecovery430 recovery;
    recovery.mode = ZudoRerazRecovery430::Mode::accessHandoff;
    recovery.owner = inputs.owner;
    recovery.channel = inputs.owner;
    recovery.namespace_ = inputs.namespace_;
    recovery.operation = {inputs.operationID, target.queueBindingID.value_or(platform::Uuid()), target.accountID,
                          target.userID};
    recovery.source = inputs.admission.source;
    recovery.expected = target;
    recovery.proposed = target;
    recovery.expectedAbsent = false;
    recovery.referencedRecords = inputs.referencedRecords;
    recovery.stage = Stage::prepared;
    recovery.hostDescriptor = inputs.admission.descriptor;
    recovery.preparedAt = swiftDate(inputs.preparedAt);

    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = inputs.operationID;
    record.candidate = target;
    record.received = target;
    record.phase = ZudoRerazPendingImport::Phase::prepared;
    record.recovery430 = std::move(recovery);
    return record;
}

bool verificationWithinClickWindow(const VerificationTimes& times) noexcept {
    if (times.t2 < times.t1 || times.t1 < times.clickTime) return false;
    const double uptimeElapsed = times.u2 - times.clickUptime;
    if (uptimeElapsed < 0 || uptimeElapsed > 60) return false;
    const double wallElapsed = secondsBetween(times.clickTime, times.t2);
    return std::abs(wallElapsed - uptimeElapsed) <= 60;
}

bool accessLifetimeSufficient(std::string_view accessToken, platform::WallTime at) {
    const auto claims = ZudoRerazTokenClaims::claims(accessToken);
    if (!claims || !claims->is_object()) return false;
    const auto exp = claims->find("exp");
    if (exp == claims->end() || !exp->is_number()) return false;
    const double expiry = exp->get<double>();
    if (!std::isfinite(expiry)) return false;
    const double atSeconds = std::chrono::duration<double>(at.time_since_epoch()).count();
    return expiry - atSeconds >= kMinimumAccessLifetimeSeconds;
}

bool applyHandoffCheckpoint(ZudoRerazRecovery430& recovery, Checkpoint checkpoint,
                            const std::optional<storage::DesktopCurrentAccessSnapshot>& snapshot) {
    switch (checkpoint) {
    case Checkpoint::checking: return false;
    case Checkpoint::beforeQuit:
    case Checkpoint::stopped:
    case Checkpoint::beforeWrite: return true;
    case Checkpoint::written:
        recovery.stage = Stage::exported;
        recovery.hostTargetAuthDigest = snapshot ? std::optional<std::string>(snapshot->targetDigest) : std::nullopt;
        return true;
    case Checkpoint::beforeLaunch: recovery.stage = Stage::launchUnknown; return true;
    case Checkpoint::launched: recovery.stage = Stage::active; return true;
    }
    return true;
}

bool snapshotMatches(const storage::DesktopCurrentAccessSnapshot& snapshot,
                     const storage::DesktopReplacementOperation& operation, const std::string& descriptor) noexcept {
    return snapshot.operation == operation && snapshot.descriptor == descriptor;
}

ZudoRerazAccount retainedHostAccount(const ZudoRerazAccount& source, const storage::DesktopLoginGrant& grant,
                                     const std::optional<platform::WallTime>& refreshTime, platform::WallTime now) {
    ZudoRerazAccount retained = source;
    retained.accessToken = grant.accessToken;
    retained.refreshToken = grant.refreshToken;
    retained.idToken = grant.idToken;
    retained.oauthProvenance = grant.oauthProvenance;
    retained.loginOwnerID = grant.loginOwnerID;
    retained.sourceLastRefreshAt = refreshTime ? std::optional(swiftDate(*refreshTime)) : std::nullopt;
    retained.refreshAt = ZudoRerazTokenClaims::refreshDate(grant.accessToken, now);
    return retained;
}

HandoffInputs handoffInputs(const ZudoRerazRecovery430::AccessProof& access, const ZudoRerazAccount& target,
                            platform::WallTime refreshDate, bool legacyReexport, platform::WallTime clickTime,
                            UptimeSeconds clickUptime) {
    storage::DesktopReplacementOperation operation{access.operationID, target.queueBindingID.value_or(platform::Uuid()),
                                                   target.accountID, target.userID};
    const auto verifiedAt = wallTimeNotAfter(access.verifiedAt);
    storage::DesktopCurrentAccessProof proof{
        .operationID = access.operationID,
        .verifiedAt = verifiedAt,
        .validUntil = std::min(wallTimeNotAfter(access.validUntil), verifiedAt + kLongestVerification),
        .accessExpiresAt = wallTimeNotAfter(access.accessExpiresAt),
        .intentStartedAt = clickTime,
        .intentStartedUptime = clickUptime,
    };
    auto grant = target.loginGrant();
    auto handoffTarget = legacyReexport ? storage::DesktopCurrentAccessTarget::legacy(std::move(grant), refreshDate)
                                        : storage::DesktopCurrentAccessTarget(std::move(grant), refreshDate);
    return HandoffInputs{std::move(operation), proof, std::move(handoffTarget)};
}

} // namespace tessory::app
