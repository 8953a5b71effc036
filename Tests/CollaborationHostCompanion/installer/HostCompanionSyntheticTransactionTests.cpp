// The synthetic installer's transaction and maintenance: apply with its
// faults and rollback, repair, uninstall and upgrade, the recovery payload's
// permissions at every step, and a process killed at every fault point,
// after which a new process recovers the target to the previous bytes or the
// whole new install.

#include "CollaborationHostCompanion/installer/HostCompanionSyntheticInstaller.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::hostcompanion {
namespace {

namespace fs = std::filesystem;
using Installer = HostCompanionSyntheticInstaller;
using SyntheticSource = HostCompanionSyntheticSourceManifest;
using Status = HostCompanionSyntheticInstallStatus;
using Fault = HostCompanionSyntheticFault;
// Apply and upgrade demand this phrase to the letter: one trailing space is already refused.
// Rollback, repair and uninstall take no phrase.
const std::string kTransactionPhrase(HostCompanionSyntheticConfirmation::exactPhrase);

// Turns a run into one comparable string: empty when the body returns, the installer error's own
// code, or "filesystem" for a failed file operation. Any other exception passes through and fails
// the calling test.
std::string transactionOutcome(const std::function<void()>& body) {
    try {
        body();
        return "";
    } catch (const HostCompanionSyntheticInstallError& error) {
        return error.code();
    } catch (const fs::filesystem_error&) {
        return "filesystem";
    }
}

// A file manager rooted in a temporary folder of its own, which can also be told to fail one
// removal.
struct FolderFiles : HostCompanionFileManager {
    tessory::testing::TemporaryDirectory folder{"synthetic-transaction"};
    // Compared with the last path component only, so "b.md" also stops dir/b.md. Empty means no
    // removal fails.
    mutable std::string failRemovalOf;
    fs::path temporaryDirectory() const override { return folder.path(); }
    // Throws before the base class is reached, so the item whose removal fails is still on disk,
    // as after a real permission error.
    void removeItem(const fs::path& path) const override {
        if (!failRemovalOf.empty() && path.filename() == failRemovalOf) {
            throw fs::filesystem_error("remove", path, std::make_error_code(std::errc::permission_denied));
        }
        HostCompanionFileManager::removeItem(path);
    }
};

// A file that is missing or cannot be opened reads as an empty string, the same as an empty file,
// so tests that care about the difference check existence separately.
std::string readAll(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// One target with an installer over it. The member order matters: the target and the installer are
// both built from files, so files must be declared first, which also makes the temporary folder
// the last of the three to be destroyed.
struct Transaction {
    FolderFiles files;
    HostCompanionSyntheticTarget target = HostCompanionSyntheticTarget::create(files);
    Installer installer{files};
    // The two sources share a.md and dir/b.md, while old/c.md exists only in the first and
    // new/d.md only in the second. Going from first to second therefore keeps two paths, deletes
    // one and creates one.
    SyntheticSource first = SyntheticSource::fixture("1.0.0", {"a.md", "dir/b.md", "old/c.md"});
    SyntheticSource second = SyntheticSource::fixture("1.1.0", {"a.md", "dir/b.md", "new/d.md"});

    fs::path at(const std::string& path) const { return target.rootURL / path; }
    HostCompanionOperationReceipt apply(const SyntheticSource& source, std::set<Fault> faults = {}) const {
        return installer.apply(source, target, kTransactionPhrase, "key", faults);
    }
    // Every file of the target but the records the transactions keep.
    std::map<std::string, std::string> snapshot() const {
        // Relative path to content. The marker is not among the skipped names, so equal snapshots
        // mean an equal marker too, and an empty one means that no marker is left. Folders are not
        // recorded, so an empty folder goes unnoticed here.
        std::map<std::string, std::string> state;
        // The iterator does not descend into linked folders, so files behind a directory link are
        // not part of the state.
        for (const auto& item : fs::recursive_directory_iterator(target.rootURL)) {
            const auto relative = fs::relative(item.path(), target.rootURL).string();
            // The prefix test drops everything below the recovery folder, since relative paths
            // there begin with its name.
            if (!item.is_regular_file() || relative.starts_with(Installer::recoveryDirectoryName) ||
                relative == Installer::backupFileName || relative == Installer::lockFileName) {
                continue;
            }
            state[relative] = readAll(item.path());
        }
        return state;
    }
};

// Walks one target through install, repeated apply, upgrade and rollback. Each step relies on the
// state the one before it left.
TEST(HostCompanionSyntheticTransactionTests, ApplyInstallsUpdatesAndRollsBackToThePreviousBytes) {
    Transaction t;
    const auto applied = t.apply(t.first);
    EXPECT_EQ(applied.operation, "apply");
    EXPECT_EQ(applied.status, Status::applied);
    EXPECT_EQ(applied.counts.at("managed"), 3);
    EXPECT_EQ(t.installer.doctor(t.target).status, Status::healthy);
    EXPECT_FALSE(fs::exists(t.at(std::string(Installer::lockFileName))));

    struct stat folder {}, payload {};
    // The recovery folder must be open to its owner alone. The mask 07777 keeps the special bits
    // as well as the permission bits, so the whole mode has to match.
    ASSERT_EQ(::stat(t.at(std::string(Installer::recoveryDirectoryName)).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    // The digest in the receipt names the payload: a digest D is stored as D.json in the recovery
    // folder.
    const auto payloadFile = t.at(std::string(Installer::recoveryDirectoryName)) / (*applied.backupDigest + ".json");
    ASSERT_EQ(::stat(payloadFile.c_str(), &payload), 0);
    EXPECT_EQ(payload.st_mode & 07777, 0600u);

    // The key differs from the first call but the source is the same, and the result is still
    // unchanged: the installed source decides this, not the key. The receipt then carries the
    // digest of the earlier backup.
    const auto again = t.installer.apply(t.first, t.target, kTransactionPhrase, "other key", {});
    EXPECT_EQ(again.status, Status::unchanged);
    EXPECT_FALSE(again.wouldWriteSyntheticTarget);
    EXPECT_EQ(again.backupDigest, applied.backupDigest);

    const auto installed = t.snapshot();
    const auto upgraded = t.apply(t.second);
    EXPECT_EQ(upgraded.operation, "upgrade");
    EXPECT_EQ(upgraded.status, Status::upgraded);
    // The upgrade deletes the file the new source no longer lists but leaves its folder, now
    // empty, in place.
    EXPECT_FALSE(fs::exists(t.at("old/c.md")));
    EXPECT_TRUE(fs::is_directory(t.at("old")));
    // Index 2 is new/d.md, the third path given to the second fixture.
    EXPECT_EQ(readAll(t.at("new/d.md")), t.second.resources[2].content);

    const auto undone = t.installer.rollback(t.target);
    EXPECT_EQ(undone.status, Status::rolledBack);
    EXPECT_EQ(undone.backupDigest, upgraded.backupDigest);
    EXPECT_EQ(t.snapshot(), installed) << "the previous marker and files, byte for byte";
    // Rollback goes back one step only. A second call does not go on to undo the first install.
    EXPECT_EQ(t.installer.rollback(t.target).status, Status::unchanged);
}

// Nothing to undo or remove: the lock is the one entry these take, and it is
// gone again afterwards, so the target stays an empty folder.
TEST(HostCompanionSyntheticTransactionTests, RollbackAndUninstallOfAnEmptyTargetLeaveItEmpty) {
    Transaction t;
    const auto undone = t.installer.rollback(t.target);
    EXPECT_EQ(undone.status, Status::unchanged);
    EXPECT_FALSE(undone.wouldWriteSyntheticTarget);
    // No apply has run, so there is no backup to name. After an apply that crashed before its
    // marker, the same unchanged status does come with a digest.
    EXPECT_FALSE(undone.backupDigest.has_value());
    const auto removed = t.installer.uninstall(t.target);
    EXPECT_EQ(removed.status, Status::unchanged);
    EXPECT_FALSE(removed.wouldWriteSyntheticTarget);
    std::vector<std::string> left;
    // Lists the folder directly, because snapshot() would hide a leftover lock, backup manifest or
    // recovery folder.
    for (const auto& item : fs::directory_iterator(t.target.rootURL)) left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// Refusals that come before any write, then faults injected in the middle of an apply. In both
// cases the caller gets a code, and after a fault the managed files and the marker are as before.
TEST(HostCompanionSyntheticTransactionTests, GatesAndInjectedFaultsLeaveTheTargetAsItWas) {
    {
        Transaction t;
        EXPECT_EQ(transactionOutcome([&] { t.installer.apply(t.first, t.target, kTransactionPhrase + " ", "key", {}); }),
                  "missing_synthetic_confirmation");
        // A key of nothing but whitespace counts as missing and shares its code with a wrong
        // phrase.
        EXPECT_EQ(transactionOutcome([&] { t.installer.apply(t.first, t.target, kTransactionPhrase, " \n\t", {}); }),
                  "missing_synthetic_confirmation");
        // A lock with this text is respected by all four operations and left in place. The lock of
        // a killed process is treated differently: later tests see it taken over.
        std::ofstream(t.at(std::string(Installer::lockFileName))) << "locked";
        EXPECT_EQ(transactionOutcome([&] { t.apply(t.first); }), "concurrent_transaction");
        EXPECT_EQ(transactionOutcome([&] { t.installer.rollback(t.target); }), "concurrent_transaction");
        EXPECT_EQ(transactionOutcome([&] { t.installer.repair(t.first, t.target); }), "concurrent_transaction");
        EXPECT_EQ(transactionOutcome([&] { t.installer.uninstall(t.target); }), "concurrent_transaction");
        EXPECT_TRUE(fs::exists(t.at(std::string(Installer::lockFileName))));
    }
    const struct {
        Fault fault;
        std::string code;
    } faults[] = {{Fault::diskFull, "disk_full"},
                  {Fault::crashBeforeMarker, "crash_before_marker"},
                  {Fault::crashAfterMarker, "crash_after_marker"}};
    // Run over an empty target, undoing must end with no files at all; run over an install, it
    // must bring back the first version.
    for (const bool overInstall : {false, true}) {
        for (const auto& fault : faults) {
            Transaction t;
            if (overInstall) t.apply(t.first);
            const auto before = t.snapshot();
            EXPECT_EQ(transactionOutcome([&] { t.apply(t.second, {fault.fault}); }), fault.code);
            EXPECT_EQ(t.snapshot(), before) << fault.code << (overInstall ? " over an install" : "");
            EXPECT_FALSE(fs::exists(t.at(std::string(Installer::lockFileName))));
            // The same apply without the fault goes through, so the failed attempt left nothing
            // that blocks the next one. The status tells a fresh install from one over an older
            // version.
            EXPECT_EQ(t.apply(t.second).status, overInstall ? Status::upgraded : Status::applied);
        }
    }
}

// The installed source applied again is unchanged whatever befell its files
// (a deleted one stays deleted: repair is the way back); a crash before the
// marker keeps the records it wrote, which a later rollback reads.
TEST(HostCompanionSyntheticTransactionTests, AnInstalledSourceIsUnchangedAndACrashBeforeTheMarkerKeepsItsRecords) {
    {
        Transaction t;
        const auto first = t.apply(t.first);
        fs::remove(t.at("a.md"));
        const auto again = t.installer.apply(t.first, t.target, kTransactionPhrase, "another key", {});
        EXPECT_EQ(again.operation, "apply");
        EXPECT_EQ(again.status, Status::unchanged);
        EXPECT_FALSE(again.wouldWriteSyntheticTarget);
        EXPECT_EQ(again.backupDigest, first.backupDigest);
        EXPECT_FALSE(fs::exists(t.at("a.md")));
    }
    {
        Transaction t;
        EXPECT_EQ(transactionOutcome([&] { t.apply(t.first, {Fault::crashBeforeMarker}); }), "crash_before_marker");
        // Empty because snapshot() leaves out the records. The backup manifest and its payload are
        // on disk all the same, as the next checks show.
        EXPECT_TRUE(t.snapshot().empty());
        EXPECT_TRUE(fs::exists(t.at(std::string(Installer::backupFileName))));
        const auto folder = t.at(std::string(Installer::recoveryDirectoryName));
        std::vector<std::string> payloads;
        for (const auto& item : fs::directory_iterator(folder)) payloads.push_back(item.path().filename().string());
        // Fatal on purpose: the lines below call front(), which needs at least one entry.
        ASSERT_EQ(payloads.size(), 1u);
        EXPECT_TRUE(payloads.front().ends_with(".json"));
        const auto undone = t.installer.rollback(t.target);
        EXPECT_EQ(undone.status, Status::unchanged);
        // The digest comes from the records the crashed apply left, although no marker was written
        // and there is nothing to undo.
        EXPECT_EQ(*undone.backupDigest + ".json", payloads.front());
    }
}

// Each row damages one thing after an update, then expects rollback to refuse with a given code
// and write nothing. The codes that end in a path name the first file found at fault.
TEST(HostCompanionSyntheticTransactionTests, RollbackRefusesRecordsItCannotProveAndChangesNothing) {
    // The receipt must come from an apply, since its optional digest is dereferenced here.
    const auto payloadOf = [](const Transaction& t, const HostCompanionOperationReceipt& receipt) {
        return t.at(std::string(Installer::recoveryDirectoryName)) / (*receipt.backupDigest + ".json");
    };
    const struct {
        std::string name;
        std::function<void(Transaction&, const HostCompanionOperationReceipt&)> damage;
        std::string outcome;
    } cases[] = {
        {"an edited managed file", [](Transaction& t, auto&) { std::ofstream(t.at("a.md")) << "edited"; },
         "unmanaged_edit:a.md"},
        {"a marker without its backup",
         [](Transaction& t, auto&) { fs::remove(t.at(std::string(Installer::backupFileName))); }, "tampered_backup"},
        {"a changed backup manifest",
         [](Transaction& t, auto&) {
             const auto file = t.at(std::string(Installer::backupFileName));
             auto text = readAll(file);
             // Seven characters replace seven, so the manifest keeps its length and only its
             // content differs. If the text were not found, replace would throw, so the row cannot
             // pass on an undamaged file.
             text.replace(text.find("backup-"), 7, "backup_");
             std::ofstream(file, std::ios::trunc) << text;
         },
         "tampered_backup"},
        {"a payload others may read",
         [&](Transaction& t, const auto& receipt) { fs::permissions(payloadOf(t, receipt), fs::perms::group_read, fs::perm_options::add); },
         "tampered_backup"},
        {"an update's payload deleted", [&](Transaction& t, const auto& receipt) { fs::remove(payloadOf(t, receipt)); },
         "tampered_backup"},
        {"a stale marker", [](Transaction& t, auto&) { t.installer.writeStaleMarkerForTests(t.target); }, "tampered_backup"},
        {"a folder replaced by a link",
         [](Transaction& t, auto&) {
             // The files behind the link are the very ones that were installed, under a new name
             // inside the target. The refusal is therefore about the link on the path, not about
             // the content.
             fs::rename(t.at("dir"), t.at("elsewhere"));
             fs::create_directory_symlink(t.at("elsewhere"), t.at("dir"));
         },
         "symlink_escape:dir/b.md"},
    };
    for (const auto& row : cases) {
        Transaction t;
        t.apply(t.first);
        // The second apply makes the latest backup one that holds previous files, which a rollback
        // would need to restore.
        const auto receipt = t.apply(t.second);
        row.damage(t, receipt);
        // Taken after the damage, so the comparison below shows that the refused rollback neither
        // repaired nor removed anything.
        const auto damaged = t.snapshot();
        EXPECT_EQ(transactionOutcome([&] { t.installer.rollback(t.target); }), row.outcome) << row.name;
        EXPECT_EQ(t.snapshot(), damaged) << row.name;
    }
    // A first install keeps nothing to restore: without its payload it still rolls back.
    Transaction t;
    const auto receipt = t.apply(t.first);
    // The same deletion is fatal after an update, where the payload holds the files to restore.
    // Here undoing only means removing what was installed.
    fs::remove(payloadOf(t, receipt));
    EXPECT_EQ(t.installer.rollback(t.target).status, Status::rolledBack);
    EXPECT_TRUE(t.snapshot().empty());
    // A resource the doctor finds hidden is written, found and rolled back.
    const auto hidden = SyntheticSource::fixture("2.0.0", {"a.md", ".hidden/e.md"});
    EXPECT_EQ(transactionOutcome([&] { t.apply(hidden); }), "invalid_source_manifest");
    EXPECT_TRUE(t.snapshot().empty());
}

// At every step, no payload in the recovery folder is readable by others: it
// holds the previous files' text.
struct RecoveryFolderWatch final : platform::FaultHandler {
    fs::path folder;
    std::vector<std::string> exposed;
    void reached(std::string_view point) override {
        std::error_code error;
        // The overload with an error code does not throw, so a folder that does not exist yet is
        // simply skipped.
        if (!fs::is_directory(folder, error)) return;
        for (const auto& item : fs::directory_iterator(folder)) {
            struct stat status {};
            // lstat looks at the entry itself and not at what a link points to. The mask 077 keeps
            // the bits of group and others: 0600 gives 0 and passes, 0640 gives 040 and is
            // recorded.
            if (item.path().extension() == ".json" && ::lstat(item.path().c_str(), &status) == 0 &&
                (status.st_mode & 077) != 0) {
                exposed.push_back(std::string(point) + " " + item.path().filename().string());
            }
        }
    }
};

TEST(HostCompanionSyntheticTransactionTests, TheRecoveryPayloadIsNeverReadableByOthers) {
    Transaction t;
    // Runs before the watch is in place, so the recovery folder and a first payload exist when the
    // update starts.
    t.apply(t.first);
    RecoveryFolderWatch watch;
    watch.folder = t.at(std::string(Installer::recoveryDirectoryName));
    {
        // The handler is active only within this block, that is, for the update alone.
        platform::ScopedFaultHandler scope(watch);
        t.apply(t.second);
    }
    // The message is evaluated only when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(watch.exposed.empty()) << watch.exposed.front();
}

TEST(HostCompanionSyntheticTransactionTests, RepairRewritesOnlyWhatTheMarkerOwns) {
    Transaction t;
    t.apply(t.first);
    const auto markerBytes = readAll(t.at(std::string(Installer::markerFileName)));
    // Removes the folder with its file, so repair has to create the folder again as well.
    fs::remove_all(t.at("dir"));
    const auto repaired = t.installer.repair(t.first, t.target);
    EXPECT_EQ(repaired.status, Status::repaired);
    EXPECT_EQ(repaired.counts.at("managed"), 3);
    EXPECT_EQ(t.installer.doctor(t.target).status, Status::healthy);

    // A resource named like a control file, or one the marker does not own,
    // never reaches the disk.
    for (const auto& name : {std::string(Installer::markerFileName), std::string(Installer::backupFileName),
                             std::string(Installer::lockFileName), std::string("unowned.md")}) {
        // Starts from the installed resources and keeps the package and version, so the added
        // entry is the only thing repair can object to.
        auto resources = t.first.resources;
        resources.push_back(HostCompanionSyntheticManagedFile::make(name, "overwritten\n", "template"));
        const auto hostile = SyntheticSource::make(std::string(SyntheticSource::currentSchemaVersion), t.first.packageID,
                                          t.first.packageVersion, resources, false);
        // Any refusal will do, so only an empty outcome fails. The marker's bytes and the absence
        // of unowned.md are checked after the loop.
        EXPECT_NE(transactionOutcome([&] { t.installer.repair(hostile, t.target); }), "") << name;
    }
    EXPECT_EQ(readAll(t.at(std::string(Installer::markerFileName))), markerBytes);
    EXPECT_FALSE(fs::exists(t.at("unowned.md")));

    // A stale marker stops a rollback but not a repair. Repair brings a.md back and leaves the
    // marker alone, so the doctor goes on reporting it as stale.
    t.installer.writeStaleMarkerForTests(t.target);
    fs::remove(t.at("a.md"));
    EXPECT_EQ(t.installer.repair(t.first, t.target).status, Status::repaired);
    EXPECT_EQ(t.installer.doctor(t.target).issues, std::vector<std::string>{"stale_marker"});
    // A marker that names another destination is a harder stop: neither repair nor uninstall may
    // act on it.
    t.installer.writeMarkerWithDestinationMismatchForTests(t.target);
    EXPECT_EQ(transactionOutcome([&] { t.installer.repair(t.first, t.target); }), "marker_destination_mismatch");
    EXPECT_EQ(transactionOutcome([&] { t.installer.uninstall(t.target); }), "marker_destination_mismatch");
}

// Repair refuses a hidden file anywhere under the target and a link along an
// installed path before it writes anything; uninstall leaves the entry a link
// stands in, and what the link points to, and removes the rest.
TEST(HostCompanionSyntheticTransactionTests, RepairAndUninstallStopAtHiddenFilesAndLinks) {
    {
        Transaction t;
        t.apply(t.first);
        // Gives repair something to write. If a.md is still absent after the refusal, the check
        // for hidden files ran before the first write.
        fs::remove(t.at("a.md"));
        fs::create_directories(t.at("dir/.cache"));
        std::ofstream(t.at("dir/.cache/x")) << "x";
        EXPECT_EQ(transactionOutcome([&] { t.installer.repair(t.first, t.target); }), "hidden_extra:dir/.cache/x");
        EXPECT_FALSE(fs::exists(t.at("a.md"))) << "nothing written";
    }
    {
        Transaction t;
        t.apply(t.first);
        const auto elsewhere = t.files.folder / "elsewhere";
        fs::create_directories(elsewhere);
        // Has the same name as the managed dir/b.md but other content, so writing or deleting
        // through the link would show.
        std::ofstream(elsewhere / "b.md") << "not the companion's";
        fs::remove_all(t.at("dir"));
        fs::create_directory_symlink(elsewhere, t.at("dir"));
        fs::remove(t.at("a.md"));
        EXPECT_EQ(transactionOutcome([&] { t.installer.repair(t.first, t.target); }), "symlink_escape:dir/b.md");
        EXPECT_EQ(readAll(elsewhere / "b.md"), "not the companion's");

        // Unlike repair, uninstall does not refuse at the link. It passes over dir/b.md and still
        // removes the other files and the marker.
        EXPECT_EQ(t.installer.uninstall(t.target).status, Status::uninstalled);
        EXPECT_EQ(readAll(elsewhere / "b.md"), "not the companion's");
        EXPECT_TRUE(fs::is_symlink(t.at("dir")));
        EXPECT_FALSE(fs::exists(t.at("old/c.md")));
        EXPECT_FALSE(fs::exists(t.at(std::string(Installer::markerFileName))));
    }
}

TEST(HostCompanionSyntheticTransactionTests, UninstallRemovesTheListedFilesAndSaysWhenARemovalFailed) {
    Transaction t;
    EXPECT_EQ(t.installer.uninstall(t.target).status, Status::unchanged);
    t.apply(t.first);
    // Lies in a managed folder but is not listed by the marker, so uninstall must leave it, and
    // with it the folder.
    std::ofstream(t.at("dir/mine.md")) << "kept";

    // Makes the removal of dir/b.md fail partway through the uninstall.
    t.files.failRemovalOf = "b.md";
    EXPECT_EQ(transactionOutcome([&] { t.installer.uninstall(t.target); }), "filesystem");
    EXPECT_TRUE(fs::exists(t.at(std::string(Installer::markerFileName)))) << "kept, so the uninstall can run again";

    t.files.failRemovalOf.clear();
    const auto removed = t.installer.uninstall(t.target);
    EXPECT_EQ(removed.status, Status::uninstalled);
    // With the marker part of the snapshot, this also proves that it is gone. The backup manifest
    // is left out there and needs its own check below.
    EXPECT_EQ(t.snapshot(), (std::map<std::string, std::string>{{"dir/mine.md", "kept"}}));
    EXPECT_FALSE(fs::exists(t.at(std::string(Installer::backupFileName))));
    // Uninstall removes files, not folders: old is left behind empty.
    EXPECT_TRUE(fs::is_directory(t.at("old")));
    EXPECT_EQ(t.installer.uninstall(t.target).status, Status::unchanged);
}

TEST(HostCompanionSyntheticTransactionTests, UpgradeAdmitsOnlyANewerVersion) {
    // Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as zero, so 1.2
    // equals 1.2.0. Empty parts are skipped: 1..2 equals 1.2, whereas a zero in the gap would make
    // it 1.0.2 and lower.
    const struct {
        std::string first, second;
        int result;
    } versions[] = {{"1.10", "1.9", 1},  {"1.2", "1.2.0", 0}, {"2.0-beta", "2.0", 0},
                    {"beta2", "1", -1}, {"", "0.0", 0},      {"1.-1", "1", -1}, {"1..2", "1.2", 0}};
    for (const auto& row : versions) {
        EXPECT_EQ(Installer::compareVersion(row.first, row.second), row.result) << row.first << " " << row.second;
    }
    Transaction t;
    // The phrase is wrong in all three refused calls, and the codes show the order of the checks:
    // first the marker, then the version, and the confirmation last.
    EXPECT_EQ(transactionOutcome([&] { t.installer.upgrade(t.second, t.target, "wrong", "key", {}); }), "missing_marker");
    t.apply(t.first);
    // The installed version itself is refused too; only a strictly newer one may pass.
    EXPECT_EQ(transactionOutcome([&] { t.installer.upgrade(t.first, t.target, "wrong", "key", {}); }),
              "downgrade_blocked");
    EXPECT_EQ(transactionOutcome([&] { t.installer.upgrade(t.second, t.target, "wrong", "key", {}); }),
              "missing_synthetic_confirmation");
    EXPECT_EQ(t.installer.upgrade(t.second, t.target, kTransactionPhrase, "key", {}).status, Status::upgraded);
}

// An update killed while it writes its files, or once its marker is
// written but before it let go of its lock, is undone by one rollback: the
// stale lock is taken over and the restore pass brings back the previous
// files and marker, whole install or not.
TEST(HostCompanionSyntheticTransactionTests, OneRollbackAfterACrashMidInstallRestoresThePreviousState) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    // The third hit of the file point comes after earlier files have been dealt with, which leaves
    // the target half updated. The other two points lie around the writing of the marker.
    for (const auto& [point, occurrence] : {std::pair<std::string, std::size_t>{"hostCompanion.apply.file", 3},
                                            {"hostCompanion.apply.marker", 1},
                                            {"hostCompanion.apply.doctor", 1}}) {
        SCOPED_TRACE(point);
        Transaction t;
        t.apply(t.first);
        const auto before = t.snapshot();
        // The update runs in a forked child that dies at the point. The parent keeps its objects
        // and shares only the disk, as a newly started process would.
        const auto outcome = tessory::testing::runCrashScenario([&] { t.apply(t.second); },
                                                                tessory::testing::CrashPoint::named(point, occurrence));
        ASSERT_TRUE(outcome.crashedAtPoint()) << outcome.exceptionMessage;
        ASSERT_TRUE(Installer::lockHolder(t.target).has_value());
        // Guards the test itself: if the killed update had changed nothing, the comparison after
        // the rollback would prove nothing.
        ASSERT_NE(t.snapshot(), before);

        const auto undone = t.installer.rollback(t.target);
        EXPECT_EQ(undone.status, Status::rolledBack);
        EXPECT_TRUE(undone.wouldWriteSyntheticTarget);
        EXPECT_EQ(t.snapshot(), before) << "the previous marker and files, byte for byte";
        EXPECT_FALSE(fs::exists(t.at(std::string(Installer::lockFileName))));
        EXPECT_EQ(t.installer.rollback(t.target).status, Status::unchanged);
    }
}

// A process killed at every fault point of an apply over an install (and of
// the rollback an injected crash starts) leaves its lock; a new process
// replaces it, and one rollback undoes the install the backup manifest on
// disk records: the previous bytes exactly once the update's manifest is
// written, the first install undone before; never a mix, and no leftover
// blocks the next apply.
TEST(HostCompanionSyntheticTransactionTests, AProcessKilledAtEveryPointIsRecoveredWhole) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    // With the injected crash, the apply also runs its own rollback, so the child is killed at the
    // points inside that rollback too.
    for (const bool crashAfterMarker : {false, true}) {
        std::unique_ptr<Transaction> t;
        std::map<std::string, std::string> before, after;
        std::string firstBackup;
        const auto backupBytes = [&] { return readAll(t->at(std::string(Installer::backupFileName))); };
        {
            // A complete first and second install in a target of its own. Only the number of its
            // files is used later, as the measure of a whole install.
            Transaction reference;
            reference.apply(reference.first);
            reference.apply(reference.second);
            after = reference.snapshot();
        }
        const auto newInstallWhole = [&](const std::map<std::string, std::string>& state) {
            if (t->installer.doctor(t->target).status != Status::healthy) return false;
            for (const auto& resource : t->second.resources) {
                const auto found = state.find(resource.relativePath);
                if (found == state.end() || found->second != resource.content) return false;
            }
            // The loop proves that the new files are there with the right content; the equal count
            // rules out extras such as a surviving old/c.md.
            return state.size() == after.size();
        };
        const auto points = tessory::testing::crashAtEveryFaultPoint({
            .prepare =
                [&] {
                    // Each point gets a fresh target with the first version installed, so damage
                    // from one kill cannot reach the next.
                    t = std::make_unique<Transaction>();
                    t->apply(t->first);
                    before = t->snapshot();
                    firstBackup = backupBytes();
                },
            .scenario =
                [&] {
                    std::set<Fault> faults;
                    if (crashAfterMarker) faults.insert(Fault::crashAfterMarker);
                    // The injected fault ends in this error once its rollback is done. It is
                    // swallowed so that the scenario ends normally when no kill happens.
                    try {
                        t->apply(t->second, faults);
                    } catch (const HostCompanionSyntheticInstallError&) {
                    }
                },
            .verify =
                [&](const tessory::testing::CrashOutcome& outcome) {
                    const auto where = outcome.crashPoint + " #" + std::to_string(outcome.crashOrdinal);
                    EXPECT_TRUE(Installer::lockHolder(t->target).has_value()) << where;
                    // Decides which install the rollback will undo. If the manifest on disk
                    // changed, it records the update and the first version must return. If not, it
                    // still records the first install, and undoing that leaves no files.
                    const bool updateRecorded = backupBytes() != firstBackup;
                    EXPECT_EQ(transactionOutcome([&] { t->installer.rollback(t->target); }), "") << where;
                    const auto state = t->snapshot();
                    const std::map<std::string, std::string> firstUndone;
                    EXPECT_EQ(state, updateRecorded ? before : firstUndone) << where;
                    EXPECT_EQ(transactionOutcome([&] { t->apply(t->second); }), "") << where;
                    EXPECT_TRUE(newInstallWhole(t->snapshot())) << where;
                },
        });
        // Without a lower bound the test would pass even if hardly any fault point were reached
        // and verify almost never ran.
        EXPECT_GT(points, 10u);
    }
}

} // namespace
} // namespace tessory::hostcompanion
