#include "CodexAccounts/host/DesktopSwitchUserText.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using storage::DesktopCurrentAccessFailure;
using storage::DesktopHostQuitFailure;
using storage::DesktopSwitchError;

TEST(DesktopSwitchUserTextTests, SwitchErrorsHaveTheirTexts) {
    using Code = DesktopSwitchError::Case;
    EXPECT_EQ(userMessage(Code::invalidGrant), userMessage(Code::expiredGrant));
    EXPECT_NE(userMessage(Code::busy).find("Tessory"), std::string::npos);
    EXPECT_EQ(userMessage(Code::cancelled), "切换已取消。");
    EXPECT_EQ(userMessage(Code::hostMissing), "未找到支持 Codex 的 ChatGPT 桌面 App。");
}

TEST(DesktopSwitchUserTextTests, NoticesAndQuitFailuresAreFramed) {
    EXPECT_EQ(notice({DesktopCurrentAccessFailure::Phase::beforeQuit, DesktopCurrentAccessFailure::Check::configuration}),
              "切换停止：退出前的配置发生变化。已保留登录态与保护记录。");
    EXPECT_EQ(notice({DesktopCurrentAccessFailure::Phase::writing, DesktopCurrentAccessFailure::Check::auth}),
              "切换停止：写入登录态的登录态发生变化。已保留登录态与保护记录。");
    for (const auto code : DesktopHostQuitFailure::kAllCases) {
        const auto text = userMessage(code);
        EXPECT_TRUE(text.starts_with("切换停止：")) << text;
        EXPECT_TRUE(text.ends_with("。未替换登录，也未重复请求退出。")) << text;
    }
    EXPECT_EQ(userMessage(DesktopHostQuitFailure::Case::exitTimedOut),
              "切换停止：等待客户端退出超时。未替换登录，也未重复请求退出。");
}

} // namespace
} // namespace tessory::app
