// Exports: the snapshot and its manifest, the request with its time-out and
// cancellation, and the end-to-end archive that real readers accept with the
// bytes the recorder wrote.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExportManifest.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExportRequest.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticZIP.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TestSupport/CrashHarness.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sys/stat.h>
#include <thread>

namespace tessory::storage {
namespace {

using namespace std::chrono_literals;
using ProductDiagnosticsExportCode = DiagnosticStorageError::Case;
using testing::expectStorageError;
using testing::RecorderFixture;
using testing::runTool;

// The members of a stored archive, read back by walking its local records.
std::vector<DiagnosticZipMember> readArchive(const platform::Bytes& archive) {
    // Follows local file headers from offset 0 and never consults the central directory, so
    // members come back in the order their data lies in the archive. manifestOf relies on this
    // when it takes the last one as the manifest.
    std::vector<DiagnosticZipMember> members;
    std::size_t offset = 0;
    // ZIP fields are little-endian. Each byte is widened to 32 unsigned bits before its shift, so
    // a top byte of 0x80 or more does not land in the sign bit of an int. The bytes 50 4B 03 04
    // read as 0x04034B50.
    const auto read32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(archive[at]) | static_cast<std::uint32_t>(archive[at + 1]) << 8 |
            static_cast<std::uint32_t>(archive[at + 2]) << 16 | static_cast<std::uint32_t>(archive[at + 3]) << 24;
    };
    // 0x04034B50 is the signature of a local file header, whose fixed part is 30 bytes. The walk
    // stops at the first record with another signature, such as the central directory that follows
    // the members.
    while (offset + 30 <= archive.size() && read32(offset) == 0x04034B50u) {
        // Offset 18 of the header holds the compressed size and offset 26 the length of the name.
        // For a stored member the compressed size is also the size of the content, so the bytes
        // can be copied as they lie, without inflating.
        const std::uint32_t size = read32(offset + 18);
        const std::size_t nameLength = archive[offset + 26] | archive[offset + 27] << 8;
        DiagnosticZipMember member;
        member.name.assign(reinterpret_cast<const char*>(archive.data() + offset + 30), nameLength);
        const auto* data = archive.data() + offset + 30 + nameLength;
        member.bytes.assign(data, data + size);
        members.push_back(std::move(member));
        // A member named segments/1.json (15 characters) with 200 bytes of data moves the offset
        // by 30 + 15 + 200 = 245. The extra field length at offset 28 is not added, so the walk
        // fits local records that carry no extra field.
        offset += 30 + nameLength + size;
    }
    return members;
}

nlohmann::json manifestOf(const DiagnosticExport& result) {
    const auto members = readArchive(result.bytes);
    EXPECT_FALSE(members.empty());
    // The manifest is expected behind the segments. A member appended after it would make the
    // parse below read the wrong bytes.
    EXPECT_EQ(members.back().name, "manifest.json");
    return nlohmann::json::parse(platform::toString(members.back().bytes));
}

// Runs an export to its end on the manual queues.
DiagnosticExport exportNow(RecorderFixture& fixture, std::optional<double> timeout = std::nullopt) {
    // The worker queue must run first: it takes the capture, and the exporter queue assembles the
    // archive from it. Nothing else drives the manual queues, so a request left unfinished here
    // would keep wait() from returning. wait() also throws the export's error, which then fails
    // the calling test.
    const auto request = fixture.recorder->beginExport(timeout);
    fixture.worker->runUntilIdle();
    fixture.exporter->runUntilIdle();
    EXPECT_TRUE(request->isFinished());
    return request->wait();
}

TEST(ProductDiagnosticsExport, AnEmptyStoreExportsTheManifestAlone) {
    RecorderFixture fixture;
    fixture.start();
    const auto result = exportNow(fixture);
    const auto members = readArchive(result.bytes);
    ASSERT_EQ(members.size(), 1u);
    const auto manifest = manifestOf(result);
    EXPECT_EQ(manifest.size(), 26u); // thirty keys less the four absent optional ones
    EXPECT_EQ(manifest["schema"], 2);
    EXPECT_EQ(manifest["retentionDays"], 7);
    EXPECT_EQ(manifest["coverageScope"], "singleGeneration");
    EXPECT_EQ(manifest["archivedRecordCount"], 0);
    EXPECT_EQ(manifest["entries"], nlohmann::json::array());
    EXPECT_FALSE(manifest.contains("firstUTC"));
    EXPECT_FALSE(manifest.contains("lastUTC"));
    EXPECT_FALSE(manifest.contains("legacyGeneration"));
    EXPECT_FALSE(manifest.contains("generationOperation"));
    EXPECT_EQ(manifest["mayHaveUnflushedEvents"], true);
    EXPECT_EQ(manifest["isOfficiallyReceived"], false);
    // Starting the recorder is enough to be listed: the session has a row although it recorded no
    // event and has no entry.
    ASSERT_EQ(manifest["sessions"].size(), 1u);
    EXPECT_EQ(manifest["sessions"][0]["session"], fixture.recorder->session().uuidString());
    EXPECT_EQ(manifest["sessions"][0].size(), 10u);
    // The manifest is the store's canonical encoding.
    EXPECT_EQ(platform::toString(encodeDiagnosticRecord(manifest)), platform::toString(members.back().bytes));
    EXPECT_FALSE(result.firstUTC);
    EXPECT_EQ(result.eventCount, 0);
    EXPECT_FALSE(fixture.recorder->isExportInProgress());
}

TEST(ProductDiagnosticsExport, ListsSegmentsByPositionWithTheirDigests) {
    RecorderFixture fixture;
    fixture.start();
    // begin() queues an event of its own. Together with the three plain events it makes the 4
    // expected in the first segment, and the two recorded later bring the archive to 6.
    const auto activity =
        fixture.recorder->begin(DiagnosticModule::diagnostics, DiagnosticOperation::export_, DiagnosticSource::user);
    fixture.record(3);
    fixture.flush();
    // Separates the two segments in time, so that firstUTC comes from the first and lastUTC from
    // the second, 5000 milliseconds apart.
    fixture.clock.advance(5s);
    fixture.record(2);
    // Drained by the export's capture.
    const auto result = exportNow(fixture);
    const auto members = readArchive(result.bytes);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "segments/1.json");
    EXPECT_EQ(members[1].name, "segments/2.json");
    const auto session = fixture.recorder->session();
    // The archive names segments by their position, the store by session and ordinal. With a
    // single session the two numberings agree, so position 1 is compared with the store's segment
    // 1, byte for byte.
    EXPECT_EQ(platform::toString(members[0].bytes), fixture.readMember(diagnostics::segmentFileName(session, 1)));
    EXPECT_EQ(platform::toString(members[1].bytes), fixture.readMember(diagnostics::segmentFileName(session, 2)));
    const auto manifest = manifestOf(result);
    EXPECT_EQ(manifest["entries"][0]["sha256"], platform::sha256Hex(members[0].bytes));
    EXPECT_EQ(manifest["entries"][0]["events"], 4);
    EXPECT_EQ(manifest["entries"][1]["bytes"], members[1].bytes.size());
    EXPECT_EQ(manifest["archivedRecordCount"], 6);
    EXPECT_EQ(manifest["eventCount"], 6);
    EXPECT_EQ(manifest["unclosedActivities"], 1);
    EXPECT_EQ(manifest["lastUTC"].get<std::uint64_t>() - manifest["firstUTC"].get<std::uint64_t>(), 5000u);
    EXPECT_EQ(result.eventCount, 6);
    EXPECT_EQ(result.unclosedActivities, 1);
    EXPECT_TRUE(result.hasGaps); // the open activity
    // The end event is still queued when the next export begins. That export's capture drains it,
    // which closes the activity and removes the only gap.
    fixture.recorder->end(activity, DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    EXPECT_FALSE(exportNow(fixture).hasGaps);
}

TEST(ProductDiagnosticsExport, TheRecordersCountersRaiseTheCurrentSessionsTotals) {
    // The queue takes two events and the worker does not run between the records, so the third
    // finds it full. The drop must show both in the recorder's own figure and in the session's
    // row.
    RecorderFixture fixture(2);
    fixture.start();
    fixture.record(3); // one dropped by the full queue
    fixture.flush();
    const auto manifest = manifestOf(exportNow(fixture));
    EXPECT_EQ(manifest["droppedCurrentSession"], 1);
    const auto& current = manifest["sessions"][0];
    EXPECT_EQ(current["dropped"], 1);
    // A drop is not used up by being reported once: a later export of the same session still has
    // gaps.
    const auto recovered = exportNow(fixture);
    EXPECT_TRUE(recovered.hasGaps);
}

TEST(ProductDiagnosticsExport, IncompleteRecoverySummariesAreListed) {
    RecorderFixture fixture;
    fixture.start();
    fixture.record(2);
    // Failing the second no-replace rename of the flush leaves a recovery summary marked
    // incomplete, which still counts the two recorded events as observed.
    fixture.flushFailingAt(tessory::testing::CrashPoint::named("posixRename.noReplace", 2));
    const auto manifest = manifestOf(exportNow(fixture));
    ASSERT_EQ(manifest["incompleteRecoverySummaries"].size(), 1u);
    const auto& row = manifest["incompleteRecoverySummaries"][0];
    EXPECT_EQ(row["incomplete"], true);
    EXPECT_EQ(row["summary"]["observed"], 2);
    EXPECT_EQ(row["environment"]["channel"], "fixture");
}

// A manifest reads back under the keys it was written with: every value the
// export wrote, the optional ones present exactly when written.
TEST(ProductDiagnosticsExport, TheManifestReadsBackUnderItsOwnKeys) {
    // The failed flush supplies an incomplete recovery summary, and the three events recorded
    // after it are drained by the export and supply an entry and the two times. The manifest under
    // test therefore has content in its lists and in two of its optional keys.
    RecorderFixture fixture;
    fixture.start();
    fixture.record(2);
    fixture.flushFailingAt(tessory::testing::CrashPoint::named("posixRename.noReplace", 2));
    fixture.record(3);
    const auto result = exportNow(fixture);
    const auto written = manifestOf(result);
    const auto manifest = diagnostics::decodeExportManifest(platform::JsonValueReader(written));
    EXPECT_EQ(manifest.schema, 2);
    EXPECT_EQ(manifest.retentionDays, 7);
    EXPECT_EQ(manifest.coverageScope, "singleGeneration");
    EXPECT_EQ(manifest.eventCount, written["eventCount"].get<std::int64_t>());
    EXPECT_EQ(manifest.archivedRecordCount, written["archivedRecordCount"].get<std::int64_t>());
    EXPECT_EQ(manifest.createdUTC, written["createdUTC"].get<std::uint64_t>());
    // Asserted, not expected, because the optionals are dereferenced next.
    ASSERT_TRUE(manifest.firstUTC && manifest.lastUTC);
    EXPECT_EQ(*manifest.firstUTC, written["firstUTC"].get<std::uint64_t>());
    EXPECT_EQ(*manifest.lastUTC, written["lastUTC"].get<std::uint64_t>());
    EXPECT_FALSE(manifest.generationOperation);
    EXPECT_FALSE(manifest.legacyGeneration);
    EXPECT_TRUE(manifest.mayHaveUnflushedEvents);
    EXPECT_FALSE(manifest.isOfficiallyReceived);
    ASSERT_EQ(manifest.entries.size(), written["entries"].size());
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        EXPECT_EQ(manifest.entries[i].name, written["entries"][i]["name"]);
        EXPECT_EQ(manifest.entries[i].bytes, written["entries"][i]["bytes"].get<std::int64_t>());
        EXPECT_EQ(manifest.entries[i].sha256, written["entries"][i]["sha256"]);
        EXPECT_EQ(manifest.entries[i].events, written["entries"][i]["events"].get<std::int64_t>());
    }
    ASSERT_EQ(manifest.sessions.size(), 1u);
    EXPECT_EQ(manifest.sessions[0].session, fixture.recorder->session());
    ASSERT_EQ(manifest.incompleteRecoverySummaries.size(), 1u);
    EXPECT_TRUE(manifest.incompleteRecoverySummaries[0].incomplete);
    EXPECT_EQ(manifest.incompleteRecoverySummaries[0].summary.observed, 2u);
    EXPECT_EQ(manifest.incompleteRecoverySummaries[0].environment.channel, DiagnosticEnvironment::Channel::fixture);

