// The scan: classification and qualification of members, the member cache,
// item order, the totals, and the coverage analysis it feeds.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsCoverage.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tessory::storage {
namespace {

using namespace diagnostics;
using testing::plainEvent;
using ProductDiagnosticsScanCode = DiagnosticStorageError::Case;

// Mode 0600 matters as much as the contents: a member that its group can read is refused on
// reading, so a looser mode would make a test fail for the wrong reason. A failed ASSERT leaves
// only this helper, and the calling test goes on.
void writeMember(const std::filesystem::path& path, const std::string& contents) {
    tessory::testing::writeFixtureFile(path, contents);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
}

// Builds a segment that qualifies as it stands, provided it is stored under the name of the same
// ordinal. Tests spoil one property at a time from here. Both ordinal and unknownWrites are
// optional fields and are set, which the schema 1 case has to undo.
Segment segmentFor(const platform::Uuid& session, std::uint64_t ordinal, std::vector<DiagnosticEvent> events) {
    Segment segment;
    segment.session = session;
    segment.ordinal = ordinal;
    segment.unknownWrites = 0;
    segment.environment = testing::validEnvironment();
    segment.events = std::move(events);
    return segment;
}

// Builds the record of a closed session. Its counters balance only if accepted equals persisted;
// for a difference the test must set dropped itself. For example, 12 accepted and 10 persisted
// need dropped = 2, or the session's end counts as unknown.
SessionRecord recordFor(const platform::Uuid& session, std::uint64_t accepted, std::uint64_t persisted) {
    SessionRecord record;
    record.session = session;
    record.environment = testing::validEnvironment();
    record.accepted = accepted;
    record.persisted = persisted;
    record.capacityRetiredSegments = 0;
    record.retiredEvents = 0;
    record.lastUTC = 100;
    record.closed = true;
    return record;
}

// Holds the store's lease from construction to destruction, so a second accessStore on the same
// root would be refused as busy meanwhile. As a member of the derived struct, access is destroyed
// before the inherited recorder whose store issued it.
struct ScanFixture : testing::RecorderFixture {
    ScanFixture() {
        start();
        access.emplace(store().accessStore(root, false));
    }
    Store& store() { return recorder->storeForTesting(); }
    // An ordinary scan with no cancellation. The last argument is false, so a scan that succeeds
    // also updates the recorder's status; tests that need the frozen variant or a deadline call
    // the store directly.
    Scan scan(bool fresh = false) {
        return store().scan(*access->directory, access->root, access->lease, fresh, nullptr, false);
    }
    // Writes the record in its canonical encoding. A member with the same JSON in another layout
    // does not qualify, so tests of other rules must go through here.
    void put(const std::string& name, const nlohmann::json& record) {
        writeMember(root / name, platform::toString(encodeDiagnosticRecord(record)));
    }
    // The ordinal of the name is passed apart from the one inside the segment, which lets a test
    // make the two disagree.
    void putSegment(const Segment& segment, std::uint64_t nameOrdinal) {
        put(segmentFileName(segment.session, nameOrdinal), toJson(segment));
    }
    // Optional because the access can be taken only after start() has run in the constructor body.
    std::optional<StoreAccess> access;
};

TEST(ProductDiagnosticsScan, AnEmptyStoreHasNothing) {
    ScanFixture fixture;
    const auto scan = fixture.scan();
    EXPECT_TRUE(scan.items.empty());
    EXPECT_TRUE(scan.sessions.empty());
    EXPECT_EQ(scan.invalid, 0u);
    // The lock file lies in the same directory but is not counted as a member, so a store that
    // holds nothing else reports zero.
    EXPECT_EQ(scan.memberCount, 0);
    EXPECT_EQ(scan.totalBytes, 0);
    EXPECT_TRUE(scan.capacityKnown);
    EXPECT_EQ(scan.highUTC, 0u);
}

TEST(ProductDiagnosticsScan, ForeignMembersCountButAreNeverOpened) {
    ScanFixture fixture;
    writeMember(fixture.root / "notes.txt", "hello");
    std::filesystem::create_directory(fixture.root / "folder");
    const auto scan = fixture.scan();
    EXPECT_EQ(scan.invalid, 2u);
    EXPECT_EQ(scan.memberCount, 2);
    // The text file accounts for 5 bytes. The folder adds whatever size the file system reports
    // for it, hence a lower bound instead of an exact total.
    EXPECT_GE(scan.totalBytes, 5);
    EXPECT_FALSE(scan.capacityKnown);
    // A member that was read leaves a cache entry, valid or not. The empty cache shows that
    // neither name got as far as being read.
    EXPECT_TRUE(fixture.store().cache().empty());
}

TEST(ProductDiagnosticsScan, QualifiesSegmentsByTheirCanonicalBytes) {
    ScanFixture fixture;
    const auto session = platform::Uuid::random();
    const auto segment = segmentFor(session, 1, {plainEvent(1, 50), plainEvent(2, 60)});
    fixture.putSegment(segment, 1);
    // The same record pretty-printed, under the name of ordinal 2.
    auto other = segmentFor(session, 2, {plainEvent(3, 70)});
    // Decoding this text gives an acceptable segment whose ordinal matches its name. Only the
    // comparison with the canonical bytes can refuse it.
    writeMember(fixture.root / segmentFileName(session, 2), toJson(other).dump(2));
    // Content says ordinal 8, the name says 7.
    fixture.putSegment(segmentFor(session, 8, {plainEvent(4, 80)}), 7);
    // A schema 1 segment takes the ordinal of its name.
    auto legacy = segmentFor(session, 0, {plainEvent(10, 90)});
    // Schema 1 is written without ordinal and unknownWrites, so both are cleared before encoding.
    // The 0 passed to segmentFor never reaches the file, and the summary later shows 9, taken from
    // the name.
    legacy.schema = 1;
    legacy.ordinal.reset();
    legacy.unknownWrites.reset();
    fixture.putSegment(legacy, 9);
    // Another channel.
    auto stable = segmentFor(session, 11, {plainEvent(11, 95)});
    // Everything else about this segment is in order, including its name, so the channel alone
    // decides.
    stable.environment.channel = DiagnosticEnvironment::Channel::stable;
    fixture.putSegment(stable, 11);

    // Of the five files, those named 1 and 9 qualify. Those named 2 (layout), 7 (ordinal mismatch)
    // and 11 (channel) make up the three invalid ones.
    auto scan = fixture.scan();
    ASSERT_EQ(scan.items.size(), 2u);
    EXPECT_EQ(scan.items[0].summary.ordinal, 1u);
    EXPECT_EQ(scan.items[1].summary.ordinal, 9u);
    EXPECT_EQ(scan.invalid, 3u);
    // Only segments that qualify raise the highest time: 60 and 90 count, while 70, 80 and 95
    // belong to refused files.
    EXPECT_EQ(scan.highUTC, 90u);
    // A scan that is not fresh hands out summaries and pins without the contents.
    EXPECT_FALSE(scan.items[0].bytes.has_value());

    // Refusals are cached too, as an InvalidMember entry under the file name, so the verdict is
    // remembered and not just the valid summaries.
    const auto& cached = fixture.store().cache().at(segmentFileName(session, 2));
    EXPECT_TRUE(std::holds_alternative<InvalidMember>(cached.content));
    // Unchanged invalid members are not read again; a rewritten one is.
    scan = fixture.scan();
    EXPECT_EQ(scan.invalid, 3u);
    // The same segment under the same name, now in canonical bytes. The changed file must displace
    // the cached refusal: invalid falls from 3 to 2 and the items rise from 2 to 3.
    fixture.putSegment(other, 2);
    scan = fixture.scan();
    EXPECT_EQ(scan.invalid, 2u);
    EXPECT_EQ(scan.items.size(), 3u);
}

TEST(ProductDiagnosticsScan, QualifiesSessionRecords) {
    ScanFixture fixture;
    const auto good = platform::Uuid::random();
    const auto inverted = platform::Uuid::random();
    const auto failures = platform::Uuid::random();
    const auto misnamed = platform::Uuid::random();
    fixture.put(stateFileName(good), toJson(recordFor(good, 5, 5)));
    // Persisted 6 exceeds accepted 5, which no session can reach, so the record is refused.
    fixture.put(stateFileName(inverted), toJson(recordFor(inverted, 5, 6)));
    auto manyFailures = recordFor(failures, 5, 5);
    // Write failures are not bounded by the events: 50 failures beside 5 accepted events still
    // qualify.
    manyFailures.writeFailures = 50;
    fixture.put(stateFileName(failures), toJson(manyFailures));
    // The content names one session and the file name another. If the content alone decided, this
    // record would compete with the real one of the same session.
    fixture.put(stateFileName(misnamed), toJson(recordFor(good, 1, 1)));
    // 8,193 bytes: refused before it is decoded.
    writeMember(fixture.root / stateFileName(platform::Uuid::random()), std::string(8193, ' '));

    const auto scan = fixture.scan();
    EXPECT_EQ(scan.sessions.size(), 2u);
    EXPECT_TRUE(scan.sessions.contains(good));
    EXPECT_TRUE(scan.sessions.contains(failures));
    // The inverted, the misnamed and the oversized record; the two others of the five qualify.
    EXPECT_EQ(scan.invalid, 3u);
    EXPECT_EQ(scan.stateMembers.at(good).name, stateFileName(good));
}

// The files are written in an order that differs from the expected one, with the later session
// first and ordinal 10 before 2. Ordinals compare as numbers, so 2 precedes 10, although as plain
// text "10" would come first.
TEST(ProductDiagnosticsScan, OrdersItemsBySessionTextThenOrdinal) {
    ScanFixture fixture;
    // As text 0F sorts before B0. Comparing the identifiers' bytes as signed values would reverse
    // the two, since B0 would then be negative.
    const auto early = *platform::Uuid::parseCanonical("0FFFFFFF-0000-4000-8000-000000000000");
    const auto late = *platform::Uuid::parseCanonical("B0000000-0000-4000-8000-000000000000");
    fixture.putSegment(segmentFor(late, 1, {plainEvent(1, 1)}), 1);
    fixture.putSegment(segmentFor(early, 10, {plainEvent(20, 1)}), 10);
    fixture.putSegment(segmentFor(early, 2, {plainEvent(5, 1)}), 2);
    const auto scan = fixture.scan();
    ASSERT_EQ(scan.items.size(), 3u);
    EXPECT_EQ(scan.items[0].summary.session, early);
    EXPECT_EQ(scan.items[0].summary.ordinal, 2u);
    EXPECT_EQ(scan.items[1].summary.ordinal, 10u);
    EXPECT_EQ(scan.items[2].summary.session, late);
}

// A fresh scan keeps the contents of the members and is therefore held to the disk limit, while a
// plain scan of the same eight segments is not. The limits go to the fixture's constructor, so
// this test takes its access by hand.
TEST(ProductDiagnosticsScan, FreshScansKeepBytesWithinTheDiskLimit) {
    testing::RecorderFixture fixture(1024, 2048);
    fixture.start();
    auto& store = fixture.recorder->storeForTesting();
    auto access = store.accessStore(fixture.root, false);
    const auto session = platform::Uuid::random();
    for (std::uint64_t ordinal = 1; ordinal <= 8; ++ordinal) {
        writeMember(fixture.root / segmentFileName(session, ordinal),
                    platform::toString(
                        encodeDiagnosticRecord(toJson(segmentFor(session, ordinal, {plainEvent(ordinal, ordinal)})))));
    }
    const auto plain = store.scan(*access.directory, access.root, access.lease, false, nullptr, false);
    EXPECT_EQ(plain.items.size(), 8u);
    // Taken after the plain scan, because that scan succeeds and may itself change the status. The
    // later comparison then isolates the effect of the failing one.
    const auto status = fixture.recorder->status();
    try {
        store.scan(*access.directory, access.root, access.lease, true, nullptr, false);
        ADD_FAILURE() << "a fresh scan beyond the disk limit";
    } catch (const DiagnosticStorageError& error) {
        EXPECT_EQ(error.errorCase(), ProductDiagnosticsScanCode::capacity);
    }
    // A failed scan leaves the status as it was.
    EXPECT_EQ(fixture.recorder->status(), status);
}

// The same store is scanned twice, and only the last argument of scan differs in effect: with true
// the counters stay as they were, with false they are published to the status.
TEST(ProductDiagnosticsScan, AFrozenLegacyScanLeavesTheStatusAlone) {
    ScanFixture fixture;
    const auto session = platform::Uuid::random();
    fixture.putSegment(segmentFor(session, 3, {plainEvent(1, 1)}), 3);
    const auto before = fixture.recorder->status();
    fixture.store().scan(*fixture.access->directory, fixture.root, fixture.access->lease, false, nullptr, true);
    EXPECT_EQ(fixture.recorder->status(), before);
    fixture.scan();
    // Ordinal 3 is the only segment, so 1 and 2 are missing. The session has no record either,
    // which makes its tail unknown.
    EXPECT_EQ(fixture.recorder->status().missingSegments, 2u);
    EXPECT_EQ(fixture.recorder->status().unknownSessionTails, 1u);
}

TEST(ProductDiagnosticsScan, CancellationStopsTheScan) {
    ScanFixture fixture;
    fixture.putSegment(segmentFor(platform::Uuid::random(), 1, {plainEvent(1, 1)}), 1);
    // Without a deadline, cancel() is the only reason to stop, and it surfaces as an error type of
    // its own and not as a storage error.
    DiagnosticCancellation cancelled(fixture.clock, std::nullopt);
    cancelled.cancel();
    EXPECT_THROW(
        fixture.store().scan(*fixture.access->directory, fixture.root, fixture.access->lease, true, &cancelled, false),
        DiagnosticCancellationError);
    // The deadline equals the current uptime, and a deadline that has just been reached already
    // counts as passed. Both reasons to stop apply here, so the error shows which one wins.
    DiagnosticCancellation late(fixture.clock, fixture.clock.uptime());
    late.cancel();
    try {
        fixture.store().scan(*fixture.access->directory, fixture.root, fixture.access->lease, true, &late, false);
        ADD_FAILURE();
    } catch (const DiagnosticStorageError& error) {
        EXPECT_EQ(error.errorCase(), ProductDiagnosticsScanCode::timedOut); // the deadline is tested first
    }
}

TEST(ProductDiagnosticsScan, LinksAndFoldersUnderSegmentNamesAreInvalidAndNeverCached) {
    ScanFixture fixture;
    const auto session = platform::Uuid::random();
    fixture.putSegment(segmentFor(session, 1, {plainEvent(1, 1)}), 1);
    // The link points to a segment that qualifies, so following it would reach readable,
    // well-formed contents.
    std::filesystem::create_symlink(fixture.root / segmentFileName(session, 1),
                                    fixture.root / segmentFileName(session, 2));
    std::filesystem::create_directory(fixture.root / segmentFileName(session, 3));
    const auto scan = fixture.scan();
    EXPECT_EQ(scan.items.size(), 1u);
    EXPECT_EQ(scan.invalid, 2u);
    EXPECT_EQ(scan.memberCount, 3);
    EXPECT_FALSE(scan.capacityKnown);
    // Unlike a regular file that fails to qualify, a link or folder gets no InvalidMember entry.
    // The one entry is the real segment.
    EXPECT_EQ(fixture.store().cache().size(), 1u);
    EXPECT_TRUE(fixture.store().cache().contains(segmentFileName(session, 1)));
}

// A scan that fails part-way keeps the cache and the status of the last one
// that succeeded.
TEST(ProductDiagnosticsScan, AFailedScanLeavesTheCacheAndTheStatus) {
    ScanFixture fixture;
    const auto session = platform::Uuid::random();
    fixture.putSegment(segmentFor(session, 1, {plainEvent(1, 1)}), 1);
    fixture.scan();
    const auto status = fixture.recorder->status();
    fixture.putSegment(segmentFor(session, 4, {plainEvent(9, 9)}), 4);
    // An expired deadline makes the scan fail although every member on disk is valid. The new
    // segment 4 must not slip into the cache on the way.
    DiagnosticCancellation late(fixture.clock, fixture.clock.uptime());
    EXPECT_THROW(
        fixture.store().scan(*fixture.access->directory, fixture.root, fixture.access->lease, false, &late, false),
        DiagnosticStorageError);
    EXPECT_EQ(fixture.store().cache().size(), 1u);
    EXPECT_TRUE(fixture.store().cache().contains(segmentFileName(session, 1)));
    EXPECT_EQ(fixture.recorder->status(), status);
    fixture.scan();
    EXPECT_EQ(fixture.store().cache().size(), 2u);
    // With 1 and 4 present, 2 and 3 are missing. The scan after the failure picks up the new
    // segment as if the failed one had never run.
    EXPECT_EQ(fixture.recorder->status().missingSegments, 2u);
}

// ---- Coverage ----

Item itemOf(const Segment& segment) {
    // Builds an item without any file: the pin is empty and no bytes are attached, as the coverage
    // cases work from the summary. The segment must carry an ordinal, since the optional is
    // dereferenced unchecked; a schema 1 segment cannot be passed.
    return Item{segmentFileName(segment.session, *segment.ordinal), Pin{}, Summary::of(segment, *segment.ordinal),
                std::nullopt};
}

TEST(ProductDiagnosticsCoverage, AnEmptyScanHasNoGaps) {
    const auto covered = coverage(Scan{}, platform::Uuid::random());
    EXPECT_TRUE(covered.sessions.empty());
    EXPECT_FALSE(covered.hasGaps());
}

TEST(ProductDiagnosticsCoverage, TheCurrentSessionMayBeOpen) {
    const auto session = platform::Uuid::random();
    std::vector<DiagnosticEvent> events;
    for (std::uint64_t sequence = 1; sequence <= 10; ++sequence) events.push_back(plainEvent(sequence, 1));
    Scan scan;
    scan.items.push_back(itemOf(segmentFor(session, 1, events)));
    auto record = recordFor(session, 10, 10);
    // An open record is normal while its session runs. The same scan is then judged with another
    // session as the current one, and the open record turns into an unknown tail.
    record.closed = false;
    scan.sessions[session] = record;
    auto covered = coverage(scan, session);
    EXPECT_FALSE(covered.hasGaps());
    EXPECT_EQ(covered.distinctEvents, 10u);
    EXPECT_FALSE(covered.sessions.at(session).tailUnknown);
    covered = coverage(scan, platform::Uuid::random());
    EXPECT_TRUE(covered.sessions.at(session).tailUnknown);
    EXPECT_EQ(covered.unknownTails, 1u);
}

TEST(ProductDiagnosticsCoverage, AClosedSessionAccountsForItsLosses) {
    const auto session = platform::Uuid::random();
    std::vector<DiagnosticEvent> first;
    std::vector<DiagnosticEvent> second;
    for (std::uint64_t sequence = 1; sequence <= 5; ++sequence) first.push_back(plainEvent(sequence, 1));
    for (std::uint64_t sequence = 8; sequence <= 12; ++sequence) second.push_back(plainEvent(sequence, 1));
    Scan scan;
    scan.items.push_back(itemOf(segmentFor(session, 1, first)));
    scan.items.push_back(itemOf(segmentFor(session, 2, second)));
    auto record = recordFor(session, 12, 10);
    record.dropped = 2;
    scan.sessions[session] = record;
    auto covered = coverage(scan, platform::Uuid::random());
    EXPECT_FALSE(covered.sessions.at(session).tailUnknown);
    // The segments hold 1 to 5 and 8 to 12, so sequences 6 and 7 are missing. The record's two
    // dropped events match that gap, which is why the tail is still known.
    EXPECT_EQ(covered.sequenceGaps, 2u);
    EXPECT_EQ(covered.historicalDropped, 2u);
    // Now 10 persisted plus 2 dropped explain only 12 of 13 accepted events. One event is
    // unaccounted for, so being closed no longer suffices.
    scan.sessions[session].accepted = 13;
    covered = coverage(scan, platform::Uuid::random());
    EXPECT_TRUE(covered.sessions.at(session).tailUnknown);
    EXPECT_EQ(covered.unknownTails, 1u);
}

TEST(ProductDiagnosticsCoverage, CountsMissingSegmentsOverlapsAndActivities) {
    const auto session = platform::Uuid::random();
    const auto unmatched = platform::Uuid::random();
    const auto unfinished = platform::Uuid::random();
    Scan scan;
    scan.items.push_back(itemOf(
        segmentFor(session, 1,
                   {plainEvent(1, 1), plainEvent(2, 1), plainEvent(3, 1), plainEvent(4, 1), plainEvent(5, 1),
                    plainEvent(6, 1), plainEvent(7, 1), plainEvent(8, 1), plainEvent(9, 1), plainEvent(10, 1)})));
    std::vector<DiagnosticEvent> overlapping;
    for (std::uint64_t sequence = 8; sequence <= 15; ++sequence) overlapping.push_back(plainEvent(sequence, 1));
    scan.items.push_back(itemOf(segmentFor(session, 2, overlapping)));
    scan.items.push_back(itemOf(
        segmentFor(session, 5,
                   {testing::activityEvent(16, 1, unmatched, DiagnosticPhase::finished, DiagnosticOutcome::succeeded),
                    testing::activityEvent(17, 1, unfinished, DiagnosticPhase::began, DiagnosticOutcome::pending),
                    testing::activityEvent(18, 1, unfinished, DiagnosticPhase::began, DiagnosticOutcome::pending)})));
    const auto covered = coverage(scan, session);
    // Ordinals 1, 2 and 5 are present, so 3 and 4 are missing.
    EXPECT_EQ(covered.missingSegments, 2u);
    EXPECT_EQ(covered.overlaps, 2u); // the overlapping segment and the second begin
    // The first activity finishes without a begin. The other begins twice and never finishes, yet
    // counts as one unclosed activity.
    EXPECT_EQ(covered.unmatchedFinishes, 1u);
    EXPECT_EQ(covered.unclosed, 1u);
    // Sequences 8 to 10 occur in two segments but count once: 1 to 15 from the first two segments
    // and 16 to 18 from the third.
    EXPECT_EQ(covered.distinctEvents, 18u);
    // No record: the tail is unknown.
    EXPECT_TRUE(covered.sessions.at(session).tailUnknown);
}

TEST(ProductDiagnosticsCoverage, ARecordWithoutSegmentsAndCountersAtTheirMaximum) {
    const auto session = platform::Uuid::random();
    Scan scan;
    auto record = recordFor(session, kDiagnosticCounterMaximum, 3);
    // Persisted 3 and dropped at the maximum together exceed what was accepted, so this record
    // cannot balance.
    record.dropped = kDiagnosticCounterMaximum;
    scan.sessions[session] = record;
    const auto other = platform::Uuid::random();
    auto second = recordFor(other, kDiagnosticCounterMaximum, 0);
    second.dropped = kDiagnosticCounterMaximum;
    scan.sessions[other] = second;
    const auto covered = coverage(scan, platform::Uuid::random());
    EXPECT_EQ(covered.distinctEvents, 0u);
    EXPECT_TRUE(covered.sessions.at(session).tailUnknown);
    // Both sessions report the maximum as dropped. The sum stops at the maximum and does not grow
    // past the largest value a counter may hold.
    EXPECT_EQ(covered.historicalDropped, kDiagnosticCounterMaximum);
}

TEST(ProductDiagnosticsCoverage, SessionTotalsAreListedByTheTextOfTheirIdentifiers) {
    const auto letter = *platform::Uuid::parseCanonical("B0000000-0000-4000-8000-000000000000");
    const auto digit = *platform::Uuid::parseCanonical("0FFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
    const auto middle = *platform::Uuid::parseCanonical("9FFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
    Scan scan;
    // The sessions are inserted as B0, 0F, 9F and must come out as 0F, 9F, B0, so the listing
    // depends on the identifiers and not on insertion.
    for (const auto& session : {letter, digit, middle}) scan.sessions[session] = recordFor(session, 0, 0);
    const auto covered = coverage(scan, letter);
    std::vector<std::string> listed;
    for (const auto& [session, totals] : covered.sessions) {
        const auto json = toJson(totals);
        EXPECT_EQ(json.size(), 10u);
        listed.push_back(json["session"].get<std::string>());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{digit.uuidString(), middle.uuidString(), letter.uuidString()}));
}

TEST(ProductDiagnosticsCoverage, SessionTotalsDecodeOnlyWithAllTenKeys) {
    SessionTotals totals;
    totals.session = platform::Uuid::random();
    // The counters get different values, so a round trip that confused two of them would not
    // compare equal. The flags are all true, so one that was lost in encoding would show as well.
    totals.dropped = kDiagnosticCounterMaximum;
    totals.writeFailures = 2;
    totals.unknownWrites = 3;
    totals.capacityRetiredSegments = 4;
    totals.retiredEvents = 5;
    totals.capacityRetirementPending = true;
    totals.capacityRetirementUnknown = true;
    totals.clockMovedBack = true;
    totals.tailUnknown = true;
    const auto json = toJson(totals);
    EXPECT_EQ(decodeSessionTotals(platform::JsonValueReader(json)), totals);
    // Removes one key at a time from a fresh copy. Each must be missed on its own, so no field may
    // fall back silently to a default.
    for (const auto& [key, value] : json.items()) {
        SCOPED_TRACE(key);
        auto missing = json;
        missing.erase(key);
        EXPECT_THROW(decodeSessionTotals(platform::JsonValueReader(missing)), platform::JsonReadError);
    }
    // Nothing further is checked: a tail that is known with a pending retirement decodes.
    auto loose = json;
    loose["tailUnknown"] = false;
    EXPECT_FALSE(decodeSessionTotals(platform::JsonValueReader(loose)).tailUnknown);
}

} // namespace
} // namespace tessory::storage
