#include "TessoryAppStorageRuntime/switcher/host/DesktopHostQuitConfirmationGate.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::storage {

namespace {

using Case = DesktopHostQuitConfirmationError::Case;

std::string_view codeText(Case code) {
    const std::string_view raw = platform::toRaw(code);
    return raw.empty() ? std::string_view("unavailable") : raw;
}

// Swift's String ==: equal under canonical equivalence, nothing more.
bool sameText(std::string_view left, std::string_view right) {
    if (!platform::isValidUtf8(left) || !platform::isValidUtf8(right)) return false;
    return platform::canonicallyEquivalent(left, right);
}

bool anyEqual(const std::vector<std::string>& candidates, std::string_view text) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const std::string& candidate) { return sameText(candidate, text); });
}

enum class Language { english, chinese };

} // namespace

DesktopHostQuitConfirmationError::DesktopHostQuitConfirmationError(Case code)
    : CaseError(code, "host quit confirmation: " + std::string(codeText(code))) {}

DesktopHostQuitConfirmationGate::DesktopHostQuitConfirmationGate(std::unordered_set<platform::Uuid> baselineWindowIDs,
                                                                 bool existingModal, bool trusted,
                                                                 bool permitsTaskInterruption)
    : baselineWindowIDs_(std::move(baselineWindowIDs)), permitsTaskInterruption_(permitsTaskInterruption) {
    if (!trusted) throw DesktopHostQuitConfirmationError(Case::accessibilityRequired);
    if (existingModal) throw DesktopHostQuitConfirmationError(Case::existingModal);
}

std::vector<std::string> DesktopHostQuitConfirmationGate::englishWorkWarnings(std::string_view name) {
    const std::string app(name);
    return {
        "Active local chats on this machine will be interrupted",
        "Active local chats on this machine will be interrupted and scheduled tasks won't run while " + app +
            " is closed",
        "Chats still starting in new worktrees may be lost, including on remote hosts",
        "Chats still starting in new worktrees may be lost, including on remote hosts. Active local chats will be "
        "interrupted",
        "Chats still starting in new worktrees may be lost, including on remote hosts. Scheduled tasks won't run "
        "while " +
            app + " is closed",
        "Chats still starting in new worktrees may be lost, including on remote hosts. Active local chats will be "
        "interrupted and scheduled tasks won't run while " +
            app + " is closed",
    };
}

std::vector<std::string> DesktopHostQuitConfirmationGate::chineseWorkWarnings(std::string_view name) {
    const std::string app(name);
    return {
        "本机正在进行的本地聊天将被中断",
        "本机上已开启的本地聊天将会中断，且在 " + app + " 关闭期间，已安排的任务不会运行",
        "仍在新工作树中发起的聊天可能会丢失，包括远程主机上的聊天",
        "仍在新工作树中发起的聊天可能会丢失，包括远程主机上的聊天。正在进行的本地聊天将中断",
        "仍在新工作树中发起的聊天可能会丢失，包括远程主机上的聊天。" + app + " 关闭时，已安排的任务不会运行",
        "仍在新工作树中发起的聊天可能会丢失，包括远程主机上的聊天。" + app +
            " 关闭期间，正在进行的本地聊天将中断，已安排的任务也不会运行",
    };
}

std::optional<platform::Uuid>
DesktopHostQuitConfirmationGate::reserve(const std::vector<DesktopHostQuitDialog>& dialogs, std::string_view appName) {
    if (confirmationAttempted_ || dialogs.empty()) return std::nullopt;
    const auto unrecognized = [] { return DesktopHostQuitConfirmationError(Case::unrecognizedDialog); };
    if (dialogs.size() > 1) throw unrecognized();

    const DesktopHostQuitDialog& dialog = dialogs.front();
    if (baselineWindowIDs_.contains(dialog.identity) || !dialog.isNativeModal || !dialog.buttonsEnabled ||
        (appName != "ChatGPT" && appName != "Codex")) {
        throw unrecognized();
    }
    const std::string name(appName);

    std::optional<Language> language;
    if (sameText(dialog.title, "退出 " + name + "？") && sameText(dialog.quitLabel, "退出") &&
        sameText(dialog.cancelLabel, "取消")) {
        language = Language::chinese;
    } else if (sameText(dialog.title, "Quit " + name + "?") && sameText(dialog.quitLabel, "Quit") &&
               sameText(dialog.cancelLabel, "Cancel")) {
        language = Language::english;
    }
    if (!language) throw unrecognized();

    const bool chinese = *language == Language::chinese;
    const auto warnings = chinese ? chineseWorkWarnings(name) : englishWorkWarnings(name);
    if (anyEqual(warnings, dialog.detail)) {
        if (!permitsTaskInterruption_) throw DesktopHostQuitConfirmationError(Case::protectedWork);
    } else {
        const std::string notice = chinese ? name + " 关闭期间，已安排的任务不会运行"
                                           : "Scheduled tasks won't run while " + name + " is closed";
        if (!sameText(dialog.detail, notice)) throw unrecognized();
    }
    confirmationAttempted_ = true;
    return dialog.identity;
}

} // namespace tessory::storage
