// A Chinese text breaks between its words only, an address before its "@"
// and the dots of its domain; the marks are invisible and come out again.

#include "UserAccountViews/decisions/TextBreaks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessory::app {
namespace {

// The text with each joiner shown as "~" and each allowed break as "|".
std::string marksShown(std::string text) {
    for (const auto& [mark, shown] : {std::pair{TextBreaks::kJoiner, std::string("~")},
                                      std::pair{TextBreaks::kBreak, std::string("|")}}) {
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + shown.size()))
            text.replace(at, mark.size(), shown);
    }
    return text;
}

TEST(TextBreaksTests, KeepsEachChineseWordOnOneLine) {
    for (const char* text : {"额度更新时间未获取", "暂时无法连接授权服务，可以重试。 · 额度更新时间未获取", "尚未添加登录态",
                             "Sign in again", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextBreaks::plain(TextBreaks::wordsKeptWhole(text)), text) << "the same text once the marks are out";
    }
    // Where a break may fall: never inside a dictionary word.
    const std::string shown = marksShown(TextBreaks::wordsKeptWhole("额度更新时间未获取"));
    EXPECT_NE(shown.find("时~间"), std::string::npos) << shown;
    EXPECT_NE(shown.find("更~新"), std::string::npos) << shown;
    EXPECT_NE(shown.find("获~取"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("间~未"), std::string::npos) << shown << ": a break stays between words";
    const std::string login = marksShown(TextBreaks::wordsKeptWhole("尚未添加登录态"));
    EXPECT_NE(login.find("登~录"), std::string::npos) << login;
    EXPECT_EQ(marksShown(TextBreaks::wordsKeptWhole("Sign in again")), "Sign in again");
}

// Where the dictionary splits a word of these texts into its characters, or
// leaves a conjunction between two words free to end a line, the word and
// the phrase still stay on one line.
TEST(TextBreaksTests, KeepsTheTextsWordsAndPhrasesTheDictionarySplitsWhole) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"支持单账号或账号数组", "支~持单账~号~或~账~号数~组"},
        {"在 Codex 创作与发布", "在 Codex 创~作~与~发~布"},
        {"本地开发构建", "本~地开~发构~建"},
        {"与发布", "与发~布"},
        {"账号", "账~号"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        const std::string kept = TextBreaks::wordsKeptWhole(each.text);
        EXPECT_EQ(marksShown(kept), each.shown);
        EXPECT_EQ(TextBreaks::plain(kept), each.text);
    }
}

// A hyphenated word moves to the next line whole ("Deletion unconfirmed ·"
// / "Read-only", not "... · Read-" / "only"); a hyphen that joins no two
// words stays free.
TEST(TextBreaksTests, KeepsAHyphenatedWordWhole) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Deletion unconfirmed · Read-only", "Deletion unconfirmed · Read-~only"},
        {"Wi-Fi and e-mail", "Wi-~Fi and e-~mail"},
        {"pre- and post-install", "pre- and post-~install"},
        {"Score 3 - 2, -flag, 2-step", "Score 3 - 2, -flag, 2-~step"},
        {"Zürich-Nord", "Zürich-~Nord"},
        {"已锁定 · Read-only", "已锁~定 · Read-~only"},
        {"-", "-"},
        // The hyphen character of typography, in a text with no other.
        {"Read\u2010only", "Read\u2010~only"},
        // Nothing to hold together: returned as it came.
        {"Show all accounts", "Show all accounts"},
        {"Café au lait", "Café au lait"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        const std::string kept = TextBreaks::wordsKeptWhole(each.text);
        EXPECT_EQ(marksShown(kept), each.shown);
        EXPECT_EQ(TextBreaks::plain(kept), each.text) << "the same text once the marks are out";
    }
    // A tip that keeps an address whole marks its hyphen once.
    const auto widthOf = [](std::string_view text) { return 6.0 * static_cast<double>(text.size()); };
    const std::string tip = TextBreaks::phrasesKeptWhole(
        TextBreaks::addressesKeptWhole("Ask ada@analytical-engine.org · Read-only", 246, widthOf));
    EXPECT_EQ(marksShown(tip), "Ask ada@analytical-~engine.org · ~Read-~only");
}

