/*
 * Exercises the calls that create, open, list, unlink, re-mode and rename directory entries,
 * against real files in a temporary directory. The fixture keeps an open descriptor of that
 * directory; most calls under test take it plus a bare name, while setup and the checks afterwards
 * go through full paths, so a result is confirmed by a second route. Two helpers turn exceptions
 * into values: one gives the errno of a failed system call, the other the reason of a refused
 * check. Named fault points let a test throw from inside a call and look at what is left on disk.
 */
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixRename.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include "TessoryPlatform/files/PosixFileTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tessory::platform {
namespace {

namespace fs = std::filesystem;
using Reason = FileCheckError::Case;
using tessory::testing::readFixtureFile;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;
using testing::permissionsOf;

// Catches by the base type, so a more specific file system error is accepted too. An exception of
// another kind passes through and fails the test by itself.
template <typename Operation>
int systemErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const FileSystemError& error) {
        return error.errorNumber();
    }
    ADD_FAILURE() << "no FileSystemError";
    // Zero matches none of the errno values the tests expect, so the comparison at the call site
    // fails as well.
    return 0;
}

template <typename Operation>
Reason refusalOf(Operation&& operation) {
    try {
        operation();
    } catch (const FileCheckError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no FileCheckError";
    // The returned reason is just a filler: some tests expect invalidName, so the recorded failure
    // above is what keeps a call that did not throw from passing.
    return Reason::invalidName;
}

class DirectoryEntriesTests : public ::testing::Test {
protected:
    DirectoryEntriesTests() : folder_(testing::openFolder(temporary_.path())) {}
    fs::path path(const std::string& name) const { return temporary_ / name; }

    // Declared before folder_ because the constructor opens folder_ from this directory's path,
    // and members are initialised in declaration order. Destruction runs the other way round, so
    // the descriptor goes first.
    TemporaryDirectory temporary_;
    UniqueFd folder_;
};

TEST_F(DirectoryEntriesTests, CreatesNewFilesOnlyWithTheExactMode) {
    // The mask would cut a requested 0600 down to 0400 (0600 & ~0277). Seeing 0600 below therefore
    // shows that the mode is set apart from the creating call, whatever the process's umask.
    const mode_t previous = ::umask(0277);
    UniqueFd created = createFileExclusiveAt(folder_.get(), "new", 0600);
    ::umask(previous);
    writeAll(created.get(), asBytes("payload"));
    EXPECT_EQ(readFixtureFile(path("new")), "payload");
    EXPECT_EQ(permissionsOf(path("new")), 0600u);

    // A second creation under the same name must fail with EEXIST and must not truncate the
    // payload already there.
    EXPECT_EQ(systemErrorOf([&] { createFileExclusiveAt(folder_.get(), "new"); }), EEXIST);
    EXPECT_EQ(readFixtureFile(path("new")), "payload");

    // The link's target does not exist, so a creation that followed the link would succeed and
    // leave a file at "outside". Exclusive creation counts the link itself as an existing entry.
    fs::create_symlink(path("outside"), path("dangling"));
    EXPECT_EQ(systemErrorOf([&] { createFileExclusiveAt(folder_.get(), "dangling"); }), EEXIST);
    EXPECT_FALSE(fs::exists(path("outside"))) << "never created through a link";
    EXPECT_EQ(refusalOf([&] { createFileExclusiveAt(folder_.get(), "a/b"); }), Reason::invalidName);
}

TEST_F(DirectoryEntriesTests, OpensOrMakesDirectoriesWithoutFollowingLinks) {
    // With this mask a plain mkdir asking for 0700 would give 0500, so the exact mode has to be
    // restored after creation.
    const mode_t previous = ::umask(0222);
    auto made = openOrMakeDirectoryAt(folder_.get(), "private");
    ::umask(previous);
    EXPECT_TRUE(made.created);
    EXPECT_EQ(permissionsOf(path("private")), 0700u);
    auto again = openOrMakeDirectoryAt(folder_.get(), "private");
    EXPECT_FALSE(again.created);
    // Both descriptors are still open here, so the inode cannot have been freed and reused; equal
    // identities do mean the same directory.
    EXPECT_TRUE(identityOfDescriptor(again.descriptor.get()).sameObject(identityOfDescriptor(made.descriptor.get())));

    fs::create_directory(path("real"));
    fs::create_directory_symlink(path("real"), path("link"));
    EXPECT_EQ(refusalOf([&] { openOrMakeDirectoryAt(folder_.get(), "link"); }), Reason::symbolicLink);
    writeFixtureFile(path("file"), "x");
    EXPECT_EQ(refusalOf([&] { openDirectoryAt(folder_.get(), "file"); }), Reason::notDirectory);
    // A missing directory is an empty result, not an exception, unlike the link and the plain file
    // above.
    EXPECT_FALSE(openDirectoryAt(folder_.get(), "missing"));
}

TEST_F(DirectoryEntriesTests, UnlinksOnlyTheExpectedFileAndNeverALink) {
    writeFixtureFile(path("victim"), "keep");
    fs::create_symlink(path("victim"), path("link"));
    EXPECT_EQ(refusalOf([&] { unlinkFileAt(folder_.get(), "link"); }), Reason::symbolicLink);
    EXPECT_TRUE(fs::is_symlink(path("link")));

    writeFixtureFile(path("record"), "version 1");
    const auto seen = identityOfEntry(folder_.get(), "record");
    // The second version is a separate file renamed over the first. Both exist at once before the
    // rename, so their inodes differ; writing into "record" directly would have kept the inode.
    writeFixtureFile(path("record.new"), "version 2");
    fs::rename(path("record.new"), path("record"));
    // The name still exists but now leads to another object than the one seen, so the unlink is
    // refused and version 2 survives.
    EXPECT_EQ(refusalOf([&] { unlinkFileAt(folder_.get(), "record", seen); }), Reason::changed);
    EXPECT_EQ(readFixtureFile(path("record")), "version 2");

    EXPECT_TRUE(unlinkFileAt(folder_.get(), "record", identityOfEntry(folder_.get(), "record")));
    EXPECT_FALSE(fs::exists(path("record")));
    // Unlinking a name that is already gone returns false, so callers can tell "removed" from "was
    // not there" without catching anything.
    EXPECT_FALSE(unlinkFileAt(folder_.get(), "record"));

    fs::create_directory(path("folder"));
    EXPECT_EQ(refusalOf([&] { unlinkFileAt(folder_.get(), "folder"); }), Reason::notRegularFile);
    // "link" is left over from the start of the test, because the refused unlink did not touch it.
    EXPECT_EQ(refusalOf([&] { removeDirectoryAt(folder_.get(), "link"); }), Reason::symbolicLink);
    EXPECT_TRUE(removeDirectoryAt(folder_.get(), "folder"));
    EXPECT_FALSE(removeDirectoryAt(folder_.get(), "folder"));
}

TEST_F(DirectoryEntriesTests, AFailingFaultPointLeavesTheEntry) {
    writeFixtureFile(path("record"), "x");
    // The action stays armed while this object lives, and its exception reaches the caller
    // unchanged. The entry is still there afterwards, so the fault point lies before the unlink
    // itself.
    testing::FaultAction failure("posixEntries.unlink", [] { throw std::runtime_error("injected"); });
    EXPECT_THROW(unlinkFileAt(folder_.get(), "record"), std::runtime_error);
    EXPECT_TRUE(fs::exists(path("record")));
}

TEST_F(DirectoryEntriesTests, ListsSortedNamesUpToTheCap) {
    for (const char* name : {"b", ".hidden", "a", "Z"}) writeFixtureFile(path(name), "");
    fs::create_directory(path("dir"));
    // Names are in byte order, not alphabetical: '.' comes before 'Z', and capitals before small
    // letters. Hidden files and subdirectories count, and a cap equal to the five entries is still
    // accepted.
    EXPECT_EQ(listDirectoryNames(folder_.get(), 5), (std::vector<std::string>{".hidden", "Z", "a", "b", "dir"}));
    // One entry over the cap refuses the whole listing; no shortened list is returned that could
    // pass for a complete one.
    EXPECT_EQ(refusalOf([&] { listDirectoryNames(folder_.get(), 4); }), Reason::tooManyEntries);
    // The caller's descriptor is not consumed: list again.
    EXPECT_EQ(listDirectoryNames(folder_.get(), 5).size(), 5u);
}

TEST_F(DirectoryEntriesTests, ChangesTheModeOnlyOfOwnedObjects) {
    fs::create_directory(path("mine"));
    ::chmod(path("mine").c_str(), 0755);
    const auto mine = testing::openFolder(path("mine"));
    changeModeOfDescriptor(mine.get(), 0700);
    EXPECT_EQ(permissionsOf(path("mine")), 0700u);

    fs::create_directory(path("theirs"));
    ::chmod(path("theirs").c_str(), 0755);
    // Ownership moves after the chmod, so the object has a known mode and a foreign owner when the
    // descriptor is opened. The unchanged 0755 below shows that the owner is checked before the
    // mode is touched.
    testing::chownToForeignUser(path("theirs"));
    const auto theirs = testing::openFolder(path("theirs"));
    EXPECT_EQ(refusalOf([&] { changeModeOfDescriptor(theirs.get(), 0700); }), Reason::foreignOwner);
    EXPECT_EQ(permissionsOf(path("theirs")), 0755u);
}

TEST_F(DirectoryEntriesTests, RenamesWithoutReplacingAndExchanges) {
    writeFixtureFile(path("pending"), "new");
    writeFixtureFile(path("existing"), "old");
    EXPECT_EQ(systemErrorOf([&] { renameNoReplace(folder_.get(), "pending", folder_.get(), "existing"); }), EEXIST);
    EXPECT_EQ(readFixtureFile(path("pending")), "new");
    EXPECT_EQ(readFixtureFile(path("existing")), "old");

    // A dangling link also occupies its name: the rename must not replace it, even though its
    // target does not exist.
    fs::create_symlink(path("nowhere"), path("dangling"));
    EXPECT_EQ(systemErrorOf([&] { renameNoReplace(folder_.get(), "pending", folder_.get(), "dangling"); }), EEXIST);

    renameNoReplace(folder_.get(), "pending", folder_.get(), "published");
    EXPECT_EQ(readFixtureFile(path("published")), "new");
    EXPECT_FALSE(fs::exists(path("pending")));

    // After the swap "published" holds "old" and "existing" holds "new"; neither file is lost on
    // the way.
    renameExchange(folder_.get(), "published", folder_.get(), "existing");
    EXPECT_EQ(readFixtureFile(path("published")), "old");
    EXPECT_EQ(readFixtureFile(path("existing")), "new");
    // An exchange needs an entry on both sides, so an absent name gives ENOENT and does not become
    // a plain rename.
    EXPECT_EQ(systemErrorOf([&] { renameExchange(folder_.get(), "existing", folder_.get(), "absent"); }), ENOENT);

    fs::create_directory(path("sub"));
    const auto sub = testing::openFolder(path("sub"));
    // Source and target have their own directory descriptors, so an entry can move between two
    // open directories.
    renameNoReplace(folder_.get(), "existing", sub.get(), "moved");
    EXPECT_EQ(readFixtureFile(path("sub") / "moved"), "new");
    EXPECT_EQ(refusalOf([&] { renameNoReplace(folder_.get(), "published", folder_.get(), ".."); }),
              Reason::invalidName);
}

TEST_F(DirectoryEntriesTests, AnInjectedRenameFailureRenamesNothing) {
    writeFixtureFile(path("a"), "a");
    writeFixtureFile(path("b"), "b");
    // Thrown at the exchange's fault point; "a" keeping its own contents shows that the swap had
    // not happened yet.
    testing::FaultAction failure("posixRename.exchange", [] { throw std::runtime_error("injected"); });
    EXPECT_THROW(renameExchange(folder_.get(), "a", folder_.get(), "b"), std::runtime_error);
    EXPECT_EQ(readFixtureFile(path("a")), "a");
}

TEST(RenameUnsupportedErrorTests, IsAFileSystemErrorOfItsOwnType) {
    // File systems without the flags are not available to the tests; the type
    // contract is what callers catch on.
    try {
        throw RenameUnsupportedError("rename without replacing", EINVAL);
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.errorNumber(), EINVAL);
        // The base reference still refers to the derived object, so a caller may catch broadly and
        // then single out the unsupported case.
        EXPECT_NE(dynamic_cast<const RenameUnsupportedError*>(&error), nullptr);
    }
}

} // namespace
} // namespace tessory::platform
