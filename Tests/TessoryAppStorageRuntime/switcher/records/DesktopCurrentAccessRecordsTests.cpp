// The strict readers of the handoff journal and manifest, the compare-and-
// write with its first-failure record, and the dependency map of each kind
// of journal.

#include "TessoryAppStorageRuntime/switcher/handoff/HandoffTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherFileSteps.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>

namespace tessory::storage::testing {
namespace {

using Code = DesktopSwitchError::Case;
using Failure = DesktopCurrentAccessFailure;

const std::string kDigest(64, 'a');

DesktopReplacementOperation sampleOperation() {
    return {*platform::Uuid::parse("11111111-2222-3333-4444-555555555555"),
            *platform::Uuid::parse("AAAAAAAA-2222-3333-4444-555555555555"), "acct-new", "user-AAAA"};
}

CurrentAccessJournal sampleJournal() {
    CurrentAccessJournal journal;
    journal.owner = std::string(DesktopAccountSwitcher::kStableOwner);
    journal.operation = sampleOperation();
    journal.configurationGeneration = "g";
    journal.descriptor = "d";
    journal.targetDigest = kDigest;
    journal.targetName = CurrentAccessNames::target(journal.operation.id);
    return journal;
}

CurrentAccessArtifactManifest sampleManifest() {
    CurrentAccessArtifactManifest manifest;
    manifest.owner = std::string(DesktopAccountSwitcher::kStableOwner);
    manifest.operation = sampleOperation();
    manifest.artifacts.push_back({CurrentAccessNames::target(manifest.operation.id), kDigest, "acct-new",
                                  "user-AAAA", "auth"});
    return manifest;
}

TEST(CurrentAccessRecordsTest, JournalReaderRefusals) {
    HandoffFixture fixture;
    auto& switcher = *fixture.switcher;
    const auto other = platform::Uuid::random();
    const std::vector<std::pair<const char*, std::function<void(CurrentAccessJournal&)>>> cases{
        {"version 2", [](auto& journal) { journal.version = 2; }},
        {"empty owner", [](auto& journal) { journal.owner.clear(); }},
        {"another owner", [](auto& journal) { journal.owner = "tessory.mac"; }},
        {"empty descriptor", [](auto& journal) { journal.descriptor.clear(); }},
        {"target of another id", [&](auto& journal) { journal.targetName = CurrentAccessNames::target(other); }},
        {"original of another id",
         [&](auto& journal) { journal.originalName = CurrentAccessNames::original(other); }},
        {"prior journal of another id",
         [&](auto& journal) { journal.priorJournalName = CurrentAccessNames::priorJournal(other); }},
        {"dependency not an artefact", [](auto& journal) { journal.dependencies["auth.json"] = kDigest; }},
        {"8193 dependencies",
         [](auto& journal) {
             for (int index = 0; index < 8193; ++index) {
                 journal.dependencies[CurrentAccessNames::target(platform::Uuid::random())] = kDigest;
             }
         }},
    };
    EXPECT_NO_THROW(DesktopAccountSwitcherFileSteps(switcher).accessJournal(sampleJournal().encode(), true));
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        auto journal = sampleJournal();
        change(journal);
        EXPECT_EQ(switchErrorOf([&] { DesktopAccountSwitcherFileSteps(switcher).accessJournal(journal.encode(), true); }), Code::conflict);
    }
    auto full = sampleJournal();
    for (int index = 0; index < 8192; ++index) {
        full.dependencies[CurrentAccessNames::target(platform::Uuid::random())] = kDigest;
    }
    EXPECT_NO_THROW(DesktopAccountSwitcherFileSteps(switcher).accessJournal(full.encode(), true));
    auto foreign = sampleJournal();
    foreign.owner = "tessory.mac";
    EXPECT_NO_THROW(DesktopAccountSwitcherFileSteps(switcher).accessJournal(foreign.encode(), false));
    EXPECT_EQ(switchErrorOf([&] { DesktopAccountSwitcherFileSteps(switcher).accessJournal(platform::toBytes(std::string("{")), false); }),
              Code::conflict);
}

TEST(CurrentAccessRecordsTest, ManifestReaderRefusals) {
    HandoffFixture fixture;
    auto& switcher = *fixture.switcher;
    const auto id = sampleOperation().id;
    using Artifact = CurrentAccessArtifactManifest::Artifact;
    const Artifact original{CurrentAccessNames::original(id), kDigest, "acct-other", "user-B", "auth"};
    const Artifact prior{CurrentAccessNames::priorJournal(id), kDigest, {}, {}, "journal"};
    const std::vector<std::pair<const char*, std::function<void(CurrentAccessArtifactManifest&)>>> cases{
        {"no artefact", [](auto& manifest) { manifest.artifacts.clear(); }},
        {"four artefacts",
         [&](auto& manifest) {
             manifest.artifacts.push_back(original);
             manifest.artifacts.push_back(prior);
             manifest.artifacts.push_back(prior);
         }},
        {"the same name twice", [&](auto& manifest) { manifest.artifacts.push_back(manifest.artifacts.front()); }},
        {"upper-case digit", [](auto& manifest) { manifest.artifacts.front().digest = std::string(64, 'A'); }},
        {"63-character digest", [](auto& manifest) { manifest.artifacts.front().digest = std::string(63, 'a'); }},
        {"no target", [&](auto& manifest) { manifest.artifacts = {original}; }},
        {"target of another account", [](auto& manifest) { manifest.artifacts.front().accountID = "acct-x"; }},
        {"original without user",
         [&](auto& manifest) {
             auto copy = original;
             copy.userID.reset();
             manifest.artifacts.push_back(copy);
         }},
        {"journal with an account",
         [&](auto& manifest) {
             auto copy = prior;
             copy.accountID = "acct-new";
             manifest.artifacts.push_back(copy);
         }},
        {"unknown role", [](auto& manifest) { manifest.artifacts.front().role = "other"; }},
    };
    auto complete = sampleManifest();
    complete.artifacts.push_back(original);
    complete.artifacts.push_back(prior);
    EXPECT_NO_THROW(DesktopAccountSwitcherFileSteps(switcher).accessManifest(complete.encode(), true));
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        auto manifest = sampleManifest();
        change(manifest);
        EXPECT_EQ(switchErrorOf([&] { DesktopAccountSwitcherFileSteps(switcher).accessManifest(manifest.encode(), true); }), Code::conflict);
    }
}

