#pragma once
// The refusal of a token rotation while an earlier request with the same
// refresh token is unsettled. A refresh token is single-use, so a retry
// cannot work; the notice names what settles the earlier request instead:
// "Retry save" when its answer is kept in full and can still be verified and
// saved, a rebind of the account when its outcome is unknown.
//
// Everything that asks only the case (diagnostics, the failure classes)
// sees ZudoRerazError(cancelled). A value without account data; any thread.

#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kUnsettledRefreshAnswerKeptNotice =
    "上次刷新的新登录已保全，尚未完成保存；请选择「重试保存」完成，刷新不会重复发送。";
inline constexpr std::string_view kUnsettledRefreshOutcomeUnknownNotice =
    "上次刷新请求的结果未知，旧刷新凭据不会再次发送；请重新绑定此账号，用新的登录替换它。";

class UnsettledRefreshRequest : public ZudoRerazError {
public:
    // `answerKept`: the earlier request's answer is recorded and the import
    // recovery can still take it up.
    explicit UnsettledRefreshRequest(bool answerKept) : ZudoRerazError(Case::cancelled), answerKept_(answerKept) {}

    bool answerKept() const noexcept { return answerKept_; }
    std::string_view notice() const noexcept {
        return answerKept_ ? kUnsettledRefreshAnswerKeptNotice : kUnsettledRefreshOutcomeUnknownNotice;
    }

private:
    bool answerKept_ = false;
};

} // namespace tessory::app