    // Each required key is required: without it the manifest does not read.
    for (const auto& [key, value] : written.items()) {
        // These two are optional and are taken out together further down. The other two optional
        // keys, legacyGeneration and generationOperation, are absent from this manifest, so the
        // loop does not meet them.
        if (key == "firstUTC" || key == "lastUTC") continue;
        // A fresh copy for each key, so that exactly one is missing at a time and the error can be
        // put down to it.
        auto without = written;
        without.erase(key);
        EXPECT_THROW(diagnostics::decodeExportManifest(platform::JsonValueReader(without)), platform::JsonReadError)
            << key;
    }
    auto withoutTimes = written;
    withoutTimes.erase("firstUTC");
    withoutTimes.erase("lastUTC");
    const auto timeless = diagnostics::decodeExportManifest(platform::JsonValueReader(withoutTimes));
    EXPECT_FALSE(timeless.firstUTC || timeless.lastUTC) << "the optional times may be left out";
    // The same rule one level down: an entry without its digest must not decode either.
    auto entry = written["entries"][0];
    entry.erase("sha256");
    EXPECT_THROW(diagnostics::decodeExportEntry(platform::JsonValueReader(entry)), platform::JsonReadError);
}

TEST(ProductDiagnosticsExport, AStoreReplacedAfterTheCaptureFailsTheExport) {
    RecorderFixture fixture;
    fixture.start();
    fixture.record(1);
    fixture.flush();
    // Only the capture runs before the lock file is exchanged, so the exporter works on a snapshot
    // taken under the earlier file.
    const auto request = fixture.recorder->beginExport(std::nullopt);
    fixture.worker->runUntilIdle(); // the capture
    // The lock file is recreated before the archive is assembled.
    std::filesystem::remove(fixture.root / "diagnostics.lock");
    // The replacement has the same name and is given mode 0600, so neither its presence nor its
    // permissions give it away. The assembly must still refuse the store.
    tessory::testing::writeFixtureFile(fixture.root / "diagnostics.lock", "");
    ::chmod((fixture.root / "diagnostics.lock").c_str(), 0600);
    fixture.exporter->runUntilIdle();
    expectStorageError([&] { request->wait(); }, ProductDiagnosticsExportCode::unsafe);
    // A failed export gives its reservation back, or later exports would be refused as busy.
    EXPECT_FALSE(fixture.recorder->isExportInProgress());
}

