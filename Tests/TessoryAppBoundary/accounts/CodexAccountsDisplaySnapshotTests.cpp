/*
 * Checks how a display snapshot narrows its inputs when it is built, and what it then offers as an
 * account, as label and value rows and as colours. Inputs come from hostInputs or officialInputs
 * with a few fields changed; the snapshot is constructed from them and read through its accessors,
 * compactDisplayAccount, compactCurrentFacts or compactPresentation. The flag
 * usesOfficialCLIObservation splits the cases: host mode works from the signed-in login, official
 * mode from the CLI reading and its matched seat. Times are offsets from one fixed instant that is
 * also passed in as the current time, so age limits are tested without a clock.
 */
#include "TessoryAppBoundary/accounts/CodexAccountsDisplaySnapshot.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

using platform::SwiftDate;
using Mode = CodexCLIAccountMetadata::Mode;
using Source = CodexCLIAccountMetadata::IdentitySource;
using Pairs = std::vector<CodexFactPair>;
using Inputs = CodexAccountsDisplaySnapshot::Inputs;

// Passed wherever the snapshot asks for the current time. Whole and half second offsets from this
// size are exact in a double, which lets the tests compare times with EXPECT_EQ.
constexpr SwiftDate kCodexAccountsDisplaySnapshotNow{700'000'000};

// Positive seconds lie after the fixed instant and negative ones before it, so -5 gives
// 699'999'995, a time five seconds old.
SwiftDate afterCodexAccountsDisplaySnapshot(double seconds) { return {kCodexAccountsDisplaySnapshotNow.secondsSinceReferenceDate + seconds}; }

// Fields other than id and name keep their defaults, so comparing a snapshot's account with this
// result also checks that nothing else was filled in.
CodexAccountFacts account(std::string id, std::optional<std::string> name = std::nullopt) {
    CodexAccountFacts facts;
    facts.id = std::move(id);
    facts.name = std::move(name);
    return facts;
}

// Source, workspace, user and instance are constant, so two observations differ just in account id
// and time. Dereferencing the parse result relies on the literal being a well-formed UUID.
CodexCurrentAccountObservation observation(std::string accountID, SwiftDate at) {
    return {CodexCurrentAccountObservation::Source::cliSharedLoginFile, std::move(accountID), "ws", "user",
            *platform::Uuid::parse("11111111-1111-1111-1111-111111111111"), at};
}

// The age, in seconds before the fixed instant, goes to both observedAt and
// workspaceProofObservedAt; a test that needs them apart overrides one afterwards. Such later
// changes are made on the finished value and do not pass through make again. No usage is set, so
// quota values appear only when a test adds them.
CodexCLIAccountMetadata unboundReading(double observedAgo) {
    CodexCLIAccountMetadata reading;
    reading.mode = Mode::chatGPT;
    reading.email = "ada@example.com";
    reading.plan = "team";
    reading.workspaceID = "ws";
    reading.observedAt = afterCodexAccountsDisplaySnapshot(-observedAgo);
    reading.identitySource = Source::fileUserInfo;
    reading.displayName = "Ada";
    reading.verifiedUserID = "user";
    reading.workspaceVerified = true;
    reading.workspaceProofObservedAt = afterCodexAccountsDisplaySnapshot(-observedAgo);
    return CodexCLIAccountMetadata::make(std::move(reading));
}

