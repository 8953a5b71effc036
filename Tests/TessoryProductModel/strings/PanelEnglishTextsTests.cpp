// The panel's own English: every text that the stage machine, the panel
// model and the shell write out with their English beside the Chinese source
// reads in English exactly as they write it. A row that drifted from the
// table (a reworded hint, a renamed menu entry) fails here by its key.

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace tessory::product {
namespace {

// Looks up each listed Chinese text in ProductStrings and compares the English with the wording
// beside it, then checks that the Chinese lookup returns the text itself. The list is a separate
// copy of the wording and is not read from the panel's code or from the table, so rewording a text
// means changing its row here as well. Only listed texts are covered: a new panel text goes
// unchecked until it gets a row.
TEST(PanelEnglishTextsTests, EveryEnglishTextThePanelWritesOutIsTheTables) {
    // Keys are compared to the last character: 设置 and 设置… are separate rows, and the ellipsis is
    // kept in the English. A key may also be the start of another, as 更新 is of 更新并重启, so a match
    // on the beginning alone would give the wrong text. Different keys may share one English text,
    // as 可更新 and 更新已就绪 do with "Update ready", so the English cannot serve to find the key. The
    // order of the rows has no effect. Some rows, such as 刷新, 额度 and 重置, are also in
    // CodexAccountTextsTests, and rewording one of those means changing both lists.
    constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
        {"ChatGPT 插件", "ChatGPT plugin"},
        {"音乐播放器正在播放", "A music player is playing"},
        {"音乐", "Music"},
        {"ChatGPT 账号", "ChatGPT accounts"},
        {"ChatGPT 账号池", "ChatGPT account pool"},
        {"Tessory Dev · 本地开发版", "Tessory Dev · Local development build"},
        {"Tessory · 正式版", "Tessory · Stable"},
        {"Tessory 账户服务已暂停", "Tessory account service is paused"},
        {"下载中", "Downloading"},
        {"不支持此配置位置。请使用主目录内的本机配置。", "This configuration location is not supported. Use a local configuration inside your home folder."},
        {"个人资料", "Profile"},
        {"先显示 Tessory 刘海", "Show Tessory Notch first"},
        {"公开 ID", "Public ID"},
        {"准备诊断超时，正在结束本次操作；运行记录会保留。", "Preparation timed out. Finishing this operation; existing records are preserved."},
        {"切换到简体中文", "Switch to Simplified Chinese"},
        {"切换到英文", "Switch to English"},
        {"刷新", "Refresh"},
        {"剪贴板", "Clipboard"},
        {"取消", "Cancel"},
        {"可更新", "Update ready"},
        {"名称未获取", "Name unavailable"},
        {"含缺段或未结束操作", "Includes gaps or unfinished operations"},
        {"安装中", "Installing"},
        {"官方登录", "Official sign-in"},
        {"尚无已保存事件", "No saved events yet"},
        {"尚未取得已保存账号列表。", "The saved account list is not available yet."},
        {"尚未添加登录态", "No saved sign-ins"},
        {"已取消导出。", "Export cancelled."},
        {"已启用", "Enabled"},
        {"已安装 · 已停用", "Installed · Disabled"},
        {"已登录", "Signed in"},
        {"已读取账号列表，暂无保存的登录态。", "The list is loaded, with no saved sign-ins."},
        {"当前不可见", "Currently hidden"},
        {"当前可用空间不足，请扩大面板后重试。", "There is not enough room. Increase the panel size and try again."},
        {"当前版本尚未实现文件传输。", "File transfer is not available in this version."},
        {"当前账号", "Current account"},
        {"忙碌或恢复期间暂不可更改插件状态。", "Plugin changes are unavailable while busy or awaiting recovery."},
        {"性别", "Gender"},
        {"恢复中", "Restoring"},
        {"悬停展开完整面板；点击头像打开我的 Tessory", "Hover to expand the panel. Click the avatar to open My Tessory."},
        {"悬停展开完整面板；移出收起", "Hover to expand. Move away to collapse."},
        {"我的 Tessory", "My Tessory"},
        {"打开主面板", "Open main panel"},
        {"排列已解锁", "Arrangement unlocked"},
        {"排列已锁定", "Arrangement locked"},
        {"插件市场", "Plugin market"},
        {"插件管理", "Manage plugins"},
        {"无法准备诊断，运行记录可能尚未写入。", "Unable to prepare diagnostics. Runtime events may not have been saved yet."},
        {"显示 Tessory 刘海", "Show Tessory Notch"},
        {"暂未开放", "Not available yet"},
        {"更新", "Update"},
        {"更新已就绪", "Update ready"},
        {"更新并重启", "Update and restart"},
        {"未分配", "Unassigned"},
        {"未填写", "Not provided"},
        {"未安装", "Not installed"},
        {"未登录", "Signed out"},
        {"未能确认导出完成，请检查所选位置后再操作。", "Could not confirm export completion. Check the chosen location before trying again."},
        {"未获取", "Unavailable"},
        {"桌面账号待确认", "Desktop account unconfirmed"},
        {"正在下载更新", "Downloading update"},
        {"正在准备更新", "Preparing update"},
        {"正在读取账号列表", "Loading accounts"},
        {"添加账号", "Add account"},
        {"确认退出 Tessory", "Confirm Quit Tessory"},
        {"移除", "Remove"},
        {"等待更新", "Awaiting update"},
        {"管理", "Manage"},
        {"粘贴 JSON", "Paste JSON"},
        {"解锁后拖动整张卡片，资料卡保持固定。", "Unlock to drag whole cards. Your profile stays pinned."},
        {"设置", "Settings"},
        {"设置…", "Settings…"},
        {"诊断已保存到所选位置，尚未发送。", "Diagnostics saved to your chosen location. They have not been sent."},
        {"请先启用账号管理插件。", "Enable the account plugin first."},
        {"请先完成当前操作并收起模块，再调整排列。", "Finish the current operation and collapse the card before rearranging."},
        {"请先完成或取消模块排列。", "Finish or cancel the module arrangement first."},
        {"读取完成后显示已保存的账号。", "Saved accounts will appear when loading finishes."},
        {"调整排列", "Arrange cards"},
        {"账号", "Account"},
        {"账号列表未获取", "Account list unavailable"},
        {"返回", "Back"},
        {"退出 Tessory", "Quit Tessory"},
        {"通过官方登录添加账号，授权仅保存在 Tessory 中。", "Add accounts through official sign-in. Grants stay in Tessory."},
        {"邮件登录", "Sign in with email"},
        {"重置", "Reset"},
        {"锁定排列", "Lock arrangement"},
        {"锁定排列以恢复卡片操作。", "Lock the arrangement to use the cards."},
        {"隐藏 Tessory 刘海", "Hide Tessory Notch"},
        {"需要核验", "Check session"},
        {"额度", "Quota"},
        {"验证中", "Verifying"},
        {"鼠标留在面板内保持展开；移出收起；所有页面在本面板内切换", "Stay inside to keep the panel open. Move away to collapse. Pages open in this panel."},
    };
    // EXPECT_EQ does not end the test, so a single run reports every row that differs. With
    // ASSERT_EQ the first would hide the rest.
    for (const auto& [chinese, english] : kTexts) {
        // The key is printed because the expected English may not identify the row: a failure that
        // shows only "Update ready" could belong to either of two keys.
        EXPECT_EQ(ProductStrings::text(chinese, ProductLanguage::english).str(), english) << chinese;
        // This needs no key in its message, since the expected value printed on failure is the key
        // itself.
        EXPECT_EQ(ProductStrings::text(chinese, ProductLanguage::simplifiedChinese).str(), chinese);
    }
}

} // namespace
} // namespace tessory::product
