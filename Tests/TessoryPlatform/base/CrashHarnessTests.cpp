/*
 * Checks the crash harness against small scenarios whose fault points are known in advance. A
 * scenario is a callable that announces named points through faultPoint; runCrashScenario runs it
 * with a chosen CrashPoint and hands back an outcome telling which points were reached, how the
 * run ended and what was thrown. Several tests share threePoints, so their expected names and
 * ordinals can be read off kPoints. The last test installs the handlers in this process instead,
 * where the scopes decide which handler hears a point.
 */
#include "TessoryPlatform/base/FaultInjection.hpp"

#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace tessory::testing {
namespace {

using platform::faultPoint;
using platform::InjectedFault;

// "store.a" stands here twice so that its name alone does not settle the point: its second
// occurrence is the third point of the run.
const std::vector<std::string> kPoints{"store.a", "store.b", "store.a"};

void threePoints() {
    for (const auto& point : kPoints) faultPoint(point);
}

TEST(CrashHarnessTests, EnumeratesEveryFaultPointInOrder) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    EXPECT_EQ(enumerateFaultPoints(threePoints), kPoints);
}

TEST(CrashHarnessTests, CrashesAtTheChosenPoint) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    struct Case {
        CrashPoint point;
        std::size_t ordinal;
    };
    // at() counts all points, named() only those of that name: named("store.a", 2) passes over
    // "store.b" and stops at ordinal 3, while named() without a count takes the first occurrence,
    // ordinal 1.
    for (const auto& [point, ordinal] : {Case{CrashPoint::at(2), 2}, Case{CrashPoint::named("store.a", 2), 3},
                                         Case{CrashPoint::named("store.a"), 1}}) {
        const auto outcome = runCrashScenario(threePoints, point);
        SCOPED_TRACE(ordinal);
        EXPECT_TRUE(outcome.crashedAtPoint());
        EXPECT_EQ(outcome.signal, SIGKILL);
        EXPECT_EQ(outcome.crashOrdinal, ordinal);
        // Ordinals start at 1 and the vector at 0, so ordinal 3 is kPoints[2].
        EXPECT_EQ(outcome.crashPoint, kPoints[ordinal - 1]);
        // The point of the crash is itself in the list: for ordinal 2 it holds "store.a" and
        // "store.b".
        EXPECT_EQ(outcome.pointsReached, std::vector<std::string>(kPoints.begin(), kPoints.begin() + ordinal));
        EXPECT_FALSE(outcome.scenarioFinished);
    }
}

TEST(CrashHarnessTests, TellsAScenarioThatNeverReachedThePointFromACrash) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    // Three ways to miss: a name that is not announced, a second "store.b" where there is one, and
    // a fourth point of three.
    for (const auto& point : {CrashPoint::named("store.missing"), CrashPoint::named("store.b", 2), CrashPoint::at(4)}) {
        const auto outcome = runCrashScenario(threePoints, point);
        EXPECT_FALSE(outcome.pointReached);
        EXPECT_FALSE(outcome.crashedAtPoint());
        EXPECT_TRUE(outcome.scenarioFinished);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.pointsReached, kPoints);
    }
}

TEST(CrashHarnessTests, AnExitWithoutFlushingLosesBufferedWrites) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    TemporaryDirectory directory;
    const auto file = directory / "buffered";
    const auto scenario = [&] {
        std::FILE* stream = std::fopen(file.c_str(), "w");
        if (!stream) throw std::runtime_error("open failed");
        // A stream on a regular file is fully buffered, so this short text stays in the child's
        // memory until fclose, and the fault point lies between the two.
        std::fputs("in the buffer only", stream);
        faultPoint("log.append");
        std::fclose(stream);
    };
    const auto outcome =
        runCrashScenario(scenario, CrashPoint::named("log.append"), {.mode = CrashMode::exitWithoutFlushing});
    EXPECT_TRUE(outcome.crashedAtPoint(CrashMode::exitWithoutFlushing));
    EXPECT_EQ(outcome.exitCode, kCrashExitCode);
    // Opening with "w" has already created the file, so the parent finds it, but empty.
    EXPECT_EQ(readFixtureFile(file), "") << "the child's side effects reach the parent, its buffers do not";
}

