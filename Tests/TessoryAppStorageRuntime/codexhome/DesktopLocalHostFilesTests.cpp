/*
 * Exercises the file-level pieces under a local host session: encoding and decoding of the fence
 * and arm records, bounded reads tied to a file identity, listings, exclusive creation, the host
 * lease and the check of the handoff tree. The tests work on real files in a sandbox, mostly in
 * one folder that the fixture opens once and shares. Many of them change a file behind the
 * session's back and then check which error case comes out, because conflict, recoveryRequired,
 * unsafePath and busy tell the caller different things.
 */
#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using DesktopLocalHostFilesCode = DesktopSwitchError::Case;
using Session = DesktopLocalHostSession;
using namespace storage::testing;

class DesktopLocalHostFilesTests : public ::testing::Test {
protected:
    CodexHomeSandbox sandbox;
    std::filesystem::path folder() const { return sandbox.codex / ".tessory-switch"; }
    // Opened on first use and then kept, so the calls in one test go through the same open
    // directory. The tests call this before they write into folder().
    DesktopSecureDirectory& directory() {
        if (!directory_) directory_ = std::make_unique<DesktopSecureDirectory>(folder(), true);
        return *directory_;
    }

    // The values are picked for the encoding test. The legacy device is the largest unsigned
    // 64-bit number, which would come out wrong if it passed through a signed or floating type,
    // and its ACL text contains a slash that JSON may also write escaped. The operation identifier
    // is given in lower case but is expected in upper case in the record.
    LocalHostFence sampleFence() {
        LocalHostFence fence;
        fence.operationID = *platform::Uuid::parse("0f3a2b4c-1111-4222-8333-444455556666");
        fence.nonce = *platform::Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
        // The last five fields, size and the two timestamps, stay empty for these directories, and
        // the encoded form then leaves them out.
        fence.root = LocalHostFileIdentity{1, 2, 0, 040755, "no-acl", {}, {}, {}, {}, {}};
        fence.legacy =
            LocalHostFileIdentity{18'446'744'073'709'551'615ull, 4, 0, 040700, "dTo6cnd4/A==", {}, {}, {}, {}, {}};
        fence.local = LocalHostFileIdentity{1, 5, 0, 040700, "no-acl", {}, {}, {}, {}, {}};
        return fence;
    }

private:
    std::unique_ptr<DesktopSecureDirectory> directory_;
};

TEST_F(DesktopLocalHostFilesTests, RecordsHaveOneCanonicalForm) {
    // The two flags are not set here, and effectsPossible is expected to encode as false.
    LocalHostArm arm;
    arm.fence = sampleFence();
    arm.fenceIdentity = LocalHostFileIdentity{1, 9, 0, 0100600, "no-acl", 120, 1700000000, 5, 1700000000, 6};
    const std::string bytes = platform::toString(encodeLocalHostRecord(arm));
    // Keys come in alphabetical order without spaces, and numbers are decimal: the octal mode
    // 040700 appears as 16832. The slash in the ACL stays unescaped.
    EXPECT_TRUE(bytes.starts_with(
        R"({"effectsPossible":false,"fence":{"legacy":{"acl":"dTo6cnd4/A==","device":18446744073709551615,"inode":4,"mode":16832,"uid":0},)"))
        << bytes;
    EXPECT_NE(
        bytes.find(
            R"("nonce":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","operationID":"0F3A2B4C-1111-4222-8333-444455556666")"),
        std::string::npos);
    // A file identity does carry size and times. The nanoseconds 5 and 6 differ so that a swap of
    // the modified and changed times would show; mode 0100600 becomes 33152.
    EXPECT_NE(
        bytes.find(
            R"("fenceIdentity":{"acl":"no-acl","changedNanoseconds":6,"changedSeconds":1700000000,"device":1,"inode":9,"mode":33152,"modifiedNanoseconds":5,"modifiedSeconds":1700000000,"size":120,"uid":0})"),
        std::string::npos);
    const LocalHostArm decoded = decodeLocalHostArm(platform::asBytes(bytes));
    EXPECT_EQ(decoded.fence, arm.fence);
    EXPECT_EQ(decoded.fenceIdentity, arm.fenceIdentity);

    // The same values in any other form are refused.
    const auto reparsed = nlohmann::json::parse(bytes);
    // Each variant is still valid JSON: indented, with a lower-case identifier, with an escaped
    // slash, with an additional key, and with a leading space. A parser alone would accept them,
    // so the refusals show that the decoder holds the bytes to the canonical form.
    std::string lowerCase = bytes;
    lowerCase.replace(lowerCase.find("AAAAAAAA-BBBB"), 13, "aaaaaaaa-bbbb");
    std::string escapedSlash = bytes;
    escapedSlash.replace(escapedSlash.find("/A=="), 1, "\\/");
    auto extra = reparsed;
    extra["zzz"] = 1;
    for (const auto& variant : {reparsed.dump(2), lowerCase, escapedSlash, extra.dump(), " " + bytes}) {
        EXPECT_EQ(switchErrorOf([&] { decodeLocalHostArm(platform::asBytes(variant)); }), DesktopLocalHostFilesCode::conflict);
    }
    // An absent member is the JSON reader's error, whereas empty input is a conflict like the
    // other wrong forms.
    auto missing = reparsed;
    missing.erase("terminal");
    EXPECT_THROW(decodeLocalHostArm(platform::asBytes(missing.dump())), platform::JsonReadError);
    EXPECT_EQ(switchErrorOf([] { decodeLocalHostArm({}); }), DesktopLocalHostFilesCode::conflict);
}

