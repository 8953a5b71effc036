// The account notices in English: the composed ones (a refusal after
// "添加失败：", the batch summaries with their counts, the stopped switch's
// phase and check, step, or failed quit) come out whole in English, and a
// text no rule knows is left to the table. Faults caught: Chinese left in an
// English notice, a count lost, a stopped switch shown in Chinese.

#include "Surface/accounts/AccountNoticeText.hpp"

#include "AccountController/jsonimport/ImportConfirmation.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/host/DesktopSwitchUserText.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tessory::app {
namespace {

using product::ProductLanguage;

// Any character of the CJK blocks (UTF-8 lead bytes E3 to E9) or of the
// full-width punctuation (EF BC).
bool holdsChinese(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0xE3 && byte <= 0xE9) return true;
        if (byte == 0xEF && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBC) return true;
    }
    return false;
}

TEST(AccountNoticeTextTests, ComposedNoticesReadWholeInEnglish) {
    using Failure = storage::DesktopCurrentAccessFailure;
    using Quit = storage::DesktopHostQuitFailure::Case;
    struct Case {
        std::string notice;
        std::string english;
    };
    const std::vector<Case> cases{
        {"添加失败：" + std::string(ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::invalidJSON).message()),
         "Adding failed: The JSON is incomplete or has extra characters; paste the complete JSON from the file."},
        {"添加完成：3 个账号。", "Accounts added: 3."},
        {"添加完成：2 个成功，请查看未添加项的原因。", "Added: 2; see why the other items were not added."},
        {notice(Failure{Failure::Phase::beforeQuit, Failure::Check::configuration}),
         "Switch stopped: the configuration changed before quitting. The sign-in and its protection records were kept."},
        {notice(Failure{Failure::Phase::admission, Failure::Check::auth}),
         "Switch stopped: the sign-in changed while reading the desktop state. The sign-in and its protection records "
         "were kept."},
        {"切换停止：交接登录态的状态检查发生变化。已保留登录态与保护记录。",
         "Switch stopped: a state check changed while handing over the sign-in. The sign-in and its protection records "
         "were kept."},
        {userMessage(Quit::exitTimedOut),
         "Switch stopped: waiting for the client to quit timed out. The sign-in was not replaced, and no second quit "
         "was requested."},
        {std::string(kImportAPIKeyLoginNotice),
         "The current Codex login uses an API key; adding an account first needs to know it will not be replaced. "
         "Sign out of it in the Codex command line first (codex logout), then add the account."},
        {"正在核验已有登录态…", "Verifying the existing sign-in…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accountNoticeText(c.notice, ProductLanguage::english), c.english) << c.notice;
        EXPECT_EQ(accountNoticeText(c.notice, ProductLanguage::simplifiedChinese), c.notice);
    }
}

TEST(AccountNoticeTextTests, EveryStoppedSwitchAndImportRefusalHasItsEnglish) {
    using Failure = storage::DesktopCurrentAccessFailure;
    std::vector<std::string> notices;
    for (int phase = 0; phase <= static_cast<int>(Failure::Phase::acknowledging); ++phase) {
        for (int check = 0; check <= static_cast<int>(Failure::Check::authorization); ++check) {
            notices.push_back(
                notice(Failure{static_cast<Failure::Phase>(phase), static_cast<Failure::Check>(check)}));
        }
    }
    for (int quit = 0; quit <= static_cast<int>(storage::DesktopHostQuitFailure::Case::instanceChanged); ++quit) {
        notices.push_back(userMessage(static_cast<storage::DesktopHostQuitFailure::Case>(quit)));
    }
    for (int refusal = 0; refusal <= static_cast<int>(ZudoRerazJSONImportError::Case::importStorageFull); ++refusal) {
        notices.push_back("添加失败：" +
                          std::string(ZudoRerazJSONImportError(static_cast<ZudoRerazJSONImportError::Case>(refusal)).message()));
    }
    for (const auto& text : notices) {
        const auto english = accountNoticeText(text, ProductLanguage::english);
        EXPECT_FALSE(holdsChinese(english)) << text << " → " << english;
    }
    // A text no rule knows is looked up as it is, so it stays as written.
    EXPECT_EQ(accountNoticeText("切换停止：未知。", ProductLanguage::english), "切换停止：未知。");
    EXPECT_EQ(accountNoticeText("添加完成：x 个账号。", ProductLanguage::english), "添加完成：x 个账号。");
}

TEST(AccountNoticeTextTests, TheAPIKeyLoginSaysHowToGetPastIt) {
    EXPECT_EQ(importAdmissionRefusal(std::make_exception_ptr(
                  storage::DesktopSwitchError(storage::DesktopSwitchError::Case::apiKeyLogin))),
              kImportAPIKeyLoginNotice);
    EXPECT_EQ(importAdmissionRefusal(std::make_exception_ptr(
                  storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict))),
              kImportSourceUnavailableNotice);
    EXPECT_EQ(importAdmissionRefusal(std::make_exception_ptr(std::runtime_error("x"))), kImportSourceUnavailableNotice);
}

} // namespace
} // namespace tessory::app