// Baseline for host mode: nobody known to be signed in, no readings, and a saved list that is
// loaded but empty, which is a different state from an unavailable one.
Inputs hostInputs() {
    return Inputs{
        .currentHostState = CodexCurrentLogin::unknown(),
        .currentAccount = std::nullopt,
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

// The seat is not compared with the saved accounts here, so a test can name a seat that no saved
// account has. Host login stays unknown and the pending flag stays false unless the caller changes
// them.
Inputs officialInputs(std::optional<CodexCLIAccountMetadata> reading, std::optional<std::string> seat,
                      std::vector<CodexAccountFacts> saved) {
    auto inputs = hostInputs();
    inputs.usesOfficialCLIObservation = true;
    inputs.officialCLIAccount = std::move(reading);
    inputs.officialCLIMatchedSeatID = std::move(seat);
    inputs.savedAccountList = CodexSavedAccountList::loaded(std::move(saved));
    return inputs;
}

// The constructor compares the account and the observation with the signed-in id. With login "a"
// and both parts naming "b", both are dropped. The official CLI fields are filled in as well, to
// show that host mode clears them instead of passing them through.
TEST(CodexAccountsDisplaySnapshotTests, HostModeKeepsOnlyPartsThatNameTheSignedInAccount) {
    auto inputs = hostInputs();
    inputs.currentHostState = CodexCurrentLogin::signedIn("a");
    inputs.currentAccount = account("b");
    inputs.observedAt = afterCodexAccountsDisplaySnapshot(-5);
    inputs.currentObservation = observation("b", afterCodexAccountsDisplaySnapshot(-1));
    inputs.officialCLIAccount = unboundReading(1);
    inputs.officialCLIObservationPending = true;
    inputs.officialCLIMatchedSeatID = "a";
    inputs.verifiedUnboundDesktop = unboundReading(1);
    const CodexAccountsDisplaySnapshot dropped(inputs);
    EXPECT_EQ(dropped.currentAccount(), std::nullopt);
    EXPECT_EQ(dropped.currentObservation(), std::nullopt);
    // The newer time, -1, belonged to the dropped observation, so the snapshot falls back to the
    // time given in the inputs, -5.
    EXPECT_EQ(dropped.observedAt(), afterCodexAccountsDisplaySnapshot(-5));
    EXPECT_EQ(dropped.officialCLIAccount(), std::nullopt);
    EXPECT_FALSE(dropped.officialCLIObservationPending());
    EXPECT_EQ(dropped.officialCLIMatchedSeatID(), std::nullopt);

    // Now both ids match the login, so both parts survive and the observation's time, -1, replaces
    // the -5 from the inputs.
    inputs.currentAccount = account("a");
    inputs.currentObservation = observation("a", afterCodexAccountsDisplaySnapshot(-1));
    const CodexAccountsDisplaySnapshot kept(inputs);
    EXPECT_EQ(kept.currentAccount(), account("a"));
    EXPECT_EQ(kept.observedAt(), afterCodexAccountsDisplaySnapshot(-1));
    // The unbound reading survives beside a current account, which wins.
    EXPECT_EQ(kept.compactDisplayAccount(kCodexAccountsDisplaySnapshotNow), account("a"));

    // Ids are compared exactly: "A" is not the signed-in "a", so the account is dropped.
    inputs.currentAccount = account("A");
    EXPECT_EQ(CodexAccountsDisplaySnapshot(inputs).currentAccount(), std::nullopt);

    // Without a signed-in login there is no id to match. An account and an observation that agree
    // with each other are still dropped, and the time stays at -5.
    for (auto login : {CodexCurrentLogin::unknown(), CodexCurrentLogin::signedOut()}) {
        auto other = hostInputs();
        other.currentHostState = login;
        other.currentAccount = account("a");
        other.currentObservation = observation("a", afterCodexAccountsDisplaySnapshot(-1));
        other.observedAt = afterCodexAccountsDisplaySnapshot(-5);
        const CodexAccountsDisplaySnapshot snapshot(other);
        EXPECT_EQ(snapshot.currentAccount(), std::nullopt);
        EXPECT_EQ(snapshot.currentObservation(), std::nullopt);
        EXPECT_EQ(snapshot.observedAt(), afterCodexAccountsDisplaySnapshot(-5));
    }
}

// Official mode sets the host side aside: a signed-in login reads back as unknown, its account is
// gone, and the time is the reading's -3 instead of the -50 in the inputs. The seat is kept
// although the saved list is empty.
TEST(CodexAccountsDisplaySnapshotTests, OfficialModeTakesTheReadingsTime) {
    auto inputs = officialInputs(unboundReading(3), "s", {});
    inputs.currentHostState = CodexCurrentLogin::signedIn("a");
    inputs.currentAccount = account("a");
    inputs.observedAt = afterCodexAccountsDisplaySnapshot(-50);
    const CodexAccountsDisplaySnapshot snapshot(inputs);
    EXPECT_EQ(snapshot.currentHostState(), CodexCurrentLogin::unknown());
    EXPECT_EQ(snapshot.currentAccount(), std::nullopt);
    EXPECT_EQ(snapshot.observedAt(), afterCodexAccountsDisplaySnapshot(-3));
    EXPECT_EQ(snapshot.officialCLIMatchedSeatID(), "s");
    // While an observation is pending, the matched seat is withheld, so nothing can be resolved
    // through it.
    inputs.officialCLIObservationPending = true;
    EXPECT_EQ(CodexAccountsDisplaySnapshot(inputs).officialCLIMatchedSeatID(), std::nullopt);
    // With no reading there is no time at all. Unlike host mode, official mode does not fall back
    // to the -50 in the inputs.
    inputs.officialCLIAccount.reset();
    EXPECT_EQ(CodexAccountsDisplaySnapshot(inputs).observedAt(), std::nullopt);
}

// The unavailable snapshot equals one built from bare host inputs whose list is unavailable. Its
// savedAccounts() is empty, so a caller has to look at savedAccountList() to tell a failed list
// from a loaded one without accounts.
TEST(CodexAccountsDisplaySnapshotTests, Unavailable) {
    const auto& unavailable = CodexAccountsDisplaySnapshot::unavailable();
    EXPECT_TRUE(unavailable.savedAccounts().empty());
    EXPECT_EQ(unavailable.savedAccountList(), CodexSavedAccountList::unavailable());
    EXPECT_NE(unavailable, CodexAccountsDisplaySnapshot(hostInputs()));
    auto inputs = hostInputs();
    inputs.savedAccountList = CodexSavedAccountList::unavailable();
    EXPECT_EQ(unavailable, CodexAccountsDisplaySnapshot(inputs));
    // The unbound desktop reading takes part in equality, so adding one is enough to make two
    // snapshots differ.
    inputs.verifiedUnboundDesktop = unboundReading(1);
    EXPECT_NE(unavailable, CodexAccountsDisplaySnapshot(inputs));

    const auto compact = unavailable.compactPresentation(kCodexAccountsDisplaySnapshotNow);
    // With nothing to show there is still one row, the account label with the "not obtained"
    // placeholder, and no colours, since there is no quota or reset count to colour.
    EXPECT_EQ(compact.facts, (Pairs{{"账号", "未获取"}}));
    EXPECT_EQ(compact.userProvidedAccountName, std::nullopt);
    EXPECT_EQ(compact.planStyle, CodexPlanStyle::unknown);
    EXPECT_EQ(compact.quotaColor, std::nullopt);
    EXPECT_EQ(compact.resetColor, std::nullopt);
}

// In host mode without a current account, a verified unbound reading is turned into an account
// with a fixed id. Its age is measured against the time passed to compactDisplayAccount and not at
// construction, so one snapshot can show the account and later stop showing it.
TEST(CodexAccountsDisplaySnapshotTests, UnboundDesktopAccountLastsNinetySeconds) {
    auto inputs = hostInputs();
    inputs.verifiedUnboundDesktop = unboundReading(90);
    // The reading does hold an address, yet the account built from it must carry none; the name
    // comes from displayName alone.
    inputs.verifiedUnboundDesktop->email = "ada@example.com";
    const CodexAccountsDisplaySnapshot snapshot(inputs);
    const auto shown = snapshot.compactDisplayAccount(kCodexAccountsDisplaySnapshotNow);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->id, "unbound-desktop-display");
    EXPECT_EQ(shown->name, "Ada");
    EXPECT_EQ(shown->email, std::nullopt);
    EXPECT_EQ(shown->membership, "team");
    EXPECT_EQ(shown->remainingQuota, std::nullopt);
    EXPECT_FALSE(shown->quotaIsStale);
    // The reading is 90 s old at the fixed instant, which is still accepted; half a second later
    // it is 90.5 s old and is refused.
    EXPECT_EQ(snapshot.compactDisplayAccount(afterCodexAccountsDisplaySnapshot(0.5)), std::nullopt);
    // Seen from -91, the reading at -90 lies one second in the future, and that is refused too.
    EXPECT_EQ(snapshot.compactDisplayAccount(afterCodexAccountsDisplaySnapshot(-91)), std::nullopt);

    // A name containing "@" or only spaces is left out, but the account is still returned; the
    // dereference below depends on that.
    for (const char* name : {"ada@x", "  "}) {
        auto unnamed = hostInputs();
        unnamed.verifiedUnboundDesktop = unboundReading(1);
        unnamed.verifiedUnboundDesktop->displayName = name;
        EXPECT_EQ(CodexAccountsDisplaySnapshot(unnamed).compactDisplayAccount(kCodexAccountsDisplaySnapshotNow)->name, std::nullopt);
    }

    // One age of the usage data in seconds, whether the quota should reach the account, and
    // whether it should be marked stale.
    struct UsageCase {
        double usageAgo;
        bool hasQuota;
        bool stale;
    };
    // The reading is 1 s old in each case, so the age of the usage decides alone: 60 s is fresh,
    // 70 s is shown but stale, and 95 s is dropped. Dropped usage reports stale as false because
    // no quota is left to mark.
    for (const auto& [usageAgo, hasQuota, stale] : {UsageCase{70, true, true}, UsageCase{60, true, false},
                                                    UsageCase{95, false, false}}) {
        auto withUsage = hostInputs();
        withUsage.verifiedUnboundDesktop = unboundReading(1);
        // The reset time lies 600 s ahead, so a passed reset cannot be what makes the quota stale.
        // The 99.5 percent rounds up to "100%".
        withUsage.verifiedUnboundDesktop->usage = CodexCLIUsageMetadata("plus", 99.5, 2, afterCodexAccountsDisplaySnapshot(600));
        withUsage.verifiedUnboundDesktop->usageObservedAt = afterCodexAccountsDisplaySnapshot(-usageAgo);
        const auto facts = CodexAccountsDisplaySnapshot(withUsage).compactDisplayAccount(kCodexAccountsDisplaySnapshotNow);
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->remainingQuota.has_value(), hasQuota) << usageAgo;
        EXPECT_EQ(facts->quotaIsStale, stale) << usageAgo;
        // The plan carried by the usage wins while the usage counts; once it is dropped, the
        // reading's own "team" comes back.
        EXPECT_EQ(facts->membership, hasQuota ? "plus" : "team");
        EXPECT_EQ(facts->quotaObservedAt.has_value(), hasQuota);
        if (hasQuota) {
            EXPECT_EQ(facts->remainingQuota, "100%");
        }
    }

    auto query = hostInputs();
    query.verifiedUnboundDesktop = unboundReading(1);
    // The source matters as well as the age: an officialQuery reading only 1 s old is not accepted
    // as the unbound desktop account.
    query.verifiedUnboundDesktop->identitySource = Source::officialQuery;
    EXPECT_EQ(CodexAccountsDisplaySnapshot(query).compactDisplayAccount(kCodexAccountsDisplaySnapshotNow), std::nullopt);
}

