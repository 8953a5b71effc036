// The two files of a pending closing: the guarded read's form rules, the
// private write that never replaces, the marker's canonical form and bounds,
// and how the witness reader ties witness and marker together.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherFileSteps.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherArtifactFixtures.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryFoundation/records/CredentialJSONDocument.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tessory::storage {
namespace {

using namespace testing;
using DesktopOrdinaryFinalizationFilesCode = DesktopSwitchError::Case;

// Holds one journal directory with open handles on it and on its parent home, so a test can plant
// a file by path and then read or write it by bare name through the switcher's guarded steps.
// Passing nullopt as the owner gives a switcher without an owner identifier.
struct FilesFixture {
    explicit FilesFixture(std::optional<std::string> owner = std::string("tessory.mac.stable")) : fixture(owner) {
        makeDirectory(fixture.journalDirectory());
        root = std::make_unique<DesktopSecureDirectory>(fixture.sandbox.codex, false);
        directory = std::make_unique<DesktopSecureDirectory>(fixture.journalDirectory(), false);
    }
    std::filesystem::path path(const std::string& name) const { return fixture.journalDirectory() / name; }
    // Gives nullopt when no entry has the name; an entry of the wrong form throws instead.
    std::optional<platform::Bytes> read(const std::string& name) const {
        return DesktopAccountSwitcherFileSteps(*fixture.switcher).readOrdinaryPrivateBytes(name, *root, *directory);
    }
    void write(const std::string& bytes, const std::string& name) const {
        DesktopAccountSwitcherFileSteps(*fixture.switcher).writeOrdinaryPrivateBytes(platform::toBytes(bytes), name, *root, *directory);
    }
    // Lists every entry, so a leftover temporary file would show up as well. The order is whatever
    // the file system gives, which does not matter while one name is expected.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(fixture.journalDirectory())) {
            result.push_back(entry.path().filename().string());
        }
        return result;
    }
    // Takes the owner text and the directory source from the switcher's own steps, so the witness
    // describes the directories as they are at the call. The pool is left unset, and the marker
    // test below depends on that.
    DesktopOrdinaryFinalizationWitness witness() const {
        DesktopOrdinaryFinalizationWitness witness;
        witness.owner = DesktopAccountSwitcherFileSteps(*fixture.switcher).ordinaryOwnerText();
        witness.source = DesktopAccountSwitcherFileSteps(*fixture.switcher).ordinaryDirectorySource(
            *root, *directory, fixture.switcher->configuration(*root), std::nullopt, std::string(64, 'e'), "completed");
        return witness;
    }

    SwitcherFixture fixture;
    std::unique_ptr<DesktopSecureDirectory> root;
    std::unique_ptr<DesktopSecureDirectory> directory;
};

