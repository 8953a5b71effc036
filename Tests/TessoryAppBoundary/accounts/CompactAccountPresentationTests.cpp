/*
 * Checks how an account snapshot turns into five short facts (account, membership, quota, reset
 * count, reset time) in English and Chinese, and how those are narrowed for the notch. Builders
 * create snapshot inputs for a host login or a command line reading, and the tests alter a copy of
 * them before building the snapshot. The facts then go through facts, and for the notch through
 * notchFacts with the same snapshot and time. All dates are offsets from one fixed instant, so
 * ages and countdowns do not depend on the clock.
 */
#include "TessoryAppBoundary/accounts/CompactAccountPresentation.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

using platform::SwiftDate;
using Mode = CodexCLIAccountMetadata::Mode;
using Source = CodexCLIAccountMetadata::IdentitySource;
using Language = CompactAccountLanguage;
using Ink = CompactAccountFact::Ink;
using Inputs = CodexAccountsDisplaySnapshot::Inputs;

// Every date here is this instant plus or minus some seconds, and the same value is passed as the
// current time. Reading the real clock instead would make the countdown texts drift.
constexpr SwiftDate kCompactAccountPresentationNow{700'000'000};

SwiftDate afterCompactAccountPresentation(double seconds) { return {kCompactAccountPresentationNow.secondsSinceReferenceDate + seconds}; }

// Describes a login reported by the host alone, with command line observation switched off.
// Without an argument the login state is unknown and no account is present, which is the base for
// the "nothing known" case.
Inputs hostInputsCompactAccountPresentation(std::optional<CodexAccountFacts> current = std::nullopt) {
    // Members are initialised in declaration order, so currentHostState reads current->id before
    // currentAccount moves the account away. Reordering these two would read a moved-from string.
    return Inputs{
        .currentHostState = current ? CodexCurrentLogin::signedIn(current->id) : CodexCurrentLogin::unknown(),
        .currentAccount = std::move(current),
        .savedAccountList = CodexSavedAccountList::loaded({}),
        .observedAt = std::nullopt,
        .currentObservation = std::nullopt,
        .usesOfficialCLIObservation = false,
        .officialCLIAccount = std::nullopt,
        .officialCLIObservationPending = false,
        .officialCLIMatchedSeatID = std::nullopt,
        .verifiedUnboundDesktop = std::nullopt,
    };
}

// A verified ChatGPT reading taken five seconds ago, with an email and plan but no usage. Tests
// that need quota, count or reset time add usage to the returned value, after make has already
// run.
CodexCLIAccountMetadata queryReading(std::optional<std::string> name = std::nullopt) {
    CodexCLIAccountMetadata reading;
    reading.mode = Mode::chatGPT;
    reading.email = "ada@example.com";
    reading.plan = "plus";
    reading.observedAt = afterCompactAccountPresentation(-5);
    reading.identitySource = Source::officialQuery;
    reading.displayName = std::move(name);
    reading.workspaceVerified = true;
    return CodexCLIAccountMetadata::make(std::move(reading));
}

// Switches the snapshot to command line observation while currentAccount stays empty, so what is
// shown has to come from the reading. With pending set, the observation counts as still in
// progress.
Inputs officialInputs(CodexCLIAccountMetadata reading, bool pending = false) {
    auto inputs = hostInputsCompactAccountPresentation();
    inputs.usesOfficialCLIObservation = true;
    inputs.officialCLIAccount = std::move(reading);
    inputs.officialCLIObservationPending = pending;
    return inputs;
}

