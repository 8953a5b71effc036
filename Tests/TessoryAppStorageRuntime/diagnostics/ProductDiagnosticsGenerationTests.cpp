// Storage generations: when a full flat store with retirements left pending by
// another build moves on to a generation, how a generation is adopted at each
// access, and the broken states that are refused for good.

#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExportManifest.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExportRequest.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/CrashHarness.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using namespace std::chrono_literals;
using namespace diagnostics;
using ProductDiagnosticsGenerationCode = DiagnosticStorageError::Case;
using testing::expectStorageError;
using testing::RecorderFixture;

// Builds a flat diagnostics store by hand and checks when a recorder leaves it for the directory
// `.generation-r710-active`, and what later recorders do with the result. The move needs 4,096
// segments and a pending retirement of a closed session of another build; the tests of refusals
// vary that setup. The legacy files must exist before the recorder's first access, which comes
// through record and flush or through a direct accessStore call whose second argument allows the
// move. ActiveGeneration holds a store that has already moved, for the tests that spoil, export or
// expire it.
void writePrivate(const std::filesystem::path& path, const platform::Bytes& bytes) {
    // O_TRUNC lets the same helper replace an existing member, as the pretty-printed intent case
    // does. The mode 0600 counts only when the file is created; a replaced file keeps the mode it
    // had.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A failed ASSERT leaves just this helper, not the calling test, which runs on and is reported
    // as failed.
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(descriptor);
}

// The session identifier is what the tests need to find the legacy files again, since both the
// segment names and the record name are made from it.
struct LegacyStore {
    platform::Uuid session = platform::Uuid::random();
};

// A flat store written by an earlier build: `segments` one-event segments of
// one closed session whose record holds a capacity retirement left pending.
LegacyStore buildLegacyStore(RecorderFixture& fixture, std::size_t segments = 4096,
                             std::vector<std::uint64_t> build = {41}, bool closed = true) {
    LegacyStore legacy;
    // The directories are created under the process umask, so the two modes are set explicitly
    // afterwards: root and parent both get 0700, the same modes a store made by the recorder
    // itself has.
    std::filesystem::create_directories(fixture.root);
    ::chmod(fixture.root.parent_path().c_str(), 0700);
    ::chmod(fixture.root.c_str(), 0700);
    auto environment = testing::validEnvironment();
    // The build number is what sets this store apart from the recorder's own environment. The
    // default 41 counts as another build, and the test that passes 42 gets the refusal for the
    // same build.
    environment.appBuild.components = std::move(build);
    // The events lie one minute before the fixture's clock, so a recorder started now finds no
    // stored time later than its own and does not take the clock for moved back.
    const auto utc = ProductDiagnostics::milliseconds(fixture.clock.wallNow()) - 60'000;
    // Ordinals start at 1 and run without a gap, and each segment holds one event whose sequence
    // equals its ordinal. So segment 7 holds event 7, and the segment count is also the event
    // count.
    for (std::uint64_t ordinal = 1; ordinal <= segments; ++ordinal) {
        Segment segment;
        segment.session = legacy.session;
        segment.ordinal = ordinal;
        segment.unknownWrites = 0;
        segment.environment = environment;
        segment.events = {testing::plainEvent(ordinal, utc)};
        writePrivate(fixture.root / segmentFileName(legacy.session, ordinal), encodeDiagnosticRecord(toJson(segment)));
    }
    SessionRecord record;
    record.session = legacy.session;
    record.environment = environment;
    // The totals match the files written above: with 4,096 segments, 4,096 events were accepted
    // and persisted. The retired totals stay at 0 although a retirement is attached, because it is
    // still pending.
    record.accepted = segments;
    record.persisted = segments;
    record.capacityRetiredSegments = 0;
    record.retiredEvents = 0;
    record.capacityRetirement = CapacityRetirement{platform::Uuid::random(), 1, 0, true, std::nullopt};
    record.lastUTC = utc;
    // The record is marked closed by default; passing false here leaves all else the same, so a
    // refusal in that test comes from the open session alone.
    record.closed = closed;
    writePrivate(fixture.root / stateFileName(legacy.session), encodeDiagnosticRecord(toJson(record)));
    return legacy;
}

