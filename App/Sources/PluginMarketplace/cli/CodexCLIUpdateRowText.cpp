/*
 * Turns the model's inventory and phase into the strings and the trailing control of one row.
 * Inventory feeds the title functions, a single installation feeds the detail lines, and the phase
 * alone decides status, control and tooltip. No function keeps state or calls a service, so equal
 * arguments give equal results. The caller passes the language each time, and `pick` chooses
 * between the two texts. The phase switches list each kind by name, so a new kind needs its own
 * case in both.
 */
#include "PluginMarketplace/cli/CodexCLIUpdateRowText.hpp"

namespace tessory::app::CodexCLIUpdateRowText {

namespace {

using Kind = CodexCLIUpdateModel::Phase::Kind;

// Returns a std::string rather than a pointer, so callers can append a version with + directly.
std::string pick(bool english, const char* chinese, const char* inEnglish) { return english ? inEnglish : chinese; }

// Empty when the phase carries no version; among the phases the model's factories build, only
// `available` has one.
std::string versionOf(const CodexCLIUpdateModel::Phase& phase) {
    return phase.version ? phase.version->description() : std::string();
}

} // namespace

std::string title(const std::optional<CodexCLIUpdateService::Inventory>& inventory, bool english) {
    // No inventory yet is different from an empty one: the plain name claims nothing, while an
    // empty inventory ends at "Not installed" below.
    if (!inventory) return "Codex CLI";
    // Standalone installations take precedence over the bundled copy. With two or more, no version
    // is shown, because there is no single one to name.
    if (inventory->independent.size() >= 2) return pick(english, "Codex CLI · 多份安装", "Codex CLI · Multiple installs");
    if (inventory->independent.size() == 1) {
        const auto& version = inventory->independent.front().version;
        return "Codex CLI " + (version ? *version : pick(english, "版本未知", "Unknown version"));
    }
    if (inventory->bundled) {
        return pick(english, "内置 CLI ", "Bundled CLI ") + inventory->bundled->version.value_or("");
    }
    return pick(english, "Codex CLI · 未安装", "Codex CLI · Not installed");
}

// Shortens only the case of one standalone installation with a known version, for example "CLI
// 0.46.0" instead of "Codex CLI 0.46.0". Every other case, including one installation of unknown
// version, falls back to the full title.
std::string compactTitle(const std::optional<CodexCLIUpdateService::Inventory>& inventory, bool english) {
    if (inventory && inventory->independent.size() == 1 && inventory->independent.front().version) {
        return "CLI " + *inventory->independent.front().version;
    }
    return title(inventory, english);
}

std::string status(const CodexCLIUpdateModel::Phase& phase, bool english) {
    switch (phase.kind) {
    case Kind::idle: return {};
    case Kind::checking: return pick(english, "正在检查", "Checking");
    case Kind::upgrading: return pick(english, "正在升级", "Updating");
    case Kind::updated: return pick(english, "已升级并核对版本", "Updated and verified");
    case Kind::available:
        // The same newer version reads differently by `canInstall`: an offer to update, or a
        // pointer to the guide. trailingControl() splits on the same flag, so text and button
        // agree.
        if (phase.canInstall) return pick(english, "可升级到 ", "Update available: ") + versionOf(phase);
        return english ? versionOf(phase) + " is available. See the official update guide."
                       : "新版 " + versionOf(phase) + " 可用，请查看官方说明。";
    case Kind::failed:
        // A failed phase without a failure is shown as `unavailable`, so the row still has a text.
        switch (phase.failure.value_or(CodexCLIFailure::unavailable)) {
        case CodexCLIFailure::sourceChanged:
            return pick(english, "来源或版本已变化，请重新检查。", "The source or version changed. Check again.");
        case CodexCLIFailure::inUse:
            return pick(english, "这份 CLI 正在使用。结束对应会话后可重试。",
                        "This CLI is in use. Try again after its sessions end.");
        case CodexCLIFailure::unavailable: return pick(english, "暂时无法检查更新。", "Update check unavailable.");
        case CodexCLIFailure::localVersionUnavailable:
            return pick(english, "暂时无法读取本机版本。", "Could not read the local version.");
        case CodexCLIFailure::downloadFailed:
            return pick(english, "无法下载安装文件，请重试。", "Could not download the update. Try again.");
        case CodexCLIFailure::installFailed:
            return pick(english, "升级失败，请使用官方说明检查权限和安装。",
                        "Update failed. See the official guide for permissions and installation.");
        case CodexCLIFailure::readback:
            return pick(english, "未能从原入口确认目标版本。",
                        "Could not verify the target version from the original entry.");
        }
    }
    // Reached only by a value outside the enumeration; the switches have no default, which lets
    // the compiler warn about an unhandled case.
    return {};
}

std::string channelLabel(CodexCLIUpdateService::Channel channel, bool english) {
    switch (channel) {
    case CodexCLIUpdateService::Channel::npm: return "npm";
    case CodexCLIUpdateService::Channel::mise: return "npm · mise";
    case CodexCLIUpdateService::Channel::homebrew: return "Homebrew cask";
    case CodexCLIUpdateService::Channel::other:
        return pick(english, "独立 CLI · 来源未确认", "Standalone CLI · Source unconfirmed");
    }
    return {};
}

std::string installationLine(const CodexCLIUpdateService::Installation& installation, bool english) {
    return channelLabel(installation.channel, english) + " " +
        installation.version.value_or(pick(english, "版本未知", "Unknown version"));
}

std::string bundledLine(const CodexCLIUpdateService::Installation& installation, bool english) {
    return pick(english, "ChatGPT 内置 CLI", "ChatGPT bundled CLI") + " " + installation.version.value_or("");
}

TrailingControl trailingControl(const CodexCLIUpdateModel::Phase& phase) {
    switch (phase.kind) {
    case Kind::available: return phase.canInstall ? TrailingControl::upgradeButton : TrailingControl::guideButton;
    case Kind::checking: return TrailingControl::progress;
    case Kind::upgrading: return TrailingControl::progressWithText;
    // Every failure gets the same control; only the status text tells them apart.
    case Kind::failed: return TrailingControl::failureButton;
    case Kind::updated: return TrailingControl::updatedButton;
    case Kind::idle: return TrailingControl::none;
    }
    return TrailingControl::none;
}

std::string upgradeTooltip(const CodexCLIUpdateModel::Phase& phase, bool english) {
    return pick(english, "升级到 ", "Update to ") + versionOf(phase);
}

} // namespace tessory::app::CodexCLIUpdateRowText