TEST(CurrentAccessRecordsTest, CompareAndWriteRecordsTheFirstConflictOnly) {
    HandoffFixture fixture;
    auto& switcher = *fixture.switcher;
    const DesktopSecureDirectory directory(fixture.journalDirectory(), true);
    const auto bytes = platform::toBytes(std::string("one"));
    DesktopAccountSwitcherFileSteps(switcher).writeAccessArtifact(bytes, "handoff-X.target", std::nullopt, directory, Failure::Phase::stopped, {});
    EXPECT_EQ(switchErrorOf([&] {
                  DesktopAccountSwitcherFileSteps(switcher).writeAccessArtifact(bytes, "handoff-X.target", std::nullopt, directory,
                                               Failure::Phase::stopped, {});
              }),
              Code::conflict);
    EXPECT_EQ(switcher.lastCurrentAccessFailure(), (Failure{Failure::Phase::stopped, Failure::Check::artifacts}));
    writeFile(fixture.journalDirectory() / "journal.json", "changed");
    EXPECT_EQ(switchErrorOf([&] {
                  DesktopAccountSwitcherFileSteps(switcher).writeAccessArtifact(bytes, "journal.json", bytes, directory, Failure::Phase::writing, {});
              }),
              Code::conflict);
    EXPECT_EQ(switcher.lastCurrentAccessFailure(), (Failure{Failure::Phase::stopped, Failure::Check::artifacts}));
    DesktopAccountSwitcherFileSteps(switcher).resetAccessFailure();
    EXPECT_EQ(switchErrorOf([&] {
                  DesktopAccountSwitcherFileSteps(switcher).writeAccessArtifact(bytes, "journal.json", bytes, directory, Failure::Phase::writing, {});
              }),
              Code::conflict);
    EXPECT_EQ(switcher.lastCurrentAccessFailure(), (Failure{Failure::Phase::writing, Failure::Check::journal}));
}

