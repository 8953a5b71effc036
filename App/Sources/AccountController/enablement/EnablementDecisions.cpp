/*
 * Decides whether the feature's switch may be flipped, when the read timer is due and whether a
 * tick admits a read. In a timer round, workspacePoolReadDeadline picks the date, and
 * admitScheduledPoolRead compares it with the current time and returns the next two dates, one of
 * which bounds the following deadline from below. Nothing is stored here, so the caller has to
 * keep the returned dates and pass them in again. The last two functions look up accounts by seat.
 */
#include "AccountController/enablement/EnablementDecisions.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>
#include <ranges>

namespace tessory::app {

namespace {

using Phase = ZudoRerazSurfaceState::Phase;

// Converts to whole nanoseconds and drops any finer fraction: 42.5 seconds become 42,500,000,000.
platform::WallTime afterSeconds(platform::WallTime time, double seconds) {
    return time + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

using platform::swiftDate;

// The date a card that wants reading brings the read to: at most one such
// read per interval after the last admitted pool read.
std::optional<platform::WallTime> staleCardCandidate(const WorkspaceReadConditions& conditions,
                                                     platform::WallTime now) {
    const auto& state = conditions.state;
    const platform::SwiftDate at = swiftDate(now);
    const bool wanted = std::ranges::any_of(state.accounts, [&](const boundary::CodexAccountFacts& facts) {
        // A seat that failed to connect never asks for a read, even without a quota, so it cannot
        // keep pulling the read forward by itself.
        if (state.connectionFailedSeatIDs.contains(facts.id)) return false;
        return !facts.quotaObservedAt || facts.hasStaleQuota(at) || !state.healthyBindingSeatIDs.contains(facts.id);
    });
    if (!wanted) return std::nullopt;
    const double interval = std::chrono::duration<double>(kPoolReadInterval).count();
    // No earlier admission counts as a full interval elapsed, which gives `now`. With 20 s elapsed
    // the read is due in 40 s; with 75 s the difference is -15, raised to 0 so that the date does
    // not fall before `now`.
    const double elapsed = conditions.secondsSinceLastPoolAdmission.value_or(interval);
    return afterSeconds(now, std::max(0.0, interval - elapsed));
}

} // namespace

std::optional<EnabledChangeRefusal> enabledChangeRefusal(const EnabledChangeGuards& guards,
                                                         const std::function<bool()>& switcherHoldsRecovery) {
    using Refusal = EnabledChangeRefusal;
    if (guards.configurationSelectionPresented) return Refusal::configurationSelectionPresented;
    if (guards.updateInstallationLocked) return Refusal::updateInstallationLocked;
    if (guards.phase != Phase::idle) return Refusal::operationInProgress;
    if (guards.appLaunchInProgress) return Refusal::appLaunchInProgress;
    if (guards.reviewingAccountRecovery) return Refusal::reviewingAccountRecovery;
    if (guards.desktopRecoveryAvailable) return Refusal::desktopRecoveryAvailable;
    // Calling an empty std::function would throw, so a missing callback is tested first and counts
    // as no recovery held.
    if (switcherHoldsRecovery && switcherHoldsRecovery()) return Refusal::switcherHoldsRecovery;
    return std::nullopt;
}

bool workspaceReadMayComeForward(const WorkspaceReadConditions& conditions) {
    const auto& state = conditions.state;
    return conditions.workspaceAccountGridVisible && conditions.enabled && state.loaded && !state.accounts.empty() &&
        state.phase == Phase::idle && !state.appLaunchInProgress && !state.reviewingAccountRecovery &&
        !state.desktopRecoveryAvailable && !conditions.updateInstallationLocked && !conditions.unresolvedRebind &&
        !conditions.importFormPresented && !conditions.configurationSelectionPresented &&
        !conditions.deletionInProgress && !conditions.preparingRefresh && !conditions.cardRefreshesQueued &&
        !conditions.taskRunning;
}

platform::WallTime workspacePoolReadDeadline(const WorkspaceReadConditions& conditions, platform::WallTime periodic,
                                             platform::WallTime now) {
    if (!workspaceReadMayComeForward(conditions)) return periodic;
    std::optional<platform::WallTime> candidate;
    // The order sets the priority: a pending wake wins over retry deadlines, and while any retry
    // deadline is noted the stale cards are not looked at, even if they would give an earlier
    // date.
    if (conditions.workspaceWakeReadPending) {
        candidate = now;
    } else if (!conditions.workspaceReadRetryDeadlines.empty()) {
        // The branch guarantees at least one deadline, which std::ranges::min requires.
        candidate = std::ranges::min(conditions.workspaceReadRetryDeadlines | std::views::values);
    } else {
        candidate = staleCardCandidate(conditions, now);
    }
    if (!candidate) return periodic;
    // The spacing applies to the candidate only and never delays the regular read. With a
    // candidate at 5 s and the next attempt at 15 s, a periodic read at 60 s gives 15 s and one at
    // 10 s gives 10 s.
    return std::min(periodic, std::max(*candidate, conditions.nextWorkspaceReadAttempt));
}

std::optional<PoolReadAdmission> admitScheduledPoolRead(platform::WallTime deadline, platform::WallTime now) {
    // A tick exactly at the deadline is admitted. Both new dates count from `now`, so a late tick
    // shifts the schedule instead of catching up: a deadline of 60 s met at 63 s gives 123 s and
    // 78 s.
    if (now < deadline) return std::nullopt;
    return PoolReadAdmission{now + kPoolReadInterval, now + kWorkspaceReadSpacing};
}

std::optional<ZudoRerazAccount> accountWithSeat(const std::vector<ZudoRerazAccount>& accounts,
                                                const std::string& seatID) {
    const auto found =
        std::ranges::find_if(accounts, [&](const ZudoRerazAccount& account) { return account.seatID() == seatID; });
    if (found == accounts.end()) return std::nullopt;
    // The account is copied out, so the result stays valid when the vector changes later.
    return *found;
}

bool anySeatDelegated(const std::vector<std::string>& seatIDs, const std::vector<ZudoRerazAccount>& accounts,
                      const std::function<bool(const ZudoRerazAccount&)>& isDelegated) {
    // A seat without an account counts as not delegated and `isDelegated` is not asked about it;
    // an empty seat list gives false.
    return std::ranges::any_of(seatIDs, [&](const std::string& seatID) {
        const auto account = accountWithSeat(accounts, seatID);
        return account && isDelegated(*account);
    });
}

} // namespace tessory::app
