// Retention expiry and capacity room: which members go, which stay, the durable
// plan of a capacity retirement, and what an interrupted one leaves.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/CrashHarness.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessory::storage {
namespace {

using namespace std::chrono_literals;
using namespace diagnostics;
using testing::RecorderFixture;

constexpr auto kWeek = std::chrono::milliseconds(604'800'000);

std::size_t segmentsOf(const RecorderFixture& fixture, const platform::Uuid& session) {
    std::size_t count = 0;
    for (const auto& name : fixture.storeNames()) {
        if (const auto parsed = segmentName(name); parsed && parsed->session == session) ++count;
    }
    return count;
}

nlohmann::json recordOf(const RecorderFixture& fixture, const platform::Uuid& session) {
    return nlohmann::json::parse(fixture.readMember(stateFileName(session)));
}

// A closed session with `segments` segments of `events` events each.
platform::Uuid pastSession(RecorderFixture& fixture, std::size_t segments, std::size_t events,
                           std::int64_t diskLimit = 67'108'864) {
    fixture.recorder = fixture.makeRecorder(1024, diskLimit);
    fixture.start();
    for (std::size_t index = 0; index < segments; ++index) {
        fixture.record(events);
        fixture.flush();
    }
    fixture.finish();
    return fixture.recorder->session();
}

// ---- Retention expiry ----

TEST(ProductDiagnosticsExpiry, RemovesMembersOlderThanSevenDaysOnly) {
    RecorderFixture fixture;
    const auto old = pastSession(fixture, 1, 3);
    fixture.clock.advance(kWeek);
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(1);
    auto status = fixture.flush();
    EXPECT_EQ(status.expiredSegments, 0u); // exactly seven days old stays
    EXPECT_EQ(segmentsOf(fixture, old), 1u);

    fixture.clock.advance(1ms);
    fixture.record(1);
    status = fixture.flush();
    EXPECT_EQ(status.expiredSegments, 1u);
    EXPECT_EQ(segmentsOf(fixture, old), 0u);
    // The closed record goes with its last segment.
    EXPECT_FALSE(std::filesystem::exists(fixture.root / stateFileName(old)));
    EXPECT_EQ(status.invalidSegments, 0u);
    EXPECT_EQ(status.unknownSessionTails, 0u);
}

TEST(ProductDiagnosticsExpiry, RemovesAtMostThirtyTwoMembersAPass) {
    RecorderFixture fixture;
    const auto old = pastSession(fixture, 40, 1);
    fixture.clock.advance(kWeek + 1ms);
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(1);
    auto status = fixture.flush();
    EXPECT_EQ(status.expiredSegments, 32u);
    EXPECT_EQ(segmentsOf(fixture, old), 8u);
    EXPECT_TRUE(std::filesystem::exists(fixture.root / stateFileName(old)));
    fixture.record(1);
    status = fixture.flush();
    EXPECT_EQ(status.expiredSegments, 40u);
    EXPECT_FALSE(std::filesystem::exists(fixture.root / stateFileName(old)));
    EXPECT_EQ(status.persisted, 2u);
}

TEST(ProductDiagnosticsExpiry, NeverRemovesSegmentsWrittenAfterTheClockWentBack) {
    RecorderFixture fixture;
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(1);
    fixture.clock.setWall(fixture.clock.wallNow() - 1s);
    fixture.record(1); // the clock went back: this session's segments say so
    fixture.flush();
    fixture.finish();
    const auto old = fixture.recorder->session();
    fixture.clock.advance(kWeek * 2);
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(1);
    const auto status = fixture.flush();
    EXPECT_EQ(status.expiredSegments, 0u);
    EXPECT_EQ(segmentsOf(fixture, old), 1u);
    // Its record is old and closed, but also marks the moved clock: it stays too.
    EXPECT_TRUE(std::filesystem::exists(fixture.root / stateFileName(old)));
}

TEST(ProductDiagnosticsExpiry, NothingExpiresWhileThisSessionsClockWentBack) {
    RecorderFixture fixture;
    const auto old = pastSession(fixture, 1, 1);
    fixture.clock.advance(kWeek * 2);
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(1);
    fixture.clock.setWall(fixture.clock.wallNow() - 1s);
    fixture.record(1);
    const auto status = fixture.flush();
    EXPECT_EQ(status.expiredSegments, 0u);
    EXPECT_EQ(segmentsOf(fixture, old), 1u);
    EXPECT_EQ(status.persisted, 2u);
}

// ---- Capacity room ----

// Room is made only while the store keeps 8 KiB for the running session's
// record besides the new segment, so these stores are filled to about 40 KiB
// and the new batch is a large one.
constexpr std::int64_t kSmallDisk = 65'536;
constexpr std::size_t kLargeBatch = 180;

// An hour later, the next session on the small disk records a large batch.
void nextSessionRecordsALargeBatch(RecorderFixture& fixture) {
    fixture.clock.advance(1h);
    fixture.recorder = fixture.makeRecorder(1024, kSmallDisk);
    fixture.start();
    fixture.record(kLargeBatch);
}

TEST(ProductDiagnosticsCapacity, RetiresTheOldestSegmentsOfExactSessionsToMakeRoom) {
    RecorderFixture fixture;
    const auto old = pastSession(fixture, 20, 10, kSmallDisk);
    ASSERT_EQ(segmentsOf(fixture, old), 20u);
    nextSessionRecordsALargeBatch(fixture);
    const auto status = fixture.flush();
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::none);
    EXPECT_EQ(status.persisted, kLargeBatch);
    ASSERT_GT(status.capacityRetiredSegments, 0u);
    const auto retired = 20u - segmentsOf(fixture, old);
    EXPECT_EQ(retired, status.capacityRetiredSegments);
    // The other session's record accounts for the events removed with its segments.
    EXPECT_EQ(recordOf(fixture, old)["retiredEvents"], 10 * retired);
    // The plan is gone once carried out.
    EXPECT_FALSE(recordOf(fixture, fixture.recorder->session()).contains("capacityRetirement"));
    EXPECT_EQ(status.unknownSessionTails, 0u);
    EXPECT_EQ(status.pendingCapacityRetirements, 0u);
    std::int64_t total = 0;
    for (const auto& name : fixture.storeNames()) total += std::filesystem::file_size(fixture.root / name);
    EXPECT_LE(total, kSmallDisk);
    // The oldest went first.
    EXPECT_FALSE(std::filesystem::exists(fixture.root / segmentFileName(old, 1)));
    EXPECT_TRUE(std::filesystem::exists(fixture.root / segmentFileName(old, 20)));
}

