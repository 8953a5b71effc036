#pragma once
// Where a click on an account card goes: refused with a notice, ignored,
// queued behind the running switch, remembered until the running refresh
// ends, or let through to the switch itself; and whether a remembered click
// may still run when the work it waited for has ended.
//
// A click authorises work for 60 s of system uptime; a click remembered
// during a refresh also needs the wall clock to agree. A remembered click
// that finds its account rebound, the namespace changed or the time window
// gone is dropped, never replayed.
//
// Pure functions over values; any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <functional>
#include <optional>
#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kRebindUnresolvedNotice = "请先核对重新绑定的保存结果。";
inline constexpr std::string_view kFinishAccountInputNotice = "请先完成当前账号输入。";
inline constexpr std::string_view kPreparingSelectedAccountNotice = "正在处理所选账号…";
inline constexpr std::string_view kSelectionQueuedNotice = "已记录最新选择，等待当前账号操作完成。";
inline constexpr std::string_view kFinishingRefreshNotice = "正在结束额度刷新，随后处理所选账号…";
inline constexpr std::string_view kSourceRestorationNotice = "原账号登录信息尚未完成保存核对，请稍后重试。";
inline constexpr std::string_view kDeletionUnfinishedNotice = "账号删除尚未完成，已暂停桌面账号切换。";
inline constexpr std::string_view kPreviousOperationUnresolvedNotice =
    "上一笔操作尚未确认，已保留保护。请在设置中核对账号操作。";
inline constexpr std::string_view kQueuedClickChangedNotice = "上次操作结果或账号绑定已变化，请重新选择要切换的账号。";
inline constexpr std::string_view kPendingClickChangedNotice =
    "刷新已结束；账号状态或等待时间已变化，请重新选择要切换的账号。";

// How long a click authorises work, in seconds of uptime (and of wall time
// for a click remembered during a refresh).
inline constexpr double kClickWindowSeconds = 60;

// The controller at the moment of a click.
struct SwitchClickFacts {
    bool unresolvedRebind = false;
    bool configurationSelectionPresented = false;
    bool reviewingUpdateAccountRecovery = false;
    bool updateInstallationLocked = false;
    bool enabled = false;
    bool importFormPresented = false;
    // The desktop task exists (a switch, or the open of the application).
    bool desktopTaskRunning = false;
    bool desktopTaskCancelled = false;
    std::optional<SeatID> activeSwitchSeatID;
    // The seat of the queued click, when one is queued.
    std::optional<SeatID> queuedSeatID;
    bool deletionInProgress = false;
    bool seatInRebindRecovery = false;
    bool seatSaved = false;
    ZudoRerazSurfaceState::Phase phase = ZudoRerazSurfaceState::Phase::idle;
    bool refreshTaskRunning = false;
    // A click remembered during the refresh is for this very seat.
    bool pendingClickForSeat = false;
    bool appLaunchInProgress = false;
    bool reviewingAccountRecovery = false;
};

enum class SwitchClickAction {
    // Notice kRebindUnresolvedNotice.
    refuseUnresolvedRebind,
    // Nothing changes and nothing is shown.
    ignore,
    // Notice kFinishAccountInputNotice.
    refuseUntilInputFinished,
    // The user went back to the account being switched: the queued click is
    // dropped; notice kPreparingSelectedAccountNotice.
    returnToActiveSwitch,
    // A new queued click replaces the old one; the switch task is cancelled
    // while it may be; notice kSelectionQueuedNotice.
    queueBehindSwitch,
    // The refresh is cancelled and the click remembered until it ends;
    // notice kFinishingRefreshNotice.
    waitForRefresh,
    // On to reading the accounts and restoring stopped sources.
    continueToSwitch,
};

struct SwitchClickDecision {
    SwitchClickAction action = SwitchClickAction::ignore;
    // A queued click never outlives its task: dropped once no task runs.
    bool clearQueuedClick = false;

    friend bool operator==(const SwitchClickDecision&, const SwitchClickDecision&) = default;
};

SwitchClickDecision decideSwitchClick(const SwitchClickFacts& facts, const SeatID& seatID);

// After stopped sources were restored, which may have changed the
// controller: the switch still may start.
bool switchMayStartAfterRestoration(const SwitchClickFacts& facts) noexcept;

// An account saved by an earlier version that kept no refresh time is handed
// over with the time of the export.
bool isLegacyReexport(const ZudoRerazAccount& account) noexcept;

// A duration from `then` to `now` lies within the click window.
bool withinClickWindow(double elapsedSeconds) noexcept;

// The controller when a queued click is about to run again.
struct QueuedClickReplayFacts {
    bool enabled = false;
    // Asked only when the controller is enabled (it refreshes the bridge's
    // recovery diagnostic).
    std::function<bool()> switcherHasRecovery;
    bool deletionInProgress = false;
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    bool updateInstallationLocked = false;
    bool anyTaskRunning = false;
    bool seatInRebindRecovery = false;
    std::string updateNamespace;
    UptimeSeconds uptime = 0;
    // The saved account's binding; absent also when the account is gone.
    std::optional<platform::Uuid> savedBinding;
};

bool queuedClickMayReplay(const DesktopClick& click, const QueuedClickReplayFacts& facts);

// The controller when the refresh a click waited for has ended (with every
// outcome known and no switch journal to recover).
struct PendingClickEndFacts {
    platform::WallTime now;
    UptimeSeconds uptime = 0;
    // The saved account of the click's seat now.
    std::optional<ZudoRerazAccount> saved;
    bool enabled = false;
    std::string updateNamespace;
    platform::Uuid refreshGeneration;
    platform::Uuid endedRefresh;
    bool refreshTaskRunning = false;
    bool phaseIsIdle = false;
    bool appLaunchInProgress = false;
    bool reviewingAccountRecovery = false;
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    bool updateInstallationLocked = false;
    bool desktopTaskRunning = false;
};

enum class PendingClickEnd {
    // Queue the click (keeping the user's uptime) and replay it.
    replay,
    // Notice kPendingClickChangedNotice.
    showChanged,
    silent,
};

PendingClickEnd decidePendingClickEnd(const PendingSwitchClick& click, const PendingClickEndFacts& facts);

} // namespace tessory::app
