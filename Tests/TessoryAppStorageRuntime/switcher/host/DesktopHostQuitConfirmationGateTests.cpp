#include "TessoryAppStorageRuntime/switcher/host/DesktopHostQuitConfirmationGate.hpp"
#include "TessoryAppStorageRuntime/switcher/errors/DesktopHostQuitFailure.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::storage {
namespace {

using Code = DesktopHostQuitConfirmationError::Case;
using Gate = DesktopHostQuitConfirmationGate;

const std::string kEnglishNotice = "Scheduled tasks won't run while ChatGPT is closed";

DesktopHostQuitDialog englishDialog(std::string detail = kEnglishNotice, std::string app = "ChatGPT") {
    return DesktopHostQuitDialog{
        platform::Uuid::random(), true, "Quit " + app + "?", std::move(detail), "Quit", "Cancel", true};
}

DesktopHostQuitDialog chineseDialog(std::string detail, std::string app = "Codex") {
    return DesktopHostQuitDialog{
        platform::Uuid::random(), true, "退出 " + app + "？", std::move(detail), "退出", "取消", true};
}

Code refusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DesktopHostQuitConfirmationError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no refusal";
    return Code::unavailable;
}

TEST(DesktopHostQuitConfirmationGateTests, CreationNeedsTrustAndNoModal) {
    EXPECT_EQ(refusalOf([] { Gate({}, true, false, true); }), Code::accessibilityRequired);
    EXPECT_EQ(refusalOf([] { Gate({}, false, false, true); }), Code::accessibilityRequired);
    EXPECT_EQ(refusalOf([] { Gate({}, true, true, true); }), Code::existingModal);
}

TEST(DesktopHostQuitConfirmationGateTests, HandsOutTheOrdinaryConfirmationOnce) {
    Gate gate({}, false, true, false);
    EXPECT_FALSE(gate.reserve({}, "ChatGPT"));
    EXPECT_FALSE(gate.confirmationAttempted());
    const auto dialog = englishDialog();
    EXPECT_EQ(gate.reserve({dialog}, "ChatGPT"), dialog.identity);
    EXPECT_TRUE(gate.confirmationAttempted());
    EXPECT_FALSE(gate.reserve({dialog}, "ChatGPT"));
}

TEST(DesktopHostQuitConfirmationGateTests, WorkWarningsNeedPermission) {
    const auto warning = englishDialog("Active local chats on this machine will be interrupted");
    Gate strict({}, false, true, false);
    EXPECT_EQ(refusalOf([&] { strict.reserve({warning}, "ChatGPT"); }), Code::protectedWork);
    EXPECT_FALSE(strict.confirmationAttempted());
    const auto notice = englishDialog();
    EXPECT_EQ(strict.reserve({notice}, "ChatGPT"), notice.identity);

    Gate permissive({}, false, true, true);
    EXPECT_EQ(permissive.reserve({warning}, "ChatGPT"), warning.identity);

    for (const auto& text : Gate::englishWorkWarnings("Codex")) {
        Gate gate({}, false, true, true);
        const auto dialog = englishDialog(text, "Codex");
        EXPECT_EQ(gate.reserve({dialog}, "Codex"), dialog.identity) << text;
    }
    const auto sixth = chineseDialog(Gate::chineseWorkWarnings("Codex")[5]);
    EXPECT_EQ(sixth.detail,
              "仍在新工作树中发起的聊天可能会丢失，包括远程主机上的聊天。Codex "
              "关闭期间，正在进行的本地聊天将中断，已安排的任务也不会运行");
    Gate chinese({}, false, true, true);
    EXPECT_EQ(chinese.reserve({sixth}, "Codex"), sixth.identity);
    Gate chineseNotice({}, false, true, false);
    const auto notice2 = chineseDialog("Codex 关闭期间，已安排的任务不会运行");
    EXPECT_EQ(chineseNotice.reserve({notice2}, "Codex"), notice2.identity);
}

TEST(DesktopHostQuitConfirmationGateTests, AnythingElseIsUnrecognized) {
    const auto baselineDialog = englishDialog();
    struct Case {
        std::string name;
        std::vector<DesktopHostQuitDialog> dialogs;
        std::string app = "ChatGPT";
    };
    auto chineseEnglishDetail = chineseDialog(kEnglishNotice, "ChatGPT");
    auto asciiQuestion = chineseDialog("ChatGPT 关闭期间，已安排的任务不会运行", "ChatGPT");
    asciiQuestion.title = "退出 ChatGPT?";
    auto lowerQuit = englishDialog();
    lowerQuit.quitLabel = "quit";
    auto trailingSpace = englishDialog(kEnglishNotice + " ");
    auto notModal = englishDialog();
    notModal.isNativeModal = false;
    auto disabled = englishDialog();
    disabled.buttonsEnabled = false;
    const auto twin = englishDialog();
    auto fullStop = englishDialog(kEnglishNotice + ".");
    const std::vector<Case> cases{
        {"Chinese dialog with English detail", {chineseEnglishDetail}},
        {"ASCII question mark in Chinese title", {asciiQuestion}},
        {"lower-case quit", {lowerQuit}},
        {"trailing space", {trailingSpace}},
        {"full stop", {fullStop}},
        {"two dialogs", {twin, twin}},
        {"not modal", {notModal}},
        {"disabled", {disabled}},
        {"baseline window", {baselineDialog}},
        {"longer name", {englishDialog(kEnglishNotice, "ChatGPT Beta")}, "ChatGPT Beta"},
        {"empty name", {englishDialog(kEnglishNotice, "")}, ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        Gate gate({baselineDialog.identity}, false, true, true);
        EXPECT_EQ(refusalOf([&] { gate.reserve(entry.dialogs, entry.app); }), Code::unrecognizedDialog);
        EXPECT_FALSE(gate.confirmationAttempted());
    }
}

TEST(DesktopHostQuitConfirmationGateTests, QuitFailureRawValues) {
    for (const auto code : DesktopHostQuitFailure::kAllCases) {
        EXPECT_EQ(DesktopHostQuitFailure::fromRaw(DesktopHostQuitFailure::toRaw(code)), code);
    }
    EXPECT_FALSE(DesktopHostQuitFailure::fromRaw("ExitTimedOut"));
    EXPECT_STREQ(DesktopHostQuitFailure(DesktopHostQuitFailure::Case::instanceChanged).what(), "instanceChanged");
}

} // namespace
} // namespace tessory::storage