TEST(ProductDiagnosticsExport, ASegmentWithoutBytesFailsTheAssembly) {
    RecorderFixture fixture;
    fixture.start();
    // The snapshot is built by hand and passed straight to the store, without a request or the
    // queues. Its one item has a name but no bytes.
    diagnostics::Snapshot snapshot;
    diagnostics::Item item;
    item.name = "segment";
    snapshot.scan.items.push_back(item);
    DiagnosticCancellation cancellation(fixture.clock, std::nullopt);
    expectStorageError([&] { fixture.recorder->storeForTesting().makeExport(snapshot, cancellation); },
                       ProductDiagnosticsExportCode::invalidSegment);
}

// The recorder's counters only raise the current session's stored totals, and
// the capacity sum stops at the counters' maximum.
TEST(ProductDiagnosticsExport, CountersRaiseButNeverLowerAndTheCapacitySumSaturates) {
    RecorderFixture fixture;
    fixture.start();
    const auto current = fixture.recorder->session();
    const auto other = platform::Uuid::random();
    diagnostics::Snapshot snapshot;
    snapshot.environment = testing::validEnvironment();
    // Both sessions start from the same stored totals, so a difference between their rows in the
    // manifest can only come from the recorder's counters.
    for (const auto& session : {current, other}) {
        diagnostics::SessionRecord record;
        record.session = session;
        record.environment = testing::validEnvironment();
        record.accepted = 20;
        record.dropped = 7;
        record.writeFailures = 1;
        // Two sessions at the maximum would add up to twice that value. The manifest must show the
        // maximum itself.
        record.capacityRetiredSegments = kDiagnosticCounterMaximum;
        snapshot.scan.sessions[session] = record;
    }
    // One counter lies below the stored total and one above it. For the current session dropped
    // stays at 7, the larger of 7 and 3, and writeFailures rises to 9, the larger of 1 and 9. The
    // other session keeps 7 and 1.
    snapshot.status.dropped = 3;
    snapshot.status.writeFailures = 9;
    DiagnosticCancellation cancellation(fixture.clock, std::nullopt);
    const auto manifest = manifestOf(fixture.recorder->storeForTesting().makeExport(snapshot, cancellation));
    EXPECT_EQ(manifest["capacityRetiredSegments"], kDiagnosticCounterMaximum);
    // The two current-session keys at the top level carry the recorder's counters as they are, so
    // this is 3 although the session's row says 7.
    EXPECT_EQ(manifest["droppedCurrentSession"], 3);
    EXPECT_EQ(manifest["writeFailuresCurrentSession"], 9);
    ASSERT_EQ(manifest["sessions"].size(), 2u);
    for (const auto& totals : manifest["sessions"]) {
        // The other session's identifier is random, so rows are told apart by identifier and not
        // by position.
        const bool isCurrent = totals["session"] == current.uuidString();
        SCOPED_TRACE(isCurrent ? "current" : "other");
        EXPECT_EQ(totals["dropped"], 7);
        EXPECT_EQ(totals["writeFailures"], isCurrent ? 9 : 1);
    }
}

