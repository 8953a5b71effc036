// The production scope's names, the gate that refuses another build, origin
// or environment before anything exists on disk, and the process lease: its
// folder checks from the Application Support root down, its lock, and the
// check that finds a lock file swapped, opened up or given an ACL.

#include "TessoryUserAccountStorage/scope/StableUserAccountStorageScope.hpp"
#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "../UserAccountStorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <fstream>
#include <functional>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::useraccounts {
namespace {
namespace fs = std::filesystem;
using tessory::testing::errorOf;
using testing::StorageRoot;

// Gives the case of the AccountError thrown, or nothing when there was none, so one comparison
// checks both that the operation failed and why.
std::optional<AccountErrorCase> leaseError(const std::function<void()>& operation) {
    const auto error = errorOf<AccountError>(operation);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

// What a busy lease found, or nothing when it was not refused so.
std::optional<LockFault> lockFault(const std::function<void()>& operation) {
    // A finer answer than leaseError gives: a hard-linked lock file is plain busy there and
    // extraLinks here.
    const auto refusal = errorOf<LockRefusal>(operation);
    return refusal ? std::optional(refusal->fault()) : std::nullopt;
}

TEST(StorageScopeTests, TheTwoBuildsNameTheirOwnStorage) {
    StorageRoot storage;
    {
        // Constructing the scope already creates the private folder and takes the lease, which is
        // why paths and modes can be checked straight away.
        const auto scope = storage.scope();
        EXPECT_EQ(scope.identifier(), "QV_USER_ACCOUNT_V1.production.v1");
        EXPECT_EQ(scope.keychainService(), "tessory.mac.stable.user-session.v1");
        EXPECT_EQ(scope.sessionAccount(), "QV_USER_ACCOUNT_V1.production");
        EXPECT_EQ(scope.deviceIDPreferenceKey(), "userAccountDeviceID.v1.production");
        EXPECT_EQ(scope.privateRoot(), storage.root() / "tessory.mac.stable.UserAccounts");
        EXPECT_EQ(scope.lease().path(), scope.privateRoot() / "main.lock");
        EXPECT_EQ(scope.lease().acl(), "no-acl");
        // The folder is 0700 and the lock file 0600; the tests below show that wider modes on
        // either are refused.
        EXPECT_EQ(testing::modeOf(scope.privateRoot()), 0700u);
        EXPECT_EQ(testing::modeOf(scope.lease().path()), 0600u);
    }
    // The development build uses the same origin, environment and root as the release. Only the
    // bundle identifier and the factory differ, so these alone must keep the two builds' names
    // apart.
    const auto development = StableUserAccountStorageScope::development(
        testing::kProductionOrigin, AccountEnvironment::production(), storage.placement("tessory.mac"));
    EXPECT_EQ(development.identifier(), "QV_USER_ACCOUNT_V1.development.v1");
    EXPECT_EQ(development.keychainService(), "tessory.mac.user-session.v1");
    EXPECT_EQ(development.sessionAccount(), "QV_USER_ACCOUNT_V1.development");
    EXPECT_EQ(development.deviceIDPreferenceKey(), "userAccountDeviceID.v1.development");
    EXPECT_EQ(development.privateRoot(), storage.root() / "tessory.mac.UserAccounts");
}

TEST(StorageScopeTests, AnotherBuildOriginOrEnvironmentIsRefusedBeforeAnythingIsCreated) {
    StorageRoot storage;
    const auto production = AccountEnvironment::production();
    // The defaults describe a matching release build, and each case departs from them. The origin
    // asked for and the one configured are separate fields, so a case can make them disagree or
    // make both equally bad.
    struct Case {
        const char* what;
        std::string origin;
        AccountEnvironment environment;
        std::optional<std::string> bundle;
        std::string productionOrigin = testing::kProductionOrigin;
        bool development = false;
    };
    // In the cases with a port, with plain HTTP and with no origin, both origins are equal. A mere
    // comparison would let them pass, so the refusal must come from the form of the origin itself.
    const std::vector<Case> cases = {
        {"the development build's bundle", testing::kProductionOrigin, production, "tessory.mac"},
        {"no bundle identifier", testing::kProductionOrigin, production, std::nullopt},
        {"the released bundle asking for the development scope", testing::kProductionOrigin, production,
         "tessory.mac.stable", testing::kProductionOrigin, true},
        {"a trailing slash", std::string(testing::kProductionOrigin) + "/", production, "tessory.mac.stable"},
        {"the development environment", testing::kProductionOrigin, AccountEnvironment::dev2(), "tessory.mac.stable"},
        {"another audience", testing::kProductionOrigin, {"production", "tessory-user-dev2-v1"}, "tessory.mac.stable"},
        {"no production origin configured", "", production, "tessory.mac.stable", ""},
        {"a production origin with a port", "https://accounts.tessory.test:8443", production, "tessory.mac.stable",
         "https://accounts.tessory.test:8443"},
        {"plain HTTP", "http://accounts.tessory.test", production, "tessory.mac.stable",
         "http://accounts.tessory.test"},
    };
    for (const auto& c : cases) {
        UserAccountStoragePlacement placement{.runningBundleIdentifier = c.bundle,
                                              .productionOrigin = c.productionOrigin,
                                              .applicationSupportRoot = storage.root()};
        const auto error = errorOf<ProtectedVaultError>([&] {
            if (c.development) {
                (void)StableUserAccountStorageScope::development(c.origin, c.environment, placement);
            } else {
                (void)StableUserAccountStorageScope(c.origin, c.environment, placement);
            }
        });
        // Fatal on purpose, since the next line dereferences the error.
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->errorCase(), ProtectedVaultErrorCase::invalidNamespace) << c.what;
    }
    // All cases share this root. One folder left by any of them would show that the gate ran after
    // something had been created.
    EXPECT_TRUE(fs::is_empty(storage.root()));
}

TEST(StorageScopeTests, ThePrivateFolderMustBeARealFolderOfTheUserAlone) {
    // The arrange step runs before any scope exists and gets the path where the private folder
    // will be expected, not yet created.
    struct Case {
        const char* what;
        std::function<void(const fs::path& privateRoot, const fs::path& root)> arrange;
    };
    const std::vector<Case> cases = {
        {"mode 0755",
         [](const fs::path& folder, const fs::path&) { fs::create_directory(folder), ::chmod(folder.c_str(), 0755); }},
        {"another owner",
         [](const fs::path& folder, const fs::path&) {
             // The mode is set to the accepted 0700, so the owner is the only thing wrong.
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
             // Giving a folder away needs privilege. Without it this assertion fails, and the loop
             // below stops instead of judging a folder that still belongs to the user.
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         }},
        {"a link to a private folder",
         [](const fs::path& folder, const fs::path& root) {
             // The link's target is itself a private folder, so a check that followed the link
             // would find nothing to object to.
             fs::create_directory(root / "elsewhere");
             ::chmod((root / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(root / "elsewhere", folder);
         }},
        {"a file", [](const fs::path& folder, const fs::path&) { std::ofstream(folder.string()) << "x"; }},
        {"a linked lock file",
         [](const fs::path& folder, const fs::path& root) {
             // Folder and target both have the accepted modes, which leaves the symbolic link at
             // main.lock as the only reason to refuse.
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
             std::ofstream((root / "target").string());
             ::chmod((root / "target").c_str(), 0600);
             fs::create_symlink(root / "target", folder / "main.lock");
         }},
    };
    for (const auto& c : cases) {
        StorageRoot storage;
        c.arrange(storage.root() / "tessory.mac.stable.UserAccounts", storage.root());
        // A fatal assertion inside a lambda returns from the lambda only, so the test has to look
        // for it here.
        if (::testing::Test::HasFatalFailure()) return;
        // Even the linked lock file counts as storageUnavailable, whereas a regular lock file with
        // a wrong mode, owner or link count is busy.
        EXPECT_EQ(leaseError([&] { (void)storage.scope(); }), AccountErrorCase::storageUnavailable) << c.what;
    }
}

TEST(StorageScopeTests, ALockFileThatIsNotPrivateOrSingleLinkedIsBusy) {
    // One fault per round: first mode 0600 with two links, then a single link with mode 0644.
    for (const bool hardLinked : {true, false}) {
        StorageRoot storage;
        const auto folder = storage.root() / "tessory.mac.stable.UserAccounts";
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0700);
        // Creates an empty file. Its mode would depend on the umask, hence the explicit chmod
        // after it.
        std::ofstream((folder / "main.lock").string());
        ::chmod((folder / "main.lock").c_str(), hardLinked ? 0600 : 0644);
        if (hardLinked) fs::create_hard_link(folder / "main.lock", folder / "second");
        EXPECT_EQ(leaseError([&] { (void)storage.scope(); }), AccountErrorCase::busy) << hardLinked;
    }
}

// Busy, yet a damaged lock file is no other running Tessory: the refusal
// says which it is.
TEST(StorageScopeTests, ABusyLeaseSaysWhetherTheLockIsHeldOrTheFileDamaged) {
    // The file starts out as an acceptable lock, empty, 0600 and with one link; arrange then adds
    // the one fault that the refusal must name.
    struct Case {
        const char* what;
        std::function<void(const fs::path& lock)> arrange;
        LockFault expected;
    };
    const std::vector<Case> cases = {
        {"open to others", [](const fs::path& lock) { ::chmod(lock.c_str(), 0644); }, LockFault::openToOthers},
        {"two links", [](const fs::path& lock) { fs::create_hard_link(lock, lock.parent_path() / "second"); },
         LockFault::extraLinks},
        {"another owner", [](const fs::path& lock) { ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0); },
         LockFault::otherOwner},
    };
    for (const auto& c : cases) {
        StorageRoot storage;
        const auto folder = storage.root() / "tessory.mac.stable.UserAccounts";
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0700);
        std::ofstream((folder / "main.lock").string());
        ::chmod((folder / "main.lock").c_str(), 0600);
        c.arrange(folder / "main.lock");
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(lockFault([&] { (void)storage.scope(); }), c.expected) << c.what;
    }
    StorageRoot storage;
    // Stays alive to the end of the test, so the next attempt meets a held lock on an undamaged
    // file.
    const auto first = storage.scope();
    EXPECT_EQ(lockFault([&] { (void)storage.scope(); }), LockFault::heldElsewhere);
    // The lease still holds its lock here; its own check must nevertheless report the new link,
    // and by the same name that a fresh attempt would give.
    fs::create_hard_link(first.lease().path(), first.lease().path().parent_path() / "again");
    EXPECT_EQ(lockFault([&] { first.lease().check(); }), LockFault::extraLinks);
}

