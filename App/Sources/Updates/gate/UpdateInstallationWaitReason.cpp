/*
 * Turns a wait reason into its Chinese status clause, with one general clause for a reason that
 * has no wording of its own.
 */
#include "Updates/gate/UpdateInstallationWaitReason.hpp"

namespace tessory::updates {

std::string UpdateInstallationWaitReason::explanation() const {
    switch (reasonCase) {
    case Case::account: return accountText;
    case Case::fileOperation: return "文件操作尚未完成";
    case Case::fileSessionUnavailable: return "文件会话已停止，需要恢复可用会话";
    case Case::picker: return "文件或配置选择窗口尚未关闭";
    case Case::collaboration: return "协作操作尚未完成";
    case Case::integration: return "插件操作尚未完成";
    case Case::clipboard: return "剪贴板操作正在收尾";
    case Case::clipboardSessionUnavailable: return "剪贴板会话已停止，需要恢复可用会话";
    case Case::accountRecovery: return "账号操作仍需恢复";
    // Leaving the switch here shares the general clause with values outside the enum.
    case Case::unknown: break;
    }
    return "当前操作尚未完成";
}

} // namespace tessory::updates
