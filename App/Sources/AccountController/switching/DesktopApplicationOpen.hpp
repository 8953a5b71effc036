#pragma once
// Opening the desktop application from the accounts area without changing
// its login (when the request may start is the operation gate's, gate/): what
// one finished (or stopped)
// open reports as a notice and in the diagnostics log.
//
// The open is requested at most once per click; a cancelled or unconfirmed
// open says so and is never repeated. Pure functions over values; any thread.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"

#include <exception>
#include <string>
#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kDesktopOpeningNotice = "正在打开 ChatGPT…";
inline constexpr std::string_view kDesktopOpenedNotice = "ChatGPT 已打开；当前账号请在 App 内确认。";
inline constexpr std::string_view kDesktopOpenWaitEndedNotice =
    "本次打开等待已结束；请在 ChatGPT 查看结果，未重复请求。";

// What an ended open shows and logs.
struct DesktopOpenReport {
    std::string notice;
    storage::DiagnosticOutcome outcome = storage::DiagnosticOutcome::unknown;
    storage::DiagnosticFailure failure = storage::DiagnosticFailure::none;

    friend bool operator==(const DesktopOpenReport&, const DesktopOpenReport&) = default;
};

// The task was cancelled before the open was requested.
DesktopOpenReport desktopOpenCancelledBeforeRequest();
// The open returned; `cancelled` when the task was cancelled meanwhile, so
// the open may or may not have taken effect.
DesktopOpenReport desktopOpenFinished(bool cancelled);
// The open threw `error`.
DesktopOpenReport desktopOpenFailed(const std::exception_ptr& error);

} // namespace tessory::app
