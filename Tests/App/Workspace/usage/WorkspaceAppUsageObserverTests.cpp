// Observing the front application: what begins and ends an observation, the
// application in front at the start is not counted, and stale scans never
// count.

#include "Workspace/usage/WorkspaceAppUsageObserver.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using platform::SwiftDate;

// Stands in for the system side of the observer: the test sets what the host reports, calls the
// stored callback to bring an application to the front, and reads the counters to see what the
// observer asked for.
class WorkspaceAppUsageObserverFixtureHost final : public WorkspaceAppUsageObserver::Host {
public:
    // A refused subscription keeps no callback, so a test with notices switched off has nothing to
    // fire.
    bool subscribe(std::function<void(const WorkspaceRunningApplication&)> next) override {
        if (!notices) return false;
        activated = std::move(next);
        return true;
    }
    // Emptying the callback lets a test see that the observer has unsubscribed. Calling it after
    // that would throw std::bad_function_call.
    void unsubscribe() override { activated = nullptr; }
    std::optional<WorkspaceRunningApplication> frontmost() const override { return front; }
    const std::vector<WorkspaceAppCandidate>& entries() const override { return candidates; }
    // Time stands still here, so differences in counts come from the order of activations and not
    // from their age.
    SwiftDate now() const override { return {800'000'000}; }
    void saveUsage(const WorkspaceAppUsageRecord& usage) override { saved.push_back(usage); }
    void refreshRanking(SwiftDate) override { ++rankings; }
    void startScan() override { ++scans; }
    void cancelScan() override { ++cancels; }
    bool scanned() const override { return hasScanned; }
    bool loading() const override { return isLoading; }

    bool notices = true;
    std::optional<WorkspaceRunningApplication> front;
    std::vector<WorkspaceAppCandidate> candidates{{"/apps/A.app", "A", "org.example.a", true},
                                                  {"/apps/B.app", "B", "org.example.b", true}};
    std::function<void(const WorkspaceRunningApplication&)> activated;
    std::vector<WorkspaceAppUsageRecord> saved;
    int rankings = 0, scans = 0, cancels = 0;
    bool hasScanned = false, isLoading = false;
};

// Application a is in front at the start, so enabling saves nothing but still ranks once and scans
// once. Going to b and back to a then gives each a count of 1; a would have 2 if its first stay
// had been counted.
TEST(WorkspaceAppUsageObserverTests, TheFrontApplicationAtTheStartIsSeenNotCounted) {
    WorkspaceAppUsageObserverFixtureHost host;
    host.front = WorkspaceRunningApplication{true, false, "org.example.a", "/apps/A.app"};
    WorkspaceAppUsageTracker tracker;
    WorkspaceAppUsageObserver observer(tracker, host);
    observer.setUsageObservationEnabled(true);
    EXPECT_TRUE(observer.observing());
    EXPECT_TRUE(host.saved.empty());
    EXPECT_EQ(host.rankings, 1);
    EXPECT_EQ(host.scans, 1);
    observer.setUsageObservationEnabled(true); // already on
    EXPECT_EQ(host.scans, 1);

    host.activated(WorkspaceRunningApplication{true, false, "org.example.b", "/apps/B.app"});
    ASSERT_EQ(host.saved.size(), 1u);
    EXPECT_EQ(host.saved.back().at("org.example.b").count, 1);
    host.activated(WorkspaceRunningApplication{true, false, "org.example.a", "/apps/A.app"});
    EXPECT_EQ(host.saved.back().at("org.example.a").count, 1);

    // Switching off also clears what the tracker holds about the front application, and cancels
    // the scan once.
    observer.setUsageObservationEnabled(false);
    EXPECT_FALSE(host.activated);
    EXPECT_FALSE(tracker.frontmost);
    EXPECT_FALSE(tracker.lastFrontmostID);
    EXPECT_EQ(host.cancels, 1);
}

// A refused subscription leaves the observer not observing and starts no scan. The two later
// attempts have working notices, and there a running scan and then a completed one each keep the
// scan count at 0.
TEST(WorkspaceAppUsageObserverTests, NoNoticesNoObservationAndNoScanWhileOneRunsOrCompleted) {
    WorkspaceAppUsageObserverFixtureHost host;
    host.notices = false;
    WorkspaceAppUsageTracker tracker;
    WorkspaceAppUsageObserver observer(tracker, host);
    observer.setUsageObservationEnabled(true);
    EXPECT_FALSE(observer.observing());
    host.notices = true;
    host.isLoading = true;
    observer.setUsageObservationEnabled(true);
    EXPECT_EQ(host.scans, 0);
    // Enabling an observer that is already on does nothing, so it has to be switched off before
    // the completed scan can be tested.
    observer.setUsageObservationEnabled(false);
    host.isLoading = false;
    host.hasScanned = true;
    observer.setUsageObservationEnabled(true);
    EXPECT_EQ(host.scans, 0);
}

// Each scan gets a number from begin, and finish accepts only the number that is still current. A
// newer begin or a cancel makes an older number stale, so results arriving late are dropped.
TEST(WorkspaceAppScanGenerationsTests, OnlyTheLatestUncancelledScanCounts) {
    WorkspaceAppScanGenerations generations;
    const auto first = generations.begin();
    const auto second = generations.begin(); // supersedes the first
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(generations.finish(*first));
    EXPECT_TRUE(generations.finish(*second));
    const auto third = generations.begin();
    generations.cancel();
    EXPECT_FALSE(generations.finish(*third));

    WorkspaceAppScanGenerations last;
    // Starting one below the maximum leaves room for exactly one more scan. The begin after it
    // returns nothing instead of wrapping round to a number that an old scan might still hold.
    last.startAtForTesting(std::numeric_limits<std::uint64_t>::max() - 1);
    const auto final = last.begin();
    ASSERT_TRUE(final);
    EXPECT_EQ(*final, std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(last.begin()); // cancelled, and the counter is at its end
    EXPECT_EQ(last.current(), std::numeric_limits<std::uint64_t>::max());
}

} // namespace
} // namespace tessory::app