// ---- The request ----

TEST(ProductDiagnosticsExportRequest, OneExportAtATimeAndOnlyWithAStore) {
    RecorderFixture fixture;
    // Before start() there is no store to export, and the call itself throws instead of returning
    // a request that fails later.
    expectStorageError([&] { fixture.recorder->beginExport(std::nullopt); }, ProductDiagnosticsExportCode::unavailable);
    fixture.start();
    const auto first = fixture.recorder->beginExport(std::nullopt);
    EXPECT_TRUE(fixture.recorder->isExportInProgress());
    // The reservation is taken in beginExport, before any queue has run, so a second call is
    // refused at once.
    expectStorageError([&] { fixture.recorder->beginExport(std::nullopt); }, ProductDiagnosticsExportCode::busy);
    fixture.worker->runUntilIdle();
    fixture.exporter->runUntilIdle();
    EXPECT_NO_THROW(first->wait());
    EXPECT_FALSE(fixture.recorder->isExportInProgress());
}

TEST(ProductDiagnosticsExportRequest, TimeOutsAreBounded) {
    struct Case {
        double seconds;
        std::chrono::nanoseconds expected;
    };
    // Finite values are held between 1 ms and 300 s: 0 and -5 are raised to 1 ms, 1000 is cut to
    // 300 s and 2.5 passes as 2500 ms. Infinity and NaN have no usable length and get 30 s.
    const std::vector<Case> cases = {
        {0, 1ms},     {-5, 1ms}, {1'000, 300s}, {std::numeric_limits<double>::infinity(), 30s}, {std::nan(""), 30s},
        {2.5, 2500ms}};
    for (const auto& testCase : cases) {
        RecorderFixture fixture;
        fixture.start();
        const auto request = fixture.recorder->beginExport(testCase.seconds);
        // The manual clock has not moved since the request began, so the deadline can be compared
        // exactly.
        EXPECT_EQ(request->cancellation()->deadline(), fixture.clock.uptime() + testCase.expected) << testCase.seconds;
        fixture.worker->runUntilIdle();
        fixture.exporter->runUntilIdle();
    }
}

TEST(ProductDiagnosticsExportRequest, TheTimeOutWinsAndALateResultIsDiscarded) {
    RecorderFixture fixture;
    fixture.start();
    const auto request = fixture.recorder->beginExport(1.0);
    fixture.clock.advance(1s);
    // Only the time-out queue runs, so the request finishes while its capture has not even begun.
    fixture.timeouts->runUntilIdle();
    ASSERT_TRUE(request->isFinished());
    expectStorageError([&] { request->wait(); }, ProductDiagnosticsExportCode::timedOut);
    // The work still holds the reservation until it meets its next check.
    EXPECT_TRUE(fixture.recorder->isExportInProgress());
    expectStorageError([&] { fixture.recorder->beginExport(1.0); }, ProductDiagnosticsExportCode::busy);
    fixture.worker->runUntilIdle();
    fixture.exporter->runUntilIdle();
    EXPECT_FALSE(fixture.recorder->isExportInProgress());
    // The first outcome stands: the work that ran afterwards does not replace the time-out.
    expectStorageError([&] { request->wait(); }, ProductDiagnosticsExportCode::timedOut);
}

TEST(ProductDiagnosticsExportRequest, ACancelledCallerWithATimeOutReturnsAtOnce) {
    RecorderFixture fixture;
    fixture.start();
    std::stop_source stop;
    // The stop is requested before the call. Nothing runs the manual queues during exportSnapshot,
    // so a call that waited for the work would never return.
    stop.request_stop();
    EXPECT_THROW(fixture.recorder->exportSnapshot(10.0, stop.get_token()), DiagnosticCancellationError);
    EXPECT_TRUE(fixture.recorder->isExportInProgress());
    fixture.worker->runUntilIdle(); // the capture meets the flag and gives the reservation back
    EXPECT_FALSE(fixture.recorder->isExportInProgress());
    // The disarmed time-out does nothing when it comes.
    fixture.clock.advance(20s);
    fixture.timeouts->runUntilIdle();
}

TEST(ProductDiagnosticsExportRequest, ACancelledCallerWithoutATimeOutWaitsForTheWork) {
    RecorderFixture fixture;
    fixture.start();
    const auto request = fixture.recorder->beginExport(std::nullopt);
    // Without a time-out, cancelling only raises a flag. The request stays unfinished until the
    // capture on the worker queue meets it, and the exporter queue is not needed for it to end.
    request->cancel();
    EXPECT_FALSE(request->isFinished());
    fixture.worker->runUntilIdle();
    EXPECT_THROW(request->wait(), DiagnosticCancellationError);
    EXPECT_FALSE(fixture.recorder->isExportInProgress());
}

TEST(ProductDiagnosticsExportRequest, BlockingExportOnTheRecordersThreads) {
    // This test uses real threads and no manual queue. The limit of 1024 leaves room for 4 threads
    // × 100 scopes × 2 events = 800, so nothing is dropped even if no drain happens in between.
    const auto recorder = ProductDiagnostics::create(1024, 4'194'304);
    tessory::testing::TemporaryDirectory folder("tessory-diagnostics");
    recorder->start(folder.path() / "ProductDiagnostics-v1", testing::validEnvironment());
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 4; ++thread) {
        writers.emplace_back([&recorder] {
            for (int index = 0; index < 100; ++index) { // within the queue limit before any drain
                // A scope records one event when it opens and one when it finishes, hence two for
                // each turn of the loop.
                auto scope =
                    recorder->scope(DiagnosticModule::panel, DiagnosticOperation::navigation, DiagnosticSource::user);
                scope.finish(DiagnosticOutcome::succeeded);
            }
        });
    }
    // The writers must be done before the export: an activity still open at the capture would
    // count as a gap, and the event count would depend on timing.
    for (auto& writer : writers) writer.join();
    const auto result = recorder->exportSnapshot(30.0);
    EXPECT_EQ(result.eventCount, 800);
    EXPECT_FALSE(result.hasGaps);
    const auto status = recorder->finishSession();
    EXPECT_EQ(status.accepted, 800u);
    EXPECT_EQ(status.persisted, 800u);
}

