// Merging a quota reading and a profile name into the facts of a card: what
// wins over what, what a verified read caches, and what is refused.

#include "AccountController/authorizationupdate/UsageRecording.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using app::ZudoRerazAccount;
using Facts = boundary::CodexAccountFacts;

const platform::WallTime kUsageRecordingNow = platform::WallTime{} + std::chrono::hours(24 * 365 * 40);
constexpr const char* kUsageRecordingNamespace = "namespace-a";

// The controller's fields and a context whose lookups follow the matching
// rule: same namespace, binding and current epoch.
struct Recorder {
    app::SavedAccountFields saved;
    int cacheWrites = 0;
    std::vector<bool> bindingReads;

    std::uint64_t epoch(const app::SeatID& seat) const {
        return saved.accountEpochs.contains(seat) ? saved.accountEpochs.at(seat) : 0;
    }

    app::UsageRecordingContext context() {
        app::UsageRecordingContext context;
        context.namespace_ = kUsageRecordingNamespace;
        context.now = kUsageRecordingNow;
        context.observeBindingRead = [this](const ZudoRerazAccount&, bool verified, const std::string&, std::uint64_t) {
            bindingReads.push_back(verified);
        };
        context.matchingDisplaySnapshot =
            [this](const ZudoRerazAccount& account) -> std::optional<app::DisplaySnapshot> {
            const auto found = saved.displaySnapshots.find(account.seatID());
            if (found == saved.displaySnapshots.end() || found->second.namespace_ != kUsageRecordingNamespace ||
                found->second.bindingID != account.queueBindingID || found->second.epoch != epoch(account.seatID()))
                return std::nullopt;
            return found->second;
        };
        context.matchingMembershipObservation =
            [this](const ZudoRerazAccount& account) -> std::optional<app::MembershipObservation> {
            const auto found = saved.membershipObservations.find(account.seatID());
            if (found == saved.membershipObservations.end() || found->second.bindingID != account.queueBindingID ||
                found->second.epoch != epoch(account.seatID()))
                return std::nullopt;
            return found->second;
        };
        context.persistDisplayCache = [this] { ++cacheWrites; };
        return context;
    }

    Facts record(const app::ZudoRerazUsage& usage, const ZudoRerazAccount& account, bool verified, bool persist,
                 std::optional<std::string> displayName = std::nullopt) {
        return app::recordUsage(context(), saved, usage, account, verified, persist, displayName);
    }
};

ZudoRerazAccount boundAccount() {
    auto account = savedAccount(1);
    account.queueBindingID = platform::Uuid::random();
    return account;
}

app::ZudoRerazUsage usageWithPlan(std::optional<std::string> plan) {
    app::ZudoRerazUsage usage;
    usage.plan_type = std::move(plan);
    return usage;
}

TEST(RecordUsage, AnUnverifiedReadLeavesTheCacheAndTheWithheldBindingAlone) {
    Recorder recorder;
    const auto account = boundAccount();
    recorder.saved.withheldQuotaBindings[account.seatID()] = {kUsageRecordingNamespace, account.queueBindingID, 0};
    const auto facts = recorder.record(usageWithPlan("plus"), account, false, true);
    EXPECT_TRUE(recorder.saved.withheldQuotaBindings.contains(account.seatID()));
    EXPECT_TRUE(recorder.saved.displaySnapshots.empty());
    EXPECT_EQ(recorder.cacheWrites, 0);
    EXPECT_EQ(recorder.bindingReads, std::vector<bool>{false});
    EXPECT_EQ(facts.membership, "plus");
    EXPECT_EQ(facts.quotaObservedAt, platform::SwiftDate::fromSystemTime(kUsageRecordingNow));
}

TEST(RecordUsage, AVerifiedReadCachesUnderTheCurrentBindingAndEpoch) {
    Recorder recorder;
    const auto account = boundAccount();
    recorder.saved.withheldQuotaBindings[account.seatID()] = {kUsageRecordingNamespace, account.queueBindingID, 0};
    const auto facts = recorder.record(usageWithPlan("plus"), account, true, false);
    EXPECT_FALSE(recorder.saved.withheldQuotaBindings.contains(account.seatID()));
    ASSERT_TRUE(recorder.saved.displaySnapshots.contains(account.seatID()));
    const auto& snapshot = recorder.saved.displaySnapshots.at(account.seatID());
    EXPECT_EQ(snapshot.epoch, 0u);
    EXPECT_EQ(snapshot.bindingID, account.queueBindingID);
    EXPECT_EQ(snapshot.facts, facts);
    EXPECT_EQ(recorder.cacheWrites, 0);

    recorder.record(usageWithPlan("plus"), account, true, true);
    EXPECT_EQ(recorder.cacheWrites, 1);
    // A snapshot taken without an epoch entry matches an entry of 0 only.
    recorder.saved.accountEpochs[account.seatID()] = 0;
    EXPECT_TRUE(recorder.context().matchingDisplaySnapshot(account));
    recorder.saved.accountEpochs[account.seatID()] = 1;
    EXPECT_FALSE(recorder.context().matchingDisplaySnapshot(account));
}