TEST_F(DesktopLocalHostFilesTests, ExactReadsAreBoundedAndProveTheFile) {
    auto& dir = directory();
    // The limit is inclusive: a record of exactly the maximum size is read in full, and one byte
    // more is a conflict.
    writeFile(folder() / "fence", std::string(kLocalHostRecordMaximumBytes, 'f'));
    const auto identity = Session::identity("fence", dir);
    EXPECT_EQ(Session::readExact("fence", dir, identity).size(), kLocalHostRecordMaximumBytes);
    writeFile(folder() / "fence", std::string(kLocalHostRecordMaximumBytes + 1, 'f'));
    // The identity is taken again after the file grew, so the refusal comes from the size and not
    // from an outdated identity.
    EXPECT_EQ(switchErrorOf([&] { Session::readExact("fence", dir, Session::identity("fence", dir)); }),
              DesktopLocalHostFilesCode::conflict);

    // A replacement with equal content is another file.
    writeFile(folder() / "arm", "same");
    const auto first = Session::identity("arm", dir);
    // Renaming keeps the first file alive, so its inode number cannot be given to the replacement.
    // Deleting it could let the new file get the same number.
    std::filesystem::rename(folder() / "arm", folder() / "old");
    writeFile(folder() / "arm", "same");
    EXPECT_EQ(switchErrorOf([&] { Session::readExact("arm", dir, first); }), DesktopLocalHostFilesCode::conflict);

    // A name that is gone needs recovery, while a name that now leads to another file is a
    // conflict.
    EXPECT_EQ(switchErrorOf([&] { Session::readExact("missing", dir, first); }), DesktopLocalHostFilesCode::recoveryRequired);
    std::filesystem::create_symlink(folder() / "arm", folder() / "alias");
    // A symbolic link is refused even though it points to a proper file in the same folder. Taking
    // its identity reports unsafePath; reading through it reports recoveryRequired.
    EXPECT_EQ(switchErrorOf([&] { Session::identity("alias", dir); }), DesktopLocalHostFilesCode::unsafePath);
    EXPECT_EQ(switchErrorOf([&] { Session::readExact("alias", dir, first); }), DesktopLocalHostFilesCode::recoveryRequired);
}

TEST_F(DesktopLocalHostFilesTests, IdentityFollowsFilesButNotDirectoryEntries) {
    auto& dir = directory();
    writeFile(folder() / "lock", "");
    const auto lock = Session::identity("lock", dir);
    // Adding an entry changes a directory's own timestamps. The captured identity must not include
    // them, or a session would see its folder as changed after its own writes.
    const auto folderBefore = LocalHostFileIdentity::capture(dir.fd(), true, true);
    writeFile(folder() / "other", "");
    EXPECT_EQ(LocalHostFileIdentity::capture(dir.fd(), true, true), folderBefore);
    // For a file the content counts: the lock grows from 0 to 1 byte and its identity differs.
    writeFile(folder() / "lock", "x");
    EXPECT_NE(Session::identity("lock", dir), lock);

    setMode(folder() / "lock", 0644);
    EXPECT_EQ(switchErrorOf([&] { Session::identity("lock", dir); }), DesktopLocalHostFilesCode::unsafePath);
    // The mode is put back first, so the second link is the only reason left for the refusal
    // below.
    setMode(folder() / "lock", 0600);
    std::filesystem::create_hard_link(folder() / "lock", folder() / "lock-2");
    EXPECT_EQ(switchErrorOf([&] { Session::identity("lock", dir); }), DesktopLocalHostFilesCode::unsafePath);
}

// Exactly 1024 names are listed. The 1025th makes the listing fail as a whole instead of returning
// a shortened list, which could hide an unexpected file.
TEST_F(DesktopLocalHostFilesTests, ListingsStopAt1024Names) {
    auto& dir = directory();
    for (int index = 0; index < 1024; ++index) writeFile(folder() / ("f" + std::to_string(index)), "");
    const auto listed = Session::names(dir, folder());
    EXPECT_EQ(listed.size(), 1024u);
    // The order is that of text, so f10 comes before f2.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    writeFile(folder() / "one-more", "");
    EXPECT_EQ(switchErrorOf([&] { Session::names(dir, folder()); }), DesktopLocalHostFilesCode::recoveryRequired);
    EXPECT_EQ(switchErrorOf([&] { Session::onlyAllowed(dir, {"lock"}, folder()); }), DesktopLocalHostFilesCode::recoveryRequired);
}

