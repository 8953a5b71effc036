// Crashes and failures at every fault point of a drain (segment, session
// record, age retirement): the next start recovers to a consistent store,
// every event of the interrupted session ends persisted, dropped or of unknown
// outcome, and nothing persisted earlier is lost. A full disk or an unwritable
// store only drops events, with counters.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsCoverage.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/CrashHarness.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tessory::storage {
namespace {

using namespace std::chrono_literals;
using namespace diagnostics;
using testing::RecorderFixture;

// A store with two closed sessions: B, eight days old (its segment and record
// expire at the next drain), and A, recent (must survive everything).
struct History {
    std::string keptSegmentName;
    std::string keptSegmentBytes;
};

History buildHistory(RecorderFixture& fixture) {
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(2);
    fixture.flush();
    fixture.finish();
    fixture.clock.advance(std::chrono::hours(24 * 8));

    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(5);
    fixture.flush();
    fixture.finish();
    History history;
    history.keptSegmentName = segmentFileName(fixture.recorder->session(), 1);
    history.keptSegmentBytes = fixture.readMember(history.keptSegmentName);
    return history;
}

// The interrupted session: two passes and the closing save.
void interruptedSession(RecorderFixture& fixture) {
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(3);
    fixture.flush();
    fixture.record(2);
    fixture.finish();
}

// The next start: a drain must succeed on a store without leftovers, and the
// recent session's segment must be there, byte for byte.
void expectRecovered(RecorderFixture& fixture, const History& history) {
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(1);
    const auto status = fixture.flush();
    EXPECT_EQ(status.writeFailures, 0u);
    EXPECT_EQ(status.persisted, 1u);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::none);
    EXPECT_EQ(status.invalidSegments, 0u);
    for (const auto& name : fixture.storeNames()) {
        EXPECT_FALSE(name.starts_with(".pending-") || name.starts_with(".retired-")) << name;
    }
    EXPECT_EQ(fixture.readMember(history.keptSegmentName), history.keptSegmentBytes);

    // Every session of the store is either complete or reported as of unknown end.
    auto& store = fixture.recorder->storeForTesting();
    auto access = store.accessStore(fixture.root, false);
    const auto scan = store.scan(*access.directory, access.root, access.lease, false, nullptr, false);
    EXPECT_EQ(scan.invalid, 0u);
    const auto covered = coverage(scan, fixture.recorder->session());
    for (const auto& [session, record] : scan.sessions) {
        const auto& totals = covered.sessions.at(session);
        if (session == fixture.recorder->session() || totals.tailUnknown) continue;
        EXPECT_EQ(record.persisted + record.dropped + record.unknownWrites, record.accepted);
    }
}

TEST(ProductDiagnosticsRecovery, AKilledDrainLeavesAStoreTheNextStartRecovers) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    RecorderFixture fixture;
    History history;
    const auto count = tessory::testing::crashAtEveryFaultPoint({
        .prepare =
            [&] {
                std::filesystem::remove_all(fixture.root);
                fixture.clock.setWall(platform::WallTime(std::chrono::milliseconds(1'700'000'000'000)));
                history = buildHistory(fixture);
            },
        .scenario = [&] { interruptedSession(fixture); },
        .verify =
            [&](const tessory::testing::CrashOutcome& outcome) {
                SCOPED_TRACE(outcome.crashPoint + " #" + std::to_string(outcome.crashOrdinal));
                expectRecovered(fixture, history);
            },
        .options = {},
    });
    // The sweep, both retirements for age, the three saves and two segments.
    EXPECT_GT(count, 30u);
}