TEST(ProductDiagnosticsCapacity, NeverRetiresPartOfAnActivityOrSegmentsOfAnInexactSession) {
    RecorderFixture fixture;
    fixture.recorder = fixture.makeRecorder(1024, kSmallDisk);
    fixture.start();
    // Segments 1 and 2 share an activity; the rest are plain.
    const auto activity =
        fixture.recorder->begin(DiagnosticModule::accounts, DiagnosticOperation::refresh, DiagnosticSource::timer);
    fixture.record(9);
    fixture.flush();
    fixture.record(9);
    fixture.recorder->end(activity, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    fixture.flush();
    for (int index = 0; index < 18; ++index) {
        fixture.record(10);
        fixture.flush();
    }
    fixture.finish();
    const auto old = fixture.recorder->session();

    nextSessionRecordsALargeBatch(fixture);
    const auto status = fixture.flush();
    ASSERT_GT(status.capacityRetiredSegments, 0u);
    // The shared activity's two segments went together.
    EXPECT_EQ(std::filesystem::exists(fixture.root / segmentFileName(old, 1)),
              std::filesystem::exists(fixture.root / segmentFileName(old, 2)));

    // A session whose accounting does not close keeps all its segments.
    RecorderFixture inexact;
    const auto lossy = pastSession(inexact, 20, 10, kSmallDisk);
    auto record = recordOf(inexact, lossy);
    record["accepted"] = record["accepted"].get<std::uint64_t>() + 1; // one event unaccounted for
    tessory::testing::writeFixtureFile(inexact.root / stateFileName(lossy),
                                       platform::toString(encodeDiagnosticRecord(record)));
    nextSessionRecordsALargeBatch(inexact);
    const auto refused = inexact.flush();
    EXPECT_EQ(refused.lastFailure, DiagnosticFailure::capacity);
    EXPECT_EQ(refused.dropped, kLargeBatch);
    EXPECT_EQ(segmentsOf(inexact, lossy), 20u);
}

TEST(ProductDiagnosticsCapacity, AClockBehindTheStoreRetiresNothing) {
    RecorderFixture fixture;
    const auto old = pastSession(fixture, 20, 10, kSmallDisk);
    fixture.clock.setWall(fixture.clock.wallNow() - 1h);
    fixture.recorder = fixture.makeRecorder(1024, kSmallDisk);
    fixture.start();
    fixture.record(kLargeBatch);
    const auto status = fixture.flush();
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::capacity);
    EXPECT_EQ(status.capacityRetiredSegments, 0u);
    EXPECT_EQ(segmentsOf(fixture, old), 20u);
}