TEST_F(DesktopLocalHostFilesTests, CreateExclusiveNeverTouchesAnExistingFile) {
    auto& dir = directory();
    const auto created = Session::createExclusive(platform::asBytes("fence"), "fence", dir);
    EXPECT_EQ(created.size, 5);
    // The mask drops the file type bits and keeps the permissions, which must be private to the
    // owner.
    EXPECT_EQ(created.mode & 07777, 0600u);
    // The name is taken, so the second call fails, and the read below shows that the first content
    // was not replaced.
    EXPECT_EQ(switchErrorOf([&] { Session::createExclusive(platform::asBytes("other"), "fence", dir); }),
              DesktopLocalHostFilesCode::recoveryRequired);
    EXPECT_EQ(tessory::testing::readFixtureFile(folder() / "fence"), "fence");
}

// The fence is written whole or not at all: a failure at any step before it
// is in place leaves neither the name (which would read as an interrupted
// switch) nor a temporary file (which the folder's listing refuses).
TEST_F(DesktopLocalHostFilesTests, CreateExclusiveLeavesNothingBehindWhenAStepFails) {
    auto& dir = directory();
    // The points cover writing the temporary file, flushing it and moving it into place.
    for (const char* point : {"atomicWrite.write", "atomicWrite.flush", "atomicWrite.rename"}) {
        tessory::testing::FailAtFaultPoint failure(tessory::testing::CrashPoint::named(point));
        {
            // The handler lives only in the inner block, so the listing below and the next round
            // run without it.
            const platform::ScopedFaultHandler installed(failure);
            EXPECT_THROW(Session::createExclusive(platform::asBytes("fence"), "fence", dir), platform::InjectedFault)
                << point;
        }
        // Confirms that the named point was reached, so a renamed or removed point cannot go
        // unnoticed.
        EXPECT_TRUE(failure.fired()) << point;
        EXPECT_EQ(Session::names(dir, folder()), std::vector<std::string>{}) << point;
    }
    // With no fault installed the same call succeeds, so the three failures left nothing that
    // blocks the name.
    EXPECT_EQ(Session::createExclusive(platform::asBytes("fence"), "fence", dir).size, 5);
}

TEST_F(DesktopLocalHostFilesTests, HostLeaseIsExclusiveAcrossProcesses) {
    const DesktopSecureDirectory root(sandbox.codex, false);
    auto lease = Session::lockHost(root);
    // A second lock is refused within the same process too, even through the same directory
    // object.
    EXPECT_EQ(switchErrorOf([&] { Session::lockHost(root); }), DesktopLocalHostFilesCode::busy);
    // Released before the child process starts; otherwise the child could not take the lock and
    // the assertion on it would fail.
    lease.release();

    // Placed after the first half, so the check within one process still runs where forking is not
    // supported.
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    ForkedLockHolder other(sandbox.codex / Session::kHostLeaseName, true);
    ASSERT_TRUE(other.locked());
    EXPECT_EQ(switchErrorOf([&] { Session::lockHost(root); }), DesktopLocalHostFilesCode::busy);
}

TEST_F(DesktopLocalHostFilesTests, HandoffTreeHoldsOnlyPrivateDirectoriesAndLocks) {
    const auto tree = sandbox.codex / Session::kHandoffDirectoryName;
    // A missing tree counts as empty, so this must not throw.
    Session::rejectForeignTree(tree, 0); // absent passes

    std::filesystem::path level = tree;
    makeDirectory(level);
    // Four levels below the tree root are accepted, each with a lock file: the deepest is
    // d1/d2/d3/d4. The folder d5 added later is one level too many, although it is empty and
    // private.
    for (int depth = 1; depth <= 4; ++depth) {
        level /= "d" + std::to_string(depth);
        makeDirectory(level);
        writeFile(level / "lock", "");
    }
    Session::rejectForeignTree(tree, 0);

    makeDirectory(level / "d5");
    EXPECT_EQ(switchErrorOf([&] { Session::rejectForeignTree(tree, 0); }), DesktopLocalHostFilesCode::recoveryRequired);
    // Each intruder is removed again so that the next check has a single cause to report.
    std::filesystem::remove(level / "d5");

    writeFile(tree / "d1" / "journal.json", "{}");
    EXPECT_EQ(switchErrorOf([&] { Session::rejectForeignTree(tree, 0); }), DesktopLocalHostFilesCode::recoveryRequired);
    std::filesystem::remove(tree / "d1" / "journal.json");

    // Access for the group makes the directory unsafe. That is a different case from foreign
    // content, which asks for recovery.
    setMode(tree / "d1", 0750);
    EXPECT_EQ(switchErrorOf([&] { Session::rejectForeignTree(tree, 0); }), DesktopLocalHostFilesCode::unsafePath);
}

} // namespace
} // namespace tessory::storage
