// Preview, preflight and the doctor over synthetic targets laid out by
// hand: an install is its files and a marker that owns them.

#include "CollaborationHostCompanion/installer/HostCompanionSyntheticInstaller.hpp"
#include "../HostCompanionTestSupport.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace tessory::hostcompanion {
namespace {

namespace fs = std::filesystem;
using Installer = HostCompanionSyntheticInstaller;
using SyntheticManifest = HostCompanionSyntheticSourceManifest;
using Status = HostCompanionSyntheticInstallStatus;

// Gives the installer a temporary directory of its own for each instance, so targets made through
// it never mix with those of another test.
struct TemporaryFolderFiles : HostCompanionFileManager {
    tessory::testing::TemporaryDirectory folder{"synthetic-preflight"};
    fs::path temporaryDirectory() const override { return folder.path(); }
};

// Turns the way a call ends into text that a table can compare. An install error becomes its code,
// which may carry a path after a colon, as in "hidden_extra:.extra/x"; a filesystem error becomes
// one fixed word, and an empty string means nothing was thrown. Any other exception type passes
// through and fails the test.
std::string preflightOutcome(const std::function<void()>& body) {
    try {
        body();
        return "";
    } catch (const HostCompanionSyntheticInstallError& error) {
        return error.code();
    } catch (const fs::filesystem_error&) {
        return "filesystem";
    }
}

// One target folder with the installer and source that act on it. The methods are const because
// they change the disk and not the members, while tests replace the source or the target's fields
// directly to plant a fault.
struct SyntheticInstall {
    // Stays the first member: members are initialised in declaration order, and both the target
    // and the installer are built from it.
    TemporaryFolderFiles files;
    HostCompanionSyntheticTarget target = HostCompanionSyntheticTarget::create(files);
    Installer installer{files};
    // One file at the root and one in a subfolder, so the checks have to handle nested paths too.
    SyntheticManifest source = SyntheticManifest::fixture("1.0.0", {"a.md", "dir/b.md"});

