// Who may write the Codex home, its lock and credential file, and a chosen
// credential file, on systems that give every user a private group and umask
// 002. Each check runs in a child process as a real account made for the test,
// so "the current user" is the owner of the files.

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalLoginReader.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryAppStorageRuntime/codexhome/SelectedCredentialJSONFile.hpp"
#include "TessoryAppStorageRuntime/seats/ManagedPrivateDirectories.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TestSupport/SystemAccounts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using namespace storage::testing;
using tessory::testing::CheckOutcome;
using tessory::testing::runAs;
using tessory::testing::SystemAccount;
using tessory::testing::systemAccounts;

// The logins written by layout() expire 3600 seconds after this moment, so both values have to
// move together.
const platform::WallTime kNow{std::chrono::seconds(1'754'500'000)};

// The refusal each check expects; anything else ends the child abnormally, so
// a check can only pass or be refused for the reason under test.
void refusedAsUnsafe(const std::function<void()>& check) {
    try {
        check();
    } catch (const DesktopSwitchError& error) {
        // The bare throw passes the same error on to runAs, which turns it into the refused
        // outcome; an abort cannot be mistaken for one.
        if (error.errorCase() == DesktopSwitchError::Case::unsafePath) throw;
        std::abort();
    } catch (const SelectedCredentialJSONFileError& error) {
        if (error.errorCase() == SelectedCredentialJSONFileError::Case::unsafePath) throw;
        std::abort();
    } catch (...) {
        std::abort();
    }
}

// Changing the owner needs root's rights. The explicit chmod makes the mode exact whatever the
// umask was. A failed ASSERT leaves only this function, so the caller goes on with the test
// already marked as failed.
void own(const std::filesystem::path& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// How the group of the entry under test relates to the entry's owner; subjectOf picks real
// accounts for it.
enum class Group { ownersPrivate, withMembers, otherName, notPrimary, sharedAsPrimary };

// One row feeds four checks. folderMode goes to the Codex home and to the chosen file's folder,
// fileMode to "auth.lock" and the chosen file, secretMode to the Codex home's "auth.json". That is
// why the group-writable row has 0664 for ordinary files but 0620 for the secret one: group write
// without group read.
struct Row {
    const char* name;
    Group group;
    mode_t folderMode;
    mode_t fileMode;
    mode_t secretMode; // "auth.json" holds tokens: group and others may never read it
    CheckOutcome expected;
};

// Group write is the owner's own only for the owner's private group; write for
// others never is.
const Row kRows[] = {
    {"private group, group-writable", Group::ownersPrivate, 0775, 0664, 0620, CheckOutcome::accepted},
    {"private group, owner only", Group::ownersPrivate, 0700, 0600, 0600, CheckOutcome::accepted},
    {"group with members", Group::withMembers, 0775, 0664, 0620, CheckOutcome::refused},
    {"group of another name", Group::otherName, 0775, 0664, 0620, CheckOutcome::refused},
    {"group not the owner's primary", Group::notPrimary, 0775, 0664, 0620, CheckOutcome::refused},
    {"group another user has as primary", Group::sharedAsPrimary, 0775, 0664, 0620, CheckOutcome::refused},
    {"others may write, private group", Group::ownersPrivate, 0757, 0646, 0602, CheckOutcome::refused},
    {"others may write, shared group", Group::withMembers, 0757, 0646, 0602, CheckOutcome::refused},
};

// The account owns the files and runs the check; `group` is what the entry under test is given.
// The two differ only for notPrimary, elsewhere it is the account's own primary group.
struct Subject {
    SystemAccount account;
    gid_t group;
};

Subject subjectOf(Group group) {
    const auto& accounts = systemAccounts();
    switch (group) {
    case Group::ownersPrivate: return {accounts.privateGroup, accounts.privateGroup.gid};
    case Group::withMembers: return {accounts.groupWithMembers, accounts.groupWithMembers.gid};
    case Group::otherName: return {accounts.otherGroupName, accounts.otherGroupName.gid};
    // The same account as in the accepted rows, so the foreign group is the only difference.
    case Group::notPrimary: return {accounts.privateGroup, accounts.unrelatedGroup};
    case Group::sharedAsPrimary: return {accounts.primaryGroupShared, accounts.primaryGroupShared.gid};
    }
    // Not reached for the listed groups; it gives the function a value on the path after a switch
    // without a default.
    return {accounts.privateGroup, accounts.privateGroup.gid};
}

// Below the build tree, whose whole chain is closed to others (the chosen-file
// reader refuses "/tmp" as an ancestor); the accounts can pass through it.
class UserPrivateGroupTests : public ::testing::Test {
protected:
    // A fresh case folder: home/.codex with "auth.lock" and "auth.json", and a
    // chosen file in Downloads, all the subject's, with the row's modes where
    // `target` says; the rest owner-only in the owner's private group.
    struct Layout {
        std::filesystem::path home, codex, downloads;
    };
    // Everything made here still belongs to the test process; the caller hands it to the subject
    // with own(). The name must be new for each call, or entries left by an earlier case would be
    // reused.
    Layout layout(const std::string& name) {
        Layout paths;
        const auto root = folder / name;
        // The new folder's mode depends on the umask, so it is set again right after: under umask
        // 077 it would be 0700 and the account could not reach its own files.
        std::filesystem::create_directory(root);
        ::chmod(root.c_str(), 0755);
        paths.home = root / "home";
        paths.codex = paths.home / ".codex";
        paths.downloads = root / "Downloads";
        makeDirectory(paths.home);
        makeDirectory(paths.codex);
        makeDirectory(paths.downloads);
        ChatGptLogin login;
        login.expiry = 1'754'500'000 + 3600;
        writeFile(paths.codex / "auth.json", chatgptAuthJson(login).dump(2) + "\n");
        writeFile(paths.codex / "auth.lock", "");
        writeFile(paths.downloads / "auth.json", chatgptAuthJson(login).dump(2) + "\n");
        return paths;
    }

    TraversableFolder folder{"tessory-groups"};
};

TEST_F(UserPrivateGroupTests, GroupWriteIsTheOwnersOwnOnlyInTheOwnersPrivateGroup) {
    // Counts across rows and checks: 8 rows with 4 checks each give "case0" to "case31", so no
    // check sees the modes another one set.
    int index = 0;
    for (const auto& row : kRows) {
        const Subject subject = subjectOf(row.group);
        const uid_t uid = subject.account.uid;
        const gid_t ownGroup = subject.account.gid;
        const auto check = [&](const char* what, const std::function<void(const Layout&)>& prepare,
                               const std::function<void(const Layout&)>& action) {
            const Layout paths = layout("case" + std::to_string(index++));
            // The owner-only baseline comes before prepare(), which then loosens just the entries
            // under test. In the other order the baseline would overwrite the row's modes.
            for (const auto& path : {paths.home, paths.codex, paths.downloads}) own(path, uid, ownGroup, 0700);
            for (const auto& path :
                 {paths.codex / "auth.json", paths.codex / "auth.lock", paths.downloads / "auth.json"}) {
                own(path, uid, ownGroup, 0600);
            }
            prepare(paths);
            EXPECT_EQ(runAs(subject.account, [&] { refusedAsUnsafe([&] { action(paths); }); }), row.expected)
                << what << ": " << row.name;
        };

        check(
            "the Codex home", [&](const Layout& paths) { own(paths.codex, uid, subject.group, row.folderMode); },
            [](const Layout& paths) { DesktopSecureDirectory home(paths.codex, false); });
        check(
            "\"auth.lock\"",
            [&](const Layout& paths) { own(paths.codex / "auth.lock", uid, subject.group, row.fileMode); },
            [](const Layout& paths) {
                // `shared` is still in scope when the write lock is taken, so it is released by
                // hand first. Both kinds of access have to accept or refuse the lock file's mode.
                const DesktopSecureDirectory home(paths.codex, false);
                DesktopCodexAuthFileLock shared(home, DesktopCodexAuthFileLock::Access::read);
                shared.release();
                DesktopCodexAuthFileLock exclusive(home, DesktopCodexAuthFileLock::Access::write);
            });
        check(
            "\"auth.json\"",
            [&](const Layout& paths) { own(paths.codex / "auth.json", uid, subject.group, row.secretMode); },
            [](const Layout& paths) {
                const platform::ManualClock clock{kNow};
                DesktopLocalLoginReader reader(std::make_shared<QuietSwitchHost>(), {paths.home, paths.codex, false},
                                               clock);
                // Without a candidate nothing is thrown, and the check would pass as accepted
                // though no login was read; the abort rules that out.
                if (!reader.localLoginCandidate()) std::abort();
            });
        check(
            "a chosen file and its folder",
            [&](const Layout& paths) {
                // Folder and file are loosened together, so an accepted row needs the reader to
                // agree to both.
                own(paths.downloads, uid, subject.group, row.folderMode);
                own(paths.downloads / "auth.json", uid, subject.group, row.fileMode);
            },
            [](const Layout& paths) {
                SelectedCredentialJSONFile::read(paths.downloads / "auth.json",
                                                 SelectedCredentialJSONFile::kImportBound);
            });
    }
}

TEST_F(UserPrivateGroupTests, TheOneRuleLooksTheAccountsUp) {
    const auto& accounts = systemAccounts();
    EXPECT_TRUE(platform::isUsersPrivateGroup(accounts.privateGroup.uid, accounts.privateGroup.gid));
    EXPECT_FALSE(platform::isUsersPrivateGroup(accounts.groupWithMembers.uid, accounts.groupWithMembers.gid));
    EXPECT_FALSE(platform::isUsersPrivateGroup(accounts.otherGroupName.uid, accounts.otherGroupName.gid));
    EXPECT_FALSE(platform::isUsersPrivateGroup(accounts.privateGroup.uid, accounts.unrelatedGroup));
    // A real group, but not this user's primary one.
    EXPECT_FALSE(platform::isUsersPrivateGroup(accounts.privateGroup.uid, accounts.groupWithMembers.gid));
    EXPECT_FALSE(platform::isUsersPrivateGroup(4'000'000'000u, accounts.privateGroup.gid)) << "an unknown user";
}

// Managed storage folders are narrowed to owner-only when only the owner or
// its private group may write them, and refused otherwise.
TEST_F(UserPrivateGroupTests, ManagedFoldersAreNarrowedOnlyWhenTheGroupIsTheOwners) {
    // `narrowed` stands for two expectations: the call is accepted, and the folder ends as 0700.
    struct Case {
        Group group;
        mode_t mode;
        bool narrowed;
    };
    // In the second row nobody else may write, yet 0755 still lets others read, so it is narrowed
    // too. In the last row the private group does not help, because others may write.
    const Case cases[] = {{Group::ownersPrivate, 0775, true},
                          {Group::ownersPrivate, 0755, true},
                          {Group::withMembers, 0775, false},
                          {Group::notPrimary, 0770, false},
                          {Group::ownersPrivate, 0757, false}};
    int index = 0;
    for (const auto& testCase : cases) {
        const Subject subject = subjectOf(testCase.group);
        const auto root = folder / ("managed" + std::to_string(index++));
        std::filesystem::create_directory(root);
        // The container is owner-only and the subject's own, so a refusal can only come from the
        // folder inside it.
        own(root, subject.account.uid, subject.account.gid, 0700);
        const auto managed = root / "Accounts";
        std::filesystem::create_directory(managed);
        own(managed, subject.account.uid, subject.group, testCase.mode);
        const auto outcome = runAs(subject.account, [&] {
            try {
                manageddirectory::prepareInside(root, {managed});
            } catch (const ManagedDirectoryFailure& failure) {
                // Any other kind of failure aborts, so it cannot pass for the expected refusal.
                if (failure.kind != ManagedDirectoryFailure::Kind::invalidContainer) std::abort();
                throw;
            } catch (...) {
                std::abort();
            }
        });
        EXPECT_EQ(outcome, testCase.narrowed ? CheckOutcome::accepted : CheckOutcome::refused) << testCase.mode;
        // The outcome alone does not show what happened on disk. A refused folder must keep its
        // mode, for example 0775 for the group with members; 07777 masks off the file type bits
        // before comparing.
        struct stat status {};
        ASSERT_EQ(::stat(managed.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, testCase.narrowed ? 0700u : testCase.mode);
    }
}

} // namespace
} // namespace tessory::storage
