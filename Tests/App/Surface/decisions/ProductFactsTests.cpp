// The product fact rows (order, localised values, widths, the row sums), the
// home's status line (the first rule that yields a text wins) and the login
// observation hint.

#include "Surface/decisions/ProductFacts.hpp"
#include "Surface/decisions/AccountNoticeText.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using product::ProductLanguage;
using Update = HomeStatusFacts::UpdatePhase;
using Account = HomeStatusFacts::AccountPhase;

// 6 points per byte, semibold 7: easy to add up.
double fakeWidth(const std::string& text, bool semibold) { return static_cast<double>(text.size()) * (semibold ? 7 : 6); }

// The input does carry an account fact, but with the plug-in left off it must not appear, so two
// rows remain. The clipboard count is left unset to show that an unknown count still has a row,
// with a text in place of the number.
TEST(ProductFactsTests, ShelfAndClipboardAloneWithoutThePlugin) {
    ProductFactInput input;
    input.shelfCount = 3;
    input.accountFacts = {{"会员", "Plus"}};
    const auto rows = ProductFacts::rows(input, fakeWidth);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0].fact, (boundary::CodexFactPair{"Shelf", "3"}));
    // The value "3" is one byte at the semibold 7, plus 20.
    EXPECT_DOUBLE_EQ(rows.rows[0].width, 27);
    EXPECT_EQ(rows.rows[1].fact.title, "剪贴板");
    EXPECT_EQ(rows.rows[1].localizedValue, "未获取");
    // The three characters of "未获取" take nine bytes in UTF-8, and the fake width counts bytes: 54
    // plus 20 makes 74.
    EXPECT_DOUBLE_EQ(rows.rows[1].width, 9 * 6 + 20);
    EXPECT_DOUBLE_EQ(rows.spacing, 60);
    EXPECT_DOUBLE_EQ(rows.cueWidth, 0);
    // The summary adds the spacing to the row widths: 60 + 27 + 74 = 161, with nothing for the
    // absent cue.
    EXPECT_DOUBLE_EQ(rows.summaryWidth, 60 + 27 + 74);
}

// Rows come out as the cue, the three account facts in their given order, then Shelf and the
// clipboard, six in all. The indexes below rely on that order.
TEST(ProductFactsTests, CueFirstThenAccountFactsWithTheirWidths) {
    ProductFactInput input;
    input.cue = ProductUpdateCompactCue::downloading;
    input.pluginEnabled = true;
    input.accountFacts = {{"账号", std::string(60, 'a')}, {"会员", "Plus"}, {"状态", "ok"}};
    input.clipboardCount = 12;
    input.language = ProductLanguage::english;
    const auto rows = ProductFacts::rows(input, fakeWidth);
    ASSERT_EQ(rows.rows.size(), 6u);
    // The fact keeps its source text whatever the language; only the localized value is
    // translated, and the width is measured on the translation: "Downloading" is 11 bytes, so 77
    // plus 16 makes 93.
    EXPECT_EQ(rows.rows[0].fact, (boundary::CodexFactPair{"更新", "下载中"}));
    EXPECT_EQ(rows.rows[0].localizedValue, "Downloading");
    EXPECT_DOUBLE_EQ(rows.rows[0].width, 11 * 7 + 16);
    // A long account never passes 280; "会员" has no prefix; "状态" keeps its title as prefix.
    EXPECT_DOUBLE_EQ(rows.rows[1].width, 280);
    // Four bytes of "Plus" at 6, plus 4, make 28: without a prefix the title adds nothing to the
    // width.
    EXPECT_DOUBLE_EQ(rows.rows[2].width, 4 * 6 + 4);
    // The value "ok" takes 12, the six-byte prefix 36 and its gap 4, and the row's own 4 brings it
    // to 56.
    EXPECT_DOUBLE_EQ(rows.rows[3].width, 2 * 6 + (6 * 6 + 4) + 4);
    EXPECT_EQ(rows.rows[5].localizedValue, "12");
    EXPECT_DOUBLE_EQ(rows.cueWidth, rows.rows[0].width);
    double ordinary = 0;
    // Starts at 1 because the cue in row 0 is summed apart. Counting it here as well would add its
    // width twice to the summary checked below.
    for (std::size_t index = 1; index < rows.rows.size(); ++index) ordinary += rows.rows[index].width;
    EXPECT_DOUBLE_EQ(rows.ordinaryWidth, ordinary);
    EXPECT_DOUBLE_EQ(rows.summaryWidth, rows.spacing + ordinary + rows.cueWidth);
}