TEST(ProductDiagnosticsCapacity, TheStateCeilingFitsTheLargestRecord) {
    RecorderFixture fixture;
    fixture.start();
    EXPECT_EQ(fixture.recorder->storeForTesting().capacityStateByteCeiling(), 8192);
}

// An interrupted capacity retirement leaves its plan in the record; the next
// start reports it, keeps the disturbed session whole, and retires again where
// the accounting is still exact.
TEST(ProductDiagnosticsCapacity, AnInterruptedRetirementIsReportedAndTheNextStartResumes) {
    RecorderFixture fixture;
    const auto oldest = pastSession(fixture, 10, 10, kSmallDisk);
    fixture.clock.advance(1min);
    const auto older = pastSession(fixture, 10, 10, kSmallDisk);
    nextSessionRecordsALargeBatch(fixture);
    // Fail the unlink of the third victim's quarantined file: two victims are
    // confirmed, the third is in flight.
    ASSERT_TRUE(fixture.flushFailingAt(tessory::testing::CrashPoint::named("productDiagnostics.retire.unlink", 3)));
    const auto record = recordOf(fixture, fixture.recorder->session());
    ASSERT_TRUE(record.contains("capacityRetirement"));
    EXPECT_EQ(record["capacityRetirement"]["confirmed"], 2);
    EXPECT_EQ(record["capacityRetirement"]["inFlight"], true);
    EXPECT_EQ(fixture.recorder->status().dropped, kLargeBatch);

    // The next start: the quarantined file is swept and the plan is reported.
    fixture.recorder = fixture.makeRecorder(1024, kSmallDisk);
    fixture.start();
    fixture.record(1);
    auto status = fixture.flush();
    EXPECT_EQ(status.pendingCapacityRetirements, 1u);
    EXPECT_EQ(status.unknownCapacityRetirements, 1u);
    EXPECT_EQ(status.invalidSegments, 0u);
    EXPECT_TRUE(status.hasGaps());
    EXPECT_EQ(status.persisted, 1u);
    EXPECT_EQ(segmentsOf(fixture, oldest), 7u);

    // The oldest session lost a segment without its bookkeeping: it is no
    // longer exact and keeps the rest. The other one's segments make room.
    fixture.record(kLargeBatch + 10);
    status = fixture.flush();
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::none);
    EXPECT_EQ(status.persisted, kLargeBatch + 11);
    EXPECT_GT(status.capacityRetiredSegments, 0u);
    EXPECT_EQ(segmentsOf(fixture, oldest), 7u);
    EXPECT_LT(segmentsOf(fixture, older), 10u);
}