// The generation is a child directory of the flat root, beside the frozen members, so root and
// child can be checked separately for the same file name.
std::filesystem::path childOf(const RecorderFixture& fixture) { return fixture.root / ".generation-r710-active"; }

// Goes through the whole move with real events: the first flush finds the full store, creates the
// generation and writes the new session there. A second recorder on the same root then has to
// continue in the child.
TEST(ProductDiagnosticsGeneration, AFullStoreOfAnotherBuildMovesOnToAGeneration) {
    RecorderFixture fixture;
    const auto legacy = buildLegacyStore(fixture);
    fixture.start();
    fixture.record(3);
    auto status = fixture.flush();
    EXPECT_EQ(status.persisted, 3u);
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::none);
    ASSERT_TRUE(std::filesystem::is_directory(childOf(fixture)));
    EXPECT_TRUE(std::filesystem::exists(fixture.root / ".generation-r710-intent.json"));
    EXPECT_TRUE(std::filesystem::exists(fixture.root / ".generation-r710-selector.json"));
    // The identifier is taken from the recorder that is running now; the recorder made further
    // down has a session of its own, and its files have other names.
    const auto session = fixture.recorder->session();
    EXPECT_TRUE(std::filesystem::exists(childOf(fixture) / segmentFileName(session, 1)));
    EXPECT_TRUE(std::filesystem::exists(childOf(fixture) / stateFileName(session)));
    // The new session must leave no record in the root, otherwise the frozen set would no longer
    // be the one the intent describes.
    EXPECT_FALSE(std::filesystem::exists(fixture.root / stateFileName(session)));
    // The frozen members stay where they were.
    EXPECT_TRUE(std::filesystem::exists(fixture.root / segmentFileName(legacy.session, 4096)));
    const auto intent =
        nlohmann::json::parse(tessory::testing::readFixtureFile(fixture.root / ".generation-r710-intent.json"));
    // The intent holds the root's path as text, which ties the generation to the place where it
    // was made.
    EXPECT_EQ(intent["namespace"], fixture.root.string());
    EXPECT_EQ(intent["frozen"]["segments"], 4096);
    // The members are the 4,096 segments plus the one session record, hence 4,097.
    EXPECT_EQ(intent["frozen"]["members"], 4097);

    // The next start adopts it.
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(2);
    status = fixture.flush();
    // The count is 2, not 5: the persisted total belongs to one recorder's session and does not
    // carry on from the three events before.
    EXPECT_EQ(status.persisted, 2u);
    EXPECT_TRUE(fixture.recorder->storeForTesting().generation().has_value());
    EXPECT_TRUE(std::filesystem::exists(childOf(fixture) / segmentFileName(fixture.recorder->session(), 1)));
}

// The store is full and its session closed, so the build number is the one condition that fails.
// The refusal concerns the move alone: the same recorder can still open the root when no move is
// asked for, and no child directory is left behind.
TEST(ProductDiagnosticsGeneration, APendingRetirementOfTheSameBuildIsRefused) {
    RecorderFixture fixture;
    buildLegacyStore(fixture, 4096, {42});
    fixture.start();
    expectStorageError([&] { fixture.recorder->storeForTesting().accessStore(fixture.root, true); }, ProductDiagnosticsGenerationCode::unsafe);
    // Without a transition the root is used as it is.
    const auto access = fixture.recorder->storeForTesting().accessStore(fixture.root, false);
    EXPECT_EQ(access.root, fixture.root);
    EXPECT_FALSE(std::filesystem::exists(childOf(fixture)));
}

TEST(ProductDiagnosticsGeneration, APendingRetirementOfASessionNotClosedIsRefused) {
    RecorderFixture fixture;
    buildLegacyStore(fixture, 4096, {41}, false);
    fixture.start();
    expectStorageError([&] { fixture.recorder->storeForTesting().accessStore(fixture.root, true); }, ProductDiagnosticsGenerationCode::unsafe);
}

