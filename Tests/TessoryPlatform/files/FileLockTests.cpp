/*
 * Exercises file locks at two levels: bare locks on descriptors, held by FileLockGuard, and
 * LockFile, which opens or creates a named file in a folder, checks it and locks it. An attempt on
 * a LockFile ends in one of three ways: a held lock, a refusal value such as busy or absent, or a
 * FileCheckError for a file that fails the checks. A holder can later call revalidate to learn
 * whether the name still leads to the file it locked.
 */
#include "TessoryPlatform/files/FileLock.hpp"

#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include "TessoryPlatform/files/PosixFileTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tessory::platform {
namespace {

namespace fs = std::filesystem;
using Reason = FileCheckError::Case;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;
using testing::permissionsOf;

class FileLockTests : public ::testing::Test {
protected:
    FileLockTests() : folder_(testing::openFolder(temporary_.path())) {}
    fs::path path(const std::string& name) const { return temporary_ / name; }
    // Each call opens the file anew instead of duplicating a descriptor. The locks belong to the
    // open file, so two results for one name compete even within this process.
    UniqueFd openFile(const std::string& name) const {
        return UniqueFd(::open(path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    }
    // Returns the reason carried by the FileCheckError. A busy or absent result is no exception
    // and therefore counts as a failure here, just like an acquired lock.
    Reason refusal(const std::string& name, const LockFileOptions& options = {}) {
        try {
            auto lock = LockFile::tryAcquireAt(folder_.get(), name, options);
            ADD_FAILURE() << "lock file was not refused";
        } catch (const FileCheckError& error) {
            return error.errorCase();
        }
        // Reached only after the failure above was recorded. No row expects invalidName, so the
        // caller's comparison fails too.
        return Reason::invalidName;
    }

    TemporaryDirectory temporary_;
    UniqueFd folder_;
};

TEST_F(FileLockTests, ASecondOpenInTheSameProcessIsRefused) {
    const auto first = openFile("lock");
    const auto second = openFile("lock");
    struct Case {
        FileLockKind held, wanted;
        FileLockAttempt expected;
    };
    for (const Case& testCase : {Case{FileLockKind::exclusive, FileLockKind::exclusive, FileLockAttempt::wouldBlock},
                                 Case{FileLockKind::exclusive, FileLockKind::shared, FileLockAttempt::wouldBlock},
                                 Case{FileLockKind::shared, FileLockKind::exclusive, FileLockAttempt::wouldBlock},
                                 Case{FileLockKind::shared, FileLockKind::shared, FileLockAttempt::acquired}}) {
        // The guard lives for one pass of the loop and releases first at its end, so the next row
        // starts without a lock from this one.
        auto held = FileLockGuard::tryAcquire(first.get(), testCase.held);
        ASSERT_TRUE(held);
        EXPECT_EQ(tryLockDescriptor(second.get(), testCase.wanted), testCase.expected);
        // Needed after the shared/shared row, where second really got its lock: still held, it
        // would block the exclusive attempt on first below.
        unlockDescriptor(second.get());
    }
    {
        auto held = FileLockGuard::tryAcquire(first.get(), FileLockKind::exclusive);
        ASSERT_TRUE(held);
        // Closing another descriptor of the same file keeps the lock (unlike fcntl locks).
        UniqueFd(::open(path("lock").c_str(), O_RDONLY | O_CLOEXEC)).reset();
        EXPECT_FALSE(FileLockGuard::tryAcquire(second.get(), FileLockKind::shared));
    }
    EXPECT_TRUE(FileLockGuard::tryAcquire(second.get(), FileLockKind::exclusive)) << "the guard unlocked";
}

TEST_F(FileLockTests, CreatesLocksAndReleasesALockFile) {
    // This umask would cut a requested 0600 down to 0400 (0600 & ~0277), so finding 0600 below
    // shows that the mode is set apart from the umask. The mask applies to the whole process and
    // is restored right after the call.
    const mode_t previous = ::umask(0277);
    auto first = LockFile::tryAcquireAt(folder_.get(), "auth.lock");
    ::umask(previous);
    ASSERT_TRUE(first);
    EXPECT_EQ(permissionsOf(path("auth.lock")), 0600u);
    EXPECT_NO_THROW(first->revalidate(folder_.get(), "auth.lock"));

    // A competing holder is an expected outcome and comes back as a value, not as an exception.
    // The shared attempt below fails as well, because the first lock is exclusive.
    const auto busy = LockFile::tryAcquireAt(folder_.get(), "auth.lock");
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), LockFileRefusal::busy);
    LockFileOptions reading;
    reading.kind = FileLockKind::shared;
    EXPECT_FALSE(LockFile::tryAcquireAt(folder_.get(), "auth.lock", reading));

