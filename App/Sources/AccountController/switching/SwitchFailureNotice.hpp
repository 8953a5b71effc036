#pragma once
// The one notice a failed current-access switch shows, chosen from the error,
// the step the switch had reached and what it had attempted; and whether a
// click queued during the switch may run once it ended.
//
// Pure functions over values; any thread.

#include "TessoryAppStorageRuntime/switcher/errors/DesktopSwitchDiagnostics.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kSwitchCancelledNotice = "本次切换已取消，操作已结束；登录态与保护记录保持保留。";
inline constexpr std::string_view kSwitchUnconfirmedNotice =
    "当前访问交接尚未确认，已保全记录，未重复刷新、恢复或启动 ChatGPT。";

struct SwitchFailureFacts {
    // The task was cancelled, or the user asked to cancel the import work.
    bool cancelRequested = false;
    // What the switcher recorded of its last handoff failure (read for a
    // conflict).
    std::optional<storage::DesktopCurrentAccessFailure> recordedFailure;
    // The host qualification returned.
    bool qualificationFinished = false;
    bool hostRecoveryAttempted = false;
    bool accountHasRefreshTime = false;
    bool legacyReexport = false;
    // The step label the switch had reached.
    std::string_view step;
    // A handoff of an earlier switch stopped while writing and was not
    // settled: its journal holds the Codex home until the user's review of
    // the account operation settles it.
    bool unsettledHandoff = false;
};

std::string switchFailureNotice(const std::exception_ptr& error, const SwitchFailureFacts& facts);

// A queued click runs after the switch unless its effect was in flight and
// not acknowledged.
constexpr bool queuedClickSafeToContinue(bool effectInFlight, bool acknowledged) noexcept {
    return !effectInFlight || acknowledged;
}

} // namespace tessory::app