// With 4,095 segments the store is one short of full. The access allows a move, yet it returns the
// root unchanged and raises no error, unlike the refusals above.
TEST(ProductDiagnosticsGeneration, AStoreThatIsNotFullStaysFlat) {
    RecorderFixture fixture;
    buildLegacyStore(fixture, 4095);
    fixture.start();
    const auto access = fixture.recorder->storeForTesting().accessStore(fixture.root, true);
    EXPECT_EQ(access.root, fixture.root);
    EXPECT_FALSE(std::filesystem::exists(childOf(fixture)));
}

// The store meets the conditions for a move, but the recorder's disk limit does not leave room for
// it. The error is capacity rather than unsafe, and the missing intent file shows that the limit
// is checked before the move writes anything.
TEST(ProductDiagnosticsGeneration, ADiskLimitTooSmallForAGenerationIsCapacity) {
    RecorderFixture fixture(1024, 1'081'343);
    buildLegacyStore(fixture);
    fixture.start();
    expectStorageError([&] { fixture.recorder->storeForTesting().accessStore(fixture.root, true); }, ProductDiagnosticsGenerationCode::capacity);
    EXPECT_FALSE(std::filesystem::exists(fixture.root / ".generation-r710-intent.json"));
}

// The first flush still fits, as 4,095 + 1 = 4,096, and puts this session's files into the root.
// When the next flush needs a move, the recorder already has members among those to be frozen, so
// the batch fails with unsafeStorage instead of splitting one session over two directories.
TEST(ProductDiagnosticsGeneration, ARecorderThatAlreadyWroteDoesNotMoveTheStore) {
    RecorderFixture fixture;
    buildLegacyStore(fixture, 4095);
    fixture.start();
    fixture.record(1);
    EXPECT_EQ(fixture.flush().persisted, 1u); // the 4,096th segment, in the root
    fixture.record(1);
    const auto status = fixture.flush();
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::unsafeStorage);
    EXPECT_FALSE(std::filesystem::exists(childOf(fixture)));
}

// An entry that belongs to no session stops the move before the intent is written. The recorder
// reports the failure through its status; flush itself does not throw.
TEST(ProductDiagnosticsGeneration, AStrayEntryKeepsTheStoreFlat) {
    RecorderFixture fixture;
    buildLegacyStore(fixture);
    std::filesystem::create_directory(fixture.root / "stray");
    fixture.start();
    fixture.record(1);
    const auto status = fixture.flush();
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::unsafeStorage);
    EXPECT_FALSE(std::filesystem::exists(fixture.root / ".generation-r710-intent.json"));
}

// The base fixture is complete before this constructor runs, so the legacy files are in place
// before start and the first flush makes the move. Afterwards the root holds the frozen members
// and the child holds one segment with one event.
struct ActiveGeneration : RecorderFixture {
    ActiveGeneration() {
        legacy = buildLegacyStore(*this);
        start();
        record(1);
        flush();
    }
    // The error of the next start's first access; `cancelled` stands for none.
    ProductDiagnosticsGenerationCode nextAccess(DiagnosticEnvironment environment, const std::filesystem::path& at) {
        // A new recorder has no memory of an earlier access, so the result depends on what is on
        // disk. The assignment also drops the previous recorder, whose session stays open in the
        // store because nobody finishes it.
        recorder = makeRecorder();
        recorder->start(at, environment);
        try {
            recorder->storeForTesting().accessStore(at, true);
        } catch (const DiagnosticStorageError& error) {
            return error.errorCase();
        } catch (const platform::PrivateDirectoryError&) {
            // Errors from the directory layer count as unsafe too, so a case can state one
            // expected code whichever layer notices the damage first.
            return ProductDiagnosticsGenerationCode::unsafe;
        }
        return ProductDiagnosticsGenerationCode::cancelled; // no error
    }
    LegacyStore legacy;
};