// ---- End to end with real readers ----

TEST(ProductDiagnosticsExport, AnExportedFileIsAValidArchiveOfTheRecordedSegments) {
    RecorderFixture fixture;
    fixture.start();
    // Each flush closes a segment of 50 events. The archive then has three segments and the
    // manifest, four rows in all, with 150 events.
    for (int pass = 0; pass < 3; ++pass) {
        fixture.record(50);
        fixture.flush();
    }
    const auto result = exportNow(fixture);
    const auto destination =
        fixture.folder.path() / DiagnosticExport::suggestedFilename(fixture.clock.wallNow(), platform::Uuid::random());
    result.writeNewFile(destination);

    // unzip -t reads the members and checks them against their recorded checksums without
    // extracting anything.
    const auto unzip = runTool("/usr/bin/unzip", {"-t", destination.string()});
    EXPECT_TRUE(unzip.succeeded()) << platform::toString(unzip.standardOutput);

    // testzip() returns None when no member fails its checksum. The script then prints name, CRC
    // and text as JSON, so the comparison is made here against the store.
    const std::string script = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None
    print(json.dumps([{"name": i.filename, "crc": i.CRC, "data": archive.read(i.filename).decode()}
                      for i in archive.infolist()]))
)";
    const auto python = runTool("/usr/bin/python3", {"-c", script, destination.string()});
    // Asserted because the output is parsed next, and a failed script would leave no rows to read.
    ASSERT_TRUE(python.succeeded()) << platform::toString(python.standardError);
    const auto rows = nlohmann::json::parse(platform::toString(python.standardOutput));
    ASSERT_EQ(rows.size(), 4u);
    const auto session = fixture.recorder->session();
    for (std::uint64_t ordinal = 1; ordinal <= 3; ++ordinal) {
        const auto& row = rows[ordinal - 1];
        const auto recorded = fixture.readMember(diagnostics::segmentFileName(session, ordinal));
        EXPECT_EQ(row["name"], "segments/" + std::to_string(ordinal) + ".json");
        EXPECT_EQ(row["data"], recorded);
        // The checksum that Python found in the archive is compared with one computed over the
        // store's own file, which ties the archive's field to the recorded bytes and not just to
        // the archived copy.
        EXPECT_EQ(row["crc"].get<std::uint32_t>(), DiagnosticZIP::crc32(platform::asBytes(recorded)));
    }
    EXPECT_EQ(rows[3]["name"], "manifest.json");
    EXPECT_EQ(nlohmann::json::parse(rows[3]["data"].get<std::string>())["eventCount"], 150);
}

} // namespace
} // namespace tessory::storage
