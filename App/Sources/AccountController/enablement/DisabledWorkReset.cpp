/*
 * Cancels running work and clears waiting work and read results in one pass, writing through the
 * references of DisabledWorkScope into the controller's own fields. What happens to a discovery
 * depends on whether its attempt is listed among the cached imports.
 */
#include "AccountController/enablement/DisabledWorkReset.hpp"

namespace tessory::app {

namespace {

void cancel(const ControllerTask& task) {
    if (task) task->cancel();
}

} // namespace

std::size_t resetWorkOnDisable(const DisabledWorkScope& scope) {
    auto& state = scope.state;
    auto& reads = scope.scheduledReads;

    // The count is taken before the clear, since it is the return value.
    const std::size_t dropped = reads.pendingCardRefreshes.size();
    reads.pendingCardRefreshes.clear();

    scope.desktop.pendingSwitchClick.reset();
    scope.desktop.queuedDesktopClick.reset();
    state.manualSwitchTargetSeatID.reset();

    cancel(scope.operations.refreshTask);

    auto& discoveryTask = scope.operations.discoveryTask;
    // Noted before the handle may be reset below, because the phase test further down still needs
    // the answer.
    const bool discoveryWasRunning = discoveryTask.has_value();
    if (!scope.cachedCLIImport.cachedCLIImportContexts.contains(scope.discovery.discoveryAttempt)) {
        scope.discovery.discoveryAttempt = platform::Uuid::random();
        cancel(discoveryTask);
        discoveryTask.reset();
    } else {
        cancel(discoveryTask);
    }

    scope.discovery.discoveryCandidate.reset();
    state.hasDiscoveredLocalLogin = false;
    // Only a refreshing phase that goes with a discovery returns to idle here; if just the refresh
    // task was running, the phase is left as it is.
    if (discoveryWasRunning && state.phase == ZudoRerazSurfaceState::Phase::refreshing)
        state.phase = ZudoRerazSurfaceState::Phase::idle;

    state.verifiedSeatIDs.clear();
    state.healthyBindingSeatIDs.clear();
    state.connectionFailedSeatIDs.clear();
    scope.bindingHealth.healthyBindingSubjects.clear();
    scope.bindingHealth.connectionFailureSubjects.clear();
    reads.workspaceReadRetryDeadlines.clear();
    reads.workspaceWakeReadPending = false;
    reads.nextPeriodicPoolRead.reset();
    // A date in the distant past puts no lower bound on the next read brought forward.
    reads.nextWorkspaceReadAttempt = kDistantPast;
    scope.saved.membershipObservations.clear();
    return dropped;
}

} // namespace tessory::app