// A case that names neither channel nor code runs on the fixture channel and expects unsafe; the
// control case and the channel case set their own values.
struct BrokenGeneration {
    const char* name;
    // Spoils the store; returns the root the next access uses.
    std::function<std::filesystem::path(ActiveGeneration&)> spoil;
    DiagnosticEnvironment::Channel channel = DiagnosticEnvironment::Channel::fixture;
    ProductDiagnosticsGenerationCode expected = ProductDiagnosticsGenerationCode::unsafe;
};

class ProductDiagnosticsBrokenGeneration : public ::testing::TestWithParam<BrokenGeneration> {};

// The damage is done once and the store is accessed twice, each time by a new recorder. The second
// access must give the same answer, which shows that a refused access neither repairs the store
// nor turns it into something acceptable.
TEST_P(ProductDiagnosticsBrokenGeneration, IsRefusedAtEveryAccess) {
    ActiveGeneration fixture;
    const auto root = GetParam().spoil(fixture);
    EXPECT_EQ(fixture.nextAccess(testing::validEnvironment(GetParam().channel), root), GetParam().expected);
    EXPECT_EQ(fixture.nextAccess(testing::validEnvironment(GetParam().channel), root), GetParam().expected);
}

// "Sound" is the control: it spoils nothing and expects no error, so the refusals of the other
// cases come from their change and not from the way nextAccess opens the store.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductDiagnosticsBrokenGeneration,
    ::testing::Values(BrokenGeneration{"Sound", [](ActiveGeneration& fixture) { return fixture.root; },
                                       DiagnosticEnvironment::Channel::fixture, ProductDiagnosticsGenerationCode::cancelled},
                      BrokenGeneration{"SelectorRemoved",
                                       [](ActiveGeneration& fixture) {
                                           // The intent and the child directory remain, but a
                                           // generation needs its selector as well; the two names
                                           // left are not enough to adopt it, nor does the store
                                           // fall back to flat.
                                           std::filesystem::remove(fixture.root / ".generation-r710-selector.json");
                                           return fixture.root;
                                       }},
                      BrokenGeneration{"IntentPrettyPrinted",
                                       [](ActiveGeneration& fixture) {
                                           const auto path = fixture.root / ".generation-r710-intent.json";
                                           const auto intent =
                                               nlohmann::json::parse(tessory::testing::readFixtureFile(path));
                                           // The values stay the same and only the layout changes,
                                           // by an indent of one space. The refusal shows that the
                                           // intent is held to its exact form and not just to what
                                           // it parses to.
                                           writePrivate(path, platform::toBytes(intent.dump(1)));
                                           return fixture.root;
                                       }},
                      BrokenGeneration{"AnotherChannel", [](ActiveGeneration& fixture) { return fixture.root; },
                                       DiagnosticEnvironment::Channel::stable},
                      BrokenGeneration{"MovedToAnotherPath",
                                       [](ActiveGeneration& fixture) {
                                           const auto moved = fixture.root.parent_path() / "Moved-v1";
                                           // The rename keeps the members and their modes, but the
                                           // intent still names the old path. The moved root is
                                           // returned so that nextAccess opens the store where it
                                           // now lies.
                                           std::filesystem::rename(fixture.root, moved);
                                           return moved;
                                       }},
                      BrokenGeneration{"FrozenMemberTouched",
                                       [](ActiveGeneration& fixture) {
                                           const auto member =
                                               fixture.root / segmentFileName(fixture.legacy.session, 7);
                                           // The first entry leaves the access time alone and the
                                           // second sets the modification time to 1,000,000
                                           // seconds after the epoch. The contents and size of
                                           // segment 7 do not change, so the refusal rests on the
                                           // file's metadata.
                                           const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
                                           EXPECT_EQ(::utimensat(AT_FDCWD, member.c_str(), times, 0), 0);
                                           return fixture.root;
                                       }}),
    [](const ::testing::TestParamInfo<BrokenGeneration>& info) { return std::string(info.param.name); });

