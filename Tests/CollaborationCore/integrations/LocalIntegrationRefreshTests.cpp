// The integration refresh: one flight at a time, its completion delivered
// on the main executor after begin() returned and only for an accepted
// begin(), nothing delivered to a lifecycle released mid-flight, and the
// discovery run on the worker pool.

#include "CollaborationCore/integrations/LocalIntegrationRefresh.hpp"

#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/WorkerPoolManual.hpp"

#include <gtest/gtest.h>

namespace tessory::collaboration {
namespace {

LocalIntegrationRecord discovered(std::string id, std::string name) {
    LocalIntegrationRecord record;
    record.id = std::move(id);
    record.displayName = std::move(name);
    return record;
}

// Numbers its runs in the source label, so a delivered snapshot tells which discovery produced it.
struct CountingDiscoverer final : LocalIntegrationDiscovering {
    int runs = 0;
    LocalIntegrationSnapshot discover() override {
        ++runs;
        return {{discovered("codex", "Codex")}, std::nullopt, "run " + std::to_string(runs)};
    }
};

// Member order matters: members are built from top to bottom, and the lifecycle's initialiser uses
// the three above it. Destruction goes the other way, so the fixture lets go of the lifecycle
// before the executors are destroyed.
struct Fixture {
    platform::ManualExecutor main;
    platform::ManualWorkerPool workers;
    std::shared_ptr<CountingDiscoverer> discoverer = std::make_shared<CountingDiscoverer>();
    std::shared_ptr<LocalIntegrationRefreshLifecycle> lifecycle =
        LocalIntegrationRefreshLifecycle::make(main, LocalIntegrationRefreshWorker::refresh(discoverer, workers));

    // Work passes from the main executor to the pool and back, so one round is not enough and the
    // loop goes on until neither queue ran anything. The sum calls both in each round; with || the
    // pool would be skipped whenever the main executor had run something.
    void settle() {
        while (main.runAll() + workers.runAll() > 0) {
        }
    }
};

TEST(LocalIntegrationRefreshTests, OneFlightAtATimeAndOnlyItsCompletionIsCalled) {
    Fixture fixture;
    EXPECT_FALSE(fixture.lifecycle->isInFlight());
    std::vector<std::string> delivered;
    // The completions capture locals by reference, so settle() has to run them before the test
    // returns.
    EXPECT_TRUE(fixture.lifecycle->begin([&](LocalIntegrationSnapshot s) { delivered.push_back("first " + s.sourceLabel); }));
    EXPECT_TRUE(fixture.lifecycle->isInFlight());
    // A refused begin() discards its completion instead of queueing it; "second" does not turn up
    // after settle() either.
    EXPECT_FALSE(fixture.lifecycle->begin([&](LocalIntegrationSnapshot) { delivered.push_back("second"); }));
    // Nothing runs inside begin(), even for a worker that would answer at once.
    EXPECT_TRUE(delivered.empty());
    fixture.settle();
    EXPECT_EQ(delivered, std::vector<std::string>{"first run 1"});
    EXPECT_EQ(fixture.discoverer->runs, 1);
    EXPECT_FALSE(fixture.lifecycle->isInFlight());
}

TEST(LocalIntegrationRefreshTests, ABeginFromTheCompletionIsRefusedAndOneAfterItIsTaken) {
    Fixture fixture;
    bool insideRefused = false;
    fixture.lifecycle->begin([&](LocalIntegrationSnapshot) {
        // The flight still counts as open while its completion runs, so a begin() made there is
        // refused and its own completion dropped. Once the completion has returned, the next
        // begin() is taken.
        insideRefused = !fixture.lifecycle->begin([](LocalIntegrationSnapshot) { ADD_FAILURE() << "dropped"; });
    });
    fixture.settle();
    EXPECT_TRUE(insideRefused);
    EXPECT_FALSE(fixture.lifecycle->isInFlight());
    int again = 0;
    EXPECT_TRUE(fixture.lifecycle->begin([&](LocalIntegrationSnapshot) { ++again; }));
    fixture.settle();
    EXPECT_EQ(again, 1);
}

TEST(LocalIntegrationRefreshTests, ALifecycleReleasedMidFlightDeliversNothing) {
    Fixture fixture;
    bool called = false;
    fixture.lifecycle->begin([&](LocalIntegrationSnapshot) { called = true; });
    // Moves the refresh on to the pool without running the discovery, so that the release falls in
    // the middle of the flight.
    fixture.main.runAll();
    // Drops the fixture's reference. The discovery already handed to the pool still runs, as the
    // count of 1 shows, but its result reaches nobody.
    fixture.lifecycle.reset();
    fixture.settle();
    EXPECT_EQ(fixture.discoverer->runs, 1);
    EXPECT_FALSE(called);
}

// Steps through one flight by hand: begin() queues on the main executor, running that puts one
// task on the pool, and the pool's result waits for the main executor again.
TEST(LocalIntegrationRefreshTests, TheDiscoveryRunsOnThePoolNotTheMainExecutor) {
    Fixture fixture;
    fixture.lifecycle->begin([](LocalIntegrationSnapshot) {});
    fixture.main.runAll();
    EXPECT_EQ(fixture.discoverer->runs, 0);
    EXPECT_EQ(fixture.workers.pendingCount(), 1U);
    fixture.workers.runAll();
    EXPECT_EQ(fixture.discoverer->runs, 1);
    // The discovery is done, but the flight stays open until the main executor has delivered the
    // result.
    EXPECT_TRUE(fixture.lifecycle->isInFlight());
    fixture.main.runAll();
    EXPECT_FALSE(fixture.lifecycle->isInFlight());
}

} // namespace
} // namespace tessory::collaboration
