#include "AccountController/publication/ImportStatusText.hpp"

namespace tessory::app {

namespace {

using Phase = ZudoRerazPendingImport::Phase;
using Stage = ZudoRerazRecovery430::Stage;
using UpdateStage = ZudoRerazAuthorizationUpdate::Stage;

// The refresh request's outcome is unknown: what is known of the account,
// what the service answered, and what is needed now.
std::string unknownRequestText(const ZudoRerazPendingImport& record, const ImportStatusContext& context) {
    const std::string outcome = record.rejection
        ? "授权服务已拒绝核验（HTTP " + std::to_string(record.rejection->statusCode) + "），未重复发送。"
        : std::string("服务响应未知，未重用可能已消耗的旧会话。");
    const auto saved = context.accounts.find(record.candidate.seatID());
    if (saved == context.accounts.end()) return "该账号尚未加入账号池；" + outcome + "需要新的有效登录数据。";
    const bool sameSession = saved->second.refreshToken == record.candidate.refreshToken ||
        (record.received && record.received->refreshToken == saved->second.refreshToken);
    if (sameSession) return "该账号已有本地记录，Tessory 暂不重发刷新；" + outcome + "需要新的有效登录数据。";
    return "该账号已有本地绑定，原登录态未替换；" + outcome + "本次新会话未核验，恢复记录保留。";
}

std::string plainImportText(const ZudoRerazPendingImport& record, const ImportStatusContext& context) {
    if (record.correlationPending == true) return "新登录信息已保全，关联证明尚待安全保存；未刷新或启动。";
    if (record.poolRemovalRequested == true) return "关联账号已请求移除，恢复不会重新加入；旧会话保护记录保留。";
    if (record.duplicateSession) return "同一账号已有另一会话，原会话未替换，新会话已保全。";
    if (record.identityRejected) return "身份核验冲突，已隔离且未加入账号池。";
    if (record.phase == Phase::requestUnknown) return unknownRequestText(record, context);
    if (record.cancelled) return "已停止此次操作；不会复用原操作权限，保护数据已保全。";
    switch (record.phase) {
    case Phase::committed:
        return record.replacement ? "目标账号已保存，桌面交接尚未确认；未重复刷新或启动。"
                                  : "账号已保存，等待清理恢复记录。";
    case Phase::received:
    case Phase::verified:
        return context.canRecoverImport(record)
            ? "会话已安全保全，等待继续核验。"
            : "返回数据未完成核验，无法安全继续；记录已保全，需要新的有效登录数据。";
    case Phase::prepared:
    case Phase::requestUnknown: break;
    }
    return "核验请求尚未发送，可安全清理后重新识别。";
}

std::string authorizationUpdateText(const ZudoRerazAuthorizationUpdate& update) {
    switch (update.stage) {
    case UpdateStage::aborted: return "更新未提交，原登录信息与输入记录已保留。";
    case UpdateStage::committed: return "登录信息已更新，原登录信息和关联证明已保留。";
    case UpdateStage::prepared:
    case UpdateStage::commitIntent:
    case UpdateStage::commitUnknown: break;
    }
    return "登录信息更新尚未结算，请从对应账号选择「继续完成登录信息更新」。";
}

std::string recoveryText(const ZudoRerazPendingImport& record, const ImportStatusContext& context) {
    const ZudoRerazRecovery430& recovery = *record.recovery430;
    switch (recovery.stage) {
    case Stage::dispatchArmed: return "刷新请求结果尚未确认，未重复发送。";
    case Stage::responseReceived: return "刷新响应已保全，等待核验当前登录态。";
    case Stage::commitIntent:
    case Stage::commitUnknown: return "本地保存结果待确认，未覆盖其他登录态。";
    case Stage::revoked: return "此次操作已停止，保护数据仍保留。";
    case Stage::prepared:
    case Stage::verified:
        if (recovery.dev2LocalInitialSource &&
            recovery.dev2LocalInitialSource->requiresLiveDevelopmentSelection == true) {
            return "此绑定的原账号选择已结束。请先清理这次未完成的 DEV2 绑定。";
        }
        break;
    case Stage::committed:
    case Stage::exported:
    case Stage::launchUnknown:
    case Stage::active: break;
    }
    if (recovery.mode == ZudoRerazRecovery430::Mode::accessHandoff && !context.activeImportIDs.contains(record.id)) {
        return "当前无此项切换任务；交接结果尚未确认，保护记录已保留。";
    }
    return "当前登录态操作尚未完成，保护数据已保留。";
}

} // namespace

std::string importStatusText(const ZudoRerazPendingImport& record, const ImportStatusContext& context) {
    if (context.nondurableImports.contains(record.id)) {
        return "最新会话或停止状态仅在内存，请保持 App 打开并重试安全保存。";
    }
    if (record.recovery430) return recoveryText(record, context);
    if (record.authorizationUpdate) return authorizationUpdateText(*record.authorizationUpdate);
    return plainImportText(record, context);
}

} // namespace tessory::app
