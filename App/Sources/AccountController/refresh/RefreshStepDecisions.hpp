#pragma once
// The decisions of a refresh pass that follow from values alone: what one
// account step reports once it ends, how the whole pass is summed up, which
// text and outcome a quota reading gives on each path, and when the profile
// name is read again.
//
// Pure. Any thread.

#include "AccountController/core/RefreshDiagnosticMutation.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessory::app {

inline constexpr std::string_view kHeldVerifiedUnknownRefreshText =
    "当前登录态已核验；旧刷新请求结果未知，Tessory 不会重发刷新。";
inline constexpr std::string_view kHeldUnverifiedUnknownRefreshText =
    "额度已读取；旧刷新请求结果未知，未重新核验登录身份。";
inline constexpr std::string_view kUnverifiedQuotaText = "额度已读取，登录身份尚未重新核验。";
inline constexpr std::string_view kLimitedUsageText = "服务端当前限制此账号使用；只显示已获取的窗口数据。";
inline constexpr std::string_view kHeldUnknownRefreshFailureText =
    "当前登录态不可读取；旧刷新事务保留，未重用刷新凭据。";
inline constexpr std::string_view kStoppedSourcesUnsettledNotice = "原账号登录信息尚未完成保存核对，请稍后重试。";

// The profile name is read at most this often by untargeted passes...
inline constexpr std::chrono::seconds kProfileReadRetry{30};
// ...and hourly once a name was read.
inline constexpr std::chrono::seconds kProfileReadInterval{3600};

// The step's outcome once it ends: unknown while a write is unconfirmed;
// partial when a confirmed write was followed by a failure, cancel or skip.
storage::DiagnosticOutcome settledStepOutcome(storage::DiagnosticOutcome outcome,
                                              const RefreshDiagnosticMutation& mutation);

struct RefreshPassConclusion {
    storage::DiagnosticOutcome outcome = storage::DiagnosticOutcome::skipped;
    storage::DiagnosticFailure failure = storage::DiagnosticFailure::none;
    // The number of succeeded steps.
    std::int64_t count = 0;

    friend bool operator==(const RefreshPassConclusion&, const RefreshPassConclusion&) = default;
};

// How the pass's scope finishes, from its steps' outcomes in visiting order.
// `superseded`: the task was cancelled, the feature switched off or a newer
// pass took over.
RefreshPassConclusion refreshPassConclusion(const std::vector<storage::DiagnosticOutcome>& outcomes, bool superseded);

// The text beside the account (nothing removes it) and the step's outcome.
struct QuotaResultPresentation {
    std::optional<std::string_view> text;
    storage::DiagnosticOutcome outcome = storage::DiagnosticOutcome::skipped;

    friend bool operator==(const QuotaResultPresentation&, const QuotaResultPresentation&) = default;
};

// A reading on the held path: the unknown-refresh texts, never the limited one.
QuotaResultPresentation heldQuotaResult(bool identityVerified, bool unknownRefreshAttempt);
// A reading on the ordinary path: the limited text, never the unknown-refresh ones.
QuotaResultPresentation ordinaryQuotaResult(bool identityVerified, bool usageLimited);

// Whether the profile name is read after a verified reading: a pass for this
// one seat always; otherwise when no due time is recorded or it has come.
bool profileReadDue(bool targetedPass, const std::optional<platform::WallTime>& nextProfileRefresh,
                    platform::WallTime now);

} // namespace tessory::app