    first->release();
    // The file is unchanged and still in place; revalidate refuses because this handle no longer
    // holds the lock.
    EXPECT_THROW(first->revalidate(folder_.get(), "auth.lock"), FileCheckError);
    auto reader = LockFile::tryAcquireAt(folder_.get(), "auth.lock", reading);
    auto secondReader = LockFile::tryAcquireAt(folder_.get(), "auth.lock", reading);
    EXPECT_TRUE(reader && secondReader) << "shared locks coexist";
    // Release drops the lock but leaves the file, so later openers meet on the same inode.
    EXPECT_TRUE(fs::exists(path("auth.lock"))) << "the lock file stays";
}

TEST_F(FileLockTests, AMissingFileIsAbsentWhenNotCreated) {
    LockFileOptions reading;
    reading.kind = FileLockKind::shared;
    // Without this, the missing file would be created, as the default options do in the test
    // above.
    reading.createIfMissing = false;
    const auto absent = LockFile::tryAcquireAt(folder_.get(), "auth.lock", reading);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error(), LockFileRefusal::absent);
    EXPECT_FALSE(fs::exists(path("auth.lock")));
}

TEST_F(FileLockTests, RefusesUnsafeLockFiles) {
    writeFixtureFile(path("elsewhere"), "");
    fs::create_symlink(path("elsewhere"), path("link.lock"));
    // This target doesn't exist, so an open that followed the link while creating would make
    // "nowhere" appear.
    fs::create_symlink(path("nowhere"), path("dangling.lock"));
    writeFixtureFile(path("foreign.lock"), "");
    testing::chownToForeignUser(path("foreign.lock"));
    writeFixtureFile(path("shared.lock"), "");
    ::chmod(path("shared.lock").c_str(), 0664);
    writeFixtureFile(path("linked.lock"), "");
    // Raises the link count of linked.lock to 2: the same file is now reachable under a second
    // name.
    fs::create_hard_link(path("linked.lock"), path("second.lock"));
    writeFixtureFile(path("full.lock"), "x");
    ::chmod(path("full.lock").c_str(), 0600);

    LockFileOptions empty;
    // With a maximum of 0 only an empty file passes, so the single byte in full.lock is already
    // too much.
    empty.maximumSize = 0;
    const std::vector<std::tuple<std::string, LockFileOptions, Reason>> cases = {
        {"link.lock", {}, Reason::symbolicLink},    {"dangling.lock", {}, Reason::symbolicLink},
        {"foreign.lock", {}, Reason::foreignOwner}, {"shared.lock", {}, Reason::unsafePermissions},
        {"linked.lock", {}, Reason::multipleLinks}, {"full.lock", empty, Reason::sizeOutOfRange},
    };
    for (const auto& [name, options, reason] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(refusal(name, options), reason);
    }
    EXPECT_FALSE(fs::exists(path("nowhere"))) << "nothing is created through a link";

    ::chmod(path("shared.lock").c_str(), 0644);
    // Clearing the group's write bit, 0664 to 0644, is enough for acceptance.
    EXPECT_TRUE(LockFile::tryAcquireAt(folder_.get(), "shared.lock")) << "others may read a lock file";
}

// A lock sticks to the opened file, not to its name. Once the name is removed or points to a new
// file, two parties can each hold "the" lock, so a holder has to revalidate to notice.
TEST_F(FileLockTests, RevalidateNoticesTheLockFileReplaced) {
    auto lock = LockFile::tryAcquireAt(folder_.get(), "diagnostics.lock");
    ASSERT_TRUE(lock);
    fs::remove(path("diagnostics.lock"));
    EXPECT_THROW(lock->revalidate(folder_.get(), "diagnostics.lock"), FileCheckError);
    writeFixtureFile(path("diagnostics.lock"), "");
    ::chmod(path("diagnostics.lock").c_str(), 0600);
    EXPECT_THROW(lock->revalidate(folder_.get(), "diagnostics.lock"), FileCheckError)
        << "the old descriptor still holds its lock, on a file nobody else will open";
    // Succeeds although lock is still held, because the name now leads to a different inode.
    EXPECT_TRUE(LockFile::tryAcquireAt(folder_.get(), "diagnostics.lock"));
}

TEST_F(FileLockTests, AFileCreatedByAnotherOpenerMeanwhileIsReused) {
    // Runs at the create step and puts the file there first, so the exclusive creation meets an
    // existing name. The attempt must then open that file instead of failing.
    testing::FaultAction race("fileLock.create", [&] {
        writeFixtureFile(path("auth.lock"), "");
        ::chmod(path("auth.lock").c_str(), 0600);
    });
    auto lock = LockFile::tryAcquireAt(folder_.get(), "auth.lock");
    ASSERT_TRUE(lock);
    // Equal inodes show that the lock sits on the file now found under the name, the one the other
    // opener made.
    EXPECT_EQ(lock->identity().inode, identityOfEntry(folder_.get(), "auth.lock")->inode);
}

} // namespace
} // namespace tessory::platform