TEST(CrashHarnessTests, AnInjectedFailureIsReportedWhetherTheScenarioHandlesItOrNot) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    const CrashOptions throwing{.mode = CrashMode::throwInjectedFault};
    // Nothing in threePoints catches the failure injected at its second point, so it leaves the
    // scenario.
    auto escaped = runCrashScenario(threePoints, CrashPoint::at(2), throwing);
    EXPECT_TRUE(escaped.crashedAtPoint(CrashMode::throwInjectedFault));
    EXPECT_TRUE(escaped.scenarioThrew);
    EXPECT_TRUE(escaped.threwInjectedFault);
    EXPECT_NE(escaped.exceptionMessage.find("store.b"), std::string::npos);

    const auto handled = runCrashScenario(
        [] {
            // The failure at ordinal 1 ends threePoints before "store.b". The handler's own point
            // then counts as the second one reached and does not throw, so the scenario finishes
            // although a failure was injected.
            try {
                threePoints();
            } catch (const InjectedFault&) {
                faultPoint("store.recovered");
            }
        },
        CrashPoint::at(1), throwing);
    EXPECT_TRUE(handled.pointReached);
    EXPECT_TRUE(handled.scenarioFinished);
    EXPECT_EQ(handled.pointsReached, (std::vector<std::string>{"store.a", "store.recovered"}));
}

TEST(CrashHarnessTests, AnOrdinaryExceptionOfTheScenarioIsReported) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    // With no crash point chosen, only the scenario's own exception can end it early.
    const auto outcome = runCrashScenario([] { throw std::runtime_error("disk\nfull"); }, std::nullopt);
    EXPECT_TRUE(outcome.scenarioThrew);
    EXPECT_FALSE(outcome.threwInjectedFault);
    // The line break comes back as a space, so the message stays on one line.
    EXPECT_EQ(outcome.exceptionMessage, "disk full");
    EXPECT_FALSE(outcome.scenarioFinished);
}

TEST(CrashHarnessTests, CrashesOnceAtEveryPoint) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    std::vector<std::size_t> crashed;
    std::size_t prepared = 0;
    const auto count = crashAtEveryFaultPoint({
        .prepare = [&] { ++prepared; },
        .scenario = threePoints,
        .verify = [&](const CrashOutcome& outcome) { crashed.push_back(outcome.crashOrdinal); },
        .options = {},
    });
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(prepared, 4u) << "once for the enumeration, once before each crash";
    // The enumeration run is not passed to verify, hence three ordinals against four preparations.
    EXPECT_EQ(crashed, (std::vector<std::size_t>{1, 2, 3}));
}

// In-process helpers: no fork, so they also run under ThreadSanitizer.
TEST(FaultHandlerHelperTests, FailAtFaultPointThrowsOnceAndTheScopeRestoresThePreviousHandler) {
    FaultPointRecorder outer;
    const platform::ScopedFaultHandler outerScope(outer);
    {
        // Declared before its scope, so the scope ends first and the handler outlives its
        // installation.
        FailAtFaultPoint failing(CrashPoint::named("store.a", 2));
        const platform::ScopedFaultHandler innerScope(failing);
        faultPoint("store.a");
        faultPoint("store.b");
        try {
            faultPoint("store.a");
            ADD_FAILURE() << "no failure injected";
        } catch (const InjectedFault& fault) {
            EXPECT_EQ(fault.point(), "store.a");
        }
        EXPECT_TRUE(failing.fired());
        faultPoint("store.a"); // only once
    }
    faultPoint("store.after");
    // The points inside the block went to the inner handler alone; the outer one hears only what
    // follows the inner scope's end.
    EXPECT_EQ(outer.points(), std::vector<std::string>{"store.after"});
}

} // namespace
} // namespace tessory::testing
