#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessory::storage {
namespace {

using DesktopCodexAuthFileLockCode = DesktopSwitchError::Case;
using Access = DesktopCodexAuthFileLock::Access;
using namespace storage::testing;

class DesktopCodexAuthFileLockTests : public ::testing::Test {
protected:
    CodexHomeSandbox sandbox;
    DesktopSecureDirectory root{sandbox.codex, false};
    std::filesystem::path lockPath() const { return sandbox.codex / "auth.lock"; }
};

TEST_F(DesktopCodexAuthFileLockTests, ReadLockWithoutTheFileLocksNothingAndCreatesNothing) {
    DesktopCodexAuthFileLock lock(root, Access::read);
    EXPECT_FALSE(lock.locksFile());
    EXPECT_FALSE(std::filesystem::exists(lockPath()));
    lock.revalidate();
    writeFile(lockPath(), "");
    EXPECT_EQ(switchErrorOf([&] { lock.revalidate(); }), DesktopCodexAuthFileLockCode::conflict);
}

TEST_F(DesktopCodexAuthFileLockTests, WriteLockCreatesTheFileOwnerOnly) {
    DesktopCodexAuthFileLock lock(root, Access::write);
    EXPECT_TRUE(lock.locksFile());
    struct stat status {};
    ASSERT_EQ(::stat(lockPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    lock.revalidate();
    lock.release();
    EXPECT_EQ(switchErrorOf([&] { lock.revalidate(); }), DesktopCodexAuthFileLockCode::conflict);
    EXPECT_TRUE(std::filesystem::exists(lockPath())); // never removed
}

TEST_F(DesktopCodexAuthFileLockTests, SharedReadersCoexistAndAWriterIsBusyAtOnce) {
    writeFile(lockPath(), "");
    DesktopCodexAuthFileLock first(root, Access::read);
    DesktopCodexAuthFileLock second(root, Access::read);
    EXPECT_EQ(switchErrorOf([&] { DesktopCodexAuthFileLock writer(root, Access::write); }), DesktopCodexAuthFileLockCode::busy);
    first.release();
    second.release();
    DesktopCodexAuthFileLock writer(root, Access::write);
    EXPECT_EQ(switchErrorOf([&] { DesktopCodexAuthFileLock reader(root, Access::read); }), DesktopCodexAuthFileLockCode::busy);
}

TEST_F(DesktopCodexAuthFileLockTests, AnotherProcessHoldingTheWriteLockRefusesReadersWithoutWaiting) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    writeFile(lockPath(), "");
    {
        ForkedLockHolder writer(lockPath(), true);
        ASSERT_TRUE(writer.locked());
        EXPECT_EQ(switchErrorOf([&] { DesktopCodexAuthFileLock reader(root, Access::read); }), DesktopCodexAuthFileLockCode::busy);
    }
    ForkedLockHolder reader(lockPath(), false);
    ASSERT_TRUE(reader.locked());
    DesktopCodexAuthFileLock secondReader(root, Access::read);
    EXPECT_EQ(switchErrorOf([&] { DesktopCodexAuthFileLock writer(root, Access::write); }), DesktopCodexAuthFileLockCode::busy);
}

TEST_F(DesktopCodexAuthFileLockTests, ReplacedLockFileFailsRevalidation) {
    DesktopCodexAuthFileLock lock(root, Access::write);
    std::filesystem::remove(lockPath());
    writeFile(lockPath(), "");
    EXPECT_EQ(switchErrorOf([&] { lock.revalidate(); }), DesktopCodexAuthFileLockCode::conflict);
}

TEST_F(DesktopCodexAuthFileLockTests, UnsafeLockFilesAreRefused) {
    writeFile(sandbox.home / "target", "");
    std::filesystem::create_symlink(sandbox.home / "target", lockPath());
    EXPECT_EQ(switchErrorOf([&] { DesktopCodexAuthFileLock lock(root, Access::read); }), DesktopCodexAuthFileLockCode::unsafePath);
    std::filesystem::remove(lockPath());

    writeFile(lockPath(), "", 0644);
    DesktopCodexAuthFileLock readable(root, Access::read);
    readable.release();
    giveToSharedGroup(lockPath());
    setMode(lockPath(), 0664);
    EXPECT_EQ(switchErrorOf([&] { DesktopCodexAuthFileLock lock(root, Access::write); }), DesktopCodexAuthFileLockCode::unsafePath);
    setMode(lockPath(), 0600);

    if (setAcl(lockPath(), "u::rw-,u:65534:r--,g::---,m::r--,o::---")) {
        DesktopCodexAuthFileLock foreignRead(root, Access::read); // read may be granted, write not
        foreignRead.release();
        ASSERT_TRUE(setAcl(lockPath(), "u::rw-,u:65534:rw-,g::---,m::rw-,o::---"));
        EXPECT_EQ(switchErrorOf([&] { DesktopCodexAuthFileLock lock(root, Access::read); }), DesktopCodexAuthFileLockCode::unsafePath);
        ASSERT_TRUE(setAcl(lockPath(), "u::rw-,g::---,o::---"));
    }
    if (canChangeOwner()) {
        giveToOtherUser(lockPath());
        EXPECT_EQ(switchErrorOf([&] { DesktopCodexAuthFileLock lock(root, Access::read); }), DesktopCodexAuthFileLockCode::unsafePath);
    }
}

TEST_F(DesktopCodexAuthFileLockTests, PermissionChangeAfterLockingFailsRevalidation) {
    DesktopCodexAuthFileLock lock(root, Access::write);
    setMode(lockPath(), 0644);
    EXPECT_EQ(switchErrorOf([&] { lock.revalidate(); }), DesktopCodexAuthFileLockCode::conflict);
}

} // namespace
} // namespace tessory::storage