// The fault strikes when the child is to be created, after the intent was written, so the store is
// left half moved. From then on even an access that asks for no move is refused, whereas an
// untouched flat store would be opened at its root.
TEST(ProductDiagnosticsGeneration, AFailedCreationLatchesForTheProcessAndLeavesAPartialStore) {
    RecorderFixture fixture;
    buildLegacyStore(fixture);
    fixture.start();
    fixture.record(1);
    fixture.flushFailingAt(tessory::testing::CrashPoint::named("productDiagnostics.generation.createChild"));
    EXPECT_TRUE(fixture.recorder->storeForTesting().generationTransitionFailed());
    EXPECT_TRUE(std::filesystem::exists(fixture.root / ".generation-r710-intent.json"));
    expectStorageError([&] { fixture.recorder->storeForTesting().accessStore(fixture.root, false); }, ProductDiagnosticsGenerationCode::unsafe);
    // Another process finds one of the three names: refused too.
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    expectStorageError([&] { fixture.recorder->storeForTesting().accessStore(fixture.root, false); }, ProductDiagnosticsGenerationCode::unsafe);
}

// The names and bytes of a stored archive's members, from its local records.
std::vector<std::pair<std::string, std::string>> generationArchiveMembers(const platform::Bytes& archive) {
    std::vector<std::pair<std::string, std::string>> members;
    const auto read = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        // Zip numbers are little-endian, so the bytes are taken from the highest down: the bytes
        // 50 4B 03 04 give 0x04034B50.
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | archive[at + i];
        return value;
    };
    std::size_t offset = 0;
    // A local record has a fixed part of 30 bytes that starts with this signature. The length test
    // comes first so that the fixed part lies within the archive; the central directory has
    // another signature and ends the walk.
    while (offset + 30 <= archive.size() && read(offset, 4) == 0x04034B50u) {
        const std::uint32_t size = read(offset + 18, 4);
        const std::size_t nameLength = read(offset + 26, 2);
        const auto* name = reinterpret_cast<const char*>(archive.data() + offset + 30);
        members.emplace_back(std::string(name, nameLength), std::string(name + nameLength, size));
        // The next record follows directly after the name and the data. The members are stored
        // uncompressed, so the size at offset 18 is the number of bytes to take as they are.
        offset += 30 + nameLength + size;
    }
    return members;
}

