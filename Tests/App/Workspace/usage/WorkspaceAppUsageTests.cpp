// Application suggestions: allowed identifiers, the recent window, the bounded
// usage record, counting activations once per stay in front, and the ranking.

#include "Workspace/usage/WorkspaceAppUsage.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

namespace Rules = WorkspaceAppUsageRules;
using platform::SwiftDate;

// Seconds in a day; dates in these tests are counted in seconds.
constexpr double kDay = 86400;
const SwiftDate kNow{800'000'000};
// A negative argument gives a time ahead of now: ago(-60) is one minute in the future.
SwiftDate ago(double seconds) { return {kNow.secondsSinceReferenceDate - seconds}; }

TEST(WorkspaceAppUsageTests, OnlyOtherMakersIdentifiersAreAllowed) {
    struct Case {
        const char* identifier;
        bool allowed;
    };
    for (auto c : std::vector<Case>{{"", false},
                                    {"tessory.mac", false},
                                    {"TESSORY.Mac", false},
                                    {"tessory.mac.preview", false},
                                    {"tessory.macx", true},
                                    {"org.example.editor", true}})
        EXPECT_EQ(Rules::allowedIdentifier(c.identifier), c.allowed) << c.identifier;
}

// Both edges are checked to the second. Exactly thirty days old is out and one second younger is
// in; sixty seconds ahead is in and sixty-one is out.
TEST(WorkspaceAppUsageTests, RecentIsTheLastThirtyDaysAndAMinuteAhead) {
    EXPECT_FALSE(Rules::recent(ago(30 * kDay), kNow));
    EXPECT_TRUE(Rules::recent(ago(30 * kDay - 1), kNow));
    EXPECT_TRUE(Rules::recent(ago(-60), kNow));
    EXPECT_FALSE(Rules::recent(ago(-61), kNow));
}

// The entries are one minute apart with app0 the newest, so app63 is the last of 64 to fit. Four
// of the invalid entries carry the current time: if the cut came before the validity check they
// would take four places and push app63 out.
TEST(WorkspaceAppUsageTests, TheRecordKeepsTheSixtyFourLatestValidEntries) {
    WorkspaceAppUsageRecord usage;
    for (int index = 0; index < 70; ++index) usage["org.example.app" + std::to_string(index)] = {1, ago(index * 60.0)};
    usage["org.example.zero"] = {0, kNow};
    usage["org.example.toomany"] = {10001, kNow};
    // An identifier of 257 characters is too long. It has no check of its own, but if it were kept
    // it would take the place of app63.
    usage[std::string(257, 'a')] = {1, kNow};
    usage["org.example.old"] = {5, ago(31 * kDay)};
    usage["tessory.mac"] = {5, kNow};
    const auto bounded = Rules::boundedUsage(usage, kNow);
    EXPECT_EQ(bounded.size(), 64u);
    EXPECT_TRUE(bounded.contains("org.example.app63"));
    EXPECT_FALSE(bounded.contains("org.example.app64"));
    for (const char* dropped : {"org.example.zero", "org.example.toomany", "org.example.old", "tessory.mac"})
        EXPECT_FALSE(bounded.contains(dropped)) << dropped;
}

// The encoded text is compared exactly, so a change in key names, key order or number format fails
// here. Decoding gives nothing at all for an array, a count given as text, a missing date, a
// repeated identifier or cut-off text; it does not keep the readable part.
TEST(WorkspaceAppUsageTests, TheRecordSurvivesItsJsonForm) {
    WorkspaceAppUsageRecord usage{{"org.example.editor", {3, SwiftDate{789.25}}}};
    EXPECT_EQ(Rules::decode(Rules::encode(usage)), usage);
    EXPECT_EQ(Rules::encode(usage), R"({"org.example.editor":{"count":3,"lastUsed":789.25}})");
    for (const char* bad : {"[]", R"({"a":{"count":"3","lastUsed":1}})", R"({"a":{"count":1}})",
                            R"({"a":{"count":1,"lastUsed":1},"a":{"count":2,"lastUsed":1}})", "{"})
        EXPECT_EQ(Rules::decode(bad), std::nullopt) << bad;
}

class WorkspaceAppUsageTrackerTests : public ::testing::Test {
protected:
    WorkspaceRunningApplication running(const std::string& identifier, const std::string& path) const {
        return {true, false, identifier, path};
    }
    // The identifiers have capitals here while the tests read the record with lower-case keys, so
    // matching has to ignore case. The hidden entry has its last flag off, which makes it known
    // but not counted.
    std::vector<WorkspaceAppCandidate> entries{
        {"/apps/A.app", "A", "org.example.A", true},
        {"/apps/B.app", "B", "org.example.B", true},
        {"/apps/Hidden.app", "Hidden", "org.example.hidden", false},
    };
    WorkspaceAppUsageTracker tracker;
};

