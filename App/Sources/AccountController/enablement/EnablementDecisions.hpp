#pragma once
// The decisions behind the account feature's switch and its read timer, as
// free functions over the values the controller holds: whether the panel may
// flip the switch now, when the next pool read is due, and whether a timer
// tick admits one.
//
// Pure: no clock, no defaults, no timer; the references a struct holds must
// outlive the call. Any thread.

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

// The stored switch of the account feature (a Boolean; anything else reads as off).
// The period of the read timer and of the regular pool read.
inline constexpr std::chrono::seconds kPoolReadInterval{60};
// After an admitted tick, no read brought forward by the workspace grid runs for this long.
inline constexpr std::chrono::seconds kWorkspaceReadSpacing{15};

// Why the panel's switch is refused, in the order the guards are tested.
enum class EnabledChangeRefusal {
    configurationSelectionPresented,
    updateInstallationLocked,
    operationInProgress,
    appLaunchInProgress,
    reviewingAccountRecovery,
    desktopRecoveryAvailable,
    switcherHoldsRecovery,
};

struct EnabledChangeGuards {
    bool configurationSelectionPresented = false;
    bool updateInstallationLocked = false;
    ZudoRerazSurfaceState::Phase phase = ZudoRerazSurfaceState::Phase::idle;
    bool appLaunchInProgress = false;
    bool reviewingAccountRecovery = false;
    bool desktopRecoveryAvailable = false;
};

// The first guard that refuses, or nothing. `switcherHoldsRecovery` asks the
// desktop bridge, which also refreshes its copy of the switcher's diagnostic,
// so it is asked last and only when every other guard passes.
std::optional<EnabledChangeRefusal> enabledChangeRefusal(const EnabledChangeGuards& guards,
                                                         const std::function<bool()>& switcherHoldsRecovery);

// What the workspace grid's wish for an early read depends on.
struct WorkspaceReadConditions {
    bool workspaceAccountGridVisible = false;
    bool enabled = false;
    // The published state: phase, loaded, cards, launch, review, recovery and
    // the connection-failed and healthy seats.
    const ZudoRerazSurfaceState& state;
    bool updateInstallationLocked = false;
    bool unresolvedRebind = false;
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    bool deletionInProgress = false;
    bool preparingRefresh = false;
    bool cardRefreshesQueued = false;
    // A sign-in, desktop, refresh or discovery task exists.
    bool taskRunning = false;
    bool workspaceWakeReadPending = false;
    const std::map<std::string, platform::WallTime>& workspaceReadRetryDeadlines;
    // Seconds of uptime since the last admitted pool read; none when none was admitted.
    std::optional<double> secondsSinceLastPoolAdmission;
    platform::WallTime nextWorkspaceReadAttempt;
};

// The controller is idle enough for the grid to bring a read forward.
bool workspaceReadMayComeForward(const WorkspaceReadConditions& conditions);

// When the read timer should fire next: `periodic`, or earlier while the grid
// is visible and the controller idle: at once after a wake, else at the
// earliest retry deadline, else, when a card that has not failed to connect
// lacks a quota, shows a stale one or has no healthy binding, 60 s after the
// last admitted pool read (at once when there was none or it is older); a date
// brought forward never lies before `nextWorkspaceReadAttempt`.
platform::WallTime workspacePoolReadDeadline(const WorkspaceReadConditions& conditions, platform::WallTime periodic,
                                             platform::WallTime now);

// What an admitted tick sets: the next regular read and the earliest grid read.
struct PoolReadAdmission {
    platform::WallTime nextPeriodicPoolRead;
    platform::WallTime nextWorkspaceReadAttempt;

    friend bool operator==(const PoolReadAdmission&, const PoolReadAdmission&) = default;
};

// A tick at `now` admits a pool read once `deadline` is reached.
std::optional<PoolReadAdmission> admitScheduledPoolRead(platform::WallTime deadline, platform::WallTime now);

// The first account of `accounts` whose seat is `seatID`.
std::optional<ZudoRerazAccount> accountWithSeat(const std::vector<ZudoRerazAccount>& accounts,
                                                const std::string& seatID);

// Whether some seat of `seatIDs` names an account of `accounts` that
// `isDelegated` reports as handed to the desktop application.
bool anySeatDelegated(const std::vector<std::string>& seatIDs, const std::vector<ZudoRerazAccount>& accounts,
                      const std::function<bool(const ZudoRerazAccount&)>& isDelegated);

} // namespace tessory::app