// Official mode looks up the matched seat among the saved accounts. It needs a finished
// observation, a loaded list and exactly one account with that id; here the reading has no usage,
// and the saved account comes back unchanged.
TEST(CodexAccountsDisplaySnapshotTests, OfficialModeDisplayAccount) {
    auto queryReading = unboundReading(10);
    queryReading.identitySource = Source::officialQuery;
    const auto saved = account("s", "Saved");
    EXPECT_EQ(CodexAccountsDisplaySnapshot(officialInputs(queryReading, "s", {saved})).compactDisplayAccount(kCodexAccountsDisplaySnapshotNow), saved);
    auto pending = officialInputs(queryReading, "s", {saved});
    pending.officialCLIObservationPending = true;
    EXPECT_EQ(CodexAccountsDisplaySnapshot(pending).compactDisplayAccount(kCodexAccountsDisplaySnapshotNow), std::nullopt);
    // Two saved entries share the id "s", so the seat is ambiguous and no account is returned
    // instead of the first one.
    EXPECT_EQ(CodexAccountsDisplaySnapshot(officialInputs(queryReading, "s", {saved, saved})).compactDisplayAccount(kCodexAccountsDisplaySnapshotNow),
              std::nullopt);
    auto loading = officialInputs(queryReading, "s", {saved});
    // A list that is still loading yields no account, even though the seat is already matched.
    loading.savedAccountList = CodexSavedAccountList::loading();
    EXPECT_EQ(CodexAccountsDisplaySnapshot(loading).compactDisplayAccount(kCodexAccountsDisplaySnapshotNow), std::nullopt);

    // The same seat and list gave the saved account above; adding usage that is 1 s old to the
    // reading makes the result empty.
    auto withUsage = queryReading;
    withUsage.usage = CodexCLIUsageMetadata({}, 5, {}, {});
    withUsage.usageObservedAt = afterCodexAccountsDisplaySnapshot(-1);
    EXPECT_EQ(CodexAccountsDisplaySnapshot(officialInputs(withUsage, "s", {saved})).compactDisplayAccount(kCodexAccountsDisplaySnapshotNow),
              std::nullopt);

    auto futureProof = unboundReading(10);
    // The reading is 10 s old, but its workspace proof lies 1 s ahead of the current time, which
    // is enough to refuse it.
    futureProof.workspaceProofObservedAt = afterCodexAccountsDisplaySnapshot(1);
    EXPECT_EQ(CodexAccountsDisplaySnapshot(officialInputs(futureProof, "s", {saved})).compactDisplayAccount(kCodexAccountsDisplaySnapshotNow),
              std::nullopt);
    auto oldProof = unboundReading(10);
    // An old proof is no obstacle on this path: at 600 s the saved account is still returned.
    // displayAccount on the reading itself is stricter and refuses a proof of 91 s.
    oldProof.workspaceProofObservedAt = afterCodexAccountsDisplaySnapshot(-600);
    EXPECT_EQ(CodexAccountsDisplaySnapshot(officialInputs(oldProof, "s", {saved})).compactDisplayAccount(kCodexAccountsDisplaySnapshotNow), saved);
}

