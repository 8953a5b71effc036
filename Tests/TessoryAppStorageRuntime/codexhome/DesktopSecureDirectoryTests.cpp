#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using DesktopSecureDirectoryCode = DesktopSwitchError::Case;
using namespace storage::testing;

class DesktopSecureDirectoryTests : public ::testing::Test {
protected:
    CodexHomeSandbox sandbox;
    std::filesystem::path root() const { return sandbox.codex; }
};

// Runs `action` at one named fault point.
class FaultAction final : public platform::FaultHandler {
public:
    FaultAction(std::string point, std::function<void()> action)
        : point_(std::move(point)), action_(std::move(action)) {}
    void reached(std::string_view name) override {
        if (name == point_) action_();
    }

private:
    std::string point_;
    std::function<void()> action_;
};

TEST_F(DesktopSecureDirectoryTests, RefusesPathsBeforeTouchingAnything) {
    for (const auto& path : std::vector<std::string>{"relative/dir", "", std::string(root() / ".." / ".codex"), "/"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(switchErrorOf([&] { DesktopSecureDirectory directory(path, false); }), DesktopSecureDirectoryCode::unsafePath);
    }
    // No leaf was created on the way.
    EXPECT_EQ(switchErrorOf([&] { DesktopSecureDirectory directory(root() / ".." / "made", true); }), DesktopSecureDirectoryCode::unsafePath);
    EXPECT_FALSE(std::filesystem::exists(sandbox.home / "made"));
}

TEST_F(DesktopSecureDirectoryTests, LinksAnywhereOnThePathAreRefused) {
    makeDirectory(sandbox.home / "real");
    makeDirectory(sandbox.home / "real" / "inner");
    std::filesystem::create_directory_symlink(sandbox.home / "real", sandbox.home / "alias");
    EXPECT_EQ(switchErrorOf([&] { DesktopSecureDirectory directory(sandbox.home / "alias", false); }),
              DesktopSecureDirectoryCode::unsafePath);
    EXPECT_EQ(switchErrorOf([&] { DesktopSecureDirectory directory(sandbox.home / "alias" / "inner", false); }),
              DesktopSecureDirectoryCode::unsafePath);
    DesktopSecureDirectory direct(sandbox.home / "real" / "inner", false);
    EXPECT_GE(direct.fd(), 0);
}

TEST_F(DesktopSecureDirectoryTests, CreatesOnlyTheLeaf) {
    DesktopSecureDirectory created(root() / "journal", true);
    struct stat status {};
    ASSERT_EQ(::stat((root() / "journal").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    DesktopSecureDirectory existing(root() / "journal", true); // an existing leaf is opened as it is
    EXPECT_EQ(switchErrorOf([&] { DesktopSecureDirectory directory(root() / "missing" / "leaf", true); }),
              DesktopSecureDirectoryCode::unsafePath);
    EXPECT_FALSE(std::filesystem::exists(root() / "missing"));
}

TEST_F(DesktopSecureDirectoryTests, ModesOfTheDirectoryDecide) {
    const std::vector<std::pair<mode_t, bool>> cases{{0700, true},  {0755, true},  {0705, true},
                                                     {0775, false}, {0757, false}, {0722, false}};
    giveToSharedGroup(root()); // the owner's private group is judged elsewhere
    for (const auto& [mode, accepted] : cases) {
        SCOPED_TRACE(mode);
        setMode(root(), mode);
        if (accepted) {
            DesktopSecureDirectory directory(root(), false);
        } else {
            EXPECT_EQ(switchErrorOf([&] { DesktopSecureDirectory directory(root(), false); }), DesktopSecureDirectoryCode::unsafePath);
        }
    }
}

TEST_F(DesktopSecureDirectoryTests, ForeignOwnerIsRefused) {
    if (!canChangeOwner()) GTEST_SKIP() << "needs root to hand the folder to another user";
    giveToOtherUser(root());
    EXPECT_EQ(switchErrorOf([&] { DesktopSecureDirectory directory(root(), false); }), DesktopSecureDirectoryCode::unsafePath);
}

TEST_F(DesktopSecureDirectoryTests, AccessControlEntriesOfOtherUsers) {
    // Another user may list the directory, never add files to it.
    if (!setAcl(root(), "u::rwx,u:65534:r-x,g::---,m::r-x,o::---")) GTEST_SKIP() << "no ACL support";
    DesktopSecureDirectory readable(root(), false);
    ASSERT_TRUE(setAcl(root(), "u::rwx,u:65534:rwx,g::---,m::rwx,o::---"));
    EXPECT_EQ(switchErrorOf([&] { DesktopSecureDirectory directory(root(), false); }), DesktopSecureDirectoryCode::unsafePath);
    ASSERT_TRUE(setAcl(root(), "u::rwx,g::---,g:65534:-w-,m::-w-,o::---"));
    EXPECT_EQ(switchErrorOf([&] { DesktopSecureDirectory directory(root(), false); }), DesktopSecureDirectoryCode::unsafePath);
}

TEST_F(DesktopSecureDirectoryTests, ReadsOwnedSingleLinkFilesWithinTheCap) {
    DesktopSecureDirectory directory(root(), false);
    EXPECT_FALSE(directory.read("absent.json", true, false));

    writeFile(root() / "exact", std::string(DesktopSecureDirectory::kMaximumFileBytes, 'x'));
    EXPECT_EQ(directory.read("exact", true, false)->size(), DesktopSecureDirectory::kMaximumFileBytes);
    writeFile(root() / "over", std::string(DesktopSecureDirectory::kMaximumFileBytes + 1, 'x'));
    EXPECT_EQ(switchErrorOf([&] { directory.read("over", false, false); }), DesktopSecureDirectoryCode::unsafePath);

    writeFile(root() / "target", "{}");
    std::filesystem::create_symlink(root() / "target", root() / "link");
    EXPECT_EQ(switchErrorOf([&] { directory.read("link", false, false); }), DesktopSecureDirectoryCode::unsafePath);

    std::filesystem::create_hard_link(root() / "target", root() / "second");
    EXPECT_EQ(switchErrorOf([&] { directory.read("target", false, false); }), DesktopSecureDirectoryCode::unsafePath);

    writeFile(root() / "shared", "{}", 0640);
    EXPECT_EQ(directory.read("shared", false, true)->size(), 2u);
    EXPECT_EQ(switchErrorOf([&] { directory.read("shared", true, false); }), DesktopSecureDirectoryCode::unsafePath);

    ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(switchErrorOf([&] { directory.read("fifo", false, false); }), DesktopSecureDirectoryCode::unsafePath);
}

TEST_F(DesktopSecureDirectoryTests, ForeignOwnedFileIsRefused) {
    if (!canChangeOwner()) GTEST_SKIP() << "needs root to hand the file to another user";
    DesktopSecureDirectory directory(root(), false);
    writeFile(root() / "auth.json", "{}");
    giveToOtherUser(root() / "auth.json");
    EXPECT_EQ(switchErrorOf([&] { directory.read("auth.json", false, false); }), DesktopSecureDirectoryCode::unsafePath);
}

TEST_F(DesktopSecureDirectoryTests, ForeignReadEntryRefusesGuardedReadsOfFiles) {
    DesktopSecureDirectory directory(root(), false);
    writeFile(root() / "auth.json", "{}");
    if (!setAcl(root() / "auth.json", "u::rw-,u:65534:r--,g::---,m::r--,o::---")) GTEST_SKIP() << "no ACL support";
    EXPECT_EQ(directory.read("auth.json", false, false)->size(), 2u); // unguarded: no ACL look
    EXPECT_EQ(switchErrorOf([&] { directory.read("auth.json", false, true); }), DesktopSecureDirectoryCode::unsafePath);
}

TEST_F(DesktopSecureDirectoryTests, GuardedReadNoticesAnInPlaceRewrite) {
    DesktopSecureDirectory directory(root(), false);
    writeFile(root() / "auth.json", R"({"a":1})");
    FaultAction rewrite("secureDirectory.reproveRead", [&] {
        const int file = ::open((root() / "auth.json").c_str(), O_WRONLY);
        // A longer text: timestamps alone may not move within one clock tick.
        (void)!::write(file, "{\"bb\":22}", 9);
        ::close(file);
    });
    platform::ScopedFaultHandler installed(rewrite);
    EXPECT_EQ(switchErrorOf([&] { directory.read("auth.json", true, false); }), DesktopSecureDirectoryCode::conflict);
    // Without a guard the bytes come back as read (the fault point is only on the guarded path).
    EXPECT_EQ(directory.read("auth.json", false, false)->size(), 9u);
}

TEST_F(DesktopSecureDirectoryTests, WriteReplacesAtomicallyWithAPrivateFile) {
    DesktopSecureDirectory directory(root(), false);
    writeFile(root() / "auth.json", "old", 0644);
    directory.write(platform::asBytes("new"), "auth.json");
    EXPECT_EQ(tessory::testing::readFixtureFile(root() / "auth.json"), "new");
    struct stat status {};
    ASSERT_EQ(::stat((root() / "auth.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    directory.write({}, "empty", DiagnosticOperation::writeAuthorization);
    EXPECT_EQ(std::filesystem::file_size(root() / "empty"), 0u);
    // Only the two files: no temporary leftovers.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root()), std::filesystem::directory_iterator()), 2);
}

TEST_F(DesktopSecureDirectoryTests, FailedWriteLeavesTheDestinationAndNoTemporary) {
    DesktopSecureDirectory directory(root(), false);
    writeFile(root() / "auth.json", "old");
    FaultAction failRename("secureDirectory.rename", [] { throw platform::InjectedFault("secureDirectory.rename"); });
    {
        platform::ScopedFaultHandler installed(failRename);
        EXPECT_THROW(directory.write(platform::asBytes("new"), "auth.json"), platform::InjectedFault);
    }
    EXPECT_EQ(tessory::testing::readFixtureFile(root() / "auth.json"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root()), std::filesystem::directory_iterator()), 1);
}

TEST_F(DesktopSecureDirectoryTests, InheritedForeignReadRefusesTheTemporaryFile) {
    DesktopSecureDirectory directory(root(), false);
    writeFile(root() / "auth.json", "old");
    if (!setAcl(root(), "u::rwx,u:65534:r--,g::---,m::r--,o::---", true)) GTEST_SKIP() << "no ACL support";
    EXPECT_EQ(switchErrorOf([&] { directory.write(platform::asBytes("new"), "auth.json"); }), DesktopSecureDirectoryCode::unsafePath);
    EXPECT_EQ(tessory::testing::readFixtureFile(root() / "auth.json"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root()), std::filesystem::directory_iterator()), 1);
}

TEST_F(DesktopSecureDirectoryTests, RemoveAcceptsAMissingName) {
    DesktopSecureDirectory directory(root(), false);
    writeFile(root() / "journal.json", "{}");
    directory.remove("journal.json");
    directory.remove("journal.json");
    EXPECT_FALSE(std::filesystem::exists(root() / "journal.json"));
}

TEST_F(DesktopSecureDirectoryTests, LockIsExclusiveAndNeverWaits) {
    DesktopSecureDirectory directory(root(), false);
    auto first = directory.lock();
    EXPECT_EQ(switchErrorOf([&] { directory.lock(); }), DesktopSecureDirectoryCode::busy);
    first.release();
    auto second = directory.lock();
    EXPECT_TRUE(second.held());
    second.release();

    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    ForkedLockHolder holder(root() / "lock", true);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(switchErrorOf([&] { directory.lock(); }), DesktopSecureDirectoryCode::busy);
}

TEST_F(DesktopSecureDirectoryTests, LockFileMustBeAPlainFileOfTheUser) {
    DesktopSecureDirectory directory(root(), false);
    writeFile(sandbox.home / "elsewhere", "");
    std::filesystem::create_symlink(sandbox.home / "elsewhere", root() / "lock");
    EXPECT_EQ(switchErrorOf([&] { directory.lock(); }), DesktopSecureDirectoryCode::unsafePath);
    std::filesystem::remove(root() / "lock");
    writeFile(root() / "lock", "");
    std::filesystem::create_hard_link(root() / "lock", root() / "lock-2");
    EXPECT_EQ(switchErrorOf([&] { directory.lock(); }), DesktopSecureDirectoryCode::busy);
}

TEST_F(DesktopSecureDirectoryTests, VerifyLocationNoticesAReplacedDirectory) {
    DesktopSecureDirectory directory(root(), false);
    directory.verifyLocation(root());
    std::filesystem::rename(root(), sandbox.home / "moved");
    makeDirectory(root());
    EXPECT_EQ(switchErrorOf([&] { directory.verifyLocation(root()); }), DesktopSecureDirectoryCode::unsafePath);
}

} // namespace
} // namespace tessory::storage