// The profile's address row breaks an address at its "@" only: "grace" /
// "@example.com", never "grace@example" / ".com" nor after a hyphen.
TEST(TextBreaksTests, BreaksAnAddressOnlyBeforeItsAtSign) {
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"grace@example.com", "grace|@example.com"},
        {"ada.lovelace@analytical-engine.co.uk", "ada.lovelace|@analytical-~engine.co.uk"},
        {"first-last@mail.example-university.edu", "first-~last|@mail.example-~university.edu"},
        {"not an address", "not an address"},
        {"two@at@signs", "two@at@signs"},
        {"@example.com", "@example.com"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.address);
        const std::string broken = TextBreaks::addressBreaks(each.address);
        EXPECT_EQ(marksShown(broken), each.shown);
        EXPECT_EQ(TextBreaks::plain(broken), each.address);
    }
}

// An address in a tip is read whole: on one line where it fits, else broken
// only at its "@" and the dots of its domain (a web address at the dots of
// its host and the slashes of its path), never "grace@exa" / "mple.com".
TEST(TextBreaksTests, ATipKeepsItsAddressesWholeOrBreaksThemOnlyAtTheirBoundaries) {
    // Each character 6 wide.
    const auto widthOf = [](std::string_view text) { return 6.0 * static_cast<double>(text.size()); };
    const struct {
        const char* text;
        double widest;
        const char* shown;
    } cases[] = {
        {"Latest switch target: grace@example.com", 246, "Latest switch target: grace@example.com"},
        {"Latest switch target: grace@example.com", 90, "Latest switch target: grace|@example|.com"},
        {"ada.lovelace@analytical-engine.co.uk", 246, "ada.lovelace@analytical-~engine.co.uk"},
        {"ada.lovelace@analytical-engine.co.uk", 120, "ada.lovelace|@analytical-~engine|.co|.uk"},
        {"最新切换目标：grace@example.com。", 246, "最新切换目标：grace@example.com。"},
        {"See https://example.com/guide/install-cli.", 246, "See https://~example.com/~guide/~install-~cli."},
        {"See https://example.com/guide/install-cli.", 120, "See https://~example|.com|/~guide|/~install-~cli."},
        {"two@at@signs and @nobody", 60, "two@at@signs and @nobody"},
        {"no address here", 60, "no address here"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.text) + " at " + std::to_string(each.widest));
        const std::string kept = TextBreaks::addressesKeptWhole(each.text, each.widest, widthOf);
        EXPECT_EQ(marksShown(kept), each.shown);
        EXPECT_EQ(TextBreaks::plain(kept), each.text);
    }
}

// A tip read at a glance breaks where a person pauses: a short clause and
// the fact after a dot stay on their line.
TEST(TextBreaksTests, ATipKeepsItsShortClausesAndTheFactAfterADotWhole) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        // "可以" / "重试" are two words of one short clause.
        {"暂时无法连接授权服务，可以重试。 · 额度更新时间未获取",
         "暂~时无~法连~接授~权服~务，可~以~重~试。 · ~额度更~新时~间未获~取"},
        {"You can retry. · Quota update time unavailable", "You can retry. · ~Quota update time unavailable"},
        {"Dovrelle · Not installed · Latest release unconfirmed",
         "Dovrelle · ~Not installed · ~Latest release unconfirmed"},
        {"登录这台电脑后自动打开 Tessory。", "登~录这台电~脑后自~动打~开 Tessory。"},
        {"a·b", "a·b"},
        {"", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        const std::string kept = TextBreaks::phrasesKeptWhole(each.text);
        EXPECT_EQ(marksShown(kept), each.shown);
        EXPECT_EQ(TextBreaks::plain(kept), each.text) << "the same text once the marks are out";
    }
}

} // namespace
} // namespace tessory::app
