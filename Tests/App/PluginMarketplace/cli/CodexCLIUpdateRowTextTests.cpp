// The row's texts and controls for each inventory and phase, in both languages.
#include "PluginMarketplace/cli/CodexCLIUpdateRowText.hpp"

#include <gtest/gtest.h>

namespace tessory::app::CodexCLIUpdateRowText {
namespace {

using Phase = CodexCLIUpdateModel::Phase;
using Kind = Phase::Kind;
using Installation = CodexCLIUpdateService::Installation;
using Inventory = CodexCLIUpdateService::Inventory;

// Gives an installation in which only the version and channel vary, the two things these texts
// depend on. An empty version stands for one that could not be read.
Installation installation(std::optional<std::string> version,
                          CodexCLIUpdateService::Channel channel = CodexCLIUpdateService::Channel::npm) {
    Installation found;
    found.entry = "/usr/local/bin/codex";
    found.version = std::move(version);
    found.channel = channel;
    return found;
}

// A missing inventory and an empty one are different: without one the title is just the name,
// while an empty one says that nothing is installed. A bundled copy gets the title only when there
// is no independent installation in the list.
TEST(CodexCLIUpdateRowTextTest, TitlesFollowTheInventory) {
    struct Case {
        std::optional<Inventory> inventory;
        const char* chinese;
        const char* english;
        // Differs from the full title in one row: a single installation with a known version
        // shortens "Codex CLI 1.2.3" to "CLI 1.2.3". The longer texts stay as they are.
        const char* compactEnglish;
    };
    // The two installations in the second row share one entry path and still count as multiple, so
    // the title goes by the length of the list.
    const Case cases[] = {
        {std::nullopt, "Codex CLI", "Codex CLI", "Codex CLI"},
        {Inventory{{installation("1.2.3"), installation("1.2.4")}, std::nullopt}, "Codex CLI · 多份安装",
         "Codex CLI · Multiple installs", "Codex CLI · Multiple installs"},
        {Inventory{{installation("1.2.3")}, std::nullopt}, "Codex CLI 1.2.3", "Codex CLI 1.2.3", "CLI 1.2.3"},
        {Inventory{{installation(std::nullopt)}, std::nullopt}, "Codex CLI 版本未知", "Codex CLI Unknown version",
         "Codex CLI Unknown version"},
        {Inventory{{}, installation("0.9.0", CodexCLIUpdateService::Channel::other)}, "内置 CLI 0.9.0",
         "Bundled CLI 0.9.0", "Bundled CLI 0.9.0"},
        {Inventory{{}, installation(std::nullopt, CodexCLIUpdateService::Channel::other)}, "内置 CLI ", "Bundled CLI ",
         "Bundled CLI "},
        {Inventory{}, "Codex CLI · 未安装", "Codex CLI · Not installed", "Codex CLI · Not installed"},
    };
    for (const Case& item : cases) {
        // The flag selects the language: false for Chinese, true for English. Whole strings are
        // compared, including the space that ends the bundled title when its version is unknown.
        EXPECT_EQ(title(item.inventory, false), item.chinese);
        EXPECT_EQ(title(item.inventory, true), item.english);
        EXPECT_EQ(compactTitle(item.inventory, true), item.compactEnglish);
    }
}

// The status text and the control are both derived from the phase alone, so a new phase or failure
// needs a row here for both. The failures differ in their text but share `failureButton`.
TEST(CodexCLIUpdateRowTextTest, EachPhaseHasItsStatusAndControl) {
    // Ends in zero on purpose for the comparison: the texts have to show all three parts, "1.3.0"
    // and not "1.3".
    const CodexCLIVersion v(1, 3, 0);
    struct Case {
        Phase phase;
        const char* chinese;
        const char* english;
        TrailingControl control;
    };
    // For an available version the second argument decides what the user can do. With true, 1.3.0
    // comes with the upgrade button; with false, the text points to the official guide and the
    // control is `guideButton`.
    const Case cases[] = {
        {Phase::of(Kind::idle), "", "", TrailingControl::none},
        {Phase::of(Kind::checking), "正在检查", "Checking", TrailingControl::progress},
        {Phase::of(Kind::upgrading), "正在升级", "Updating", TrailingControl::progressWithText},
        {Phase::of(Kind::updated), "已升级并核对版本", "Updated and verified", TrailingControl::updatedButton},
        {Phase::available(v, true), "可升级到 1.3.0", "Update available: 1.3.0", TrailingControl::upgradeButton},
        {Phase::available(v, false), "新版 1.3.0 可用，请查看官方说明。", "1.3.0 is available. See the official update guide.",
         TrailingControl::guideButton},
        {Phase::failed(CodexCLIFailure::sourceChanged), "来源或版本已变化，请重新检查。",
         "The source or version changed. Check again.", TrailingControl::failureButton},
        {Phase::failed(CodexCLIFailure::inUse), "这份 CLI 正在使用。结束对应会话后可重试。",
         "This CLI is in use. Try again after its sessions end.", TrailingControl::failureButton},
        {Phase::failed(CodexCLIFailure::unavailable), "暂时无法检查更新。", "Update check unavailable.",
         TrailingControl::failureButton},
        {Phase::failed(CodexCLIFailure::localVersionUnavailable), "暂时无法读取本机版本。",
         "Could not read the local version.", TrailingControl::failureButton},
        {Phase::failed(CodexCLIFailure::downloadFailed), "无法下载安装文件，请重试。",
         "Could not download the update. Try again.", TrailingControl::failureButton},
        {Phase::failed(CodexCLIFailure::installFailed), "升级失败，请使用官方说明检查权限和安装。",
         "Update failed. See the official guide for permissions and installation.", TrailingControl::failureButton},
        {Phase::failed(CodexCLIFailure::readback), "未能从原入口确认目标版本。",
         "Could not verify the target version from the original entry.", TrailingControl::failureButton},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(status(item.phase, false), item.chinese);
        EXPECT_EQ(status(item.phase, true), item.english);
        // The control takes no language. The English text labels a failing row, and it is empty
        // for the idle one.
        EXPECT_EQ(trailingControl(item.phase), item.control) << item.english;
    }
    // The tooltip words the action, not the state: the same phase reads "Update available: 1.3.0"
    // as a status and "Update to 1.3.0" here.
    EXPECT_EQ(upgradeTooltip(Phase::available(v, true), true), "Update to 1.3.0");
    EXPECT_EQ(upgradeTooltip(Phase::available(v, true), false), "升级到 1.3.0");
}

// A line is the channel's label, a space and the version, with the unknown-version text taking the
// version's place when there is none.
TEST(CodexCLIUpdateRowTextTest, DetailLinesNameTheChannel) {
    EXPECT_EQ(installationLine(installation("1.2.3", CodexCLIUpdateService::Channel::mise), true), "npm · mise 1.2.3");
    EXPECT_EQ(installationLine(installation(std::nullopt, CodexCLIUpdateService::Channel::homebrew), false),
              "Homebrew cask 版本未知");
    EXPECT_EQ(installationLine(installation("1.2.3", CodexCLIUpdateService::Channel::other), true),
              "Standalone CLI · Source unconfirmed 1.2.3");
    // The label by itself, without the version that `installationLine` appends.
    EXPECT_EQ(channelLabel(CodexCLIUpdateService::Channel::other, false), "独立 CLI · 来源未确认");
    // The helper leaves the channel at npm, yet no npm label appears: the bundled line has wording
    // of its own.
    EXPECT_EQ(bundledLine(installation("0.9.0"), false), "ChatGPT 内置 CLI 0.9.0");
}

} // namespace
} // namespace tessory::app::CodexCLIUpdateRowText
