#include "AccountController/switching/SwitchFailureNotice.hpp"

#include "AccountController/switching/CurrentAccessSwitchSteps.hpp"
#include "AccountController/switching/SwitchClickDecisions.hpp"
#include "CodexAccounts/host/DesktopSwitchUserText.hpp"
#include "CodexAccounts/readers/ExternalConfigurationLocation.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"
#include "TessoryAppStorageRuntime/switcher/host/DesktopHostQuitConfirmationGate.hpp"
#include "TessoryAppStorageRuntime/switcher/errors/DesktopHostQuitFailure.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::app {

namespace {

using SwitchCode = storage::DesktopSwitchError::Case;

template <class Error>
const Error* as(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& typed) {
        // The exception object outlives the handler: `error` holds it.
        return &typed;
    } catch (...) {
        return nullptr;
    }
}

std::optional<SwitchCode> switchCode(const std::exception_ptr& error) {
    const auto* typed = as<storage::DesktopSwitchError>(error);
    return typed ? std::optional(typed->errorCase()) : std::nullopt;
}

std::string_view quitConfirmationNotice(storage::DesktopHostQuitConfirmationError::Case code) {
    using Code = storage::DesktopHostQuitConfirmationError::Case;
    switch (code) {
    case Code::accessibilityRequired:
        return "自动完成客户端退出确认需要 Tessory "
               "的辅助功能权限；未请求退出或替换登录。请在系统设置中授权后重新切换。";
    case Code::existingModal: return "客户端已有其他确认窗口，已停止切换。请先处理该窗口后重新切换。";
    case Code::protectedWork:
        return "客户端提示聊天仍在进行或可能丢失，已停止切换且未替换登录。请先保存并结束当前工作。";
    case Code::unrecognizedDialog: return "客户端的退出确认与已验证界面不符，未自动点击或替换登录。";
    case Code::unavailable: return "无法安全读取客户端退出确认，未替换登录；请处理客户端窗口后重新切换。";
    }
    return kSwitchUnconfirmedNotice;
}

} // namespace

std::string switchFailureNotice(const std::exception_ptr& error, const SwitchFailureFacts& facts) {
    const auto* zudoError = as<ZudoRerazError>(error);
    const bool cancellation = as<platform::CancellationError>(error) != nullptr ||
        (zudoError && zudoError->errorCase() == ZudoRerazError::Case::cancelled);
    if (cancellation && facts.cancelRequested) return std::string(kSwitchCancelledNotice);

    const auto code = switchCode(error);
    if (code == SwitchCode::conflict) {
        // Refused at admission for the earlier handoff's record: say where
        // the way out is (the review) rather than which check changed.
        if (facts.unsettledHandoff && facts.recordedFailure &&
            facts.recordedFailure->phase == storage::DesktopCurrentAccessFailure::Phase::admission)
            return std::string(kPreviousOperationUnresolvedNotice);
        if (facts.recordedFailure) return notice(*facts.recordedFailure);
        return "切换停止：" + std::string(facts.step) + "的状态检查发生变化。已保留登录态与保护记录。";
    }
    const auto* external = as<storage::DesktopExternalConfigurationError>(error);
    if (external && external->errorCase() == storage::DesktopExternalConfigurationError::Case::unsupportedLocation)
        return "不支持此配置位置。请使用主目录内的本机配置。";
    if (const auto* quit = as<storage::DesktopHostQuitFailure>(error)) return userMessage(quit->errorCase());
    if (const auto* confirmation = as<storage::DesktopHostQuitConfirmationError>(error))
        return std::string(quitConfirmationNotice(confirmation->errorCase()));
    if (!facts.qualificationFinished && code == SwitchCode::unsupportedConfiguration)
        return "当前安装或登录存储配置不支持安全交接；未修改登录信息。可在 ChatGPT 中正常登录。";
    if (!facts.hostRecoveryAttempted && !facts.accountHasRefreshTime && !facts.legacyReexport)
        return std::string(kMissingRefreshNotice);
    if (zudoError) return std::string(zudoError->message());
    if (code) return userMessage(*code);
    if (external) return std::string(label(classify(error)));
    return std::string(kSwitchUnconfirmedNotice);
}

} // namespace tessory::app