// Where the command line is the only host, its fact follows the account's,
// in the user's language, and only with the account plug-in on.
TEST(ProductFactsTests, TheCommandLineHostFollowsTheAccountFacts) {
    const struct {
        const char* what;
        bool pluginEnabled;
        bool commandLineHost;
        ProductLanguage language;
        // Titles are compared as a whole list, so a missing, extra or misplaced row fails the
        // case. They stay in the source language in the English case too; only the value changes.
        std::vector<std::string> titles;
        std::string hostValue;
    } cases[] = {
        {"command line", true, true, ProductLanguage::simplifiedChinese, {"会员", "主机", "Shelf", "剪贴板"}, "Codex 命令行"},
        {"in English", true, true, ProductLanguage::english, {"会员", "主机", "Shelf", "剪贴板"}, "Codex command line"},
        {"the desktop application", true, false, ProductLanguage::simplifiedChinese, {"会员", "Shelf", "剪贴板"}, ""},
        {"no account plug-in", false, true, ProductLanguage::simplifiedChinese, {"Shelf", "剪贴板"}, ""},
    };
    for (const auto& c : cases) {
        ProductFactInput input;
        input.pluginEnabled = c.pluginEnabled;
        input.commandLineHost = c.commandLineHost;
        input.accountFacts = {{"会员", "Plus"}};
        input.language = c.language;
        const auto rows = ProductFacts::rows(input, fakeWidth);
        std::vector<std::string> titles;
        // Stays empty when no host row turns up, which is what the last two cases expect.
        std::string hostValue;
        for (const auto& row : rows.rows) {
            titles.push_back(row.fact.title);
            if (row.fact.title == "主机") hostValue = row.localizedValue;
        }
        EXPECT_EQ(titles, c.titles) << c.what;
        EXPECT_EQ(hostValue, c.hostValue) << c.what;
    }
}

// A value that is one of the known titles followed by a blank and the mark is split: "额度" is
// looked up and the mark put back, giving "Quota" with its mark. Looking up the whole value would
// miss, since the mark is not part of the text's key.
TEST(ProductFactsTests, PendingMarksSurviveTheLookupAndTypedNamesAreNotLookedUp) {
    ProductFactInput input;
    input.pluginEnabled = true;
    input.language = ProductLanguage::english;
    input.accountFacts = {{"额度", "额度 \u27F3"}, {"会员", "会员 \u27F3"}};
    auto rows = ProductFacts::rows(input, fakeWidth);
    EXPECT_EQ(rows.rows[0].localizedValue, "Quota \u27F3");
    // Outside the four titles the whole value is looked up, mark and all.
    EXPECT_NE(rows.rows[1].localizedValue, "Plan \u27F3");
    // "会员" is itself a text with a translation, which makes it a telling account name: once the
    // name is flagged as typed by the user, it has to be shown as typed even in English.
    input.accountFacts = {{"账号", "会员"}};
    input.userProvidedAccountName = true;
    rows = ProductFacts::rows(input, fakeWidth);
    EXPECT_EQ(rows.rows[0].localizedValue, "会员");
}