// Rows come in a fixed order: account, plan, quota, refresh count, reset time. Rows without a
// value are left out, apart from the placeholders tested in the table further down.
TEST(CodexAccountsDisplaySnapshotTests, HostModeCompactPresentation) {
    // The values are given by position, and several neighbours are optionals of the same type, so
    // reordering the fields of CodexAccountFacts could shift them without a compile error. The
    // time 7'200 s ahead is what the reset row shows as two hours.
    CodexAccountFacts alice{"a", "Alice", std::nullopt, "plus", "63%", 2, afterCodexAccountsDisplaySnapshot(7'200), std::nullopt, std::nullopt,
                            afterCodexAccountsDisplaySnapshot(-10), std::nullopt, false};
    auto inputs = hostInputs();
    inputs.currentHostState = CodexCurrentLogin::signedIn("a");
    inputs.currentAccount = alice;
    auto compact = CodexAccountsDisplaySnapshot(inputs).compactPresentation(kCodexAccountsDisplaySnapshotNow);
    EXPECT_EQ(compact.facts, (Pairs{{"账号", "Alice"}, {"会员", "Plus"}, {"额度", "63%"}, {"刷新", "Reset 2"}, {"重置", "2 小时后"}}));
    EXPECT_EQ(compact.planStyle, CodexPlanStyle::plus);
    EXPECT_EQ(compact.quotaColor, CodexAccountMetricColor::quota("63%"));
    EXPECT_EQ(compact.resetColor, CodexAccountMetricColor::resetReady);
    EXPECT_EQ(compact.userProvidedAccountName, "Alice");

    // At 301 s the quota, refresh and reset rows gain the "⟳" mark, while the account and plan
    // rows stay plain. The age alone causes this, as quotaIsStale is still false.
    inputs.currentAccount->quotaObservedAt = afterCodexAccountsDisplaySnapshot(-301);
    compact = CodexAccountsDisplaySnapshot(inputs).compactPresentation(kCodexAccountsDisplaySnapshotNow);
    EXPECT_EQ(compact.facts, (Pairs{{"账号", "Alice"}, {"会员", "Plus"}, {"额度", "63% ⟳"}, {"刷新", "Reset 2 ⟳"},
                                    {"重置", "2 小时后 ⟳"}}));
    // A reset time one second in the past is shown as "waiting for update" instead of a negative
    // duration; the mark remains because the quota is still 301 s old.
    inputs.currentAccount->resetsAt = afterCodexAccountsDisplaySnapshot(-1);
    EXPECT_EQ(CodexAccountsDisplaySnapshot(inputs).compactCurrentFacts(kCodexAccountsDisplaySnapshotNow).back(), (CodexFactPair{"重置", "等待更新 ⟳"}));

    // Facts for the signed-in account and the exact rows, in order, that they should produce.
    struct Case {
        CodexAccountFacts facts;
        Pairs expected;
    };
    auto zero = account("a");
    // Zero is a real count and gets its own row, "Reset 0". The quota text below is the "not
    // obtained" placeholder and counts as missing, so it gets no row.
    zero.quotaRefreshCount = 0;
    zero.remainingQuota = "未获取";
    auto planOnly = account("a");
    planOnly.membership = "pro";
    // The plan placeholder depends on the name: a named account without a plan gets a "not
    // obtained" plan row, while an account with neither shows just the account placeholder. A
    // known plan is shown even when the name is missing.
    const Case cases[] = {
        {account("a", "Ada"), {{"账号", "Ada"}, {"会员", "未获取"}}},
        {account("a"), {{"账号", "未获取"}}},
        {planOnly, {{"账号", "未获取"}, {"会员", "Pro 200"}}},
        {zero, {{"账号", "未获取"}, {"刷新", "Reset 0"}}},
    };
    for (const auto& testCase : cases) {
        // Each case uses the id "a" because the login is still "a"; another id would be dropped by
        // the constructor before any row was built.
        inputs.currentAccount = testCase.facts;
        EXPECT_EQ(CodexAccountsDisplaySnapshot(inputs).compactCurrentFacts(kCodexAccountsDisplaySnapshotNow), testCase.expected);
    }
    inputs.currentAccount = zero;
    compact = CodexAccountsDisplaySnapshot(inputs).compactPresentation(kCodexAccountsDisplaySnapshotNow);
    // A count of zero selects the exhausted colour, and the placeholder quota text yields no quota
    // colour.
    EXPECT_EQ(compact.resetColor, CodexAccountMetricColor::exhausted);
    EXPECT_EQ(compact.quotaColor, std::nullopt);
}

// The login is known but no account facts came with it, so the text depends on the saved list. If
// the id is in the list, the row says that details are still to come; if a loaded list lacks it,
// the row says the account is not bound.
TEST(CodexAccountsDisplaySnapshotTests, HostModeWithoutDisplayAccount) {
    auto inputs = hostInputs();
    inputs.currentHostState = CodexCurrentLogin::signedIn("a");
    inputs.currentObservation = observation("a", afterCodexAccountsDisplaySnapshot(-1));
    inputs.savedAccountList = CodexSavedAccountList::loaded({account("a")});
    EXPECT_EQ(CodexAccountsDisplaySnapshot(inputs).compactCurrentFacts(kCodexAccountsDisplaySnapshotNow), (Pairs{{"账号", "已识别 · 资料待获取"}}));
    // A loading list cannot prove that the account is unbound, so the wording stays at details to
    // come.
    inputs.savedAccountList = CodexSavedAccountList::loading();
    EXPECT_EQ(CodexAccountsDisplaySnapshot(inputs).compactCurrentFacts(kCodexAccountsDisplaySnapshotNow), (Pairs{{"账号", "已识别 · 资料待获取"}}));
    inputs.savedAccountList = CodexSavedAccountList::loaded({account("b")});
    EXPECT_EQ(CodexAccountsDisplaySnapshot(inputs).compactCurrentFacts(kCodexAccountsDisplaySnapshotNow), (Pairs{{"账号", "已识别 · 未绑定"}}));

    auto unbound = hostInputs();
    unbound.verifiedUnboundDesktop = unboundReading(1);
    // Losing the name does not hide the plan: "team" is still shown as "Biz", beside the account
    // placeholder.
    unbound.verifiedUnboundDesktop->displayName.reset();
    const auto compact = CodexAccountsDisplaySnapshot(unbound).compactPresentation(kCodexAccountsDisplaySnapshotNow);
    EXPECT_EQ(compact.facts, (Pairs{{"账号", "未获取"}, {"会员", "Biz"}}));
    EXPECT_EQ(compact.userProvidedAccountName, std::nullopt);
    EXPECT_EQ(compact.planStyle, CodexPlanStyle::team);
}

// Follows the choice of name. A matched saved account supplies it when the observation is
// finished; while the observation is pending, or when no seat is matched, the reading's own "Bob"
// is used.
TEST(CodexAccountsDisplaySnapshotTests, OfficialModeCompactPresentation) {
    auto reading = unboundReading(10);
    reading.identitySource = Source::officialQuery;
    reading.displayName = "Bob";
    auto pending = officialInputs(reading, "s", {account("s", "Saved")});
    // Pending hides the seat, so "Saved" is not used. The mark is added to the row text only;
    // userProvidedAccountName stays a plain "Bob".
    pending.officialCLIObservationPending = true;
    auto compact = CodexAccountsDisplaySnapshot(pending).compactPresentation(kCodexAccountsDisplaySnapshotNow);
    EXPECT_EQ(compact.facts, (Pairs{{"账号", "Bob ⟳"}, {"会员", "Biz"}}));
    EXPECT_EQ(compact.userProvidedAccountName, "Bob");

    // Spaces around the saved name are trimmed both in the row and in userProvidedAccountName.
    compact = CodexAccountsDisplaySnapshot(officialInputs(reading, "s", {account("s", " Saved ")})).compactPresentation(kCodexAccountsDisplaySnapshotNow);
    EXPECT_EQ(compact.facts, (Pairs{{"账号", "Saved"}, {"会员", "Biz"}}));
    EXPECT_EQ(compact.userProvidedAccountName, "Saved");
    EXPECT_EQ(compact.planStyle, CodexPlanStyle::team);

    // The saved name contains "@" and is not shown. The reading's "Bob" does not step in for it;
    // the row says that the name was not obtained.
    compact = CodexAccountsDisplaySnapshot(officialInputs(reading, "s", {account("s", "s@x")})).compactPresentation(kCodexAccountsDisplaySnapshotNow);
    EXPECT_EQ(compact.facts, (Pairs{{"账号", "姓名未获取"}, {"会员", "Biz"}}));
    EXPECT_EQ(compact.userProvidedAccountName, std::nullopt);

    EXPECT_EQ(CodexAccountsDisplaySnapshot(officialInputs(std::nullopt, "s", {})).compactCurrentFacts(kCodexAccountsDisplaySnapshotNow),
              (Pairs{{"账号", "未获取"}}));

    auto withUsage = reading;
    // The usage's "pro" replaces the reading's "team", 41.5 rounds up to 42%, and a reset 120 s
    // ahead reads as two minutes. The zero count still has a row and takes the exhausted colour.
    withUsage.usage = CodexCLIUsageMetadata("pro", 41.5, 0, afterCodexAccountsDisplaySnapshot(120));
    withUsage.usageObservedAt = afterCodexAccountsDisplaySnapshot(-10);
    compact = CodexAccountsDisplaySnapshot(officialInputs(withUsage, std::nullopt, {})).compactPresentation(kCodexAccountsDisplaySnapshotNow);
    EXPECT_EQ(compact.facts, (Pairs{{"账号", "Bob"}, {"会员", "Pro 200"}, {"额度", "42%"}, {"刷新", "Reset 0"}, {"重置", "2 分钟后"}}));
    EXPECT_EQ(compact.planStyle, CodexPlanStyle::proMore);
    EXPECT_EQ(compact.quotaColor, CodexAccountMetricColor::quota("42%"));
    EXPECT_EQ(compact.resetColor, CodexAccountMetricColor::exhausted);
}

} // namespace
} // namespace tessory::boundary
