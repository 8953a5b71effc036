/*
 * Checks what an account tile shows and the values it is built from: the current login, the saved
 * account list, the account's facts and a given moment. The login decides the card's action,
 * whether the tile is marked current and, with the running and failure inputs, the lamp. The facts
 * decide the texts, the fraction and the colours. Most tests begin with an account that has only
 * an id and set just the fields in question, so the rest shows its fallback.
 */
#include "TessoryAppBoundary/accounts/CodexAccountTilePresentation.hpp"
#include "TessoryAppBoundary/accounts/CodexCurrentLogin.hpp"
#include "TessoryAppBoundary/accounts/CodexSavedAccountList.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

using platform::SwiftDate;

constexpr SwiftDate kCodexAccountTileNow{700'000'000};

SwiftDate afterCodexAccountTile(double seconds) { return {kCodexAccountTileNow.secondsSinceReferenceDate + seconds}; }

CodexAccountFacts facts(std::string id) {
    CodexAccountFacts facts;
    facts.id = std::move(id);
    return facts;
}

TEST(CodexCurrentLoginTests, CardActionsAndEquality) {
    using Action = CodexAccountCardAction;
    // Ids are compared with regard to case, so "A" is another account than "a". Signed out and
    // unknown are kept apart: the first offers to open, the second leaves the action unavailable.
    EXPECT_EQ(resolveCodexAccountCardAction("a", CodexCurrentLogin::signedIn("a")), Action::loggedIn);
    EXPECT_EQ(resolveCodexAccountCardAction("A", CodexCurrentLogin::signedIn("a")), Action::switchAccount);
    EXPECT_EQ(resolveCodexAccountCardAction("a", CodexCurrentLogin::signedOut()), Action::open);
    EXPECT_EQ(resolveCodexAccountCardAction("a", CodexCurrentLogin::unknown()), Action::unavailable);
    EXPECT_NE(CodexCurrentLogin::signedIn("a"), CodexCurrentLogin::signedIn("b"));
    EXPECT_NE(CodexCurrentLogin::unknown(), CodexCurrentLogin::signedOut());

    // The raw values are the Chinese texts themselves and must match exactly; a trailing space
    // already makes the lookup fail. Changing such a text therefore changes the raw value too.
    EXPECT_EQ(platform::fromRaw<Action>("切换"), Action::switchAccount);
    EXPECT_EQ(platform::fromRaw<Action>("切换 "), std::nullopt);
    EXPECT_EQ(platform::fromRaw<Action>("Switch"), std::nullopt);
    EXPECT_EQ(platform::toRaw(Action::unavailable), "状态未确认");
    using Source = CodexCurrentAccountObservation::Source;
    EXPECT_EQ(platform::fromRaw<Source>("cliSharedLoginFile"), Source::cliSharedLoginFile);

    const CodexCurrentAccountObservation first{Source::cliSharedLoginFile, "a", "w", "u",
                                               *platform::Uuid::parse("11111111-1111-1111-1111-111111111111"), kCodexAccountTileNow};
    // Only the epoch differs, which is enough to make two observations unequal even with the same
    // account and time.
    auto second = first;
    second.epoch = *platform::Uuid::parse("22222222-2222-2222-2222-222222222222");
    EXPECT_NE(first, second);
}