TEST(ProductFactsTests, HomeStatusFirstRuleWins) {
    // Builds each row from default facts plus the given change, so a row sets just the facts its
    // rule reads and those that must lose to it.
    auto facts = [](auto change) {
        HomeStatusFacts value;
        change(value);
        return value;
    };
    struct Row {
        const char* name;
        HomeStatusFacts facts;
        std::optional<std::string> status;
    };
    const Row rows[] = {
        {"nothing", facts([](auto&) {}), std::nullopt},
        {"downloading 999 of 1000", facts([](auto& f) {
             // 999 of 1000 is 99.9 percent and shows as 99: the percentage is cut, not rounded, so
             // 100 does not appear before the last byte. The product notice is set to show that a
             // download outranks it.
             f.updatePhase = Update::downloading;
             f.expectedBytes = 1000;
             f.receivedBytes = 999;
             f.productNotice = "notice";
         }),
         "正在下载更新 99%"},
        {"downloading, size unknown", facts([](auto& f) { f.updatePhase = Update::downloading; }), "正在准备更新"},
        {"downloading more than expected", facts([](auto& f) {
             // More bytes than expected cannot give a sensible percentage, so this falls back to
             // the same text as an unknown size instead of showing 110%.
             f.updatePhase = Update::downloading;
             f.expectedBytes = 10;
             f.receivedBytes = 11;
         }),
         "正在准备更新"},
        {"switching with a notice", facts([](auto& f) {
             // While the account is switching, its notice goes ahead of the product's; the idle
             // row below has the same two facts set and the order reversed.
             f.accountPhase = Account::switching;
             f.accountNotice = "正在切换";
             f.productNotice = "notice";
         }),
         "正在切换"},
        {"idle: the product notice first", facts([](auto& f) {
             f.accountNotice = "account";
             f.productNotice = "product";
         }),
         "product"},
        {"authorizing hides the account notice", facts([](auto& f) {
             // The account notice is passed over in this phase without ending the search, so the
             // later rule for pending imports supplies the text.
             f.accountPhase = Account::authorizing;
             f.accountNotice = "account";
             f.pendingImportCount = 2;
         }),
         "已保留 2 项账号操作保护记录。"},
        {"update ready", facts([](auto& f) {
             // The version is put into the text as given, between the product name and the ready
             // message.
             f.updatePhase = Update::available;
             f.candidateVersion = "1.2.3";
         }),
         "Tessory 1.2.3 · 更新已就绪"},
        {"selected account error", facts([](auto& f) { f.selectedAccountError = "读取失败"; }), "读取失败"},
        {"loaded empty list", facts([](auto& f) {
             // The list's placeholder and the text for its load state are joined with a dot; both
             // facts are needed for this line.
             f.savedListPlaceholder = "尚未添加登录态";
             f.savedListState = HomeStatusFacts::SavedListState::loaded;
         }),
         "尚未添加登录态 · 已读取账号列表，暂无保存的登录态。"},
    };
    for (const auto& row : rows) EXPECT_EQ(ProductFacts::homeStatus(row.facts), row.status) << row.name;

    // One value is reused for the English checks, so each step has to clear the fact that won
    // before it. Otherwise the earlier rule would keep winning and the next one would go untested.
    HomeStatusFacts english;
    english.language = ProductLanguage::english;
    english.updatePhase = Update::downloading;
    english.expectedBytes = 4;
    english.receivedBytes = 1;
    EXPECT_EQ(ProductFacts::homeStatus(english), "Downloading update 25%");
    // Ends the download, which would outrank the pending count.
    english.updatePhase = Update::idle;
    english.pendingImportCount = 2;
    EXPECT_EQ(ProductFacts::homeStatus(english), "Account operation protection records kept: 2.");
    // The account's notice, idle or while the account works, in English too.
    english.pendingImportCount = 0;
    english.accountNotice = "授权已取消，可以重试。";
    EXPECT_EQ(ProductFacts::homeStatus(english),
              std::string(product::ProductStrings::text("授权已取消，可以重试。", ProductLanguage::english).view()));
    // The check above takes its expected text from the same lookup and would also pass if both
    // sides stayed Chinese. This one shows that the source words are really gone.
    EXPECT_EQ(ProductFacts::homeStatus(english)->find("授权"), std::string::npos);
    english.accountPhase = Account::switching;
    // A failure prefix joined to a reason, not one fixed text. The status has to match what
    // accountNoticeText makes of the whole, and the search below confirms that the prefix was
    // translated too.
    english.accountNotice = "添加失败：授权已取消，可以重试。";
    EXPECT_EQ(ProductFacts::homeStatus(english), accountNoticeText("添加失败：授权已取消，可以重试。", ProductLanguage::english));
    EXPECT_EQ(ProductFacts::homeStatus(english)->find("添加"), std::string::npos);
}

// Of the combinations checked, only false with true gives the unconfirmed text. False with false
// still gives the ordinary instruction, so the first argument alone does not decide.
TEST(ProductFactsTests, LoginObservationHint) {
    const std::string confirmed = "确认当前账号和工作区后，刘海显示对应账号卡的资料。";
    EXPECT_EQ(ProductFacts::loginObservationHint(true, true), confirmed);
    EXPECT_EQ(ProductFacts::loginObservationHint(false, false), confirmed);
    EXPECT_EQ(ProductFacts::loginObservationHint(false, true), "暂未确认当前账号和工作区。已保存账号的额度仍可查看。");
    // Shown as help in the product language: English mode has its own text.
    for (const bool running : {false, true}) {
        const auto hint = ProductFacts::loginObservationHint(false, running);
        // The lookup has to return something other than the Chinese key. Rewording a hint without
        // giving the new wording an English text would fail here.
        EXPECT_NE(product::ProductStrings::text(hint, product::ProductLanguage::english).view(), hint);
    }
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// The identity marks the text as a name, so even one that looks exactly like a title with a
// pending mark is shown untouched. Without an identity the mark is split off only when a blank
// precedes it; with the blank missing, the text matches no title and passes through whole.
TEST(ProductFactsNotchTests, NotchTextsAreLookedUpUnlessTheyComeWithAnIdentity) {
    struct Row {
        const char* name;
        std::string text;
        std::optional<std::string> identity;
        std::string shown;
    };
    const Row rows[] = {
        {"a plain text", "额度", std::nullopt, "Quota"},
        {"a pending mark", "额度 \u27F3", std::nullopt, "Quota \u27F3"},
        {"a mark without its blank", "额度\u27F3", std::nullopt, "额度\u27F3"},
        {"a name the user gave", "额度 \u27F3", std::string("额度"), "额度 \u27F3"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ProductFacts::localizeNotchText(row.text, row.identity, product::ProductLanguage::english), row.shown)
            << row.name;
    }
    // In the source language the text comes back the same, blank and mark included.
    EXPECT_EQ(ProductFacts::localizeNotchText("额度 \u27F3", std::nullopt, product::ProductLanguage::simplifiedChinese),
              "额度 \u27F3");
}

} // namespace
} // namespace tessory::app
