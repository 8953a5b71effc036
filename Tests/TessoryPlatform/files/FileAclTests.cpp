/*
 * Sets real access control lists on files and folders in a temporary directory and checks how they
 * are read, judged and turned into an identity text. Lists are written through libacl and read
 * back through readAcl or checkedAclIdentity, the latter under one of two policies: one refuses
 * foreign write access, the other foreign reading as well. The fixture first probes whether the
 * file system stores such lists at all, and skips the tests if it doesn't.
 */
#include "TessoryPlatform/files/FileAcl.hpp"

#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include "TessoryPlatform/files/PosixFileTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tessory::platform {
namespace {

namespace fs = std::filesystem;
using Reason = FileCheckError::Case;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;

// Sets a list given in the short text form ("u::rw-,u:65534:r--,g::---,m::r--,o::---").
void setAcl(int descriptor, const std::string& text) {
    // acl_from_text allocates the list and returns null for text it can't parse; the caller owns
    // the result and releases it with acl_free. ASSERT needs a function returning void, which is
    // why the helper reports no result.
    acl_t list = acl_from_text(text.c_str());
    ASSERT_NE(list, nullptr) << text;
    ASSERT_EQ(acl_set_fd(descriptor, list), 0) << text;
    acl_free(list);
}

// The default list, which new entries in a folder inherit, is set by path: acl_set_fd reaches only
// the access list.
void setDefaultAcl(const fs::path& directory, const std::string& text) {
    acl_t list = acl_from_text(text.c_str());
    ASSERT_NE(list, nullptr) << text;
    ASSERT_EQ(acl_set_file(directory.c_str(), ACL_TYPE_DEFAULT, list), 0) << text;
    acl_free(list);
}

// Turns the policy check into a yes or no. A refusal for another reason than foreignAclEntry still
// returns false but also records a failure, so a test can't pass on the wrong error.
bool accepted(int descriptor, const AclPolicy& policy) {
    try {
        checkedAclIdentity(descriptor, policy);
        return true;
    } catch (const FileCheckError& error) {
        EXPECT_EQ(error.errorCase(), Reason::foreignAclEntry);
        return false;
    }
}

class FileAclTests : public ::testing::Test {
protected:
    FileAclTests() : folder_(testing::openFolder(temporary_.path())) {}
    // Tries to store a named-user entry on a throwaway file, since only a real attempt shows
    // whether the file system supports it. Skipping in SetUp keeps the test body from running.
    // Other errors don't skip, so they surface in the tests.
    void SetUp() override {
        const auto probe = privateFile("probe");
        acl_t list = acl_from_text("u::rw-,u:65534:r--,g::---,m::r--,o::---");
        const int result = acl_set_fd(probe.get(), list);
        // errno is saved at once, because acl_free and the removal below may overwrite it.
        const int error = errno;
        acl_free(list);
        fs::remove(path("probe"));
        if (result != 0 && (error == ENOTSUP || error == EOPNOTSUPP)) {
            GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
        }
    }
    fs::path path(const std::string& name) const { return temporary_ / name; }
    // Creation is exclusive and fails if the name is taken, so a test that reuses a name has to
    // remove the file first.
    UniqueFd privateFile(const std::string& name) { return createFileExclusiveAt(folder_.get(), name, 0600, true); }

