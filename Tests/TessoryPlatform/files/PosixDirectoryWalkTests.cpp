/*
 * Checks the walk that opens an absolute path one component at a time and keeps a chain of
 * descriptors, each tied to its parent by name. The tests cover what the walk refuses (links,
 * foreign owners, loose permissions, malformed paths), what it may create, and what it reports as
 * absent. An opened chain can later be revalidated against the file system, and its last
 * descriptor can be moved out of it. Real directories under a canonical temporary base are used
 * throughout, and one fault action changes the tree in the middle of a walk.
 */
#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include "TessoryPlatform/files/PosixFileTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace tessory::platform {
namespace {

namespace fs = std::filesystem;
using Reason = FileCheckError::Case;
using tessory::testing::TemporaryDirectory;
using testing::chownToForeignUser;
using testing::FaultAction;
using testing::permissionsOf;

// Only a thrown check error counts as a refusal. A walk that returns, even with an empty result
// for a missing component, is recorded as a failure.
Reason walkRefusal(const std::string& path, const DirectoryWalkOptions& options = {}) {
    try {
        openDirectoryChain(path, options);
    } catch (const FileCheckError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "walk was not refused";
    return Reason::invalidName;
}

class DirectoryWalkTests : public ::testing::Test {
protected:
    // The temporary path may itself run through a symbolic link, and the walk refuses links at any
    // component. Without canonical() such a system would fail every walk before it reached the
    // part under test.
    DirectoryWalkTests() : base_(fs::canonical(temporary_.path())) {}
    const fs::path& base() const { return base_; }

    // Must stay ahead of base_, whose initialiser reads this directory's path.
    TemporaryDirectory temporary_;
    fs::path base_;
};

TEST_F(DirectoryWalkTests, OpensEveryComponentAndBindsItToItsParent) {
    fs::create_directories(base() / "a" / "b");
    const auto chain = openDirectoryChain((base() / "a" / "b").string());
    ASSERT_TRUE(chain);
    const auto components = pathComponents((base() / "a" / "b").string());
    // The chain holds one binding for each component from the root down, not just for the "a" and
    // "b" made here.
    ASSERT_EQ(chain->bindings().size(), components.size());
    EXPECT_EQ(chain->bindings().back().name, "b");
    // The second binding's parent is the first one's own descriptor, so the components hang
    // together through open directories rather than through paths looked up again.
    EXPECT_EQ(chain->bindings()[1].parent, chain->bindings()[0].descriptor);

    // An independent stat by path gives the inode and device that the chain's identity, which is
    // that of the leaf, has to match.
    struct stat expected {};
    ASSERT_EQ(::stat((base() / "a" / "b").c_str(), &expected), 0);
    EXPECT_EQ(chain->identity().inode, static_cast<std::uint64_t>(expected.st_ino));
    EXPECT_EQ(chain->identity().device, static_cast<std::uint64_t>(expected.st_dev));
    EXPECT_NO_THROW(chain->revalidate());
    // Doubled and trailing slashes add nothing.
    EXPECT_TRUE(openDirectoryChain(base().string() + "//a/b/"));
}

TEST_F(DirectoryWalkTests, RefusesASymbolicLinkAtAnyComponent) {
    fs::create_directories(base() / "real" / "inner" / "leaf");
    fs::create_directory_symlink(base() / "real", base() / "linkedTop");
    fs::create_directory_symlink(base() / "real" / "inner", base() / "real" / "linkedMiddle");
    // The target is relative and resolves from the link's own directory, so linkedLeaf does lead
    // to the existing leaf beside it.
    fs::create_directory_symlink("leaf", base() / "real" / "inner" / "linkedLeaf");
    fs::create_directories(base() / "nested");
    fs::create_directory_symlink(base() / "linkedTop", base() / "nested" / "linkToLink");

    for (const auto& path : {base() / "linkedTop" / "inner" / "leaf", base() / "real" / "linkedMiddle" / "leaf",
                             base() / "real" / "inner" / "linkedLeaf", base() / "nested" / "linkToLink" / "inner"}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(walkRefusal(path.string()), Reason::symbolicLink);
        // Repeated with creation allowed, since a walk that may make directories must not treat a
        // link as a gap to fill or go through it to make "new".
        DirectoryWalkOptions creating;
        creating.creation = DirectoryWalkOptions::Creation::allMissing;
        EXPECT_EQ(walkRefusal((path / "new").string(), creating), Reason::symbolicLink);
    }
    // The first three paths lead to real/inner/leaf once their links are resolved, so a followed
    // link would have left "new" there.
    EXPECT_FALSE(fs::exists(base() / "real" / "inner" / "leaf" / "new"));
}

TEST_F(DirectoryWalkTests, MissingComponentsAreAbsentOrCreatedWithTheExactMode) {
    const std::string path = (base() / "x" / "y" / "z").string();
    EXPECT_FALSE(openDirectoryChain(path));

    DirectoryWalkOptions leafOnly;
    leafOnly.creation = DirectoryWalkOptions::Creation::leafOnly;
    // "x" is missing and is not the last component, so the walk ends with an empty result instead
    // of creating part of the path.
    EXPECT_FALSE(openDirectoryChain(path, leafOnly)) << "only the last component may be created";
    EXPECT_FALSE(fs::exists(base() / "x"));

    DirectoryWalkOptions all;
    all.creation = DirectoryWalkOptions::Creation::allMissing;
    // The mask would turn 0700 into 0500. For an ordinary user that would also stop the walk at
    // the second level, as "y" cannot be made inside an "x" without write permission, so each mode
    // must be right before the next step.
    const mode_t previous = ::umask(0222);
    const auto chain = openDirectoryChain(path, all);
    ::umask(previous);
    ASSERT_TRUE(chain);
    for (const auto& created : {base() / "x", base() / "x" / "y", base() / "x" / "y" / "z"}) {
        EXPECT_EQ(permissionsOf(created), 0700u) << created;
    }

    fs::create_directory(base() / "p");
    ::chmod((base() / "p").c_str(), 0755);
    // Here just the last component is missing, so leafOnly is enough to make "q" while "p" is
    // opened as it is.
    EXPECT_TRUE(openDirectoryChain((base() / "p" / "q").string(), leafOnly));
    EXPECT_EQ(permissionsOf(base() / "p"), 0755u) << "an existing directory keeps its mode";
}

TEST_F(DirectoryWalkTests, ALinkSwappedInWhileCreatingIsRefused) {
    fs::create_directory(base() / "target");
    DirectoryWalkOptions all;
    all.creation = DirectoryWalkOptions::Creation::allMissing;
    // Runs at the walk's creation point and puts a link at "new" just when the walk has found that
    // name missing. The directory that turns up there must be opened without following links, or
    // "leaf" would be made inside "target".
    FaultAction swap("directoryWalk.create", [&] { fs::create_directory_symlink(base() / "target", base() / "new"); });
    EXPECT_EQ(walkRefusal((base() / "new" / "leaf").string(), all), Reason::symbolicLink);
    EXPECT_FALSE(fs::exists(base() / "target" / "leaf"));
}

TEST_F(DirectoryWalkTests, ChecksOwnersAndTheLeafsPermissions) {
    fs::create_directories(base() / "foreign" / "mine");
    // Only the upper directory changes hands; "mine" below it still belongs to the user. That
    // separates the rule for ancestors from the rule for the leaf.
    chownToForeignUser(base() / "foreign");

    DirectoryWalkOptions lenient;
    // By default a foreign ancestor is accepted; it is refused once ancestorOwner is narrowed.
    EXPECT_TRUE(openDirectoryChain((base() / "foreign" / "mine").string(), lenient));
    DirectoryWalkOptions strictAncestors;
    strictAncestors.ancestorOwner = OwnerRule::currentUserOrRoot;
    EXPECT_EQ(walkRefusal((base() / "foreign" / "mine").string(), strictAncestors), Reason::foreignOwner);
    EXPECT_EQ(walkRefusal((base() / "foreign").string()), Reason::foreignOwner) << "the leaf must be the user's";

    fs::create_directory(base() / "shared");
    struct Case {
        mode_t mode;
        std::uint32_t forbidden;
        bool accepted;
    };
    // 0775 adds group write and 0757 adds write for others, so both break the no-foreign-write
    // rule that 0755 meets. 0750 grants the group no write at all, but still breaks the stricter
    // no-foreign-access rule.
    for (const Case& testCase :
         {Case{0755, kNoForeignWritePermissions, true}, Case{0775, kNoForeignWritePermissions, false},
          Case{0757, kNoForeignWritePermissions, false}, Case{0700, kNoForeignAccessPermissions, true},
          Case{0750, kNoForeignAccessPermissions, false}}) {
        SCOPED_TRACE(testCase.mode);
        ::chmod((base() / "shared").c_str(), testCase.mode);
        DirectoryWalkOptions options;
        options.leafForbiddenPermissions = testCase.forbidden;
        if (testCase.accepted) {
            EXPECT_TRUE(openDirectoryChain((base() / "shared").string(), options));
        } else {
            EXPECT_EQ(walkRefusal((base() / "shared").string(), options), Reason::unsafePermissions);
        }
    }
}

TEST_F(DirectoryWalkTests, RefusesBadPathsBeforeTouchingAnything) {
    fs::create_directory(base() / "a");
    std::string deep = base().string();
    // Seventy more levels make the path too deep. Creation is allowed here, so without a check up
    // front the walk would start making "d" directories; the test looks for the first of them
    // afterwards.
    for (int level = 0; level < 70; ++level) deep += "/d";
    DirectoryWalkOptions all;
    all.creation = DirectoryWalkOptions::Creation::allMissing;
    // A path that is malformed as a whole gives invalidPath, while a "." or ".." component gives
    // invalidName, even though both spellings would resolve to the existing "a".
    const std::vector<std::pair<std::string, Reason>> cases = {
        {"relative/path", Reason::invalidPath},
        {"", Reason::invalidPath},
        {"/", Reason::invalidPath},
        {(base() / "a" / ".." / "a").string(), Reason::invalidName},
        {(base() / "." / "a").string(), Reason::invalidName},
        {deep, Reason::invalidPath},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(walkRefusal(path, all), reason);
    }
    EXPECT_FALSE(fs::exists(base() / "d"));

    tessory::testing::writeFixtureFile(base() / "file", "x");
    // A file in the middle of the path is a refusal, not an absence: returning empty would let a
    // caller believe the name is free.
    EXPECT_EQ(walkRefusal((base() / "file" / "below").string()), Reason::notDirectory);
}

TEST_F(DirectoryWalkTests, RevalidateNoticesAComponentReplacedOrChanged) {
    fs::create_directories(base() / "a" / "b");
    const std::string path = (base() / "a" / "b").string();

    auto renamed = openDirectoryChain(path);
    ASSERT_TRUE(renamed);
    fs::rename(base() / "a", base() / "moved");
    // The replacement has a "b" of its own, so a plain lookup of the path still finds a directory.
    // Revalidation has to notice the link and the different object, not merely that something is
    // there.
    fs::create_directories(base() / "elsewhere" / "b");
    fs::create_directory_symlink(base() / "elsewhere", base() / "a");
    EXPECT_THROW(renamed->revalidate(), FileCheckError);
    // Removes the link itself, not the directory it points to, which frees the name for the
    // original.
    fs::remove(base() / "a");
    fs::rename(base() / "moved", base() / "a");
    EXPECT_NO_THROW(renamed->revalidate()) << "the same directory back at its name is fine";

    auto remoded = openDirectoryChain(path);
    ASSERT_TRUE(remoded);
    ::chmod(path.c_str(), 0711);
    EXPECT_THROW(remoded->revalidate(), FileCheckError);

    // Opened anew after the chmod, so this chain has recorded mode 0711 and only the owner change
    // below can make it throw.
    auto reowned = openDirectoryChain(path);
    ASSERT_TRUE(reowned);
    // The changed owner is on the ancestor "a", not on the leaf. Opening tolerates foreign
    // ancestors by default, but revalidation still objects when one changes hands after the walk.
    chownToForeignUser(base() / "a");
    EXPECT_THROW(reowned->revalidate(), FileCheckError);
}

TEST_F(DirectoryWalkTests, WalksFromAnOpenDirectoryAndHandsOverTheDescriptor) {
    fs::create_directories(base() / "a" / "b");
    const auto start = testing::openFolder(base());
    auto chain = openDirectoryChainAt(start.get(), "a/b");
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->bindings().front().name, "a");
    EXPECT_NE(chain->bindings().front().parent, start.get()) << "the start descriptor is duplicated";
    // Read before the descriptor is moved out, since the chain is given up by takeDescriptor().
    const auto leafIdentity = chain->identity();

    UniqueFd leaf = std::move(*chain).takeDescriptor();
    ASSERT_TRUE(leaf);
    EXPECT_TRUE(identityOfDescriptor(leaf.get()).sameObject(leafIdentity));
    // Starting from a descriptor, the path must be relative; a leading slash is refused rather
    // than silently walked from the root.
    EXPECT_THROW(openDirectoryChainAt(start.get(), "/a"), FileCheckError);
}

} // namespace
} // namespace tessory::platform
