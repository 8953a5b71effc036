#include "AccountController/switching/SwitchClickDecisions.hpp"

#include <chrono>

namespace tessory::app {

namespace {

using SwitchClickDecisionsPhase = ZudoRerazSurfaceState::Phase;
using Action = SwitchClickAction;

SwitchClickDecision whileDesktopTaskRuns(const SwitchClickFacts& facts, const SeatID& seatID) {
    // The open of the application holds the task without a seat: ignored.
    if (!facts.activeSwitchSeatID || facts.deletionInProgress || facts.seatInRebindRecovery || !facts.seatSaved)
        return {Action::ignore, false};
    const SeatID& currentTarget = facts.queuedSeatID ? *facts.queuedSeatID : *facts.activeSwitchSeatID;
    if (seatID == currentTarget) return {Action::ignore, false};
    if (seatID == *facts.activeSwitchSeatID && !facts.desktopTaskCancelled)
        return {Action::returnToActiveSwitch, false};
    return {Action::queueBehindSwitch, false};
}

} // namespace

SwitchClickDecision decideSwitchClick(const SwitchClickFacts& facts, const SeatID& seatID) {
    if (facts.unresolvedRebind) return {Action::refuseUnresolvedRebind, false};
    if (facts.configurationSelectionPresented || facts.reviewingUpdateAccountRecovery || facts.updateInstallationLocked)
        return {Action::ignore, false};
    if (!facts.enabled || facts.importFormPresented) return {Action::refuseUntilInputFinished, false};
    if (facts.desktopTaskRunning) return whileDesktopTaskRuns(facts, seatID);
    if (facts.phase == SwitchClickDecisionsPhase::switching) return {Action::ignore, false};

    if (facts.phase == SwitchClickDecisionsPhase::refreshing) {
        if (!facts.refreshTaskRunning || !facts.seatSaved || facts.pendingClickForSeat) return {Action::ignore, true};
        return {Action::waitForRefresh, true};
    }
    if (facts.phase != SwitchClickDecisionsPhase::idle || facts.appLaunchInProgress || facts.reviewingAccountRecovery)
        return {Action::ignore, true};
    return {Action::continueToSwitch, true};
}

bool switchMayStartAfterRestoration(const SwitchClickFacts& facts) noexcept {
    return facts.enabled && facts.phase == SwitchClickDecisionsPhase::idle && !facts.appLaunchInProgress &&
        !facts.reviewingAccountRecovery && !facts.desktopTaskRunning && !facts.importFormPresented &&
        !facts.configurationSelectionPresented && !facts.updateInstallationLocked;
}

bool isLegacyReexport(const ZudoRerazAccount& account) noexcept {
    return !account.sourceLastRefreshAt && account.requiresGrantVerification != true &&
        !account.desktopOwnershipBindingID;
}

bool withinClickWindow(double elapsedSeconds) noexcept {
    return elapsedSeconds >= 0 && elapsedSeconds <= kClickWindowSeconds;
}

bool queuedClickMayReplay(const DesktopClick& click, const QueuedClickReplayFacts& facts) {
    if (!facts.enabled) return false;
    if (!facts.switcherHasRecovery || facts.switcherHasRecovery()) return false;
    if (facts.deletionInProgress || facts.importFormPresented || facts.configurationSelectionPresented ||
        facts.updateInstallationLocked)
        return false;
    if (facts.anyTaskRunning || facts.seatInRebindRecovery) return false;
    if (facts.updateNamespace != click.namespace_) return false;
    if (!withinClickWindow(facts.uptime - click.uptime)) return false;
    return facts.savedBinding == click.binding;
}

PendingClickEnd decidePendingClickEnd(const PendingSwitchClick& click, const PendingClickEndFacts& facts) {
    const double wallElapsed = std::chrono::duration<double>(facts.now - click.clickedAt).count();
    const bool stale = !withinClickWindow(wallElapsed) || !withinClickWindow(facts.uptime - click.uptime) ||
        !facts.saved || facts.saved->queueBindingID != click.account.queueBindingID ||
        facts.saved->accountID != click.account.accountID || facts.saved->userID != click.account.userID;
    if (!facts.enabled) return PendingClickEnd::silent;

    const bool idleNow = facts.phaseIsIdle && !facts.appLaunchInProgress && !facts.reviewingAccountRecovery;
    if (!stale && facts.updateNamespace == click.namespace_ && facts.refreshGeneration == facts.endedRefresh &&
        !facts.refreshTaskRunning && idleNow && !facts.importFormPresented && !facts.configurationSelectionPresented &&
        !facts.updateInstallationLocked && !facts.desktopTaskRunning)
        return PendingClickEnd::replay;
    return idleNow ? PendingClickEnd::showChanged : PendingClickEnd::silent;
}

} // namespace tessory::app