// The reference account: quota 63%, two reset credits, and a reset 7200 seconds ahead, which shows
// as "2h". The fields are set by position, so a change in the struct's member order would silently
// shift values of compatible types.
CodexAccountFacts alice() {
    return {"a", "Alice", std::nullopt, "plus", "63%", 2, afterCompactAccountPresentation(7'200), std::nullopt, std::nullopt, afterCompactAccountPresentation(-10),
            std::nullopt, false};
}

// Keeps the order of the facts, so a comparison against a list checks positions as well as texts.
// Other tests index the same order: 2 is quota, 3 the count and 4 the reset time.
std::vector<std::string> values(const std::vector<CompactAccountFact>& facts) {
    std::vector<std::string> result;
    for (const auto& fact : facts) result.push_back(fact.value);
    return result;
}

// Missing data does not shorten the list: all five facts appear with a placeholder and neutral
// ink, and are marked unavailable. Ids and symbols are the same in both languages; only titles and
// the placeholder are translated.
TEST(CompactAccountPresentationTests, NothingKnownInBothLanguages) {
    const CodexAccountsDisplaySnapshot snapshot(hostInputsCompactAccountPresentation());
    for (const auto& [language, unavailable, titles] :
         {std::tuple{Language::english, "Unavailable", std::vector<std::string>{"ChatGPT", "Plan", "Quota", "Reset credits", "Reset time"}},
          std::tuple{Language::chinese, "未获取", std::vector<std::string>{"ChatGPT", "会员", "额度", "重置次数", "重置时间"}}}) {
        const auto facts = CompactAccountPresentation::facts(snapshot, kCompactAccountPresentationNow, language);
        // A fatal check, because the loop below indexes fixed arrays of five by the size of facts
        // and would run past their end if more came back.
        ASSERT_EQ(facts.size(), 5u);
        const std::vector<std::string> ids{"account", "membership", "quota", "count", "reset"};
        const std::vector<std::optional<std::string>> symbols{std::nullopt, "crown", "chart.pie", "arrow.clockwise", "clock"};
        for (std::size_t index = 0; index < facts.size(); ++index) {
            EXPECT_EQ(facts[index].id, ids[index]);
            EXPECT_EQ(facts[index].title, titles[index]);
            EXPECT_EQ(facts[index].value, unavailable);
            EXPECT_EQ(facts[index].detail, unavailable);
            EXPECT_EQ(facts[index].notchValue, unavailable);
            EXPECT_EQ(facts[index].symbol, symbols[index]);
            EXPECT_EQ(facts[index].ink, Ink::neutral());
            EXPECT_FALSE(facts[index].isAvailable);
        }
    }
}

// Covers the value, detail and notch text of a fully known account. The languages differ in the
// countdown unit and the sentences, but the notch form of the count stays "Reset 2" in both.
TEST(CompactAccountPresentationTests, CurrentAccountInBothLanguages) {
    const CodexAccountsDisplaySnapshot snapshot(hostInputsCompactAccountPresentation(alice()));
    const auto english = CompactAccountPresentation::facts(snapshot, kCompactAccountPresentationNow, Language::english);
    EXPECT_EQ(values(english), (std::vector<std::string>{"Alice", "Plus", "63%", "2", "2h"}));
    EXPECT_EQ(english[1].ink, Ink::plan(CodexPlanStyle::plus));
    // The expected ink is computed from the quota text itself, so this test pins the link between
    // text and colour and leaves the colour values to the plan tests.
    EXPECT_EQ(english[2].ink, Ink::metric(*CodexAccountMetricColor::quota("63%")));
    EXPECT_EQ(english[3].ink, Ink::metric(CodexAccountMetricColor::resetReady));
    EXPECT_EQ(english[3].detail, "Reset credits: 2");
    EXPECT_EQ(english[3].notchValue, "Reset 2");
    EXPECT_EQ(english[4].detail, "Resets in 2 hours");
    EXPECT_EQ(english[4].notchValue, "in 2 hours");

    const auto chinese = CompactAccountPresentation::facts(snapshot, kCompactAccountPresentationNow, Language::chinese);
    EXPECT_EQ(values(chinese), (std::vector<std::string>{"Alice", "Plus", "63%", "2", "2时"}));
    EXPECT_EQ(chinese[3].detail, "重置次数：2");
    EXPECT_EQ(chinese[3].notchValue, "Reset 2");
    EXPECT_EQ(chinese[4].detail, "2 小时后重置");
    EXPECT_EQ(chinese[4].notchValue, "2 小时后");

    // A current account in host mode never gets the pending mark, even when stale.
    auto stale = alice();
    stale.quotaObservedAt = afterCompactAccountPresentation(-1'000);
    EXPECT_EQ(values(CompactAccountPresentation::facts(CodexAccountsDisplaySnapshot(hostInputsCompactAccountPresentation(stale)), kCompactAccountPresentationNow,
                                                       Language::english)),
              (std::vector<std::string>{"Alice", "Plus", "63%", "2", "2h"}));
}

// The unit is picked from the exact remaining time and the number is then rounded up. So 86,400
// seconds is "1d", but 86,399 is under a day and becomes 24 hours, and 3,599 is under an hour and
// becomes 60 minutes. Thirty seconds still reads "1m", never zero. At zero the text changes to a
// waiting message, and a date too far off to express falls back to the placeholder.
TEST(CompactAccountPresentationTests, ResetCountdownTable) {
    struct Case {
        double ahead;
        std::string value, detail, notch;
        std::string chineseValue, chineseDetail, chineseNotch;
    };
    const Case cases[] = {
        {86'400, "1d", "Resets in 1 days", "in 1 days", "1天", "1 天后重置", "1 天后"},
        {86'399, "24h", "Resets in 24 hours", "in 24 hours", "24时", "24 小时后重置", "24 小时后"},
        {3'599, "60m", "Resets in 60 minutes", "in 60 minutes", "60分", "60 分钟后重置", "60 分钟后"},
        {30, "1m", "Resets in 1 minutes", "in 1 minutes", "1分", "1 分钟后重置", "1 分钟后"},
        {0, "Pending", "Waiting for update", "Waiting for update", "待更新", "等待更新", "等待更新"},
        {1e300, "Unavailable", "Unavailable", "Unavailable", "未获取", "未获取", "未获取"},
    };
    for (const auto& testCase : cases) {
        auto account = alice();
        account.resetsAt = afterCompactAccountPresentation(testCase.ahead);
        const CodexAccountsDisplaySnapshot snapshot(hostInputsCompactAccountPresentation(account));
        const auto english = CompactAccountPresentation::facts(snapshot, kCompactAccountPresentationNow, Language::english)[4];
        EXPECT_EQ(english.value, testCase.value) << testCase.ahead;
        EXPECT_EQ(english.detail, testCase.detail) << testCase.ahead;
        EXPECT_EQ(english.notchValue, testCase.notch) << testCase.ahead;
        // A reset that is due still counts as available, although it shows "Pending" and no
        // countdown. Only the placeholder makes the fact unavailable.
        EXPECT_EQ(english.isAvailable, testCase.value != "Unavailable");
        const auto chinese = CompactAccountPresentation::facts(snapshot, kCompactAccountPresentationNow, Language::chinese)[4];
        EXPECT_EQ(chinese.value, testCase.chineseValue) << testCase.ahead;
        EXPECT_EQ(chinese.detail, testCase.chineseDetail) << testCase.ahead;
        EXPECT_EQ(chinese.notchValue, testCase.chineseNotch) << testCase.ahead;
    }
}

// Ties the quota ink to the percentage and the count ink to the number of credits. The loop moves
// both together: 0% with no credits, then 100% with one credit.
TEST(CompactAccountPresentationTests, QuotaAndCountInks) {
    const std::pair<std::string, std::optional<CodexAccountMetricColor>> quotas[] = {
        {"0%", CodexAccountMetricColor::exhausted}, {"100%", CodexAccountMetricColor::available}};
    for (const auto& [quota, colour] : quotas) {
        auto account = alice();
        account.remainingQuota = quota;
        account.quotaRefreshCount = quota == "0%" ? 0 : 1;
        const auto facts =
            CompactAccountPresentation::facts(CodexAccountsDisplaySnapshot(hostInputsCompactAccountPresentation(account)), kCompactAccountPresentationNow, Language::english);
        EXPECT_EQ(facts[2].ink, Ink::metric(*colour));
        EXPECT_EQ(facts[3].ink, Ink::metric(quota == "0%" ? CodexAccountMetricColor::exhausted
                                                          : CodexAccountMetricColor::resetReady));
    }
    auto unread = alice();
    // This is the Chinese placeholder arriving as data. It is recognised as a missing reading, so
    // the English facts show "Unavailable" and do not pass the Chinese text through.
    unread.remainingQuota = "未获取";
    const auto facts =
        CompactAccountPresentation::facts(CodexAccountsDisplaySnapshot(hostInputsCompactAccountPresentation(unread)), kCompactAccountPresentationNow, Language::english);
    EXPECT_FALSE(facts[2].isAvailable);
    EXPECT_EQ(facts[2].value, "Unavailable");
}

// Identity was read 5 seconds ago and usage 70 seconds ago, so the ⟳ mark falls on quota, count
// and reset time but not on name or plan. The two plans differ on purpose: the reading says "team"
// and its usage says "plus", and "Plus" is shown, so the plan from usage wins.
TEST(CompactAccountPresentationTests, StaleUnboundAccountGetsTheMarkOnUsageOnly) {
    auto inputs = hostInputsCompactAccountPresentation();
    CodexCLIAccountMetadata reading;
    reading.mode = Mode::chatGPT;
    reading.email = "ada@example.com";
    reading.plan = "team";
    reading.workspaceID = "ws";
    reading.observedAt = afterCompactAccountPresentation(-5);
    reading.usage = CodexCLIUsageMetadata("plus", 40, 1, afterCompactAccountPresentation(120));
    reading.usageObservedAt = afterCompactAccountPresentation(-70);
    reading.identitySource = Source::fileUserInfo;
    reading.displayName = "Ada";
    reading.verifiedUserID = "user";
    reading.workspaceVerified = true;
    reading.workspaceProofObservedAt = afterCompactAccountPresentation(-5);
    inputs.verifiedUnboundDesktop = CodexCLIAccountMetadata::make(std::move(reading));
    const auto facts = CompactAccountPresentation::facts(CodexAccountsDisplaySnapshot(inputs), kCompactAccountPresentationNow, Language::english);
    EXPECT_EQ(values(facts), (std::vector<std::string>{"Ada", "Plus", "40% ⟳", "1 ⟳", "2m ⟳"}));
    // The ink comes from the bare "40%". The marked text "40% ⟳" does not end in a percent sign
    // and would give no colour.
    EXPECT_EQ(facts[2].ink, Ink::metric(*CodexAccountMetricColor::quota("40%")));
    EXPECT_EQ(facts[4].notchValue, "in 2 minutes ⟳");
}

// Without a display name the account reads "Current account" and still counts as available,
// because a verified login is known. The email in the reading is not shown in its place.
TEST(CompactAccountPresentationTests, FreshCommandLineReadingWithoutAccount) {
    const CodexAccountsDisplaySnapshot snapshot(officialInputs(queryReading()));
    const auto facts = CompactAccountPresentation::facts(snapshot, kCompactAccountPresentationNow, Language::english);
    EXPECT_EQ(facts[0].value, "Current account");
    EXPECT_TRUE(facts[0].isAvailable);
    EXPECT_EQ(facts[1].value, "Plus");
    EXPECT_EQ(CompactAccountPresentation::facts(snapshot, kCompactAccountPresentationNow, Language::chinese)[0].value, "当前账号");

    auto withUsage = queryReading("Bob");
    // The fraction 12.5 shows as "13%", so halves round up and not to the nearest even number. A
    // count of 0 is a real reading and is shown, not treated as missing. The reset date lies one
    // second in the past, hence "Pending", and all three usage values carry the mark even though
    // the usage is just five seconds old.
    withUsage.usage = CodexCLIUsageMetadata("pro", 12.5, 0, afterCompactAccountPresentation(-1));
    withUsage.usageObservedAt = afterCompactAccountPresentation(-5);
    const auto usageFacts =
        CompactAccountPresentation::facts(CodexAccountsDisplaySnapshot(officialInputs(withUsage)), kCompactAccountPresentationNow, Language::english);
    EXPECT_EQ(values(usageFacts), (std::vector<std::string>{"Bob", "Pro 200", "13% ⟳", "0 ⟳", "Pending ⟳"}));
}

// Follows the narrowing for the notch: which unavailable facts are dropped, how the account name
// is chosen, and where the mark ends up. Each step builds a new snapshot and passes it to both
// facts and notchFacts, which have to describe the same state.
TEST(CompactAccountPresentationTests, NotchFacts) {
    // The brackets make the route visible: they appear only when notchFacts calls this without an
    // account name. "Alice" therefore comes back unchanged, while the unnamed case below yields
    // "<未获取>".
    const auto localize = [](const std::string& value, const std::optional<std::string>& name) {
        return name ? value : "<" + value + ">";
    };
    const CodexAccountsDisplaySnapshot named(hostInputsCompactAccountPresentation(alice()));
    auto notch = CompactAccountPresentation::notchFacts(
        CompactAccountPresentation::facts(named, kCompactAccountPresentationNow, Language::english), named, kCompactAccountPresentationNow, localize);
    ASSERT_EQ(notch.size(), 5u);
    EXPECT_EQ(notch[0].notchValue, "Alice");
    EXPECT_EQ(notch[0].detail, "Alice");
    EXPECT_TRUE(notch[0].isAvailable);

    // With plan and count unavailable only the plan remains of the two.
    CodexAccountFacts sparse{"a", "Ada", std::nullopt, std::nullopt, "50%", std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, afterCompactAccountPresentation(-1), std::nullopt, false};
    const CodexAccountsDisplaySnapshot sparseSnapshot(hostInputsCompactAccountPresentation(sparse));
    notch = CompactAccountPresentation::notchFacts(
        CompactAccountPresentation::facts(sparseSnapshot, kCompactAccountPresentationNow, Language::english), sparseSnapshot, kCompactAccountPresentationNow, localize);
    std::vector<std::string> ids;
    for (const auto& fact : notch) ids.push_back(fact.id);
    // Plan, count and reset time are all missing here, yet only membership survives as an
    // unavailable entry; count and reset are dropped.
    EXPECT_EQ(ids, (std::vector<std::string>{"account", "membership", "quota"}));
    EXPECT_EQ(notch[0].notchValue, "Ada");
    EXPECT_TRUE(notch[0].isAvailable);

    // An unidentified account is itself the one unavailable fact kept.
    sparse.name.reset();
    const CodexAccountsDisplaySnapshot unnamed(hostInputsCompactAccountPresentation(sparse));
    notch = CompactAccountPresentation::notchFacts(
        CompactAccountPresentation::facts(unnamed, kCompactAccountPresentationNow, Language::english), unnamed, kCompactAccountPresentationNow, localize);
    // With the name gone as well, the account takes the single place for an unavailable fact, so
    // membership is dropped too. That leaves the account and the known quota.
    ASSERT_EQ(notch.size(), 2u);
    EXPECT_EQ(notch[0].notchValue, "<未获取>");
    EXPECT_FALSE(notch[0].isAvailable);
    EXPECT_EQ(notch[1].id, "quota");

    const CodexAccountsDisplaySnapshot pending(officialInputs(queryReading("Bob"), true));
    notch = CompactAccountPresentation::notchFacts(CompactAccountPresentation::facts(pending, kCompactAccountPresentationNow, Language::english),
                                                   pending, kCompactAccountPresentationNow, localize);
    // While the command line observation is pending, only the account remains. Its value is still
    // "Unavailable", but notchValue is "Bob ⟳", so the notch name is taken from the snapshot and
    // not from the fact's value. The detail keeps the plain name.
    ASSERT_EQ(notch.size(), 1u);
    EXPECT_EQ(notch[0].notchValue, "Bob ⟳");
    EXPECT_EQ(notch[0].detail, "Bob");
    EXPECT_EQ(notch[0].value, "Unavailable");

    // The compact presentation's stale mark is carried to available usage facts.
    auto fileReading = queryReading("Bob");
    fileReading.identitySource = Source::officialQuery;
    fileReading.usage = CodexCLIUsageMetadata("plus", 40, 2, afterCompactAccountPresentation(600));
    // Usage is 400 seconds old while the identity is 5 seconds old, and the reset is still 600
    // seconds ahead. The mark therefore comes from age and not from a reset that has passed.
    fileReading.usageObservedAt = afterCompactAccountPresentation(-400);
    const CodexAccountsDisplaySnapshot stale(officialInputs(fileReading));
    notch = CompactAccountPresentation::notchFacts(CompactAccountPresentation::facts(stale, kCompactAccountPresentationNow, Language::english),
                                                   stale, kCompactAccountPresentationNow, localize);
    ASSERT_EQ(notch.size(), 5u);
    // The value stays unmarked; the mark goes on the notch text, and for the reset time on the
    // detail as well.
    EXPECT_EQ(notch[2].value, "40%");
    EXPECT_EQ(notch[2].notchValue, "40% ⟳");
    EXPECT_EQ(notch[3].notchValue, "Reset 2 ⟳");
    EXPECT_EQ(notch[4].detail, "Resets in 10 minutes ⟳");

    std::vector<CompactAccountFact> other{CompactAccountFact::make("shelf", "t", "v", "d", std::nullopt, std::nullopt,
                                                                   Ink::neutral(), true)};
    // A fact whose id is none of the five account ids passes through unchanged, even though the
    // snapshot names an account.
    EXPECT_EQ(CompactAccountPresentation::notchFacts(other, named, kCompactAccountPresentationNow, localize), other);
}

// The next refresh is the moment the rounded-up countdown would change. With 150 seconds left it
// reads 3 minutes and drops to 2 at 120, so the wait is 30. With 60 left, "1m" holds until the
// reset itself. At exactly 86,400 or 3,600 the unit changes just after this instant, so the wait
// is a mere 0.001 seconds; a wait of zero would wake up while the old text still applied.
TEST(CompactAccountPresentationTests, NextRefreshDate) {
    const std::pair<double, double> cases[] = {
        {1.5 * 86'400, 0.5 * 86'400}, {2.5 * 3'600, 0.5 * 3'600}, {150, 30}, {30, 30}, {86'400, 0.001}, {60, 60}, {3'600, 0.001}};
    for (const auto& [remaining, wait] : cases) {
        auto account = alice();
        account.resetsAt = afterCompactAccountPresentation(remaining);
        const auto next = CompactAccountPresentation::nextRefreshDate(CodexAccountsDisplaySnapshot(hostInputsCompactAccountPresentation(account)), kCompactAccountPresentationNow);
        ASSERT_TRUE(next.has_value()) << remaining;
        // Near 700,000,000 seconds, neighbouring doubles lie about 1.2e-7 apart, so a wait of
        // 0.001 cannot come back exactly. The tolerance sits above that spacing and well below the
        // smallest expected wait.
        EXPECT_NEAR(next->secondsSinceReferenceDate - kCompactAccountPresentationNow.secondsSinceReferenceDate, wait, 1e-6) << remaining;
    }
    // Once the reset has passed, or when the snapshot has no reset date at all, there is no
    // countdown left to update and so no date to wait for.
    auto past = alice();
    past.resetsAt = afterCompactAccountPresentation(-1);
    EXPECT_EQ(CompactAccountPresentation::nextRefreshDate(CodexAccountsDisplaySnapshot(hostInputsCompactAccountPresentation(past)), kCompactAccountPresentationNow),
              std::nullopt);
    EXPECT_EQ(CompactAccountPresentation::nextRefreshDate(CodexAccountsDisplaySnapshot::unavailable(), kCompactAccountPresentationNow), std::nullopt);
}

} // namespace
} // namespace tessory::boundary
