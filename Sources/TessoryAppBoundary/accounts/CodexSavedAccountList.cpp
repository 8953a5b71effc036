/*
 * Picks the Chinese texts for the saved-account list from its load state; the accounts are
 * consulted only once loaded, so a pending or unavailable list is not presented as empty.
 */
#include "TessoryAppBoundary/accounts/CodexSavedAccountList.hpp"

namespace tessory::boundary {

std::string CodexSavedAccountList::summary() const {
    switch (kind_) {
    case Kind::loading: return "正在读取账号列表";
    case Kind::unavailable: return "已保存账号未获取";
    case Kind::loaded: break;
    }
    return std::to_string(accounts_.size()) + " 个已保存账号";
}

std::optional<std::string> CodexSavedAccountList::placeholder() const {
    switch (kind_) {
    case Kind::loading: return "正在读取账号列表";
    case Kind::unavailable: return "账号列表未获取";
    case Kind::loaded: break;
    }
    if (accounts_.empty()) return "尚未添加登录态";
    return std::nullopt;
}

// Does not check whether a loaded list is empty, so its text fits only while placeholder() returns
// a value.
std::string CodexSavedAccountList::placeholderDetail() const {
    switch (kind_) {
    case Kind::loading: return "读取完成后显示已保存的账号。";
    case Kind::unavailable: return "尚未取得已保存账号列表。";
    case Kind::loaded: break;
    }
    return "已读取账号列表，暂无保存的登录态。";
}

} // namespace tessory::boundary
