#include "AccountController/switching/DesktopApplicationOpen.hpp"

#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "CodexAccounts/host/DesktopSwitchUserText.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::app {

namespace {

using Outcome = storage::DiagnosticOutcome;
using Failure = storage::DiagnosticFailure;

std::string_view discoveryNotice(DesktopApplicationDiscoveryError::Case code) {
    using Code = DesktopApplicationDiscoveryError::Case;
    switch (code) {
    case Code::ambiguousInstallation: return "找到多份 ChatGPT，无法确定要打开的安装。";
    case Code::unsupportedResourceLayout: return "当前 ChatGPT 的账号交接资源尚未识别；仍可普通打开 App。";
    case Code::untrustedInstallation: return "当前 ChatGPT 未通过签名校验，未打开。";
    case Code::qualificationPending: return "正在核验当前 ChatGPT，请稍后重试此操作。";
    case Code::unsupportedInstallationLocation: return "当前 ChatGPT 安装位置不适用，请检查本机安装。";
    }
    return "未能打开 ChatGPT，请检查当前安装。";
}

} // namespace

DesktopOpenReport desktopOpenCancelledBeforeRequest() {
    return {std::string(kDesktopOpenWaitEndedNotice), Outcome::cancelled, Failure::cancelled};
}

DesktopOpenReport desktopOpenFinished(bool cancelled) {
    if (cancelled) return {std::string(kDesktopOpenWaitEndedNotice), Outcome::unknown, Failure::cancelled};
    return {std::string(kDesktopOpenedNotice), Outcome::succeeded, Failure::none};
}

DesktopOpenReport desktopOpenFailed(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return desktopOpenFinished(true);
    } catch (const DesktopApplicationDiscoveryError& discovery) {
        return {std::string(discoveryNotice(discovery.errorCase())), Outcome::failed,
                ZudoRerazTransport::diagnosticFailure(error)};
    } catch (const storage::DesktopSwitchError& switchError) {
        const bool unknown = switchError.errorCase() == storage::DesktopSwitchError::Case::replacementActivationUnknown;
        return {unknown ? std::string("打开结果尚未确认；请在 ChatGPT 查看，未重复请求。")
                        : userMessage(switchError.errorCase()),
                unknown ? Outcome::unknown : Outcome::failed, ZudoRerazTransport::diagnosticFailure(error)};
    } catch (...) {
        return {"未能打开 ChatGPT，请检查当前安装。", Outcome::failed, ZudoRerazTransport::diagnosticFailure(error)};
    }
}

} // namespace tessory::app
