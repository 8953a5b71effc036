#pragma once
// What the account controller does when the application becomes active, the
// computer wakes, or the desktop application starts or ends, decided from
// values:
//
// - activationRead: after activation or wake, which read starts. A wake with
//   the workspace's account grid on screen reads that grid at once through the
//   read timer; anything else asks for an ordinary refresh of the accounts.
// - hostTransitionInvalidation: whether the desktop display observation is
//   dropped before the host's presence is read again, and with which reason.
// - hostPresenceFollowUp: what follows once the presence is read: whether
//   anything changed at all, and then which observations are renewed.
//
// Pure; any thread.

#include "AccountController/core/ControllerLifecycle.hpp"
#include "CodexAccounts/accounts/ChatGPTDisplayModel.hpp"

#include <optional>

namespace tessory::app {

enum class ActivationRead {
    // Mark the wake read due and let the read timer fire now.
    visibleWorkspaceRead,
    // refresh with no seat and no explicit card request.
    accountsRefresh,
};

ActivationRead activationRead(ControllerLifecycleEvent event, bool workspaceAccountGridVisible);

// Absent: the observation stays. A host that is gone always drops it; a
// running host drops it only when a launch or end was reported (a running
// copy found by any other path is the one already observed).
std::optional<ChatGPTDisplayUnavailable> hostTransitionInvalidation(bool running, bool fromHostLifecycle,
                                                                    bool displayObserverExists);

struct HostPresenceFacts {
    bool running = false;
    // The published value before this reading; absent until first observed.
    std::optional<bool> publishedHostIsRunning;
    // The shared display's host instance differs from the one last attributed.
    bool hostChanged = false;
    // A host instance was found for the shared display.
    bool hostFound = false;
    // The desktop display's observation time or unavailability changed while
    // the presence was read.
    bool guiChanged = false;
    bool usesDefaultCLIIdentity = false;
    bool fromHostLifecycle = false;
};

struct HostPresenceFollowUp {
    // False: nothing changed; nothing below happens.
    bool changed = false;
    bool invalidateOfficialCLIObservation = false;
    // Read the command line's account again.
    bool observeOfficialCLIAccount = false;

    friend bool operator==(const HostPresenceFollowUp&, const HostPresenceFollowUp&) = default;
};

HostPresenceFollowUp hostPresenceFollowUp(const HostPresenceFacts& facts);

} // namespace tessory::app
