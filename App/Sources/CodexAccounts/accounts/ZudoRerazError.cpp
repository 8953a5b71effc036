#include "CodexAccounts/accounts/ZudoRerazError.hpp"

namespace tessory::app {

std::string_view ZudoRerazError::message() const noexcept {
    switch (errorCase()) {
    case Case::desktopRefreshPending: return "此授权已交给 ChatGPT，请在桌面完成登录或刷新后重试。";
    case Case::cancelled: return "授权已取消，可以重试。";
    case Case::expired: return "授权已超时，请重试。";
    case Case::portInUse: return "本机授权回调端口正在使用，请结束其他登录流程后重试。";
    case Case::invalidResponse: return "授权服务返回了无法验证的数据。";
    case Case::identityMismatch: return "授权账号与服务回读不一致，未添加。";
    case Case::unauthorized: return "此授权已失效，请重新添加账号。";
    case Case::unavailable: return "暂时无法连接授权服务，可以重试。";
    case Case::secureStorage: return "无法访问 Tessory 的安全存储，未保存此次授权。";
    case Case::browserUnavailable: return "无法打开默认浏览器，请检查后重试。";
    }
    return "暂时无法连接授权服务，可以重试。";
}

// Every message is a literal, so its bytes outlive the error.
const char* ZudoRerazError::what() const noexcept { return message().data(); }

} // namespace tessory::app