// An export while a generation is active carries the frozen legacy
// generation beside the active store: schema 3, its own entries and totals,
// and an archive that always says it has gaps; it may hold more members than
// an archive of one generation (4,099 here, above 4,097).
TEST(ProductDiagnosticsGeneration, AnExportCarriesTheFrozenLegacyGeneration) {
    ActiveGeneration fixture;
    const auto request = fixture.recorder->beginExport(std::nullopt);
    fixture.worker->runUntilIdle();
    fixture.exporter->runUntilIdle();
    // Both queues are run by hand, so the request has to be finished at this point; the assertion
    // stops the test before wait() is called on an unfinished one.
    ASSERT_TRUE(request->isFinished());
    const auto result = request->wait();
    EXPECT_TRUE(result.hasGaps);
    const auto members = generationArchiveMembers(result.bytes);
    // 4,096 legacy segments, the legacy session record, the active store's one segment and the
    // manifest make 4,099.
    ASSERT_EQ(members.size(), 4096u + 1u + 1u + 1u);
    EXPECT_EQ(members.back().first, "manifest.json");
    const auto manifest = nlohmann::json::parse(members.back().second);
    EXPECT_EQ(manifest["schema"], 3);
    EXPECT_EQ(manifest["coverageScope"], "activeGenerationWithFrozenLegacy");
    EXPECT_TRUE(manifest.contains("generationOperation"));
    ASSERT_TRUE(manifest.contains("legacyGeneration"));
    const auto& legacy = manifest["legacyGeneration"];
    EXPECT_EQ(legacy["status"], "LEGACY_UNKNOWN_FROZEN");
    EXPECT_EQ(legacy["eventCount"], 4096);
    ASSERT_EQ(legacy["entries"].size(), 4097u);
    EXPECT_EQ(legacy["entries"][0]["name"], "legacy/segments/1.json");
    // The segments take the indexes 0 to 4,095, so the session record follows at 4,096.
    EXPECT_EQ(legacy["entries"][4096]["name"], "legacy/session-records/" + stateFileName(fixture.legacy.session));
    ASSERT_EQ(legacy["sessions"].size(), 1u);
    EXPECT_EQ(legacy["sessions"][0]["session"], fixture.legacy.session.uuidString());
    // The active store's own segment and the current session.
    EXPECT_EQ(manifest["entries"].size(), 1u);
    EXPECT_EQ(manifest["sessions"][0]["session"], fixture.recorder->session().uuidString());
    // Index 0 is left for the active store's own segment; the legacy members come after it.
    EXPECT_EQ(members[1].first, "legacy/segments/1.json");
    EXPECT_FALSE(fixture.recorder->isExportInProgress());

    // Read back, the legacy generation is the one written.
    const auto read = diagnostics::decodeExportManifest(platform::JsonValueReader(manifest));
    EXPECT_EQ(read.schema, 3);
    ASSERT_TRUE(read.generationOperation);
    EXPECT_EQ(read.generationOperation->uuidString(), manifest["generationOperation"]);
    ASSERT_TRUE(read.legacyGeneration);
    EXPECT_EQ(read.legacyGeneration->status, "LEGACY_UNKNOWN_FROZEN");
    EXPECT_EQ(read.legacyGeneration->eventCount, 4096u);
    ASSERT_EQ(read.legacyGeneration->entries.size(), 4097u);
    EXPECT_EQ(read.legacyGeneration->entries[4096].name,
              "legacy/session-records/" + stateFileName(fixture.legacy.session));
    // A session record holds no events of its own, so its entry counts 0 and the total of 4,096
    // comes from the segments.
    EXPECT_EQ(read.legacyGeneration->entries[4096].events, 0);
    ASSERT_EQ(read.legacyGeneration->sessions.size(), 1u);
    EXPECT_EQ(read.legacyGeneration->sessions[0].session, fixture.legacy.session);
    nlohmann::json partial = manifest["legacyGeneration"];
    // The decoder must reject a legacy generation that lacks this key instead of filling in a
    // default, so one key is removed from an otherwise valid object.
    partial.erase("incompleteRecoverySummaries");
    EXPECT_THROW(diagnostics::decodeExportLegacyGeneration(platform::JsonValueReader(partial)), platform::JsonReadError);
}

// Expiry keeps running in the generation's directory; the frozen members are
// never touched.
TEST(ProductDiagnosticsGeneration, ExpiryRunsWhileAGenerationIsActive) {
    ActiveGeneration fixture;
    // The identifier is kept because the recorder is replaced below, and its files are the ones
    // that must expire.
    const auto first = fixture.recorder->session();
    fixture.finish();
    fixture.clock.advance(std::chrono::hours(24 * 8));
    fixture.recorder = fixture.makeRecorder();
    fixture.start();
    fixture.record(1);
    const auto status = fixture.flush();
    EXPECT_EQ(status.lastFailure, DiagnosticFailure::none);
    // The legacy events are a minute older than the expired one, yet the count is 1 and not 4,097:
    // expiry looks at the child directory and leaves the root's members out.
    EXPECT_EQ(status.expiredSegments, 1u);
    EXPECT_FALSE(std::filesystem::exists(childOf(fixture) / segmentFileName(first, 1)));
    EXPECT_FALSE(std::filesystem::exists(childOf(fixture) / stateFileName(first)));
    EXPECT_TRUE(std::filesystem::exists(fixture.root / segmentFileName(fixture.legacy.session, 1)));
}

} // namespace
} // namespace tessory::storage