// A file that appears in the store while a victim is being retired stops the
// retirement at the next look at the directory: the victim stays quarantined,
// nothing else is retired and the plan says the first victim is in flight.
TEST(ProductDiagnosticsCapacity, AFileAppearingDuringTheRetirementStopsIt) {
    RecorderFixture fixture;
    const auto old = pastSession(fixture, 20, 10, kSmallDisk);
    nextSessionRecordsALargeBatch(fixture);

    struct StrayFile : platform::FaultHandler {
        std::filesystem::path root;
        bool placed = false;
        void reached(std::string_view name) override {
            if (placed || name != "productDiagnostics.retire.quarantine") return;
            placed = true;
            tessory::testing::writeFixtureFile(root / "notes.txt", "not ours");
        }
    } stray;
    stray.root = fixture.root;
    DiagnosticStatus status;
    {
        platform::ScopedFaultHandler scope(stray);
        status = fixture.flush();
    }
    ASSERT_TRUE(stray.placed);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::unsafeStorage);
    EXPECT_EQ(status.dropped, kLargeBatch);
    EXPECT_EQ(status.capacityRetiredSegments, 0u);
    EXPECT_EQ(segmentsOf(fixture, old), 19u);
    const auto names = fixture.storeNames();
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& name) { return name.starts_with(kRetiredPrefix); }),
              1);
    const auto record = recordOf(fixture, fixture.recorder->session());
    ASSERT_TRUE(record.contains("capacityRetirement"));
    EXPECT_EQ(record["capacityRetirement"]["confirmed"], 0);
    EXPECT_EQ(record["capacityRetirement"]["inFlight"], true);
    EXPECT_EQ(recordOf(fixture, old).value("retiredEvents", 0u), 0u);
}