// A linked home (/home -> /data/home) is common; the folders the storage
// trusts start at the prepared Application Support root.
TEST(StorageScopeTests, ALinkAboveTheApplicationSupportRootIsFollowed) {
    StorageRoot storage;
    // The link stands in for the home folder, two levels above the Application Support root, so
    // the root itself is no link.
    const auto linkedHome = storage.base() / "linked-home";
    fs::create_directory_symlink(storage.base() / "home", linkedHome);
    // Given with a trailing separator, as an environment variable may hold it.
    const auto root = fs::path(linkedHome.string() + "/.local/share/");
    UserAccountStoragePlacement placement{.runningBundleIdentifier = "tessory.mac.stable",
                                          .productionOrigin = testing::kProductionOrigin,
                                          .applicationSupportRoot = root};
    const StableUserAccountStorageScope scope(testing::kProductionOrigin, AccountEnvironment::production(), placement);
    EXPECT_NO_THROW(scope.lease().check());
    // Looked up through the real path, which shows that the lock file landed behind the link.
    EXPECT_TRUE(fs::is_regular_file(storage.root() / "tessory.mac.stable.UserAccounts/main.lock"));
    // The scope keeps the path as it was given, through the link, and does not resolve it.
    EXPECT_EQ(scope.privateRoot(), linkedHome / ".local/share/tessory.mac.stable.UserAccounts");
}