    // Declared before folder_, because the constructor opens folder_ from its path; in reverse
    // order of destruction the descriptor closes before the directory goes.
    TemporaryDirectory temporary_;
    UniqueFd folder_;
};

TEST_F(FileAclTests, AFileWithOnlyModeBitsHasNoAcl) {
    const auto file = privateFile("plain");
    const auto report = readAcl(file.get());
    EXPECT_FALSE(report.hasExtendedAcl());
    EXPECT_TRUE(report.extendedEntries.empty());
    EXPECT_EQ(report.identity(), "no-acl");
    ::fchmod(file.get(), 0644);
    // The mode is now 0644 and others may read, yet even the stricter policy accepts the file, as
    // no extended entry exists.
    EXPECT_EQ(checkedAclIdentity(file.get(), foreignAccessAclPolicy()), "no-acl")
        << "mode bits are the caller's check, not the list's";
}

TEST_F(FileAclTests, RefusesForeignEntriesByWhatTheyGrant) {
    const std::string owner = std::to_string(currentUserId());
    struct Case {
        std::string acl;
        bool acceptedForDirectories; // nobody else may write
        bool acceptedForSecrets; // nobody else may read or write
    };
    // Each list varies one entry beside the owner's. With r-- for user 65534 the write policy
    // accepts and the access policy refuses; with -w- both refuse; with --x both accept, because
    // executing is neither reading nor writing.
    const std::vector<Case> cases = {
        {"u::rw-,u:65534:r--,g::---,m::r--,o::---", true, false},
        {"u::rw-,u:65534:-w-,g::---,m::-w-,o::---", false, false},
        {"u::rw-,u:65534:--x,g::---,m::--x,o::---", true, true},
        {"u::rw-,g::---,g:65534:r--,m::r--,o::---", true, false},
        {"u::rw-,g::---,g:0:rw-,m::rw-,o::---", false, false}, // a group is foreign, even the owner's
        {"u::rw-,u:" + owner + ":rw-,g::---,m::rw-,o::---", true, true}, // the owner's own entry
        // A masked-out entry still counts: the mask follows chmod of the group bits.
        {"u::rw-,u:65534:rw-,g::---,m::---,o::---", false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.acl);
        const auto file = privateFile("file");
        setAcl(file.get(), testCase.acl);
        EXPECT_EQ(accepted(file.get(), foreignWriteAclPolicy()), testCase.acceptedForDirectories);
        EXPECT_EQ(accepted(file.get(), foreignAccessAclPolicy()), testCase.acceptedForSecrets);
        fs::remove(path("file"));
    }
}

TEST_F(FileAclTests, ReportsExtendedEntriesAndTheirTextAsIdentity) {
    const auto file = privateFile("file");
    setAcl(file.get(), "u::rw-,u:65534:r--,g::---,m::r--,o::---");
    const auto report = readAcl(file.get());
    // The list has five entries, but the owner, group and other entries only mirror the mode bits.
    // The named user and the mask are left, hence 2.
    ASSERT_EQ(report.extendedEntries.size(), 2u);
    EXPECT_EQ(report.extendedEntries[0],
              (AclEntry{.tag = AclEntry::Tag::namedUser,
                        .qualifier = 65534,
                        .read = true,
                        .write = false,
                        .execute = false,
                        .inheritable = false}));
    EXPECT_EQ(report.extendedEntries[1].tag, AclEntry::Tag::mask);
    // The identity uses the long text form with numeric ids and no newline at the end, whatever
    // short form the list was set in.
    EXPECT_EQ(report.identity(), "user::rw-\nuser:65534:r--\ngroup::---\nmask::r--\nother::---");

    const std::string before = report.identity();
    setAcl(file.get(), "u::rw-,u:65534:r-x,g::---,m::r-x,o::---");
    EXPECT_NE(readAcl(file.get()).identity(), before) << "a changed entry changes the identity";
}

TEST_F(FileAclTests, ChecksADirectorysInheritableEntries) {
    fs::create_directory(path("writable"));
    setDefaultAcl(path("writable"), "u::rwx,u:65534:rwx,g::---,m::rwx,o::---");
    const auto writable = testing::openFolder(path("writable"));
    // The folder's own access list grants user 65534 nothing. It is refused for the default list
    // alone, since files created inside would inherit the write entry.
    EXPECT_FALSE(accepted(writable.get(), foreignWriteAclPolicy()));
    const auto report = readAcl(writable.get());
    EXPECT_TRUE(report.accessText.empty());
    EXPECT_NE(report.identity().find("default:user:65534:rwx"), std::string::npos);

    // A directory others may read is fine, but a secret created in it inherits
    // the read entry and is refused.
    fs::create_directory(path("readable"));
    setDefaultAcl(path("readable"), "u::rwx,u:65534:r-x,g::---,m::r-x,o::---");
    const auto readable = testing::openFolder(path("readable"));
    EXPECT_TRUE(accepted(readable.get(), foreignWriteAclPolicy()));
    // The new file inherits the entry for user 65534, while mode 0600 reduces the mask to nothing.
    // The entry grants no effective access, but masked-out entries count, so the secret is
    // refused.
    const auto secret = createFileExclusiveAt(readable.get(), "secret", 0600);
    EXPECT_FALSE(accepted(secret.get(), foreignAccessAclPolicy()));
}

TEST_F(FileAclTests, ReadsThroughPathDescriptorsAndTreatsLinksAsListless) {
    {
        const auto file = privateFile("file");
        setAcl(file.get(), "u::rw-,u:65534:r--,g::---,m::r--,o::---");
    }
    // An O_PATH descriptor can't be used for reading attributes directly, so the check has to
    // reach the list by another route and still find the foreign entry.
    const UniqueFd pathOnly(::open(path("file").c_str(), O_PATH | O_CLOEXEC));
    ASSERT_TRUE(pathOnly);
    EXPECT_FALSE(accepted(pathOnly.get(), foreignAccessAclPolicy()));

    fs::create_symlink(path("file"), path("link"));
    // O_PATH with O_NOFOLLOW opens the link itself. Its target carries a foreign read entry, so
    // "no-acl" shows that the target's list was not consulted.
    const UniqueFd link(::open(path("link").c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    ASSERT_TRUE(link);
    EXPECT_EQ(checkedAclIdentity(link.get(), foreignAccessAclPolicy()), "no-acl");
}

} // namespace
} // namespace tessory::platform