// An event of a victim's activity queued while the retirement runs stops it
// at the next look: nothing more is retired and the plan stays in flight.
TEST(ProductDiagnosticsCapacity, AnEventOfAVictimsActivityQueuedDuringTheRetirementStopsIt) {
    RecorderFixture fixture;
    fixture.recorder = fixture.makeRecorder(1024, kSmallDisk);
    fixture.start();
    const auto activity =
        fixture.recorder->begin(DiagnosticModule::accounts, DiagnosticOperation::refresh, DiagnosticSource::timer);
    fixture.record(8);
    fixture.recorder->end(activity, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    fixture.flush();
    for (int index = 0; index < 19; ++index) {
        fixture.clock.advance(1s);
        fixture.record(10);
        fixture.flush();
    }
    const auto session = fixture.recorder->session();
    ASSERT_EQ(segmentsOf(fixture, session), 20u);
    fixture.clock.advance(1s);
    fixture.record(kLargeBatch);

    struct LateEvent : platform::FaultHandler {
        ProductDiagnostics* recorder = nullptr;
        DiagnosticActivity activity;
        bool queued = false;
        void reached(std::string_view name) override {
            if (queued || name != "productDiagnostics.retire.quarantine") return;
            queued = true;
            recorder->end(activity, DiagnosticOutcome::failed, DiagnosticFailure::storage);
        }
    } late;
    late.recorder = fixture.recorder.get();
    late.activity = activity;
    DiagnosticStatus status;
    {
        platform::ScopedFaultHandler scope(late);
        status = fixture.flush();
    }
    ASSERT_TRUE(late.queued);
    // The batch is lost with the stopped pass; the late event's own pass
    // then writes it and sweeps the quarantined file.
    EXPECT_EQ(status.dropped, kLargeBatch);
    EXPECT_GE(status.writeFailures, 1u);
    EXPECT_EQ(status.capacityRetiredSegments, 0u);
    EXPECT_FALSE(std::filesystem::exists(fixture.root / segmentFileName(session, 1)));
    EXPECT_EQ(segmentsOf(fixture, session), 20u); // 2 to 20 and the late event's
    const auto record = recordOf(fixture, session);
    ASSERT_TRUE(record.contains("capacityRetirement"));
    EXPECT_EQ(record["capacityRetirement"]["confirmed"], 0);
    EXPECT_EQ(record["capacityRetirement"]["inFlight"], true);
}

// A drain killed at each step of the first capacity victim (quarantine,
// unlink, the plan's checkpoints in the session record) and of the publication
// that follows: the next start sweeps the leftovers, scans clean, keeps every
// surviving segment byte for byte and reports the plan, and every session that
// is not reported as of unknown end accounts for all its events.
TEST(ProductDiagnosticsCapacity, AKilledCapacityRetirementLeavesAStoreTheNextStartRecovers) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    RecorderFixture fixture;
    const platform::WallTime began(std::chrono::milliseconds(1'700'000'000'000));
    fixture.clock.setWall(began);
    pastSession(fixture, 10, 10, kSmallDisk);
    fixture.clock.advance(1min);
    pastSession(fixture, 10, 10, kSmallDisk);
    std::map<std::string, std::string> kept;
    for (const auto& name : fixture.storeNames()) {
        if (segmentName(name)) kept[name] = fixture.readMember(name);
    }
    // Copying a built store is far cheaper than building it again for every run.
    const auto original = fixture.folder.path() / "original";
    std::filesystem::copy(fixture.root, original, std::filesystem::copy_options::recursive);
    const auto prepare = [&] {
        std::filesystem::remove_all(fixture.root);
        std::filesystem::copy(original, fixture.root, std::filesystem::copy_options::recursive);
        fixture.clock.setWall(began + 1h);
    };
    const auto scenario = [&] {
        fixture.recorder = fixture.makeRecorder(1024, kSmallDisk);
        fixture.start();
        fixture.record(kLargeBatch);
        fixture.flush();
    };

    prepare();
    const auto points = tessory::testing::enumerateFaultPoints(scenario);
    std::vector<std::size_t> chosen;
    std::size_t quarantines = 0;
    std::ptrdiff_t firstOfVictim = 0;
    for (std::size_t index = 0; index < points.size(); ++index) {
        if (points[index] == "productDiagnostics.retire.quarantine") ++quarantines;
        // Once at every kind of step, not at each of its repetitions.
        const auto here = points.begin() + static_cast<std::ptrdiff_t>(index);
        if (quarantines == 1 && std::find(points.begin() + firstOfVictim, here, points[index]) == here) {
            chosen.push_back(index + 1);
        }
        if (quarantines == 0) firstOfVictim = static_cast<std::ptrdiff_t>(index + 1);
    }
    ASSERT_FALSE(chosen.empty());
    ASSERT_GE(quarantines, 2u);
    // The second victim repeats the first one's steps; the publication after
    // the last victim is swept like any other.
    chosen.push_back(points.size());

    for (const auto ordinal : chosen) {
        SCOPED_TRACE(points[ordinal - 1] + " #" + std::to_string(ordinal));
        prepare();
        const auto outcome = tessory::testing::runCrashScenario(scenario, tessory::testing::CrashPoint::at(ordinal));
        ASSERT_TRUE(outcome.crashedAtPoint());

        fixture.recorder = fixture.makeRecorder(1024, kSmallDisk);
        fixture.start();
        fixture.record(1);
        const auto status = fixture.flush();
        EXPECT_EQ(status.writeFailures, 0u);
        EXPECT_EQ(status.persisted, 1u);
        EXPECT_EQ(status.invalidSegments, 0u);
        EXPECT_LE(status.pendingCapacityRetirements, 1u);
        for (const auto& name : fixture.storeNames()) {
            EXPECT_FALSE(name.starts_with(".pending-") || name.starts_with(".retired-")) << name;
            if (const auto found = kept.find(name); found != kept.end()) {
                EXPECT_EQ(fixture.readMember(name), found->second) << name;
            }
        }
        auto& store = fixture.recorder->storeForTesting();
        auto access = store.accessStore(fixture.root, false);
        const auto scan = store.scan(*access.directory, access.root, access.lease, false, nullptr, false);
        const auto covered = coverage(scan, fixture.recorder->session());
        for (const auto& [session, record] : scan.sessions) {
            const auto& totals = covered.sessions.at(session);
            if (session == fixture.recorder->session() || totals.tailUnknown) continue;
            EXPECT_EQ(record.persisted + record.dropped + record.unknownWrites, record.accepted);
        }
    }
}

} // namespace
} // namespace tessory::storage