// Each refused case plants an entry with one defect under the name "x" in a fresh directory. The
// size limit is 256 x 1024 = 262,144 bytes: exactly that many are read, one more is refused.
TEST(DesktopOrdinaryFinalizationFilesTests, TheGuardedReadAcceptsOnlyPrivateSmallRegularFiles) {
    const std::vector<std::pair<std::string, std::function<void(FilesFixture&)>>> refused{
        {"empty", [](FilesFixture& f) { writePrivate(f.path("x"), ""); }},
        {"262,145 bytes", [](FilesFixture& f) { writePrivate(f.path("x"), std::string(262'145, 'a')); }},
        {"mode 0640", [](FilesFixture& f) { writeFile(f.path("x"), "a", 0640); }},
        {"two links",
         [](FilesFixture& f) {
             // "y" alone would be acceptable; the second name raises its link count to two, and
             // that is the only thing wrong with "x".
             writePrivate(f.path("y"), "a");
             ::link(f.path("y").c_str(), f.path("x").c_str());
         }},
        {"a symbolic link",
         [](FilesFixture& f) {
             // The relative target resolves inside the journal directory to an acceptable private
             // file, so the refusal is about the link itself and not about a dangling or badly
             // formed target.
             writePrivate(f.path("y"), "a");
             std::filesystem::create_symlink("y", f.path("x"));
         }},
    };
    for (const auto& [name, arrange] : refused) {
        SCOPED_TRACE(name);
        FilesFixture files;
        arrange(files);
        EXPECT_EQ(switchErrorOf([&] { files.read("x"); }), DesktopOrdinaryFinalizationFilesCode::unsafePath);
    }
    // A missing file is an ordinary answer and gives nullopt, whereas the empty file above is
    // refused.
    FilesFixture files;
    EXPECT_FALSE(files.read("x"));
    writePrivate(files.path("x"), std::string(262'144, 'a'));
    EXPECT_EQ(files.read("x")->size(), 262'144u);
}

// The second write has to fail with the first bytes still in place, so whoever wants other
// contents must remove the file first, as the marker test below does.
TEST(DesktopOrdinaryFinalizationFilesTests, ThePrivateWriteNeverReplaces) {
    FilesFixture files;
    files.write("first", "ordinary-finalization.json");
    EXPECT_EQ(platform::toString(*files.read("ordinary-finalization.json")), "first");
    EXPECT_EQ(switchErrorOf([&] { files.write("second", "ordinary-finalization.json"); }), DesktopOrdinaryFinalizationFilesCode::storage);
    EXPECT_EQ(platform::toString(*files.read("ordinary-finalization.json")), "first");
    // The full listing also shows that neither the successful write nor the refused one left a
    // temporary file behind.
    EXPECT_EQ(files.names(), (std::vector<std::string>{"ordinary-finalization.json"}));
    struct stat status {};
    ::stat(files.path("ordinary-finalization.json").c_str(), &status);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The decoder wants the very bytes that encode() writes. The first group of texts says the same as
// the good marker in another spelling; the second group is spelled correctly but carries a value
// that is out of bounds.
TEST(DesktopOrdinaryFinalizationFilesTests, TheMarkerMustBeCanonicalAndWithinItsBounds) {
    OrdinaryFinalizationRequired marker;
    marker.owner = "tessory.mac.stable";
    marker.witnessDigest = std::string(64, 'a');
    marker.journalDigest = std::string(64, 'b');
    marker.accountID = "acct-1";
    marker.userID = "user-1";
    marker.nonce = platform::Uuid::random();
    const auto canonical = platform::toString(marker.encode());
    EXPECT_EQ(OrdinaryFinalizationRequired::decodeValidated(marker.encode(), "tessory.mac.stable"), marker);
    const auto judged = [](const std::string& text) {
        return switchErrorOf(
            [&] { OrdinaryFinalizationRequired::decodeValidated(platform::toBytes(text), "tessory.mac.stable"); });
    };
    EXPECT_EQ(judged(" " + canonical), DesktopOrdinaryFinalizationFilesCode::conflict);
    EXPECT_EQ(judged(canonical + "\n"), DesktopOrdinaryFinalizationFilesCode::conflict);
    // The marker has no bindingID. Spelling that out as null means the same but is refused, so an
    // absent value has to be left out.
    EXPECT_EQ(judged(R"({"bindingID":null,)" + canonical.substr(1)), DesktopOrdinaryFinalizationFilesCode::conflict);
    auto reordered = canonical;
    // Moves "version" to the front without changing any value. The search text starts with a
    // comma, so it skips the new first key, which follows the brace, and finds the old one; its 12
    // characters are then cut out.
    reordered = R"({"version":1,)" + reordered.substr(1);
    reordered.replace(reordered.find(R"(,"version":1)"), 12, "");
    EXPECT_EQ(judged(reordered), DesktopOrdinaryFinalizationFilesCode::conflict);

    // Encodes again after changing one field, so the text stays canonical and a refusal can only
    // come from the value.
    const auto variant = [&](const std::function<void(OrdinaryFinalizationRequired&)>& change) {
        auto changed = marker;
        change(changed);
        return judged(platform::toString(changed.encode()));
    };
    // An account without its user is half a pair and is refused.
    EXPECT_EQ(variant([](auto& m) { m.userID.reset(); }), DesktopOrdinaryFinalizationFilesCode::conflict);
    // One character over the limit; the 4096 characters tried at the end are accepted.
    EXPECT_EQ(variant([](auto& m) { m.accountID = std::string(4097, 'a'); }), DesktopOrdinaryFinalizationFilesCode::conflict);
    // This is the owner text of a switcher without an owner identifier, but here the caller asks
    // for "tessory.mac.stable".
    EXPECT_EQ(variant([](auto& m) { m.owner = "legacy-inert"; }), DesktopOrdinaryFinalizationFilesCode::conflict);
    // Digests are lower case: 64 times 'a' passes in the good marker, 64 times 'A' does not.
    EXPECT_EQ(variant([](auto& m) { m.witnessDigest = std::string(64, 'A'); }), DesktopOrdinaryFinalizationFilesCode::conflict);
    auto longest = marker;
    longest.accountID = std::string(4096, 'a');
    EXPECT_NO_THROW(OrdinaryFinalizationRequired::decodeValidated(longest.encode(), "tessory.mac.stable"));
}

TEST(DesktopOrdinaryFinalizationFilesTests, TheWitnessReaderTiesWitnessAndMarker) {
    FilesFixture files;
    auto& switcher = *files.fixture.switcher;
    const auto witness = files.witness();
    const auto witnessBytes = witness.encode();

    // A marker alone: the marker reader returns it, the witness reader asks for recovery.
    OrdinaryFinalizationRequired marker;
    marker.owner = "tessory.mac.stable";
    // The marker names the witness by the digest of its exact bytes, so the tie can be made before
    // the witness is on disk.
    marker.witnessDigest = digestOf(platform::toString(witnessBytes));
    marker.journalDigest = witness.source.journalDigest;
    files.write(platform::toString(marker.encode()), "ordinary-finalization.required");
    EXPECT_TRUE(DesktopAccountSwitcherFileSteps(switcher).readOrdinaryRequired(*files.root, *files.directory));
    EXPECT_EQ(switchErrorOf([&] { DesktopAccountSwitcherFileSteps(switcher).readOrdinaryWitness(*files.root, *files.directory); }),
              DesktopOrdinaryFinalizationFilesCode::recoveryRequired);

    files.write(platform::toString(witnessBytes), "ordinary-finalization.json");
    // With both files present and in agreement, the reader returns the decoded witness together
    // with the bytes it was read from.
    const auto reading = DesktopAccountSwitcherFileSteps(switcher).readOrdinaryWitness(*files.root, *files.directory);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->first, witness);
    EXPECT_EQ(reading->second, witnessBytes);

    // A marker naming an account the witness has no pool for disagrees.
    std::filesystem::remove(files.path("ordinary-finalization.required"));
    // Both digests still match, so the account and user are the only disagreement left.
    marker.accountID = "acct-1";
    marker.userID = "user-1";
    files.write(platform::toString(marker.encode()), "ordinary-finalization.required");
    EXPECT_EQ(switchErrorOf([&] { DesktopAccountSwitcherFileSteps(switcher).readOrdinaryWitness(*files.root, *files.directory); }), DesktopOrdinaryFinalizationFilesCode::conflict);

    // A repeated key is the strict reader's own refusal.
    FilesFixture duplicate;
    auto text = platform::toString(duplicate.witness().encode());
    // Puts a second "mode" in front of the one encode() wrote; substr(1) drops the old opening
    // brace.
    text = R"({"mode":"x",)" + text.substr(1);
    writePrivate(duplicate.path("ordinary-finalization.json"), text);
    // The refusal is a CredentialJSONError and not a switch error, so it is caught here by its own
    // type.
    try {
        DesktopAccountSwitcherFileSteps(*duplicate.fixture.switcher).readOrdinaryWitness(*duplicate.root, *duplicate.directory);
        ADD_FAILURE() << "accepted a repeated key";
    } catch (const foundation::CredentialJSONError& error) {
        EXPECT_EQ(error.errorCase(), foundation::CredentialJSONErrorCase::duplicateKey);
    }

    // Without an owner identifier both files carry "legacy-inert".
    FilesFixture inert(std::nullopt);
    EXPECT_EQ(inert.witness().owner, "legacy-inert");
    inert.write(platform::toString(inert.witness().encode()), "ordinary-finalization.json");
    // No marker was written in this directory: a witness alone is readable, unlike a marker alone.
    EXPECT_TRUE(DesktopAccountSwitcherFileSteps(*inert.fixture.switcher).readOrdinaryWitness(*inert.root, *inert.directory));
}

} // namespace
} // namespace tessory::storage
