#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"

namespace tessory::app {

std::string_view ZudoRerazJSONImportError::message() const noexcept {
    switch (errorCase()) {
    case Case::tooLarge: return "单项 JSON 上限 256 KB，整批上限 1 MB。";
    case Case::invalidJSON: return "JSON 语法不完整或有多余字符，请粘贴文件中的完整 JSON 内容。";
    case Case::duplicateKey: return "JSON 含重复字段，无法确定应使用哪个值。";
    case Case::tooDeep: return "JSON 嵌套超过 16 层，账号包装最多 4 层。";
    case Case::wrongType: return "账号字段类型不正确，未替换或猜测字段值。";
    case Case::tooMany: return "每批最多 32 个账号。";
    case Case::unsupported: return "此认证类型不能作为可刷新、可切换的 ChatGPT 套餐账号添加。";
    case Case::missingTokens: return "需要完整的 id_token、access_token 和 refresh_token。";
    case Case::invalidIdentity: return "JSON 中的账号身份不一致，未添加。";
    case Case::identityUnavailable: return "官方服务未返回完整账号身份，当前登录态尚未核验；未添加，也未刷新会话。";
    case Case::duplicate: return "此账号已有本地绑定，已保留原登录态；本次 JSON 未执行新会话核验。";
    case Case::differentSession: return "此账号已绑定另一份登录态；本次核验结果已保留，未覆盖原账号。";
    case Case::pendingImport: return "这份登录数据有未完成的导入，请返回主面板继续安全保存与核验。";
    case Case::unknownImport:
        return "上次请求结果未知，无法确认这份登录数据仍可用；未重复发送，请使用新导出的有效登录数据。";
    case Case::unrecoverableImport:
        return "上次返回数据未完成身份核验，缺少可安全恢复的新会话；未重复发送，请使用当前有效的登录数据。";
    case Case::importStorageFull: return "未完成的导入记录过多，请先处理主面板中的导入恢复。";
    }
    return "JSON 语法不完整或有多余字符，请粘贴文件中的完整 JSON 内容。";
}

} // namespace tessory::app
