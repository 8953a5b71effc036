// The notices of an ended desktop open and of a failed switch (whether an open
// may start is the operation gate's, gate/): every row of
// their tables, including the rows that only apply before the host
// qualification returned, before the host recovery was attempted, or after a
// cancel the user asked for.

#include "AccountController/switching/CurrentAccessSwitchSteps.hpp"
#include "AccountController/switching/DesktopApplicationOpen.hpp"
#include "AccountController/switching/SwitchClickDecisions.hpp"
#include "AccountController/switching/SwitchFailureNotice.hpp"

#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "CodexAccounts/host/DesktopSwitchUserText.hpp"
#include "CodexAccounts/readers/ExternalConfigurationLocation.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"
#include "TessoryAppStorageRuntime/switcher/host/DesktopHostQuitConfirmationGate.hpp"
#include "TessoryAppStorageRuntime/switcher/errors/DesktopHostQuitFailure.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::testing {
namespace {

using Outcome = storage::DiagnosticOutcome;
using Failure = storage::DiagnosticFailure;
using SwitchCode = storage::DesktopSwitchError::Case;
using Discovery = app::DesktopApplicationDiscoveryError;

// Builds the error in place and wraps a copy in an exception_ptr without a throw in the test body,
// so a table row can carry errors of unrelated types through one field.
template <class Error, class... Arguments>
std::exception_ptr thrown(Arguments&&... arguments) {
    return std::make_exception_ptr(Error(std::forward<Arguments>(arguments)...));
}

// Three of these four reports share the wait-ended notice and the cancelled failure, so the
// outcome alone separates them: cancelled while nothing had been requested yet, unknown once a
// request may already have had an effect.
TEST(DesktopOpenNotices, ACancelledOrUnconfirmedOpenSaysItWasNotRepeated) {
    const std::string waitEnded(app::kDesktopOpenWaitEndedNotice);
    EXPECT_EQ(app::desktopOpenCancelledBeforeRequest(),
              (app::DesktopOpenReport{waitEnded, Outcome::cancelled, Failure::cancelled}));
    // True stands for an open that ended under a cancel. The result is unknown rather than
    // succeeded, because the wait stopped before anything confirmed the open.
    EXPECT_EQ(app::desktopOpenFinished(true),
              (app::DesktopOpenReport{waitEnded, Outcome::unknown, Failure::cancelled}));
    EXPECT_EQ(app::desktopOpenFinished(false),
              (app::DesktopOpenReport{std::string(app::kDesktopOpenedNotice), Outcome::succeeded, Failure::none}));
    // A cancellation error arriving through the failure path has to give the same report as
    // desktopOpenFinished(true), so both routes out of a cancelled open read alike.
    EXPECT_EQ(app::desktopOpenFailed(thrown<platform::CancellationError>()),
              (app::DesktopOpenReport{waitEnded, Outcome::unknown, Failure::cancelled}));
}

// Compares the notice and the outcome but not the report's failure field, so a change to that
// field for these errors would pass unnoticed here.
TEST(DesktopOpenNotices, EachErrorOfTheOpenHasItsNoticeAndOutcome) {
    struct Row {
        std::exception_ptr error;
        std::string notice;
        Outcome outcome;
    };
    // Only replacementActivationUnknown expects the unknown outcome; the other rows expect failed.
    // The launchFailed row takes its text from userMessage, so it checks that the shared wording
    // is passed on, while literal rows pin the wording itself. The runtime_error row shows that an
    // unlisted type gets the general notice and that its text, "spawn failed", stays out of it.
    const std::vector<Row> rows{
        {thrown<Discovery>(Discovery::Case::ambiguousInstallation), "找到多份 ChatGPT，无法确定要打开的安装。",
         Outcome::failed},
        {thrown<Discovery>(Discovery::Case::unsupportedResourceLayout),
         "当前 ChatGPT 的账号交接资源尚未识别；仍可普通打开 App。", Outcome::failed},
        {thrown<Discovery>(Discovery::Case::untrustedInstallation), "当前 ChatGPT 未通过签名校验，未打开。",
         Outcome::failed},
        {thrown<Discovery>(Discovery::Case::qualificationPending), "正在核验当前 ChatGPT，请稍后重试此操作。",
         Outcome::failed},
        {thrown<Discovery>(Discovery::Case::unsupportedInstallationLocation),
         "当前 ChatGPT 安装位置不适用，请检查本机安装。", Outcome::failed},
        {thrown<storage::DesktopSwitchError>(SwitchCode::replacementActivationUnknown),
         "打开结果尚未确认；请在 ChatGPT 查看，未重复请求。", Outcome::unknown},
        {thrown<storage::DesktopSwitchError>(SwitchCode::launchFailed), app::userMessage(SwitchCode::launchFailed),
         Outcome::failed},
        {thrown<std::runtime_error>("spawn failed"), "未能打开 ChatGPT，请检查当前安装。", Outcome::failed},
    };
    for (const auto& row : rows) {
        const auto report = app::desktopOpenFailed(row.error);
        EXPECT_EQ(report.notice, row.notice);
        // The notice doubles as the row's label, since this table has no name field.
        EXPECT_EQ(report.outcome, row.outcome) << row.notice;
    }
}

// ---- a failed switch ----

app::SwitchFailureFacts plainFacts() {
    // The baseline each row starts from. Fields not set here keep the struct's own defaults, and
    // rows such as the plain conflict depend on no failure being recorded by default.
    app::SwitchFailureFacts facts;
    // With this false, unsupportedConfiguration gets the qualification wording instead of the
    // general user message, as the pair of rows for that code shows.
    facts.qualificationFinished = true;
    // With this false, a cancelled or busy error can turn into the missing-refresh notice, so the
    // baseline keeps it true and the rows about that notice clear it themselves.
    facts.accountHasRefreshTime = true;
    // The step is woven into the conflict notice when no failure is recorded: handing off and
    // re-checking the source give sentences that differ in that phrase.
    facts.step = app::kStepHandingOff;
    return facts;
}

// The error alone does not decide the notice. The same conflict is used in five rows, and the
// facts around it select a recorded failure, an unresolved earlier operation or the current step.
// When adding a condition to the table, check which of these rows it would now catch first.
TEST(SwitchFailureNotices, TheFirstRowThatHoldsChoosesTheNotice) {
    using QuitCode = storage::DesktopHostQuitConfirmationError::Case;
    // Used by three rows: with a requested cancel it gives the cancelled notice, with plain facts
    // its own message, and without a refresh time the missing-refresh notice.
    const auto cancelledError = thrown<app::ZudoRerazError>(app::ZudoRerazError::Case::cancelled);
    const auto conflict = thrown<storage::DesktopSwitchError>(SwitchCode::conflict);
    // The expected text for this value comes from app::notice, so its rows test that the recorded
    // failure is chosen, not how it is worded. Lambdas below capture it by reference, which holds
    // because they run before this function returns.
    const storage::DesktopCurrentAccessFailure recorded{storage::DesktopCurrentAccessFailure::Phase::stopped,
                                                        storage::DesktopCurrentAccessFailure::Check::auth};
    const std::string missingRefresh(app::kMissingRefreshNotice);
    struct Row {
        const char* name;
        std::exception_ptr error;
        // Edits a fresh copy of the baseline, so a row states just what differs from plainFacts
        // and cannot affect the rows after it.
        std::function<void(app::SwitchFailureFacts&)> change;
        std::string notice;
    };
    const std::vector<Row> rows{
        {"user cancel of a cancellation error", thrown<platform::CancellationError>(),
         [](auto& f) { f.cancelRequested = true; }, std::string(app::kSwitchCancelledNotice)},
        {"user cancel of a cancelled error", cancelledError, [](auto& f) { f.cancelRequested = true; },
         std::string(app::kSwitchCancelledNotice)},
        {"cancelled error without a cancel shows its own message", cancelledError, [](auto&) {},
         "授权已取消，可以重试。"},
        {"cancelled error without a cancel before the host recovery", cancelledError,
         [](auto& f) { f.accountHasRefreshTime = false; }, missingRefresh},
        {"cancellation error without a cancel", thrown<platform::CancellationError>(), [](auto&) {},
         std::string(app::kSwitchUnconfirmedNotice)},
        {"conflict with the switcher's recorded failure", conflict, [&](auto& f) { f.recordedFailure = recorded; },
         app::notice(recorded)},
        {"refused at admission for an earlier handoff left while writing", conflict,
         [](auto& f) {
             // The admission phase together with the unsettled handoff leads to the
             // previous-operation notice. Here the recorded failure would otherwise be reported by
             // its own check, as in the row before.
             f.recordedFailure = storage::DesktopCurrentAccessFailure{
                 storage::DesktopCurrentAccessFailure::Phase::admission,
                 storage::DesktopCurrentAccessFailure::Check::capturedSource};
             f.unsettledHandoff = true;
         },
         std::string(app::kPreviousOperationUnresolvedNotice)},
        {"a later conflict beside an earlier handoff names its own check", conflict,
         [&](auto& f) {
             f.recordedFailure = recorded;
             // The flag is set as in the previous row, but the recorded failure is now in the
             // stopped phase, so its own notice wins. An unsettled handoff by itself must not hide
             // a later conflict.
             f.unsettledHandoff = true;
         },
         app::notice(recorded)},
        {"conflict with nothing recorded names the step", conflict, [](auto&) {},
         "切换停止：交接登录态的状态检查发生变化。已保留登录态与保护记录。"},
        {"conflict while re-checking the source", conflict, [](auto& f) { f.step = app::kStepRecheckingSource; },
         "切换停止：复查桌面来源的状态检查发生变化。已保留登录态与保护记录。"},
        {"unsupported configuration location",
         thrown<storage::DesktopExternalConfigurationError>(
             storage::DesktopExternalConfigurationError::Case::unsupportedLocation),
         [](auto&) {}, "不支持此配置位置。请使用主目录内的本机配置。"},
        {"host quit failure",
         thrown<storage::DesktopHostQuitFailure>(storage::DesktopHostQuitFailure::Case::exitTimedOut), [](auto&) {},
         app::userMessage(storage::DesktopHostQuitFailure::Case::exitTimedOut)},
        {"quit confirmation needs accessibility",
         thrown<storage::DesktopHostQuitConfirmationError>(QuitCode::accessibilityRequired), [](auto&) {},
         "自动完成客户端退出确认需要 Tessory 的辅助功能权限；未请求退出或替换登录。请在系统设置中授权后重新切换。"},
        {"quit confirmation with another modal",
         thrown<storage::DesktopHostQuitConfirmationError>(QuitCode::existingModal), [](auto&) {},
         "客户端已有其他确认窗口，已停止切换。请先处理该窗口后重新切换。"},
        {"quit confirmation protecting work",
         thrown<storage::DesktopHostQuitConfirmationError>(QuitCode::protectedWork), [](auto&) {},
         "客户端提示聊天仍在进行或可能丢失，已停止切换且未替换登录。请先保存并结束当前工作。"},
        {"quit confirmation not recognized",
         thrown<storage::DesktopHostQuitConfirmationError>(QuitCode::unrecognizedDialog), [](auto&) {},
         "客户端的退出确认与已验证界面不符，未自动点击或替换登录。"},
        {"quit confirmation unreadable", thrown<storage::DesktopHostQuitConfirmationError>(QuitCode::unavailable),
         [](auto&) {}, "无法安全读取客户端退出确认，未替换登录；请处理客户端窗口后重新切换。"},
        {"unsupported configuration during the qualification",
         thrown<storage::DesktopSwitchError>(SwitchCode::unsupportedConfiguration),
         [](auto& f) { f.qualificationFinished = false; },
         "当前安装或登录存储配置不支持安全交接；未修改登录信息。可在 ChatGPT 中正常登录。"},
        {"unsupported configuration after the qualification",
         thrown<storage::DesktopSwitchError>(SwitchCode::unsupportedConfiguration), [](auto&) {},
         app::userMessage(SwitchCode::unsupportedConfiguration)},
        {"busy before the host recovery of an account without refresh time",
         thrown<storage::DesktopSwitchError>(SwitchCode::busy), [](auto& f) { f.accountHasRefreshTime = false; },
         missingRefresh},
        {"busy once the host recovery was attempted", thrown<storage::DesktopSwitchError>(SwitchCode::busy),
         [](auto& f) {
             f.accountHasRefreshTime = false;
             // Undoes the effect of the missing refresh time: the row before has the same error
             // and account but expects the missing-refresh notice, while an attempted recovery
             // lets the busy message through.
             f.hostRecoveryAttempted = true;
         },
         app::userMessage(SwitchCode::busy)},
        {"busy in a legacy re-export", thrown<storage::DesktopSwitchError>(SwitchCode::busy),
         [](auto& f) {
             f.accountHasRefreshTime = false;
             // A second, independent way past the missing-refresh notice; hostRecoveryAttempted is
             // left alone here so that this flag is tested by itself.
             f.legacyReexport = true;
         },
         app::userMessage(SwitchCode::busy)},
        {"secure storage", thrown<app::ZudoRerazError>(app::ZudoRerazError::Case::secureStorage), [](auto&) {},
         "无法访问 Tessory 的安全存储，未保存此次授权。"},
        {"another external configuration error",
         thrown<storage::DesktopExternalConfigurationError>(
             storage::DesktopExternalConfigurationError::Case::unsafeACL),
         [](auto&) {}, std::string(app::label(app::ExternalConfigurationFailure::unsafeACL))},
        {"anything else", thrown<std::runtime_error>("disk"), [](auto&) {}, std::string(app::kSwitchUnconfirmedNotice)},
    };
    for (const auto& row : rows) {
        // Rebuilt for every row, because change mutates it and a flag left over from one row could
        // select the wrong notice in the next.
        auto facts = plainFacts();
        row.change(facts);
        EXPECT_EQ(app::switchFailureNotice(row.error, facts), row.notice) << row.name;
    }
}

// The first argument says an effect was in flight, the second that it was acknowledged. Just true
// with false blocks the queued click; with nothing in flight, a missing acknowledgement does not
// matter.
TEST(SwitchFailureNotices, AQueuedClickRunsUnlessAnUnacknowledgedEffectWasInFlight) {
    EXPECT_TRUE(app::queuedClickSafeToContinue(false, false));
    EXPECT_TRUE(app::queuedClickSafeToContinue(true, true));
    EXPECT_FALSE(app::queuedClickSafeToContinue(true, false));
}

} // namespace
} // namespace tessory::testing