TEST(StorageScopeTests, ASecondLeaseInThisOrAnotherProcessIsBusyUntilTheFirstIsReleased) {
    StorageRoot storage;
    {
        const auto first = storage.scope();
        // The second attempt comes from the same process. A classic fcntl record lock belongs to
        // the process and would not conflict with itself, so it could not give this answer alone.
        EXPECT_EQ(leaseError([&] { (void)storage.scope(); }), AccountErrorCase::busy);
        // The child reports through its exit status: 0 when it got the lease, 7 for busy, 1 for
        // another AccountError, 2 for anything else. It leaves by _exit so that neither the
        // destructors of the objects copied from the parent nor the test framework's exit handlers
        // run in it.
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                (void)storage.scope();
                ::_exit(0);
            } catch (const AccountError& error) {
                ::_exit(error.errorCase() == AccountErrorCase::busy ? 7 : 1);
            } catch (...) {
                ::_exit(2);
            }
        }
        // Starting at 0 matters if fork fails: no exit status of 7 is ever stored, so the
        // expectation below cannot pass by accident.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    }
    // The first scope ended with the block above, and its lease with it. The lock file may stay on
    // disk; what counts is that nobody holds it.
    EXPECT_NO_THROW((void)storage.scope());
}

// Each change is made to a lock file whose lease is already held, unlike the tests above, where
// the fault is there before the lease is asked for.
TEST(StorageScopeTests, TheCheckFailsForGoodOnceTheLockFileChanges) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& lock)> change;
        AccountErrorCase expected = AccountErrorCase::busy;
    };
    const std::vector<Case> cases = {
        {"deleted and recreated",
         [](const fs::path& lock) {
             // The new file has the same path, mode and owner. Only its identity differs: while
             // the old file is held open its inode number cannot be used again, so comparing
             // device and inode tells them apart.
             fs::remove(lock);
             std::ofstream(lock.string());
             ::chmod(lock.c_str(), 0600);
         }},
        {"deleted", [](const fs::path& lock) { fs::remove(lock); }},
        {"turned into a link to a private file",
         [](const fs::path& lock) {
             // The link leads to the very file the lease holds. A lookup that followed it would
             // see the same device and inode, so the check has to notice the link itself.
             const auto moved = lock.parent_path() / "moved.lock";
             fs::rename(lock, moved);
             fs::create_symlink(moved, lock);
         }},
        {"opened to the group", [](const fs::path& lock) { ::chmod(lock.c_str(), 0640); }},
        {"hard-linked", [](const fs::path& lock) { fs::create_hard_link(lock, lock.parent_path() / "again"); }},
        {"handed to another owner", [](const fs::path& lock) { ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0); }},
        {"given an ACL entry",
         [](const fs::path& lock) {
             // The mask is empty, so the named user gains nothing, and since the mask is what
             // shows as the group bits the mode still reads 0600. Only a look at the ACL finds
             // this entry.
             acl_t acl = acl_from_text("u::rw-,u:65534:r--,g::---,m::---,o::---");
             ASSERT_NE(acl, nullptr);
             ASSERT_EQ(acl_set_file(lock.c_str(), ACL_TYPE_ACCESS, acl), 0);
             acl_free(acl);
         },
         AccountErrorCase::storageUnavailable},
    };
    for (const auto& c : cases) {
        StorageRoot storage;
        const auto scope = storage.scope();
        // Shows that the lease was in order before the change, so the failure below is due to the
        // change.
        ASSERT_NO_THROW(scope.lease().check());
        c.change(scope.lease().path());
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(leaseError([&] { scope.lease().check(); }), c.expected) << c.what;
        // Asked again on purpose: the second answer must be the same as the first.
        EXPECT_EQ(leaseError([&] { scope.lease().check(); }), c.expected) << c.what;
    }
}