    fs::path at(const std::string& path) const { return target.rootURL / path; }
    // Creates missing parent folders and replaces earlier text. The stream is a temporary, so it
    // is closed at the end of the statement and the bytes are on disk before the next call looks.
    void write(const std::string& path, const std::string& text) const {
        fs::create_directories(at(path).parent_path());
        std::ofstream(at(path), std::ios::trunc) << text;
    }
    // Filled by position, so the values must follow the field order of the record. The fingerprint
    // is read from the target at the time of the call, and the result starts out not stale.
    HostCompanionManagedOwnershipMarker marker(const SyntheticManifest& installed) const {
        return {std::string(HostCompanionManagedOwnershipMarker::currentSchemaVersion), installed.packageID,
                installed.packageVersion, installed.sourceDigest,
                std::string(HostCompanionManagedOwnershipMarker::installerVersionText), target.fingerprint,
                installed.resources, std::nullopt, "key", false, "host-companion-synthetic-redaction.v1"};
    }
    // Lays the source out as installed, with its marker.
    void install(const SyntheticManifest& installed) const {
        for (const auto& resource : installed.resources) write(resource.relativePath, resource.content);
        writeMarker(marker(installed));
    }
    // Separate from install so that a test can swap the marker alone and leave the files as they
    // are.
    void writeMarker(const HostCompanionManagedOwnershipMarker& owned) const {
        write(std::string(Installer::markerFileName), HostCompanionSyntheticCoding::encode(owned.toJson()));
    }
};

TEST(HostCompanionSyntheticPreflightTests, TheRealCodexTargetIsBlockedAndThePhraseDecidesTheWriteFlags) {
    const auto real = Installer::realCodexTargetPreview();
    EXPECT_EQ(real.status, Status::blocked);
    EXPECT_FALSE(real.wouldWriteRealCodex || real.wouldWrite);
    EXPECT_EQ(real.blockedReasons.size(), 1u);
    EXPECT_EQ(real.blockedReasons[0].code(), "real_codex_target_unsupported");
    EXPECT_EQ(real.nextAction, "manual_guidance");

    SyntheticInstall install;
    const std::string phrase(HostCompanionSyntheticConfirmation::exactPhrase);
    // A missing phrase, a lower-cased one and one with a trailing space all leave the write flag
    // off: the comparison neither trims nor folds case.
    for (const std::optional<std::string>& wrong : {std::optional<std::string>(), std::optional(platform::lowercased(phrase)),
                                                    std::optional(phrase + " ")}) {
        const auto preview = install.installer.preview(install.source, install.target, wrong);
        EXPECT_FALSE(preview.wouldWrite);
        EXPECT_EQ(preview.nextAction, "enter_exact_synthetic_confirmation");
    }
    // The target is still empty here, so both source files count as new. The counts hold an entry
    // only for what occurs; there is no "unchanged" with zero.
    const auto fresh = install.installer.preview(install.source, install.target, phrase);
    EXPECT_TRUE(fresh.wouldWrite && fresh.wouldWriteSyntheticTarget);
    EXPECT_FALSE(fresh.wouldWriteRealCodex);
    EXPECT_EQ(fresh.nextAction, "synthetic_apply_allowed");
    EXPECT_EQ(fresh.counts, (std::map<std::string, std::int64_t>{{"create", 2}}));
    EXPECT_EQ(fresh.diffs[0].reason, "manifest_new");

    install.install(install.source);
    const auto again = install.installer.preview(install.source, install.target, phrase);
    EXPECT_EQ(again.counts, (std::map<std::string, std::int64_t>{{"unchanged", 2}}));
    // Nothing is left to change, yet the flag stays true: it follows the phrase and not the number
    // of differences.
    EXPECT_TRUE(again.wouldWrite);
    const auto next = SyntheticManifest::fixture("1.1.0", {"a.md", "c.md"});
    // Installed is 1.0.0 with a.md and dir/b.md, next is 1.1.0 with a.md and c.md. The fixture
    // text contains the version, so a.md has a new hash; c.md is new; dir/b.md is known only from
    // the marker and comes last. No phrase is given, so the diffs do not depend on it.
    const auto upgrade = install.installer.preview(next, install.target, std::nullopt);
    // Fatal on purpose, since the lines below index into the list.
    ASSERT_EQ(upgrade.diffs.size(), 3u);
    EXPECT_EQ(upgrade.diffs[0].reason, "hash_changed");
    EXPECT_EQ(upgrade.diffs[1].relativePath, "c.md");
    EXPECT_EQ(upgrade.diffs[2].reason, "marker_owned_not_in_source");
}

TEST(HostCompanionSyntheticPreflightTests, SourcesTargetsAndTheDiskAreRefusedWithTheFirstFailingCase) {
    // Builds a one-file manifest whose digests fit its content, so a refusal is down to the
    // content itself. The 65536-byte case passing and the 65537-byte case failing put the size
    // limit between them.
    const auto withContent = [](const std::string& content) {
        return SyntheticManifest::make(std::string(SyntheticManifest::currentSchemaVersion), "p", "1",
                                       {HostCompanionSyntheticManagedFile::make("a.md", content, "template")}, false);
    };
    const struct {
        const char* name;
        // Receives the install and that install's own source, so a change to the second is what
        // preflight later reads. It runs before the check and may damage the source, the target or
        // the disk.
        std::function<void(SyntheticInstall&, SyntheticManifest&)> plant;
        // The expected code, with the path where the refusal concerns a single file; empty means
        // the preflight passes.
        std::string outcome;
    } cases[] = {
        {"two dots", [](auto&, auto& s) { s = SyntheticManifest::fixture("1", {"a..b.md"}); }, "path_traversal:a..b.md"},
        {"escape", [](auto&, auto& s) { s = SyntheticManifest::fixture("1", {"a%20b.md"}); }, "path_traversal:a%20b.md"},
        {"case twins", [](auto&, auto& s) { s = SyntheticManifest::fixture("1", {"a.md", "A.md"}); }, "casefold_collision:A.md"},
        {"twice", [](auto&, auto& s) { s = SyntheticManifest::fixture("1", {"a.md", "a.md"}); }, "path_traversal:a.md"},
        {"control folder", [](auto&, auto& s) { s = SyntheticManifest::fixture("1", {"TESSORY-HOST-COMPANION-RECOVERY/x"}); },
         "invalid_source_manifest"},
        {"marker name deeper", [](auto&, auto& s) { s = SyntheticManifest::fixture("1", {"d/tessory-host-companion-marker.json"}); }, ""},
        {"65536 bytes", [&](auto&, auto& s) { s = withContent(std::string(65536, 'a')); }, ""},
        {"65537 bytes", [&](auto&, auto& s) { s = withContent(std::string(65537, 'a')); }, "invalid_source_manifest"},
        {"empty", [&](auto&, auto& s) { s = withContent(""); }, "invalid_source_manifest"},
        {"token header", [&](auto&, auto& s) { s = withContent("send Access-Token here"); }, "invalid_source_manifest"},
        {"token assigned", [&](auto&, auto& s) { s = withContent("token = 1"); }, "invalid_source_manifest"},
        {"absolute path", [&](auto&, auto& s) { s = withContent("see /etc/thing"); }, "invalid_source_manifest"},
        {"log file", [&](auto&, auto& s) { s = withContent("written to out.log today"); }, "invalid_source_manifest"},
        {"mode", [](auto&, auto& s) {
             // The digest covers the mode, so it is computed again after the change. Otherwise the
             // case would end as invalid_source_manifest, like the stale digest below, and never
             // reach the mode check.
             s.resources[0].mode = "0755";
             s.sourceDigest = SyntheticManifest::digest(s.packageID, s.packageVersion, s.resources);
         }, "executable_resource:a.md"},
        {"stale digest", [](auto&, auto& s) { s.sourceDigest = std::string(64, '0'); }, "invalid_source_manifest"},
        {"executable", [](auto&, auto& s) { s.executable = true; }, "invalid_source_manifest"},
        {"not in the temporary folder", [](auto& i, auto&) {
             // The new name keeps the required prefix and the fingerprint is made to match, which
             // leaves the extra folder level as the only thing wrong.
             i.target.rootURL = i.target.rootURL / "tessory-1d-c-a-deeper";
             i.target.fingerprint = HostCompanionSyntheticCoding::syntheticFingerprint(i.target.rootURL);
         }, "unsupported_target"},
        {"without the prefix", [](auto& i, auto&) {
             // The reverse of the case above: directly in the temporary folder and with a matching
             // fingerprint, but without the prefix.
             i.target.rootURL = i.target.rootURL.parent_path() / "elsewhere";
             i.target.fingerprint = HostCompanionSyntheticCoding::syntheticFingerprint(i.target.rootURL);
         }, "unsupported_target"},
        {"another fingerprint", [](auto& i, auto&) { i.target.fingerprint = "synthetic-0000000000000000"; }, "unsupported_target"},
        {"a folder named like the marker", [](auto& i, auto&) { fs::create_directory(i.at(std::string(Installer::markerFileName))); },
         "symlink_escape:tessory-host-companion-marker.json"},
        {"hidden file", [](auto& i, auto&) { i.write(".extra/x", "x"); }, "hidden_extra:.extra/x"},
        {"hidden empty folder", [](auto& i, auto&) { fs::create_directory(i.at(".empty")); }, ""},
        {"unowned file", [](auto& i, auto&) { i.write("a.md", "mine"); }, "unmanaged_collision:a.md"},
        {"owned file edited", [](auto& i, auto& s) { i.install(s); i.write("a.md", "edited"); }, "unmanaged_edit:a.md"},
        {"owned file deleted", [](auto& i, auto& s) { i.install(s); fs::remove(i.at("a.md")); }, ""},
        {"link inside", [](auto& i, auto& s) {
             // The link resolves inside the target to a file with the very bytes the marker
             // records, so it passes as an unedited a.md. The old file has to go first, because a
             // link cannot be created over an existing name. The extra copy.md is neither hidden
             // nor in the source and is not refused.
             i.install(s);
             i.write("copy.md", s.resources[0].content);
             fs::remove(i.at("a.md"));
             fs::create_symlink("copy.md", i.at("a.md"));
         }, ""},
        {"link outside", [](auto& i, auto&) { fs::create_symlink("/etc/hostname", i.at("a.md")); }, "symlink_escape:a.md"},
        {"marker too large", [](auto& i, auto&) { i.write(std::string(Installer::markerFileName), std::string(65537, ' ')); },
         "oversized_metadata"},
        {"marker not JSON", [](auto& i, auto&) { i.write(std::string(Installer::markerFileName), "{"); }, "malformed_metadata"},
        {"stale marker", [](auto& i, auto& s) {
             // Everything else in the marker matches, so the flag alone causes the refusal.
             auto owned = i.marker(s);
             owned.isStale = true;
             i.writeMarker(owned);
         }, "stale_marker"},
        {"marker a FIFO", [](auto& i, auto&) {
             // Opening a FIFO for reading can block until a writer appears, so its type has to be
             // noticed before any read. A failed assertion leaves only this lambda, not the loop.
             ASSERT_EQ(::mkfifo(i.at(std::string(Installer::markerFileName)).c_str(), 0644), 0);
         }, "symlink_escape:tessory-host-companion-marker.json"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Built anew for each case, so nothing planted earlier can affect a later outcome.
        SyntheticInstall install;
        test.plant(install, install.source);
        EXPECT_EQ(preflightOutcome([&] { install.installer.preflight(install.source, install.target); }), test.outcome);
    }
    SyntheticInstall fresh;
    // Creating the target already made its folder; it is still empty, so a plain remove is enough.
    fs::remove(fresh.target.rootURL);
    EXPECT_EQ(preflightOutcome([&] { fresh.installer.preflight(fresh.source, fresh.target); }), "");
    EXPECT_TRUE(fs::is_directory(fresh.target.rootURL)) << "the check makes a missing target";
}

// A folder of the target that cannot be listed fails the preflight: it might
// hold the hidden file the walk exists to find.
TEST(HostCompanionSyntheticPreflightTests, AFolderThatCannotBeListedFailsInsteadOfHidingWhatItHolds) {
    SyntheticInstall install;
    install.write("sealed/.hidden", "x");
    // Without permissions the folder can be neither listed nor entered, and the hidden file inside
    // stays out of sight.
    fs::permissions(install.at("sealed"), fs::perms::none);
    // Permission bits do not stop a privileged user such as root, so the failure shows only while
    // that override is off.
    test::withoutFolderReadOverride([&] {
        EXPECT_EQ(preflightOutcome([&] { install.installer.preflight(install.source, install.target); }), "filesystem");
    });
    // With access restored the same walk reaches the file and names it, which shows that the
    // earlier failure came from the folder alone.
    fs::permissions(install.at("sealed"), fs::perms::owner_all);
    EXPECT_EQ(preflightOutcome([&] { install.installer.preflight(install.source, install.target); }),
              "hidden_extra:sealed/.hidden");
}

// Where preflight throws at the first problem, the doctor collects problems in a list. It throws
// only when the marker itself cannot be read, as the last checks show.
TEST(HostCompanionSyntheticPreflightTests, TheDoctorReportsWhatDiffersInOrderAndChangesNothing) {
    SyntheticInstall install;
    // A target without a marker is a normal answer and not an error.
    EXPECT_EQ(install.installer.doctor(install.target), (HostCompanionPostflightDoctor{Status::notInstalled, false, false, 0, {}}));
    install.install(install.source);
    EXPECT_EQ(install.installer.doctor(install.target).status, Status::healthy);

    // Four faults are planted together to fix the order of the report: the marker first, then
    // hidden extras, then the owned files in marker order.
    auto stale = install.marker(install.source);
    stale.isStale = true;
    install.writeMarker(stale);
    install.write(".extra/x", "x");
    fs::remove(install.at("a.md"));
    install.write("dir/b.md", "shorter");
    const auto report = install.installer.doctor(install.target);
    EXPECT_EQ(report.status, Status::needsRepair);
    // The deleted a.md still counts as checked, because the count follows the files the marker
    // lists.
    EXPECT_EQ(report.checkedCount, 2);
    EXPECT_EQ(report.issues,
              (std::vector<std::string>{"stale_marker", "hidden_extra:.extra/x", "missing:a.md", "tampered:dir/b.md"}));

    // The hidden file, the missing a.md and the changed dir/b.md are all still there, yet only the
    // mismatch is reported: a marker for another target ends the examination early.
    auto elsewhere = install.marker(install.source);
    elsewhere.destinationFingerprint = "synthetic-0000000000000000";
    install.writeMarker(elsewhere);
    EXPECT_EQ(install.installer.doctor(install.target).issues, std::vector<std::string>{"marker_destination_mismatch"});

    auto upper = install.marker(install.source);
    // Digests are compared by exact case, so a.md counts as tampered although its bytes are
    // restored below. The cast to unsigned char is needed because toupper is undefined for
    // negative values.
    for (auto& c : upper.installedFiles[0].sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    install.writeMarker(upper);
    // Undoes the earlier faults, leaving the upper-case digest as the only difference.
    fs::remove_all(install.at(".extra"));
    install.write("a.md", install.source.resources[0].content);
    install.write("dir/b.md", install.source.resources[1].content);
    EXPECT_EQ(install.installer.doctor(install.target).issues, std::vector<std::string>{"tampered:a.md"});

    auto none = install.marker(install.source);
    // With no owned files there is nothing to check and the result is healthy, even though a.md
    // and dir/b.md are still on disk: visible files without an owner are no issue.
    none.installedFiles.clear();
    install.writeMarker(none);
    EXPECT_EQ(install.installer.doctor(install.target), (HostCompanionPostflightDoctor{Status::healthy, false, false, 0, {}}));
    // Blanks are not valid JSON either, so this code rather than malformed_metadata shows that the
    // size is checked before parsing.
    install.write(std::string(Installer::markerFileName), std::string(65537, ' '));
    EXPECT_EQ(preflightOutcome([&] { install.installer.doctor(install.target); }), "oversized_metadata");
    install.write(std::string(Installer::markerFileName), "[");
    EXPECT_EQ(preflightOutcome([&] { install.installer.doctor(install.target); }), "malformed_metadata");
}

} // namespace
} // namespace tessory::hostcompanion