// The third argument says whether the activation may count. A is first seen without counting, and
// its repeat is still the same stay. The sequence B, A, B, A then changes the front application
// four times and gives each a count of 2.
TEST_F(WorkspaceAppUsageTrackerTests, AnApplicationIsCountedOncePerStayInFront) {
    using Outcome = WorkspaceAppUsageTracker::Outcome;
    EXPECT_EQ(tracker.recordActivation(running("org.example.A", "/apps/A.app"), false, entries, kNow), Outcome::seen);
    EXPECT_FALSE(tracker.usage.contains("org.example.a")); // in front when observation began: not counted
    EXPECT_EQ(tracker.recordActivation(running("org.example.A", "/apps/A.app"), true, entries, kNow), Outcome::seen);
    EXPECT_EQ(tracker.recordActivation(running("org.example.B", "/apps/B.app"), true, entries, kNow), Outcome::counted);
    EXPECT_EQ(tracker.recordActivation(running("org.example.A", "/apps/A.app"), true, entries, kNow), Outcome::counted);
    EXPECT_EQ(tracker.recordActivation(running("org.example.B", "/apps/B.app"), true, entries, kNow), Outcome::counted);
    EXPECT_EQ(tracker.recordActivation(running("org.example.A", "/apps/A.app"), true, entries, kNow), Outcome::counted);
    EXPECT_EQ(tracker.usage.at("org.example.a").count, 2);
    EXPECT_EQ(tracker.usage.at("org.example.b").count, 2);
    EXPECT_EQ(tracker.observedPathByID.at("org.example.a"), "/apps/A.app");
    // Another copy at another path, an application not offered, and an unidentifiable one.
    EXPECT_EQ(tracker.recordActivation(running("org.example.B", "/elsewhere/B.app"), true, entries, kNow), Outcome::seen);
    // The hidden application is in the list with this very path, so only its flag keeps it from
    // being counted.
    EXPECT_EQ(tracker.recordActivation(running("org.example.hidden", "/apps/Hidden.app"), true, entries, kNow), Outcome::seen);
    // Without an identifier the activation is ignored, yet it still clears the remembered front
    // application, because the earlier one is no longer in front.
    EXPECT_EQ(tracker.recordActivation({true, false, std::nullopt, "/apps/X.app"}, true, entries, kNow), Outcome::ignored);
    EXPECT_FALSE(tracker.frontmost);
    EXPECT_FALSE(tracker.lastFrontmostID);
}

// A count of 10000 stays there after another activation. The entry last used 40 days ago starts
// again at 1 instead of going on to 41.
TEST_F(WorkspaceAppUsageTrackerTests, CountsStopAtTheCapAndRestartAfterThirtyDays) {
    tracker.usage["org.example.a"] = {10000, ago(kDay)};
    tracker.usage["org.example.b"] = {40, ago(40 * kDay)};
    tracker.recordActivation(running("org.example.A", "/apps/A.app"), true, entries, kNow);
    tracker.recordActivation(running("org.example.B", "/apps/B.app"), true, entries, kNow);
    EXPECT_EQ(tracker.usage.at("org.example.a").count, 10000);
    EXPECT_EQ(tracker.usage.at("org.example.b").count, 1);
}

// Y and Z have equal counts and dates, so the path decides and Y.app comes before Z.app. Launched
// was opened a minute ago but has no counted use, so it follows Counted, last used ten days ago.
// Never has neither and is left out.
TEST(WorkspaceAppUsageRankingTests, CountedUseRanksFirstThenTheLatestThenThePath) {
    const std::vector<WorkspaceAppCandidate> candidates{
        {"/apps/Launched.app", "Launched", "org.example.launched", true},
        {"/apps/Counted.app", "Counted", "org.example.counted", true},
        {"/apps/Z.app", "Z", "org.example.z", true},
        {"/apps/Y.app", "Y", "org.example.y", true},
        {"/apps/Never.app", "Never", "org.example.never", true},
    };
    const WorkspaceAppUsageRecord usage{{"org.example.counted", {1, ago(10 * kDay)}},
                                        {"org.example.z", {3, ago(kDay)}},
                                        {"org.example.y", {3, ago(kDay)}}};
    // Launch times are looked up by path, whereas the usage record is looked up by identifier.
    const std::map<std::string, SwiftDate, std::less<>> launched{{"/apps/Launched.app", ago(60)}};
    const auto ranked = Rules::rank(candidates, usage, launched, {}, kNow);
    std::vector<std::string> names;
    for (const auto& candidate : ranked) names.push_back(candidate.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Y", "Z", "Counted", "Launched"}));
}

// Both copies have the same identifier, so the record alone cannot tell which one was used, and
// neither is ranked. Once an observed path is given, the copy at that path gets the record and the
// other stays out.
TEST(WorkspaceAppUsageRankingTests, TwoCopiesShareTheRecordOnlyThroughTheObservedPath) {
    const std::vector<WorkspaceAppCandidate> copies{
        {"/apps/Editor.app", "Editor", "org.example.editor", true},
        {"/old/Editor.app", "Old Editor", "org.example.editor", true},
    };
    const WorkspaceAppUsageRecord usage{{"org.example.editor", {5, ago(kDay)}}};
    EXPECT_TRUE(Rules::rank(copies, usage, {}, {}, kNow).empty());
    const auto observed = Rules::rank(copies, usage, {}, {{"org.example.editor", "/old/Editor.app"}}, kNow);
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_EQ(observed.front().path, "/old/Editor.app");
}

} // namespace
} // namespace tessory::app