TEST(StorageScopeTests, ALockFileWithAnAclIsRefused) {
    StorageRoot storage;
    const auto folder = storage.root() / "tessory.mac.stable.UserAccounts";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    std::ofstream((folder / "main.lock").string());
    // Setting this ACL also sets the mode bits: rw for the owner, the empty mask for the group and
    // nothing for others make 0600. No chmod is needed, and the mode gives no reason to refuse.
    acl_t acl = acl_from_text("u::rw-,u:65534:---,g::---,m::---,o::---");
    ASSERT_NE(acl, nullptr);
    ASSERT_EQ(acl_set_file((folder / "main.lock").c_str(), ACL_TYPE_ACCESS, acl), 0);
    acl_free(acl);
    // An ACL gives storageUnavailable both here, when the lease is taken, and in a later check; it
    // is not reported as busy.
    EXPECT_EQ(leaseError([&] { (void)storage.scope(); }), AccountErrorCase::storageUnavailable);
}

// Linux device numbers are 64-bit: two devices that differ only above bit 31
// are different files.
TEST(StorageScopeTests, DeviceNumbersAreComparedAtFullWidth) {
    const std::uint64_t device = 0x0000'0801;
    // The low 32 bits of both numbers are 0x801, so a comparison cut to 32 bits would call the two
    // devices equal.
    const std::uint64_t farDevice = device | (std::uint64_t{1} << 40);
    EXPECT_TRUE(UserAccountProcessLease::sameLockFile({device, 9}, {device, 9}, {device, 9}));
    // All three pairs must agree. Here the first stands alone against two equal ones, and in the
    // next line only the last differs.
    EXPECT_FALSE(UserAccountProcessLease::sameLockFile({device, 9}, {farDevice, 9}, {farDevice, 9}));
    EXPECT_FALSE(UserAccountProcessLease::sameLockFile({device, 9}, {device, 9}, {farDevice, 9}));
    // The same for inode numbers: 9 with bit 33 set is 8589934601, whose low 32 bits are again 9.
    EXPECT_FALSE(
        UserAccountProcessLease::sameLockFile({device, 9}, {device, 9 | (std::uint64_t{1} << 33)}, {device, 9}));
    StorageRoot storage;
    const auto scope = storage.scope();
    struct stat status {};
    // Compares the lease's numbers with what the system reports for the path, so a value narrowed
    // on its way into the lease would show on a file system with large numbers.
    ASSERT_EQ(::stat(scope.lease().path().c_str(), &status), 0);
    EXPECT_EQ(scope.lease().device(), static_cast<std::uint64_t>(status.st_dev));
    EXPECT_EQ(scope.lease().inode(), static_cast<std::uint64_t>(status.st_ino));
}

} // namespace
} // namespace tessory::useraccounts