TEST(RecordUsage, AGivenNameWinsOverTheCachedOneWhichWinsOverTheReading) {
    Recorder recorder;
    const auto account = boundAccount();
    auto cached = Facts{};
    cached.name = "Cached Name";
    cached.membership = "team";
    recorder.saved.displaySnapshots[account.seatID()] = {kUsageRecordingNamespace, account.queueBindingID, 0, cached};

    EXPECT_EQ(recorder.record(usageWithPlan(std::nullopt), account, false, false, "Given").name, "Given");
    EXPECT_EQ(recorder.record(usageWithPlan(std::nullopt), account, false, false).name, "Cached Name");
    recorder.saved.displaySnapshots.clear();
    const auto fromReading = recorder.record(usageWithPlan(std::nullopt), account, false, false);
    EXPECT_EQ(fromReading.name, app::ZudoRerazUsage{}.facts(account).name);
}

TEST(RecordUsage, MembershipComesFromTheReadingThenTheCacheThenACleanPlan) {
    struct Row {
        const char* name;
        std::optional<std::string> reading;
        std::optional<std::string> cached;
        std::optional<std::string> plan;
        std::optional<std::string> membership;
    };
    const Row rows[] = {
        {"the reading", "pro", "team", "plus", "pro"},
        {"the cache", std::nullopt, "team", "plus", "team"},
        {"the plan, trimmed", std::nullopt, std::nullopt, "  plus\n", "plus"},
        {"an empty plan", std::nullopt, std::nullopt, " \t", std::nullopt},
        {"128 characters", std::nullopt, std::nullopt, std::string(128, 'p'), std::string(128, 'p')},
        {"129 characters", std::nullopt, std::nullopt, std::string(129, 'p'), std::nullopt},
        {"a control character", std::nullopt, std::nullopt, "pl\x01us", std::nullopt},
        {"no plan", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        Recorder recorder;
        auto account = boundAccount();
        account.plan = row.plan;
        if (row.cached) {
            Facts cached;
            cached.membership = row.cached;
            recorder.saved.displaySnapshots[account.seatID()] = {kUsageRecordingNamespace, account.queueBindingID, 0, cached};
        }
        EXPECT_EQ(recorder.record(usageWithPlan(row.reading), account, false, false).membership, row.membership)
            << row.name;
    }
}

TEST(RecordUsage, AnObservedPlanIsKeptForTheBindingAndDatesTheMembership) {
    Recorder recorder;
    const auto account = boundAccount();
    recorder.record(usageWithPlan("pro"), account, false, false);
    ASSERT_TRUE(recorder.saved.membershipObservations.contains(account.seatID()));
    // A later reading without a plan keeps the observed one and its date.
    const auto later = recorder.record(usageWithPlan(std::nullopt), account, false, false);
    EXPECT_EQ(later.membership, "pro");
    EXPECT_EQ(later.membershipObservedAt, platform::SwiftDate::fromSystemTime(kUsageRecordingNow));
    // Under a new binding the observation no longer applies.
    auto rebound = account;
    rebound.queueBindingID = platform::Uuid::random();
    rebound.plan.reset();
    EXPECT_EQ(recorder.record(usageWithPlan(std::nullopt), rebound, false, false).membership, std::nullopt);
}

TEST(RecordProfile, RefusedNamesAndSeatsWithoutFactsChangeNothing) {
    const auto account = boundAccount();
    const std::string refused[] = {"", "  ", "someone@example.com", std::string(129, 'n'), "na\x02me"};
    for (const auto& name : refused) {
        Recorder recorder;
        Facts facts;
        facts.name = "Before";
        recorder.saved.facts[account.seatID()] = facts;
        recorder.saved.displaySnapshots[account.seatID()] = {kUsageRecordingNamespace, account.queueBindingID, 0, facts};
        app::recordProfile(recorder.context(), recorder.saved, name, account);
        EXPECT_EQ(recorder.saved.facts.at(account.seatID()), facts) << name;
        EXPECT_EQ(recorder.cacheWrites, 0) << name;
    }

    Recorder recorder;
    recorder.saved.displaySnapshots[account.seatID()] = {kUsageRecordingNamespace, account.queueBindingID, 0, Facts{}};
    app::recordProfile(recorder.context(), recorder.saved, "Name", account);
    EXPECT_TRUE(recorder.saved.facts.empty());
    EXPECT_EQ(recorder.cacheWrites, 0);
}

TEST(RecordProfile, ATrimmedNameUpdatesTheFactsAndAMatchingSnapshot) {
    Recorder recorder;
    const auto account = boundAccount();
    Facts facts;
    facts.name = "Before";
    facts.remainingQuota = "40%";
    recorder.saved.facts[account.seatID()] = facts;
    recorder.saved.displaySnapshots[account.seatID()] = {kUsageRecordingNamespace, account.queueBindingID, 0, facts};

    app::recordProfile(recorder.context(), recorder.saved, "  New Name\n", account);
    const auto& updated = recorder.saved.facts.at(account.seatID());
    EXPECT_EQ(updated.name, "New Name");
    EXPECT_EQ(updated.remainingQuota, "40%");
    EXPECT_EQ(updated.profileObservedAt, platform::SwiftDate::fromSystemTime(kUsageRecordingNow));
    EXPECT_EQ(recorder.saved.displaySnapshots.at(account.seatID()).facts, updated);
    EXPECT_EQ(recorder.cacheWrites, 1);

    // A snapshot of another binding is left as it was.
    recorder.saved.displaySnapshots[account.seatID()].bindingID = platform::Uuid::random();
    app::recordProfile(recorder.context(), recorder.saved, "Third", account);
    EXPECT_EQ(recorder.saved.displaySnapshots.at(account.seatID()).facts.name, "New Name");
    EXPECT_EQ(recorder.cacheWrites, 1);
}

} // namespace
} // namespace tessory::testing
