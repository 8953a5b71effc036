#pragma once
// Whether a software update may be installed while the account controller
// holds account work, as free functions over what the controller knows:
//
// - updateInstallationBlockReason: the first reason, as the user text the
//   panel shows, why an installation must wait; none when it may proceed. The
//   rules are checked in a fixed order and the first that holds wins, so a
//   running recovery review outranks every ordinary busy state.
// - updateInstallationLeaseRefused: whether the installation lease must be
//   refused now (a stricter list than the block reason: it also covers the
//   published busy flags the panel may not have seen yet).
// - desktopUpdateRecoveryHeld / updateAccountRecoveryHeld: whether recovery
//   work holds the update back. Their probes touch storage (the switcher's
//   journals, the user defaults, the import ledger), so each is asked only
//   when no earlier condition already answered, in the order given.
//
// Pure apart from the probes the caller passes; nothing here publishes or
// writes. Any thread; the controller calls them on the main thread.

#include <functional>
#include <optional>
#include <string>

namespace tessory::app {

// The one text that makes the panel offer the account-recovery review.
inline constexpr const char* kAccountRecoveryWaitReason = "账号操作仍需恢复";

// What the gate reads of the controller. "Running" tasks are present handles.
struct UpdateGateFacts {
    bool reviewingUpdateAccountRecovery = false;
    bool preparingRefresh = false;
    bool refreshTaskRunning = false;
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    bool authTaskRunning = false;
    bool desktopUpdateRecoveryHeld = false;
    bool deletionInProgress = false;
    bool desktopTaskRunning = false;
    bool discoveryTaskRunning = false;
    bool enabled = false;
    bool restored = false;
    // The published phase is idle.
    bool phaseIdle = true;
    bool appLaunchInProgress = false;
    // The published flag of a running account-recovery review.
    bool reviewingAccountRecovery = false;
    bool updateAccountRecoveryHeld = false;
};

std::optional<std::string> updateInstallationBlockReason(const UpdateGateFacts& facts);

bool updateInstallationLeaseRefused(const UpdateGateFacts& facts);

// The probes of the recovery holds, each asked at most once.
struct DesktopRecoveryProbes {
    // The bridge's answer whether the switcher holds a recovery (it refreshes
    // its copy of the recovery-presence diagnostic as it answers).
    std::function<bool()> switcherHoldsRecovery;
    // Any object is stored under "codexDesktopReplacementOperation".
    std::function<bool()> replacementOperationStored;
};

bool desktopUpdateRecoveryHeld(bool explicitDesktopRecoveryNeedsProof, bool publishedDesktopRecoveryAvailable,
                               const DesktopRecoveryProbes& probes);

// `deletionIntentCount` reads the import store's deletion intents and answers
// how many there are; a read that throws holds the update too.
bool updateAccountRecoveryHeld(bool deletionInProgress, const std::function<bool()>& desktopRecoveryHeld,
                               const std::function<std::size_t()>& deletionIntentCount);

} // namespace tessory::app
