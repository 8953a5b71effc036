#include "CodexAccounts/host/DesktopSwitchUserText.hpp"

namespace tessory::app {

using storage::DesktopCurrentAccessFailure;
using storage::DesktopHostQuitFailure;
using storage::DesktopSwitchError;

std::string userMessage(DesktopSwitchError::Case code) {
    using Code = DesktopSwitchError::Case;
    switch (code) {
    case Code::busy: return "已有账号操作或另一 Tessory 实例，请稍候或关闭另一实例。";
    case Code::invalidGrant:
    case Code::expiredGrant: return "此账号的登录授权需要更新，请重新添加账号。";
    case Code::unsupportedConfiguration: return "当前桌面登录配置暂不兼容，未切换账号。";
    case Code::unsafePath: return "登录目录安全检查未通过，未切换账号。";
    case Code::storage: return "无法完成登录存储操作，请重试。";
    case Code::conflict: return "登录文件发生了其他改动，已停止以避免覆盖。";
    case Code::quitFailed: return "ChatGPT 尚未退出，未替换登录；请结束当前工作后重试。";
    case Code::launchFailed: return "ChatGPT 启动失败，原登录已恢复，请手动打开后重试。";
    case Code::recoveryRequired: return "上次切换尚未完成，请先恢复原登录。";
    case Code::cancelled: return "切换已取消。";
    case Code::hostMissing: return "未找到支持 Codex 的 ChatGPT 桌面 App。";
    case Code::configurationChangedHostStopped:
        return "配置在切换中发生变化，ChatGPT 已停止，尚未写入新的登录。请修复配置后重试。";
    case Code::delegatedGrant: return "这份刷新授权正在由桌面客户端使用，未重复发送；请导入另一份有效授权。";
    case Code::heldOriginalGrant: return "原桌面会话关联未决刷新事务，未重开或重放；恢复记录已保留。";
    case Code::replacementRequired: return "账号接替尚未完成；会话保护记录已保留，请继续此次接替。";
    case Code::replacementActivationUnknown:
        return "ChatGPT 启动结果或交接未确认，未重复启动或恢复旧登录；保护记录已保留。";
    case Code::commandLineRunning:
        return "Codex 命令行仍在以当前登录运行，未替换登录；请先退出正在运行的 codex 会话后重试。";
    case Code::apiKeyLogin:
        return "当前 Codex 登录使用 API 密钥，切换会替换它且无法保留，未切换账号；如需切换，请先在 Codex 命令行中退出该登录（codex logout）。";
    case Code::foreignLoginWithoutOriginal:
        return "上次切换开始时没有登录可保留，之后其他程序（如 Codex 命令行）写入了登录，无法据此结案；请先在 Codex 命令行中退出该登录（codex logout），再重新切换账号。";
    }
    return "切换已取消。";
}

namespace {

const char* phrase(DesktopCurrentAccessFailure::Phase phase) {
    using Phase = DesktopCurrentAccessFailure::Phase;
    switch (phase) {
    case Phase::admission: return "读取桌面状态";
    case Phase::beforeQuit: return "退出前";
    case Phase::quitting: return "退出期间";
    case Phase::stopped: return "退出后";
    case Phase::writing: return "写入登录态";
    case Phase::launching: return "启动期间";
    case Phase::launched: return "启动后";
    case Phase::acknowledging: return "确认启动结果";
    }
    return "";
}

const char* phrase(DesktopCurrentAccessFailure::Check check) {
    using Check = DesktopCurrentAccessFailure::Check;
    switch (check) {
    case Check::capturedSource: return "来源状态";
    case Check::configuration: return "配置";
    case Check::journal: return "交接记录";
    case Check::artifacts: return "保护文件";
    case Check::auth: return "登录态";
    case Check::hostDescriptor: return "应用校验";
    case Check::hostInstances: return "运行状态";
    case Check::authorization: return "账号绑定状态";
    }
    return "";
}

const char* phrase(DesktopHostQuitFailure::Case code) {
    using Code = DesktopHostQuitFailure::Case;
    switch (code) {
    case Code::confirmationPreparationTimedOut: return "退出确认准备超时";
    case Code::confirmationObservationTimedOut: return "退出确认读取超时";
    case Code::stateVerificationTimedOut: return "退出状态校验超时";
    case Code::exitTimedOut: return "等待客户端退出超时";
    case Code::workersTimedOut: return "客户端已关闭，但后台进程尚未退出";
    case Code::requestRejected: return "客户端未接受正常退出请求";
    case Code::targetUnavailable: return "无法定位本次切换的客户端实例";
    case Code::instanceChanged: return "客户端实例在退出期间发生变化";
    }
    return "";
}

} // namespace

std::string notice(const DesktopCurrentAccessFailure& failure) {
    return std::string("切换停止：") + phrase(failure.phase) + "的" + phrase(failure.check) +
        "发生变化。已保留登录态与保护记录。";
}

std::string userMessage(DesktopHostQuitFailure::Case code) {
    return std::string("切换停止：") + phrase(code) + "。未替换登录，也未重复请求退出。";
}

} // namespace tessory::app
