#include "AccountController/lifecycle/LifecycleDecisions.hpp"

namespace tessory::app {

ActivationRead activationRead(ControllerLifecycleEvent event, bool workspaceAccountGridVisible) {
    if (event == ControllerLifecycleEvent::systemDidWake && workspaceAccountGridVisible)
        return ActivationRead::visibleWorkspaceRead;
    return ActivationRead::accountsRefresh;
}

std::optional<ChatGPTDisplayUnavailable> hostTransitionInvalidation(bool running, bool fromHostLifecycle,
                                                                    bool displayObserverExists) {
    if (!displayObserverExists || (running && !fromHostLifecycle)) return std::nullopt;
    return running ? ChatGPTDisplayUnavailable::instanceChanged : ChatGPTDisplayUnavailable::hostUnavailable;
}

HostPresenceFollowUp hostPresenceFollowUp(const HostPresenceFacts& facts) {
    const bool lifecycleCLI = facts.usesDefaultCLIIdentity && facts.fromHostLifecycle;
    const bool changed = !facts.publishedHostIsRunning || *facts.publishedHostIsRunning != facts.running ||
        facts.guiChanged || facts.hostChanged || lifecycleCLI;
    if (!changed) return {};
    return {
        .changed = true,
        .invalidateOfficialCLIObservation = !facts.running || facts.hostChanged || lifecycleCLI,
        .observeOfficialCLIAccount = (facts.hostChanged && facts.hostFound) || (facts.running && lifecycleCLI),
    };
}

} // namespace tessory::app
