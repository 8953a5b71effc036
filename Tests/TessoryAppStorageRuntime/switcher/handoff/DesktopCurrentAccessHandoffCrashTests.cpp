// A handoff killed (or failing) at every fault point it passes: at every
// journal stage, inside every artefact and journal write, at each host call.
// The next start settles to the old or the new login with the host running,
// and "auth.json" is written at most once.

#include "TessoryAppStorageRuntime/switcher/handoff/HandoffTestSupport.hpp"

#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tessory::storage::testing {
namespace {

using Stage = DesktopCurrentAccessSnapshot::Stage;

struct CrashState {
    std::unique_ptr<HandoffFixture> fixture;
    std::string original;
    std::string target;

    void prepare() {
        fixture = std::make_unique<HandoffFixture>();
        fixture->writeAuth("acct-old", "rt_old");
        fixture->host->start();
        original = fixture->authText("acct-old", "rt_old");
        target = fixture->targetText("acct-new");
    }
    std::optional<Stage> stage() const {
        const auto bytes = fixture->readJournal("journal.json");
        if (!bytes) return std::nullopt;
        return CurrentAccessJournal::decode(platform::toBytes(*bytes)).stage;
    }
};

std::size_t authWrites(const tessory::testing::CrashOutcome& outcome) {
    return static_cast<std::size_t>(
        std::count(outcome.pointsReached.begin(), outcome.pointsReached.end(), "switcher.auth.beforeWrite"));
}

// The sweep over every point that changes something: the points of a read
// (the shared lock of "auth.json", the re-proof of a read file; every guard
// passes them) are visited once each, every other point at each occurrence.
std::size_t crashAtEveryEffect(const tessory::testing::CrashSweep& sweep) {
    sweep.prepare();
    const auto points = tessory::testing::enumerateFaultPoints(sweep.scenario);
    std::set<std::string> readPointsSeen;
    std::size_t runs = 0;
    for (std::size_t ordinal = 1; ordinal <= points.size(); ++ordinal) {
        const auto& name = points[ordinal - 1];
        const bool readOnly = name == "switcher.lock.auth" || name == "secureDirectory.reproveRead";
        if (readOnly && !readPointsSeen.insert(name).second) continue;
        SCOPED_TRACE("fault point " + std::to_string(ordinal) + " \"" + name + "\"");
        sweep.prepare();
        const auto outcome =
            tessory::testing::runCrashScenario(sweep.scenario, tessory::testing::CrashPoint::at(ordinal), sweep.options);
        EXPECT_TRUE(outcome.crashedAtPoint(sweep.options.mode)) << outcome.exceptionMessage;
        EXPECT_EQ(outcome.crashPoint, name);
        sweep.verify(outcome);
        ++runs;
    }
    return runs;
}

TEST(HandoffCrashTest, KilledAtEveryPointTheNextStartSettlesWithTheHostRunning) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    CrashState state;
    std::set<std::string> points;
    tessory::testing::CrashSweep sweep;
    sweep.prepare = [&] { state.prepare(); };
    sweep.scenario = [&] { state.fixture->run(state.fixture->handoff("acct-new")); };
    sweep.verify = [&](const tessory::testing::CrashOutcome& crash) {
        SCOPED_TRACE(crash.crashPoint + " #" + std::to_string(crash.crashOrdinal));
        points.insert(crash.crashPoint);
        EXPECT_LE(authWrites(crash), 1u);
        state.fixture->restart();
        const auto auth = state.fixture->read(state.fixture->auth());
        EXPECT_TRUE(auth == state.original || auth == state.target);
        EXPECT_TRUE(state.fixture->host->running());
        // Whatever was left, the next handoff may start from it.
        EXPECT_NO_THROW(state.fixture->switcher->currentAccessHandoffAdmission("c"));
    };
    EXPECT_GT(crashAtEveryEffect(sweep), 20u);
    for (const char* point : {"switcher.handoff.host.quit", "switcher.handoff.save.prepared",
                              "switcher.handoff.save.writing", "switcher.auth.beforeWrite",
                              "switcher.handoff.save.written", "switcher.handoff.save.launching",
                              "switcher.handoff.host.launch", "switcher.handoff.save.launched"}) {
        EXPECT_TRUE(points.contains(point)) << point;
    }
}

TEST(HandoffCrashTest, FailingAtEveryPointRelaunchesTheHostOrLeavesLaunchUnknown) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    CrashState state;
    tessory::testing::CrashSweep sweep;
    sweep.options.mode = tessory::testing::CrashMode::throwInjectedFault;
    sweep.prepare = [&] { state.prepare(); };
    sweep.scenario = [&] {
        try {
            state.fixture->run(state.fixture->handoff("acct-new"));
        } catch (const DesktopSwitchError&) {
        } catch (const platform::InjectedFault&) {
        }
        if (state.fixture->switcher->isBusy()) throw std::runtime_error("busy left set");
    };
    sweep.verify = [&](const tessory::testing::CrashOutcome& crash) {
        SCOPED_TRACE(crash.crashPoint + " #" + std::to_string(crash.crashOrdinal));
        EXPECT_TRUE(crash.scenarioFinished) << crash.exceptionMessage;
        EXPECT_LE(authWrites(crash), 1u);
        const bool running = state.fixture->host->running().has_value();
        EXPECT_TRUE(running || state.stage() == Stage::launchUnknown)
            << "stage " << (state.stage() ? static_cast<int>(*state.stage()) : -1);
        const auto auth = state.fixture->read(state.fixture->auth());
        EXPECT_TRUE(auth == state.original || auth == state.target);
    };
    crashAtEveryEffect(sweep);
}

} // namespace
} // namespace tessory::storage::testing
