// The synthetic installer's records: digests over exactly the fields they
// name, error codes that survive a round trip, strict words and lenient
// keys, the sorted compact JSON, and fresh targets in the temporary folder.

#include "CollaborationHostCompanion/installer/HostCompanionSyntheticRecords.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::hostcompanion {
namespace {

using Coding = HostCompanionSyntheticCoding;
using SyntheticSource = HostCompanionSyntheticSourceManifest;
using SyntheticFile = HostCompanionSyntheticManagedFile;
using InstallError = HostCompanionSyntheticInstallError;

// Pins the digest first against literal text and then by changing one field at a time. Kind and
// content stay out of it, so content counts only through its hash and size.
TEST(HostCompanionSyntheticRecordsTests, TheSourceDigestCoversPathsDigestsSizesAndModesOnly) {
    const auto empty = SyntheticSource::fixture("1.0.0", {});
    // With no resources the hashed text is just the package ID, a newline and the version, with no
    // newline at the end.
    EXPECT_EQ(empty.sourceDigest, Coding::sha256Hex(std::string_view("tessory-collaboration-host-companion\n1.0.0")));
    EXPECT_TRUE(empty.resources.empty());
    EXPECT_FALSE(empty.executable);
    EXPECT_EQ(HostCompanionSyntheticConfirmation::exactPhrase.size(), 63u);

    const auto fixture = SyntheticSource::fixture("1.0.0", {"b/two.md", "a/one.md"});
    EXPECT_EQ(fixture.resources[0].content, "synthetic Host Companion resource 1.0.0 b/two.md\n");
    auto reordered = fixture.resources;
    std::swap(reordered[0], reordered[1]);
    EXPECT_EQ(SyntheticSource::digest(fixture.packageID, "1.0.0", reordered), fixture.sourceDigest);
    // Each entry alters exactly one field. The hash change picks 'b' if the first character is 'a'
    // and 'a' otherwise, so it always makes a difference.
    const std::function<void(SyntheticFile&)> changes[] = {
        [](SyntheticFile& f) { f.relativePath = "c.md"; }, [](SyntheticFile& f) { f.sha256[0] = f.sha256[0] == 'a' ? 'b' : 'a'; },
        [](SyntheticFile& f) { f.size += 1; }, [](SyntheticFile& f) { f.mode = "0600"; }};
    for (const auto& change : changes) {
        // A fresh copy each time, so the changes do not add up.
        auto resources = fixture.resources;
        change(resources[0]);
        EXPECT_NE(SyntheticSource::digest(fixture.packageID, "1.0.0", resources), fixture.sourceDigest);
    }
    auto resources = fixture.resources;
    resources[0].kind = "other";
    resources[0].content = "other text";
    EXPECT_EQ(SyntheticSource::digest(fixture.packageID, "1.0.0", resources), fixture.sourceDigest);

    // An empty file is a valid record with size 0 and the hash of no bytes; it is the installer's
    // preflight that refuses one as a source.
    const auto emptyFile = SyntheticFile::make("x.md", "", "template");
    EXPECT_EQ(emptyFile.size, 0);
    EXPECT_EQ(emptyFile.sha256, Coding::sha256Hex(std::string_view()));
    // Content does not survive the trip through JSON and comes back empty. A record therefore
    // equals its decoded copy only if it had no content, as the empty file does.
    const auto decoded = SyntheticFile::fromJson(fixture.resources[0].toJson());
    EXPECT_EQ(decoded.content, "");
    EXPECT_NE(decoded, fixture.resources[0]);
    EXPECT_EQ(SyntheticFile::fromJson(emptyFile.toJson()), emptyFile);
}

TEST(HostCompanionSyntheticRecordsTests, TheBackupDigestHashesNoneForAnAbsentMarker) {
    const std::vector<HostCompanionBackupFile> files{{"a.md", std::string(64, 'a'), 3, "abc"}};
    // These two differ only in the previous marker: absent here, the literal word "none" in the
    // next. Both give the same digest, so the digest alone does not tell them apart.
    const auto without = HostCompanionBackupManifest::make("s", "backup-1", "d", "f", std::nullopt, files);
    const auto withNone = HostCompanionBackupManifest::make("s", "backup-1", "d", "f", "none", files);
    EXPECT_EQ(without.digest, withNone.digest);
    const auto encoded = Coding::encode(without.toJson());
    // An absent value leaves its key out of the document instead of being written as null.
    EXPECT_EQ(encoded.find("previousMarkerData"), std::string::npos);
    const auto decoded = HostCompanionBackupManifest::fromJson(Coding::parse(encoded));
    // The text "abc" is gone after decoding, and here it reads as absent, where a managed file
    // gives an empty string.
    EXPECT_EQ(decoded.files[0].content, std::nullopt);
}

TEST(HostCompanionSyntheticRecordsTests, EveryErrorCodeSurvivesAndUnknownCodesBecomeAnInvalidManifest) {
    // Walks the cases by number and takes oversizedMetadata as the last one; a case declared after
    // it would not be reached.
    for (int index = 0; index <= static_cast<int>(InstallError::Case::oversizedMetadata); ++index) {
        // The path contains a colon itself, so decoding must split at the first colon only. Cases
        // whose code shows no path, such as disk_full, must not let the given path affect equality
        // either, or the round trip would fail.
        const InstallError error(static_cast<InstallError::Case>(index), "dir/a:b.md");
        EXPECT_EQ(InstallError::fromCode(error.code()), error) << error.code();
    }
    EXPECT_EQ(InstallError::fromCode("path_traversal:"), InstallError(InstallError::Case::pathTraversal, ""));
    EXPECT_STREQ(InstallError(InstallError::Case::diskFull, "ignored").what(), "disk_full");
    // Wrong case, a leading space, nothing at all and a hyphen for the underscore: none is
    // corrected, and none throws.
    for (const char* unknown : {"DISK_FULL", " disk_full", "", "disk-full"}) {
        EXPECT_EQ(InstallError::fromCode(unknown).errorCase(), InstallError::Case::invalidSourceManifest) << unknown;
    }
    HostCompanionInstallerPreview preview;
    preview.blockedReasons = {InstallError(InstallError::Case::realCodexTargetUnsupported)};
    auto json = preview.toJson();
    EXPECT_EQ(HostCompanionInstallerPreview::fromJson(json), preview);
    // An unknown code has a fallback, but a reason that is not text at all is a decoding error.
    json["blockedReasons"] = {3};
    EXPECT_THROW(HostCompanionInstallerPreview::fromJson(json), HostCompanionSyntheticDecodingError);
}

TEST(HostCompanionSyntheticRecordsTests, WordsAreStrictKeysLenientAndDocumentsSortedAndCompact) {
    HostCompanionOperationReceipt receipt;
    receipt.status = HostCompanionSyntheticInstallStatus::rolledBack;
    auto json = receipt.toJson();
    EXPECT_EQ(json["status"], "rolled_back");
    EXPECT_EQ(HostCompanionOperationReceipt::fromJson(json), receipt);
    // The enumerator's own spelling and the upper-case form are both refused. Unlike error codes,
    // status words have no fallback.
    for (const char* word : {"rolledBack", "ROLLED_BACK"}) {
        json["status"] = word;
        EXPECT_THROW(HostCompanionOperationReceipt::fromJson(json), HostCompanionSyntheticDecodingError) << word;
    }

    HostCompanionManagedOwnershipMarker marker;
    marker.installedFiles = {SyntheticFile::make("dir/one.md", "x", "template")};
    auto document = marker.toJson();
    // An unknown key is ignored and a missing optional value reads as absent, but a required key
    // such as isStale must be present.
    document["extra"] = 1;
    EXPECT_EQ(HostCompanionManagedOwnershipMarker::fromJson(document).installedFiles[0].relativePath, "dir/one.md");
    EXPECT_EQ(HostCompanionManagedOwnershipMarker::fromJson(document).backupDigest, std::nullopt);
    document.erase("isStale");
    EXPECT_THROW(HostCompanionManagedOwnershipMarker::fromJson(document), HostCompanionSyntheticDecodingError);

    // Set so that the optional key is written; it then sorts first, and its opening brace, quoted
    // name and colon make up the 16 characters compared below.
    marker.backupDigest = "d";
    const auto written = Coding::encode(marker.toJson());
    EXPECT_EQ(written.find(' '), std::string::npos);
    EXPECT_NE(written.find("\"dir/one.md\""), std::string::npos) << "slashes unescaped";
    EXPECT_EQ(written.substr(0, 16), "{\"backupDigest\":");
    // Nested objects are sorted too. The object opens with "kind", although "content" would sort
    // before it, so the content is not written.
    EXPECT_NE(written.find("{\"kind\":\"template\",\"mode\":\"0644\",\"relativePath\""), std::string::npos);
}

// The same characters composed two ways are the same text; any other
// difference in a text, a list or a count still tells records apart.
TEST(HostCompanionSyntheticRecordsTests, RecordsWithCanonicallyEquivalentTextsAreEqual) {
    // The first uses one code point for the accented letter, the second a plain e followed by a
    // combining accent. They take 5 and 6 bytes in UTF-8, so comparing bytes would call them
    // different.
    const std::string composed = "caf\u00e9", decomposed = "cafe\u0301";
    HostCompanionManagedOwnershipMarker marker;
    marker.packageID = composed;
    marker.installedFiles = {SyntheticFile::make("a.md", composed, "template")};
    auto same = marker;
    same.packageID = decomposed;
    // Replaced after the file was made, so hash and size stay those of the composed text. Making
    // the file from the decomposed text would change both, and the records would rightly differ.
    same.installedFiles[0].content = decomposed;
    EXPECT_EQ(marker, same);
    auto other = marker;
    other.packageID = "cafe";
    EXPECT_NE(marker, other);
    other = marker;
    // The added entry repeats the first one, so only the length of the list differs.
    other.installedFiles.push_back(marker.installedFiles[0]);
    EXPECT_NE(marker, other);

    HostCompanionOperationReceipt receipt;
    receipt.counts = {{composed, 1}};
    receipt.backupDigest = composed;
    auto equivalent = receipt;
    // Map keys are compared as text in the same way, although the map itself orders them by their
    // bytes.
    equivalent.counts = {{decomposed, 1}};
    equivalent.backupDigest = decomposed;
    EXPECT_EQ(receipt, equivalent);
    equivalent.counts = {{decomposed, 2}};
    EXPECT_NE(receipt, equivalent);
    EXPECT_EQ(InstallError(InstallError::Case::unmanagedEdit, composed),
              InstallError(InstallError::Case::unmanagedEdit, decomposed));
}

TEST(HostCompanionSyntheticRecordsTests, EachTargetIsAFreshFolderInTheTemporaryDirectoryWithItsOwnFingerprint) {
    tessory::testing::TemporaryDirectory temporary{"synthetic-targets"};
    struct InFolder : HostCompanionFileManager {
        std::filesystem::path folder;
        std::filesystem::path temporaryDirectory() const override { return folder; }
    } files;
    // Must be set before the first target is created, since that call asks for the temporary
    // directory.
    files.folder = temporary.path();
    const auto first = HostCompanionSyntheticTarget::create(files);
    const auto second = HostCompanionSyntheticTarget::create(files);
    EXPECT_NE(first.rootURL, second.rootURL);
    EXPECT_NE(first.fingerprint, second.fingerprint);
    EXPECT_TRUE(first.rootURL.filename().string().starts_with("tessory-1d-c-a-"));
    // The prefix takes 15 characters and the part that differs between targets 36, which makes 51
    // in all.
    EXPECT_EQ(first.rootURL.filename().string().size(), 15u + 36u);
    // Ten characters of "synthetic-" and 16 more.
    EXPECT_EQ(first.fingerprint.size(), 26u);
    EXPECT_TRUE(first.fingerprint.starts_with("synthetic-"));
    EXPECT_TRUE(std::filesystem::is_empty(first.rootURL));
    // The target's root is built on the resolved path, so the expected parent has to be resolved
    // too; a symbolic link in the temporary path would otherwise make them differ.
    EXPECT_EQ(first.rootURL.parent_path(), std::filesystem::canonical(temporary.path()));
}

} // namespace
} // namespace tessory::hostcompanion