TEST(CurrentAccessRecordsTest, DependenciesOfEachKindOfJournal) {
    HandoffFixture fixture;
    auto& switcher = *fixture.switcher;
    const DesktopSecureDirectory directory(fixture.journalDirectory(), true);
    EXPECT_TRUE(DesktopAccountSwitcherFileSteps(switcher).accessDependencies(std::nullopt, directory).empty());
    EXPECT_TRUE(DesktopAccountSwitcherFileSteps(switcher).transferDependencyGrants(std::nullopt, {}, directory).empty());
    EXPECT_EQ(switchErrorOf([&] {
                  DesktopAccountSwitcherFileSteps(switcher).transferDependencyGrants(std::nullopt, {{"previous.auth", kDigest}}, directory);
              }),
              Code::conflict);
    EXPECT_EQ(DesktopAccountSwitcher::dependencyDigest({}), platform::sha256Hex(std::string_view("{}")));

    DesktopAccountSwitcher::Journal ordinary;
    ordinary.ownerIdentifier = std::string(DesktopAccountSwitcher::kStableOwner);
    ordinary.proposed = kDigest;
    ordinary.stage = "launched";
    EXPECT_TRUE(DesktopAccountSwitcherFileSteps(switcher).accessDependencies(ordinary.encode(), directory).empty());

    const auto kept = fixture.authText("acct-old", "rt_old");
    writeFile(fixture.journalDirectory() / "previous.auth", kept);
    ordinary.original = platform::sha256Hex(std::string_view(kept));
    const auto map = DesktopAccountSwitcherFileSteps(switcher).accessDependencies(ordinary.encode(), directory);
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"previous.auth", *ordinary.original}}));
    const auto grants = DesktopAccountSwitcherFileSteps(switcher).transferDependencyGrants(ordinary.encode(), map, directory);
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants.front().accountID, "acct-old");

    // A file replaced by one with the same bytes passes; one byte changed fails.
    writeFile(fixture.journalDirectory() / "previous.auth", kept);
    EXPECT_NO_THROW(DesktopAccountSwitcherFileSteps(switcher).accessDependencies(ordinary.encode(), directory));
    writeFile(fixture.journalDirectory() / "previous.auth", kept + " ");
    EXPECT_EQ(switchErrorOf([&] { DesktopAccountSwitcherFileSteps(switcher).accessDependencies(ordinary.encode(), directory); }), Code::conflict);

    // A handoff journal whose manifest is missing.
    auto handoff = sampleJournal();
    EXPECT_EQ(switchErrorOf([&] { DesktopAccountSwitcherFileSteps(switcher).accessDependencies(handoff.encode(), directory); }), Code::conflict);
}

// The time window of a current-access proof, at its edges: 60 s of uptime
// since the intent, a window of at most 120 s that ends before now, 600 s of
// access left, and the wall clock and the uptime agreeing within a minute.
TEST(CurrentAccessProofTest, HoldsOnlyInsideItsWindowsExactlyToTheirEdges) {
    using namespace std::chrono;
    using std::chrono::milliseconds;
    const platform::WallTime start{seconds(1'754'500'000)};
    const double startUptime = 1'000;
    struct Case {
        const char* name;
        std::function<void(DesktopCurrentAccessProof&)> change;
        nanoseconds wall;    // now, after the intent
        nanoseconds uptime;  // uptime elapsed since the intent
        bool holds;
    };
    const auto s = [](double value) { return duration_cast<nanoseconds>(duration<double>(value)); };
    const auto none = [](DesktopCurrentAccessProof&) {};
    const std::vector<Case> cases{
        {"well inside", none, s(10), s(10), true},
        {"exactly 60 s of uptime", none, s(59), s(60), true},
        {"60.001 s of uptime", none, s(59), s(60.001), false},
        {"uptime below the intent's", none, s(0), s(-0.001), false},
        {"a window of exactly 120 s", [&](auto& p) { p.validUntil = start + s(120); }, s(10), s(10), true},
        {"a window of 120.001 s", [&](auto& p) { p.validUntil = start + s(120.001); }, s(10), s(10), false},
        {"now at the window's end", [&](auto& p) { p.validUntil = start + s(10); }, s(10), s(10), false},
        {"exactly 600 s of access left", [&](auto& p) { p.accessExpiresAt = start + s(610); }, s(10), s(10), true},
        {"599.999 s of access left", [&](auto& p) { p.accessExpiresAt = start + s(609.999); }, s(10), s(10), false},
        {"the wall clock 60 s ahead of the uptime", [&](auto& p) { p.validUntil = start + s(100); }, s(60), s(0), true},
        {"the wall clock 61 s ahead of the uptime", [&](auto& p) { p.validUntil = start + s(100); }, s(61), s(0), false},
        {"now before the intent", none, s(-0.001), s(0), false},
        {"now before the verification", [&](auto& p) { p.verifiedAt = start + s(5); }, s(4), s(4), false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        DesktopCurrentAccessProof proof;
        proof.operationID = sampleOperation().id;
        proof.verifiedAt = start;
        proof.validUntil = start + s(60);
        proof.accessExpiresAt = start + s(3'600);
        proof.intentStartedAt = start;
        proof.intentStartedUptime = startUptime;
        entry.change(proof);
        const auto check = [&] { proof.check(start + entry.wall, s(startUptime) + entry.uptime, seconds(60)); };
        if (entry.holds) {
            EXPECT_NO_THROW(check());
        } else {
            EXPECT_EQ(switchErrorOf(check), Code::expiredGrant);
        }
    }
}

} // namespace
} // namespace tessory::storage::testing
