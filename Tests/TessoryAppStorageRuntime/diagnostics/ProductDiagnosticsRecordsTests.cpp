// Segment and session record files: names, validity, summaries, the recovery
// summary, and the save that never writes over bytes it did not write.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecords.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/CrashHarness.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tessory::storage {
namespace {

using namespace diagnostics;
using testing::activityEvent;
using testing::plainEvent;

// The id contains hex letters on purpose: its lowercase spelling then differs from uuidString(),
// which the cases that reject lowercase file names depend on.
const platform::Uuid kSession = *platform::Uuid::parseCanonical("0A1B2C3D-0000-4000-8000-000000000001");

// Builds a segment that passes valid() by default, so each test can break one thing at a time.
// Ordinal and unknownWrites are filled in for schema 2 only, because a schema 1 segment that
// carries an ordinal is invalid. Any other schema value also leaves both unset.
Segment segmentOf(std::vector<DiagnosticEvent> events, std::int64_t schema = 2) {
    Segment segment;
    segment.schema = schema;
    segment.session = kSession;
    if (schema == 2) {
        segment.ordinal = 1;
        segment.unknownWrites = 0;
    }
    segment.environment = testing::validEnvironment();
    segment.events = std::move(events);
    return segment;
}

TEST(ProductDiagnosticsRecords, ParsesSegmentAndSessionRecordNames) {
    const std::string uuid = kSession.uuidString();
    struct Case {
        std::string name;
        // An empty ordinal means the name must be rejected altogether, not that it parses without
        // an ordinal.
        std::optional<std::uint64_t> ordinal;
    };
    // The accepted ordinals run from 1 to 18446744073709551615, the largest 64-bit unsigned value;
    // the next number up must be refused, not wrapped round to 0. Zero, a leading zero and a plus
    // sign are refused too, so an ordinal has just one decimal spelling.
    const std::vector<Case> cases = {
        {"segment-" + uuid + "-1.json", 1},
        {"segment-" + uuid + "-18446744073709551615.json", 18'446'744'073'709'551'615ULL},
        {"segment-" + uuid + "-18446744073709551616.json", std::nullopt},
        {"segment-" + uuid + "-0.json", std::nullopt},
        {"segment-" + uuid + "-01.json", std::nullopt},
        {"segment-" + uuid + "-+1.json", std::nullopt},
        {"segment-" + uuid + "-.json", std::nullopt},
        {"segment-" + uuid + "1.json", std::nullopt},
        {"segment-" + platform::Uuid(kSession).lowercaseString() + "-1.json", std::nullopt},
        {"segment-" + uuid + "-1.jso", std::nullopt},
        {"session-" + uuid + ".json", std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto parsed = segmentName(testCase.name);
        EXPECT_EQ(parsed.has_value(), testCase.ordinal.has_value()) << testCase.name;
        // A mismatch was already reported by the non-fatal check above, so both sides are tested
        // before either optional is dereferenced.
        if (parsed && testCase.ordinal) {
            EXPECT_EQ(parsed->ordinal, *testCase.ordinal);
            EXPECT_EQ(parsed->session, kSession);
        }
    }
    EXPECT_EQ(segmentFileName(kSession, 7), "segment-" + uuid + "-7.json");
    EXPECT_EQ(stateName("session-" + uuid + ".json"), kSession);
    EXPECT_FALSE(stateName("session-" + kSession.lowercaseString() + ".json"));
    EXPECT_FALSE(stateName("session-" + uuid + "-1.json"));
}

TEST(ProductDiagnosticsRecords, SegmentValidity) {
    EXPECT_TRUE(segmentOf({plainEvent(1, 10)}).valid());
    EXPECT_TRUE(segmentOf({plainEvent(1, 10)}, 1).valid());
    auto withOrdinal = segmentOf({plainEvent(1, 10)}, 1);
    withOrdinal.ordinal = 1;
    EXPECT_FALSE(withOrdinal.valid());
    // Schema 2 needs unknownWrites to be present; a stored 0 is valid and differs from an absent
    // value.
    auto noUnknown = segmentOf({plainEvent(1, 10)});
    noUnknown.unknownWrites.reset();
    EXPECT_FALSE(noUnknown.valid());
    auto zeroOrdinal = segmentOf({plainEvent(1, 10)});
    zeroOrdinal.ordinal = 0;
    EXPECT_FALSE(zeroOrdinal.valid());
    EXPECT_FALSE(segmentOf({plainEvent(1, 10)}, 3).valid());
    EXPECT_FALSE(segmentOf({}).valid());
    // A repeated sequence number is invalid even though the times differ, and in the next case
    // sequence 0 is invalid because numbering starts at 1.
    EXPECT_FALSE(segmentOf({plainEvent(2, 10), plainEvent(2, 11)}).valid());
    EXPECT_FALSE(segmentOf({plainEvent(0, 10)}).valid());
    EXPECT_FALSE(segmentOf({plainEvent(1, 10'000'000'000'000)}).valid());

    std::vector<DiagnosticEvent> many;
    // The limit is 8192 events. The list starts one above it, and segmentOf takes its vector by
    // value, so many is still intact when pop_back brings it down to exactly 8192.
    for (std::uint64_t sequence = 1; sequence <= 8193; ++sequence) many.push_back(plainEvent(sequence, 1));
    EXPECT_FALSE(segmentOf(many).valid());
    many.pop_back();
    EXPECT_TRUE(segmentOf(many).valid());

    for (const auto& [status, valid] :
         std::vector<std::pair<int, bool>>{{99, false}, {100, true}, {599, true}, {600, false}}) {
        // The status is spliced into JSON text and goes through the decoder. Decoding has to let
        // 99 and 600 through, since it is valid() that must turn them down; 100 and 599 are the
        // inclusive bounds.
        const auto event = testing::decodeEvent(
            R"({"failure":"none","module":"quota","operation":"quota","outcome":"failed","phase":"finished",)"
            R"("sequence":1,"source":"none","utcMilliseconds":5,"httpStatus":)" +
            std::to_string(status) + "}");
        EXPECT_EQ(segmentOf({event}).valid(), valid) << status;
    }
}

TEST(ProductDiagnosticsRecords, SummaryCountsGapsRangesAndUncertainty) {
    // Sequences 5, 6 and 9 leave out 7 and 8, giving two internal gaps and the ranges 5-6 and 9-9.
    // The times 30, 10, 20 are out of order, so firstUTC and lastUTC must be the minimum and
    // maximum, not those of the first and last event. The ordinal comes from the argument 4, not
    // from the segment's own 1.
    const auto summary = Summary::of(segmentOf({plainEvent(5, 30), plainEvent(6, 10), plainEvent(9, 20)}), 4);
    EXPECT_EQ(summary.ordinal, 4u);
    EXPECT_EQ(summary.events, 3);
    EXPECT_EQ(summary.internalGaps, 2u);
    EXPECT_EQ(summary.firstUTC, 10u);
    EXPECT_EQ(summary.lastUTC, 30u);
    EXPECT_EQ(summary.ranges, (std::vector<SequenceRange>{{5, 6}, {9, 9}}));
    EXPECT_FALSE(summary.capacityUncertain);

    const auto activity = platform::Uuid::random();
    const auto certain = Summary::of(
        segmentOf({activityEvent(1, 1, activity, DiagnosticPhase::finished, DiagnosticOutcome::succeeded)}), 1);
    // This must be fatal, because the next line indexes the first activity.
    ASSERT_EQ(certain.activities.size(), 1u);
    EXPECT_FALSE(certain.activities[0].uncertain);
    EXPECT_FALSE(certain.capacityUncertain);
    // A finish with outcome pending is an uncertain mark, but not an uncertain event for capacity.
    const auto pendingFinish = Summary::of(
        segmentOf({activityEvent(1, 1, activity, DiagnosticPhase::finished, DiagnosticOutcome::pending)}), 1);
    EXPECT_TRUE(pendingFinish.activities[0].uncertain);
    EXPECT_FALSE(pendingFinish.capacityUncertain);
    // For plain events, a pending or partial outcome alone is enough to make capacity uncertain.
    EXPECT_TRUE(Summary::of(segmentOf({plainEvent(1, 1, DiagnosticOutcome::pending)}), 1).capacityUncertain);
    EXPECT_TRUE(Summary::of(segmentOf({plainEvent(1, 1, DiagnosticOutcome::partial)}), 1).capacityUncertain);
    // Pending is no sign of trouble on an activity that has only begun, so neither flag is set.
    const auto began =
        Summary::of(segmentOf({activityEvent(1, 1, activity, DiagnosticPhase::began, DiagnosticOutcome::pending)}), 1);
    EXPECT_FALSE(began.activities[0].uncertain);
    EXPECT_FALSE(began.capacityUncertain);
}

TEST(ProductDiagnosticsRecords, RecoverySummaryValidity) {
    RecoverySummary summary;
    EXPECT_TRUE(summary.valid());
    // The counts must satisfy observed = kept observations + omitted: 8 + 2 = 10 is valid, while
    // omitted = 3 would need 11.
    summary.observations.assign(8, RecoveryObservation{});
    summary.observed = 10;
    summary.omitted = 2;
    EXPECT_TRUE(summary.valid());
    summary.omitted = 3;
    EXPECT_FALSE(summary.valid());
    summary.omitted = 2;
    // This is the last accepted millisecond value; one more is out of range.
    summary.observations.back().utcMilliseconds = 9'999'999'999'999;
    EXPECT_TRUE(summary.valid());
    summary.observations.back().utcMilliseconds = 10'000'000'000'000;
    EXPECT_FALSE(summary.valid());
    // The time is put back in range so that the schema is the only thing wrong.
    summary.observations.back().utcMilliseconds = 0;
    summary.schema = 2;
    EXPECT_FALSE(summary.valid());
    summary.schema = 1;
    // A ninth observation with observed = 11 keeps the sum right (9 + 2), so the rejection comes
    // from the cap of eight observations.
    summary.observations.push_back({});
    summary.observed = 11;
    EXPECT_FALSE(summary.valid());
    RecoverySummary inverted;
    inverted.omitted = 1;
    EXPECT_FALSE(inverted.valid());
}

TEST(ProductDiagnosticsRecords, HttpStatusClasses) {
    using Class = RecoveryObservation::HTTPClass;
    // 401 and 403 have classes of their own and other 4xx codes share otherClient. A missing
    // status, or one outside 100 to 599, yields no class instead of an error.
    const std::vector<std::pair<std::optional<std::uint16_t>, std::optional<Class>>> cases = {
        {401, Class::unauthorized},   {403, Class::forbidden}, {404, Class::otherClient},   {418, Class::otherClient},
        {503, Class::server},         {302, Class::redirect},  {100, Class::informational}, {200, Class::success},
        {std::nullopt, std::nullopt}, {42, std::nullopt},      {600, std::nullopt},
    };
    for (const auto& [status, expected] : cases) EXPECT_EQ(RecoveryObservation::classify(status), expected);
    const auto observation = RecoveryObservation::of(plainEvent(3, 77));
    // With no status the key is left out of the JSON altogether, not written as null.
    EXPECT_FALSE(toJson(observation).contains("httpClass"));
}

// ---- Saving the session record ----

struct SessionFixture : testing::RecorderFixture {
    // Persists one event first, so the session record is already on disk and the recorder has a
    // version of its own to compare with when a test tampers with the file.
    SessionFixture() {
        start();
        record(1);
        flush();
    }
    std::string recordName() const { return stateFileName(recorder->session()); }
};

TEST(ProductDiagnosticsSessionRecord, ARecordChangedByAnotherProgramIsNeverOverwritten) {
    SessionFixture fixture;
    auto text = fixture.readMember(fixture.recordName());
    auto changed = nlohmann::json::parse(text);
    changed["accepted"] = 99;
    // The replacement is still a properly encoded record, so the refusal has to come from its
    // bytes differing from what the recorder last wrote.
    tessory::testing::writeFixtureFile(fixture.root / fixture.recordName(),
                                       platform::toString(encodeDiagnosticRecord(changed)));
    ::chmod((fixture.root / fixture.recordName()).c_str(), 0600);
    fixture.record(1);
    const auto status = fixture.flush();
    EXPECT_EQ(status.writeFailures, 1u);
    // The event recorded after the change is given up, not kept for a later flush.
    EXPECT_EQ(status.dropped, 1u);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::unsafeStorage);
    EXPECT_EQ(nlohmann::json::parse(fixture.readMember(fixture.recordName()))["accepted"], 99);
}

TEST(ProductDiagnosticsSessionRecord, ARecordThatVanishedIsNotRecreated) {
    SessionFixture fixture;
    std::filesystem::remove(fixture.root / fixture.recordName());
    fixture.record(1);
    // A missing record is treated like a changed one: the save fails as unsafe storage and creates
    // nothing.
    const auto status = fixture.flush();
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::unsafeStorage);
    EXPECT_FALSE(std::filesystem::exists(fixture.root / fixture.recordName()));
}

