// The lifecycle observers: activation, wake, and the desktop application's
// launches and ends, and what the controller re-reads when they happen.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/GUIDisplayFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"

#include "AccountController/lifecycle/LifecycleDecisions.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"
#include "CodexAccounts/readers/CodexSharedLocalDisplayReader.hpp"

namespace tessory::app {

namespace {

using ControllerWork = std::function<void(ZudoRerazAccountController&)>;

// The work of one notification, in its own main-executor task: it runs after
// whatever operation is running now has reached a suspension, and only while
// the controller still exists.
platform::Task<void> runWhileAlive(std::weak_ptr<ZudoRerazAccountController> weak, ControllerWork work) {
    if (auto controller = weak.lock()) work(*controller);
    co_return;
}

} // namespace

void ZudoRerazAccountController::registerLifecycleObservers() {
    if (!dependencies_.lifecycle) return;
    std::weak_ptr<ZudoRerazAccountController> weak = weak_from_this();
    const platform::TaskRuntime* runtime = dependencies_.runtime;
    const auto observe = [&](ControllerLifecycleEvent event, ControllerWork work) {
        lifecycleObservers_.push_back(dependencies_.lifecycle->observe(
            event, [weak, runtime, work] { platform::spawnDetached(*runtime, runWhileAlive(weak, work)); }));
    };
    for (const auto event :
         {ControllerLifecycleEvent::applicationDidBecomeActive, ControllerLifecycleEvent::systemDidWake}) {
        observe(event, [event](ZudoRerazAccountController& controller) { controller.handleActivation(event); });
    }
    // The sources report only the desktop application's own launches and ends.
    for (const auto event :
         {ControllerLifecycleEvent::applicationDidLaunch, ControllerLifecycleEvent::applicationDidTerminate}) {
        observe(event, [](ZudoRerazAccountController& controller) { controller.observeDesktopHostPresence(true); });
    }
}

void ZudoRerazAccountController::handleActivation(ControllerLifecycleEvent event) {
    if (dependencies_.guiDisplayObserver) dependencies_.guiDisplayObserver->invalidateQualification();
    clearGUIDisplayMatch(ChatGPTDisplayUnavailable::staleObservation, true);
    auto& reads = fields_.scheduledReads;
    switch (activationRead(event, reads.workspaceAccountGridVisible)) {
    case ActivationRead::visibleWorkspaceRead:
        reads.workspaceWakeReadPending = true;
        reads.nextWorkspaceReadAttempt = kDistantPast;
        scheduleVisibleWorkspaceRead();
        break;
    case ActivationRead::accountsRefresh: refresh(std::nullopt, false); break;
    }
}

void ZudoRerazAccountController::observeDesktopHostPresence(bool fromHostLifecycle) {
    auto& state = fields_.publication.state;
    auto& lastHost = fields_.cliObservation.lastSharedDisplayHost;

    const bool running = dependencies_.desktop->isRunning();
    std::optional<ChatGPTDisplayInstance> host;
    if (state.usesSharedLocalDisplay && dependencies_.hostAccess)
        host = CodexSharedLocalDisplayReader::currentHost(*dependencies_.hostAccess);
    const bool hostChanged = host != lastHost;
    lastHost = host;

    const auto observedAt = state.guiDisplayObservedAt;
    const auto unavailable = state.guiDisplayUnavailable;
    if (const auto reason =
            hostTransitionInvalidation(running, fromHostLifecycle, dependencies_.guiDisplayObserver != nullptr))
        invalidateGUIDisplayForHostTransition(*reason);

    const HostPresenceFollowUp followUp = hostPresenceFollowUp({
        .running = running,
        .publishedHostIsRunning = state.desktopHostIsRunning,
        .hostChanged = hostChanged,
        .hostFound = host.has_value(),
        .guiChanged = state.guiDisplayObservedAt != observedAt || state.guiDisplayUnavailable != unavailable,
        .usesDefaultCLIIdentity = state.usesDefaultCLIIdentity,
        .fromHostLifecycle = fromHostLifecycle,
    });
    if (!followUp.changed) return;

    state.desktopHostIsRunning = running;
    if (followUp.invalidateOfficialCLIObservation) invalidateOfficialCLIObservation(false);
    updateCLIDisplayMatch(false);
    if (fields_.publication.enabled && fields_.publication.onChange) fields_.publication.onChange(state);
    if (followUp.observeOfficialCLIAccount) observeOfficialCLIAccount();
}

void ZudoRerazAccountController::invalidateGUIDisplayForHostTransition(ChatGPTDisplayUnavailable reason) {
    if (dependencies_.guiDisplayObserver) dependencies_.guiDisplayObserver->invalidateQualification();
    fields_.guiDisplay.guiDisplayRevision = platform::Uuid::random();
    clearGUIDisplayMatch(reason, false);
}

} // namespace tessory::app