TEST(CodexSavedAccountListTests, TextsOfEachState) {
    struct Case {
        CodexSavedAccountList list;
        std::string summary;
        std::optional<std::string> placeholder;
        std::string detail;
    };
    // A loaded but empty list still has a placeholder; one with accounts has none. The detail text
    // does not look at the count, so the list of three gives the same detail as the empty one.
    const Case cases[] = {
        {CodexSavedAccountList::loading(), "正在读取账号列表", "正在读取账号列表", "读取完成后显示已保存的账号。"},
        {CodexSavedAccountList::unavailable(), "已保存账号未获取", "账号列表未获取", "尚未取得已保存账号列表。"},
        {CodexSavedAccountList::loaded({}), "0 个已保存账号", "尚未添加登录态", "已读取账号列表，暂无保存的登录态。"},
        {CodexSavedAccountList::loaded({facts("a"), facts("b"), facts("c")}), "3 个已保存账号", std::nullopt,
         "已读取账号列表，暂无保存的登录态。"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.list.summary(), testCase.summary);
        EXPECT_EQ(testCase.list.placeholder(), testCase.placeholder);
        EXPECT_EQ(testCase.list.placeholderDetail(), testCase.detail);
    }
    EXPECT_TRUE(CodexSavedAccountList::loading().accounts().empty());
    EXPECT_NE(CodexSavedAccountList::loading(), CodexSavedAccountList::unavailable());
    EXPECT_NE(CodexSavedAccountList::loading(), CodexSavedAccountList::loaded({}));
    // The order of the accounts is part of equality.
    EXPECT_NE(CodexSavedAccountList::loaded({facts("a"), facts("b")}), CodexSavedAccountList::loaded({facts("b"), facts("a")}));
    EXPECT_EQ(CodexSavedAccountList::loaded({facts("a")}), CodexSavedAccountList::loaded({facts("a")}));
}

// Missing facts show as a dash or as not obtained, and never as zero: the fraction and both
// colours stay absent, so nothing looks used up. Without a read time the tile is not stale either.
TEST(CodexAccountTileTests, BareFacts) {
    const CodexAccountTilePresentation tile(facts("a"), CodexCurrentLogin::unknown(), kCodexAccountTileNow);
    EXPECT_EQ(tile.membership, "\u2014");
    EXPECT_EQ(tile.membershipShortLabel, "\u2014");
    EXPECT_EQ(tile.membershipStyle, CodexPlanStyle::unknown);
    EXPECT_EQ(tile.resetCountdown, "\u2014");
    EXPECT_EQ(tile.quota, "未获取");
    EXPECT_EQ(tile.remainingFraction, std::nullopt);
    EXPECT_EQ(tile.resetCount, "\u2014");
    EXPECT_FALSE(tile.isCurrent);
    EXPECT_FALSE(tile.isStale);
    EXPECT_EQ(tile.freshnessDescription, std::nullopt);
    EXPECT_EQ(tile.profileFreshnessDescription, "名称更新时间未获取");
    EXPECT_EQ(tile.membershipFreshnessDescription, "套餐更新时间未获取");
    EXPECT_EQ(tile.quotaFreshnessDescription, "额度更新时间未获取");
    EXPECT_EQ(tile.quotaColor(), std::nullopt);
    EXPECT_EQ(tile.resetColor(), std::nullopt);
}

TEST(CodexAccountTileTests, QuotaFractionAndTint) {
    struct Case {
        std::string quota;
        double readAgo;
        std::optional<double> fraction;
        bool stale;
        bool tinted;
    };
    // The second row is 301 seconds old, one past the limit: the fraction is dropped, yet the
    // quota text and its tint remain. "63 %" has a space before the sign, so it is shown as it
    // stands but gives neither a fraction nor a tint.
    const Case cases[] = {
        {"40%", 10, 0.4, false, true},  {"40%", 301, std::nullopt, true, true}, {"100%", 10, 1.0, false, true},
        {"0%", 10, 0.0, false, true},   {"63 %", 10, std::nullopt, false, false},
    };
    for (const auto& testCase : cases) {
        auto account = facts("a");
        account.remainingQuota = testCase.quota;
        account.quotaObservedAt = afterCodexAccountTile(-testCase.readAgo);
        const CodexAccountTilePresentation tile(account, CodexCurrentLogin::unknown(), kCodexAccountTileNow);
        EXPECT_EQ(tile.quota, testCase.quota);
        EXPECT_EQ(tile.remainingFraction, testCase.fraction) << testCase.quota << " " << testCase.readAgo;
        EXPECT_EQ(tile.isStale, testCase.stale);
        EXPECT_EQ(tile.quotaColor().has_value(), testCase.tinted) << testCase.quota;
    }
    // The colour needs no read time: "0%" alone is enough for exhausted.
    auto empty = facts("a");
    empty.remainingQuota = "0%";
    EXPECT_EQ(CodexAccountTilePresentation(empty, CodexCurrentLogin::unknown(), kCodexAccountTileNow).quotaColor(),
              CodexAccountMetricColor::exhausted);
}