TEST(ProductDiagnosticsSessionRecord, AWriteOfUnknownOutcomeAcceptsEitherVersionNext) {
    SessionFixture fixture;
    // The first save of the next pass fails after its rename: the file now
    // holds the pending bytes, which the next save accepts.
    tessory::testing::FailAtFaultPoint failure(
        tessory::testing::CrashPoint::named("productDiagnostics.publish.removeReplaced"));
    {
        // The handler is removed at the end of this block, so the later flush runs without the
        // fault.
        platform::ScopedFaultHandler installed(failure);
        fixture.record(1);
        fixture.flush();
    }
    EXPECT_TRUE(failure.fired());
    fixture.record(2);
    const auto status = fixture.flush();
    // Of four recorded events, the fixture's one and the last two are persisted: 1 + 2 = 3.
    EXPECT_EQ(status.persisted, 3u); // the failed pass dropped its one event before its segment
    EXPECT_EQ(status.dropped, 1u);
    EXPECT_EQ(nlohmann::json::parse(fixture.readMember(fixture.recordName()))["persisted"], 3);
}

TEST(ProductDiagnosticsSessionRecord, TheNinthLostEventEvictsTheFirstObservation) {
    testing::RecorderFixture fixture;
    fixture.start();
    fixture.record(9);
    // The fault hits the second write of the pass, so all nine events are lost together.
    fixture.flushFailingAt(
        tessory::testing::CrashPoint::named("productDiagnostics.publish.write", 2)); // the segment's write
    const auto status = fixture.recorder->status();
    EXPECT_EQ(status.dropped, 9u);
    // The counts are read back from disk, which means the session record was saved again after the
    // segment's write failed.
    const auto record = nlohmann::json::parse(fixture.readMember(stateFileName(fixture.recorder->session())));
    const auto& summary = record["recoverySummary"];
    EXPECT_EQ(summary["observed"], 9);
    // Nine observed less the eight that fit leaves one omitted, and dropping an observation this
    // way does not mark the summary as saturated.
    EXPECT_EQ(summary["omitted"], 1);
    EXPECT_EQ(summary["observations"].size(), 8u);
    EXPECT_EQ(summary["saturated"], false);
}

} // namespace
} // namespace tessory::storage