// The same points as injected failures, in-process: the failing session
// accounts for every event it accepted, exactly once.
TEST(ProductDiagnosticsRecovery, AFailureAtAnyPointAccountsForEveryEvent) {
    RecorderFixture fixture;
    std::vector<std::string> points;
    {
        fixture.clock.setWall(platform::WallTime(std::chrono::milliseconds(1'700'000'000'000)));
        buildHistory(fixture);
        tessory::testing::FaultPointRecorder recorder;
        platform::ScopedFaultHandler installed(recorder);
        interruptedSession(fixture);
        points = recorder.points();
    }
    ASSERT_FALSE(points.empty());
    for (std::size_t ordinal = 1; ordinal <= points.size(); ++ordinal) {
        SCOPED_TRACE(points[ordinal - 1] + " #" + std::to_string(ordinal));
        std::filesystem::remove_all(fixture.root);
        fixture.clock.setWall(platform::WallTime(std::chrono::milliseconds(1'700'000'000'000)));
        const History history = buildHistory(fixture);
        tessory::testing::FailAtFaultPoint failure(tessory::testing::CrashPoint::at(ordinal));
        {
            platform::ScopedFaultHandler installed(failure);
            interruptedSession(fixture);
        }
        EXPECT_TRUE(failure.fired());
        const auto status = fixture.recorder->status();
        EXPECT_EQ(status.accepted, 5u);
        EXPECT_EQ(status.persisted + status.dropped + status.unknownWrites, 5u);
        EXPECT_GE(status.writeFailures, 1u);
        expectRecovered(fixture, history);
    }
}

TEST(ProductDiagnosticsRecovery, AFailureBeforeTheRenameDropsTheBatchAndKeepsTheOrdinal) {
    RecorderFixture fixture;
    fixture.start();
    fixture.record(4);
    fixture.flushFailingAt(tessory::testing::CrashPoint::named("posixRename.noReplace", 2));
    auto status = fixture.recorder->status();
    EXPECT_EQ(status.dropped, 4u);
    EXPECT_EQ(status.unknownWrites, 0u);
    EXPECT_EQ(status.writeFailures, 1u);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::storage);
    fixture.record(1);
    status = fixture.flush();
    EXPECT_EQ(status.persisted, 1u);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::none);
    EXPECT_TRUE(std::filesystem::exists(fixture.root / segmentFileName(fixture.recorder->session(), 1)));
    const auto record = nlohmann::json::parse(fixture.readMember(stateFileName(fixture.recorder->session())));
    EXPECT_EQ(record["dropped"], 4);
    EXPECT_EQ(record["recoverySummary"]["observed"], 4);
}

TEST(ProductDiagnosticsRecovery, AFailureAfterTheRenameMakesTheBatchOfUnknownOutcome) {
    RecorderFixture fixture;
    fixture.start();
    fixture.record(4);
    // The record's creation flushes the directory once; the segment's publication next.
    fixture.flushFailingAt(tessory::testing::CrashPoint::named("productDiagnostics.flushDirectory", 2));
    auto status = fixture.recorder->status();
    EXPECT_EQ(status.unknownWrites, 4u);
    EXPECT_EQ(status.dropped, 0u);
    EXPECT_EQ(status.persisted, 0u);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::unknown);
    fixture.record(1);
    status = fixture.flush();
    EXPECT_TRUE(std::filesystem::exists(fixture.root / segmentFileName(fixture.recorder->session(), 2)));
    EXPECT_EQ(status.persisted, 1u);
    EXPECT_EQ(status.unknownWrites, 4u);
}

// A store the user cannot write to: every pass fails, nothing blocks, the
// events are dropped with counters, and the caller never sees an error.
TEST(ProductDiagnosticsRecovery, AnUnwritableStoreOnlyDropsEvents) {
    RecorderFixture fixture;
    fixture.start();
    fixture.record(1);
    fixture.flush();
    // Owned by another user: the root fails its ownership check.
    ASSERT_EQ(::chown(fixture.root.c_str(), 65534, 65534), 0);
    fixture.record(3);
    auto status = fixture.flush();
    EXPECT_EQ(status.dropped, 3u);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::unsafeStorage);
    const auto activity =
        fixture.recorder->begin(DiagnosticModule::accounts, DiagnosticOperation::accountSwitch, DiagnosticSource::user);
    fixture.recorder->end(activity, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    status = fixture.finish();
    EXPECT_EQ(status.dropped, 5u);
    EXPECT_EQ(status.persisted, 1u);
    EXPECT_EQ(status.accepted, 6u);
}

// A full disk budget refuses the segment and drops its batch.
TEST(ProductDiagnosticsRecovery, AFullDiskBudgetDropsTheBatch) {
    RecorderFixture fixture(1024, 1024);
    fixture.start();
    fixture.record(10);
    const auto status = fixture.flush();
    EXPECT_EQ(status.dropped, 10u);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::capacity);
}

} // namespace
} // namespace tessory::storage