TEST(CodexAccountTileTests, CountdownCountAndCurrent) {
    // Counts round up within their unit: 61 seconds is just over one minute and gives 2M, 36 hours
    // is 1.5 days and gives 2D. A reset at exactly now shows as waiting, and a span too large to
    // count falls back to the dash.
    const std::pair<double, std::string> countdowns[] = {
        {59, "1M"}, {61, "2M"}, {3'600, "1H"}, {86'400, "1D"}, {36 * 3'600, "2D"}, {0, "待更新"}, {1e300, "\u2014"},
    };
    for (const auto& [ahead, expected] : countdowns) {
        auto account = facts("a");
        account.resetsAt = afterCodexAccountTile(ahead);
        EXPECT_EQ(CodexAccountTilePresentation(account, CodexCurrentLogin::unknown(), kCodexAccountTileNow).resetCountdown, expected)
            << ahead;
    }
    // Only zero is exhausted. A negative count is shown with its sign and coloured like a positive
    // one.
    const std::pair<std::int64_t, std::optional<CodexAccountMetricColor>> counts[] = {
        {0, CodexAccountMetricColor::exhausted}, {2, CodexAccountMetricColor::resetReady},
        {-3, CodexAccountMetricColor::resetReady}};
    for (const auto& [count, colour] : counts) {
        auto account = facts("a");
        account.quotaRefreshCount = count;
        const CodexAccountTilePresentation tile(account, CodexCurrentLogin::unknown(), kCodexAccountTileNow);
        EXPECT_EQ(tile.resetCount, std::to_string(count));
        EXPECT_EQ(tile.resetColor(), colour);
    }
    EXPECT_TRUE(CodexAccountTilePresentation(facts("a"), CodexCurrentLogin::signedIn("a"), kCodexAccountTileNow).isCurrent);
    // The current mark follows the same case-sensitive id comparison as the card action.
    EXPECT_FALSE(CodexAccountTilePresentation(facts("a"), CodexCurrentLogin::signedIn("A"), kCodexAccountTileNow).isCurrent);
    // The tile shows the plan's display name and style, not the raw membership text.
    auto planned = facts("a");
    planned.membership = "pro";
    const CodexAccountTilePresentation tile(planned, CodexCurrentLogin::unknown(), kCodexAccountTileNow);
    EXPECT_EQ(tile.membership, "Pro 200");
    EXPECT_EQ(tile.membershipStyle, CodexPlanStyle::proMore);
}

// The lamp is asked for account "a" throughout; the rows differ in the login and in the three
// flags.
TEST(CodexAccountTileTests, LampRule) {
    using Lamp = CodexAccountLampState;
    struct Case {
        std::optional<bool> running;
        CodexCurrentLogin login;
        bool failed;
        bool healthy;
        Lamp expected;
    };
    // A failure comes first, even with the account running and healthy. After that the login must
    // be this account: with "b" signed in, a running app says nothing about "a". An absent running
    // value gives unknown, not standby. The second row shows that running does not need the
    // healthy flag.
    const Case cases[] = {
        {true, CodexCurrentLogin::signedIn("a"), true, true, Lamp::connectionFailed},
        {true, CodexCurrentLogin::signedIn("a"), false, false, Lamp::running},
        {false, CodexCurrentLogin::signedIn("a"), false, true, Lamp::standby},
        {std::nullopt, CodexCurrentLogin::signedIn("a"), false, false, Lamp::unknown},
        {true, CodexCurrentLogin::signedIn("b"), false, false, Lamp::unknown},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(resolveCodexAccountLampState("a", testCase.running, testCase.login, testCase.failed, testCase.healthy),
                  testCase.expected);
    }
    // Only the two states of a confirmed login give light; a failed connection stays dark just
    // like an unknown state.
    EXPECT_TRUE(emitsLight(Lamp::running));
    EXPECT_TRUE(emitsLight(Lamp::standby));
    EXPECT_FALSE(emitsLight(Lamp::connectionFailed));
    EXPECT_FALSE(emitsLight(Lamp::unknown));
    EXPECT_EQ(label(Lamp::running), "当前登录账号 · ChatGPT 已打开");
}

} // namespace
} // namespace tessory::boundary
