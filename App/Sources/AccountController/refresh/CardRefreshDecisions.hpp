#pragma once
// The decisions behind a card's request for a fresh account status: whether
// the controller takes the request, what the user is told while it waits,
// when the queue of requests may be drained, and whether a queued request
// still describes its account.
//
// Pure: the facts are gathered by the caller; nothing here reads a clock,
// the defaults or a task. Any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kCardRefreshUnavailableNotice = "当前无法更新此账号，请先完成正在进行的操作。";
inline constexpr std::string_view kCardRefreshRebindNotice = "请先核对重新绑定的保存结果，再更新账号状态。";
inline constexpr std::string_view kCardRefreshBusyNotice = "账号操作正在进行，请完成或取消后再更新状态。";
inline constexpr std::string_view kCardRefreshQueuedNotice = "已排队更新此账号。";
inline constexpr std::string_view kCardRefreshAfterPeriodicNotice = "正在结束后台刷新，随后更新所选账号…";
inline constexpr std::string_view kCardRefreshCancelledNotice = "账号已变化，此次排队更新已取消。";

// What a card request is judged on.
struct CardRefreshRequestFacts {
    bool enabled = false;
    bool restored = false;
    bool loaded = false;
    bool accountSaved = false;
    bool updateInstallationLocked = false;
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    bool deletionInProgress = false;
    bool unresolvedRebind = false;
    // Sign-in, desktop and discovery work (not the refresh task).
    bool authTaskRunning = false;
    bool desktopTaskRunning = false;
    bool discoveryTaskRunning = false;
    // The running targeted pass is this seat's, or a queued request names it.
    bool alreadyRequested = false;
    bool refreshTaskRunning = false;
    // The running pass has no seat: a periodic pass.
    bool periodicPassRunning = false;
    ZudoRerazSurfaceState::Phase phase = ZudoRerazSurfaceState::Phase::idle;
    bool appLaunchInProgress = false;
    bool reviewingAccountRecovery = false;
};

enum class CardRefreshAdmission {
    refused, // the notice says why; nothing queued
    alreadyRequested, // nothing changes, nothing is published
    cancelPeriodicPass, // queued; the periodic pass ends and its end drains the queue
    waitBehindWork, // queued behind running work
    startWhenIdle, // queued; the publication's drain starts the pass
};

struct CardRefreshDecision {
    CardRefreshAdmission admission = CardRefreshAdmission::refused;
    // The notice to show; nothing leaves the notice untouched.
    std::optional<std::string_view> notice;

    friend bool operator==(const CardRefreshDecision&, const CardRefreshDecision&) = default;
};

CardRefreshDecision decideCardRefresh(const CardRefreshRequestFacts& facts);

// What the drain of the request queue waits for.
struct CardRefreshDrainFacts {
    bool enabled = false;
    bool restored = false;
    bool loaded = false;
    ZudoRerazSurfaceState::Phase phase = ZudoRerazSurfaceState::Phase::idle;
    bool appLaunchInProgress = false;
    bool reviewingAccountRecovery = false;
    bool preparingRefresh = false;
    bool anyTaskRunning = false; // sign-in, refresh, desktop or discovery
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    bool updateInstallationLocked = false;
    bool deletionInProgress = false;
    bool pendingSwitchClick = false;
};

// Whether the controller is idle enough for a queued request to start its
// pass. Enablement and restoration are checked when the drain is scheduled
// and again for each request it takes; the rest both times.
bool cardRefreshDrainIdle(const CardRefreshDrainFacts& facts);
bool cardRefreshDrainMayBeScheduled(const CardRefreshDrainFacts& facts, bool drainScheduled, bool queueEmpty);

// The account as it is now, for matching a queued request.
struct CardRefreshSeatNow {
    bool enabled = false;
    bool restored = false;
    bool loaded = false;
    std::string namespace_;
    std::uint64_t epoch = 0;
    // The saved account's binding; absent account: not saved.
    bool saved = false;
    std::optional<platform::Uuid> bindingID;
};

// True while the request still describes the account: same namespace, epoch
// and binding (two absent bindings are equal), and the account still saved.
bool cardRefreshIntentMatches(const CardRefreshIntent& intent, const CardRefreshSeatNow& now);

// Whether a card request keeps the seat's display-profile bookkeeping: only a
// held failure whose recorded account is missing or has the saved account's
// canonical bytes. Absent bytes could not be made and count as a change.
bool keepsDisplayProfileBookkeeping(const std::optional<DisplayProfileReadFailure>& failure,
                                    bool failureAccountRecorded, const std::optional<std::string>& failureAccountBytes,
                                    const std::optional<std::string>& savedAccountBytes);

} // namespace tessory::app
