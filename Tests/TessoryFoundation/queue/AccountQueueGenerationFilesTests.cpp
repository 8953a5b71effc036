// The store's file primitives on their own: what a read accepts, names that
// reach below the store folder, and the create, publish and unlink steps that
// refuse to replace or to remove a file someone else changed.

#include "TessoryFoundation/queue/AccountQueueGenerationTestSupport.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using namespace queue_generation;

// The tests call the store's file primitives directly through Access, using a session opened on a
// private folder. Reading or creating a file yields a leaf that describes it as it was seen, and
// publish and unlink take that leaf back and refuse when the file no longer matches. After a
// change the caller therefore has to read again for a current leaf before the step can succeed.
class AccountQueueGenerationFilesTests : public ::testing::Test {
protected:
    TemporaryDirectory temporary{"queue-files"};
    std::filesystem::path folder = temporary / "queue";
    Store store{folder, 4};
    std::optional<Store::Session> session;

    void SetUp() override {
        // The store above was constructed while the folder was still missing; opening the session
        // needs it to exist.
        std::filesystem::create_directory(folder);
        // Sets mode 0700 explicitly, because create_directory alone leaves the mode to the
        // process's umask.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        session = Store::Session::open(folder, false);
        ASSERT_TRUE(session);
    }
};

TEST_F(AccountQueueGenerationFilesTests, ReadAcceptsOnlyPrivateSingleLinkFilesWithinTheLimit) {
    writePrivateFile(folder / "good", "abc");
    // The limit is inclusive: three bytes pass with a maximum of 3, and the same file is refused
    // below with 2.
    const auto read = Access::read(store, *session, "good", 3, false);
    EXPECT_EQ(platform::toString(read.data), "abc");
    EXPECT_EQ(read.leaf.sha256, digest(platform::toBytes("abc")));

    writePrivateFile(folder / "empty", "");
    EXPECT_NO_THROW(Access::read(store, *session, "empty", 3, true));
    writePrivateFile(folder / "group", "abc", 0640);
    writePrivateFile(folder / "linked", "abc");
    // The second name lies outside the folder, so a listing would not reveal it; the link count of
    // 2 does.
    std::filesystem::create_hard_link(folder / "linked", temporary / "second-link");
    std::filesystem::create_symlink(folder / "good", folder / "symlink");
    struct Refusal {
        const char* name;
        std::size_t maximum;
        bool allowEmpty;
    };
    // Each row fails for one reason: empty without leave, over the limit, readable by the group,
    // two links, a symbolic link, and missing. A missing file is reported as unsafeStorage too,
    // not as io.
    for (const auto& refusal :
         {Refusal{"empty", 3, false}, Refusal{"good", 2, false}, Refusal{"group", 3, false},
          Refusal{"linked", 3, false}, Refusal{"symlink", 3, false}, Refusal{"missing", 3, false}}) {
        SCOPED_TRACE(refusal.name);
        expectStoreError(StoreCase::unsafeStorage,
                         [&] { Access::read(store, *session, refusal.name, refusal.maximum, refusal.allowEmpty); });
    }
    // Giving a file to another user takes root rights, so the ownership check is exercised only
    // then.
    if (::geteuid() == 0) {
        writePrivateFile(folder / "foreign", "abc");
        ASSERT_EQ(::chown((folder / "foreign").c_str(), 65534, 65534), 0);
        expectStoreError(StoreCase::unsafeStorage, [&] { Access::read(store, *session, "foreign", 3, false); });
    }
}

TEST_F(AccountQueueGenerationFilesTests, RelativeNamesReachOnlyTwoLevelsBelow) {
    const std::string layout = "segments-v2-0001-" + std::string(64, 'a');
    std::filesystem::create_directories(folder / layout / segmentName(1));
    // Both levels are made private by hand, since create_directories leaves their modes to the
    // umask.
    std::filesystem::permissions(folder / layout, std::filesystem::perms::owner_all);
    std::filesystem::permissions(folder / layout / segmentName(1), std::filesystem::perms::owner_all);
    const auto name = layout + "/" + segmentName(1) + "/file";
    writePrivateFile(folder / name, "x");
    // The leaf keeps the whole relative name rather than the last component alone.
    EXPECT_EQ(Access::read(store, *session, name, 4, false).leaf.name, name);
    EXPECT_TRUE(Access::contains(store, *session, name));
    // In turn a fourth component, an empty component and a step upwards.
    for (const std::string& bad :
         {layout + "/" + segmentName(1) + "/file/more", layout + "//file", layout + "/../" + segmentName(1)}) {
        expectStoreError(StoreCase::unsafeStorage, [&] { Access::read(store, *session, bad, 4, false); });
    }
    // With the parent directory missing, a read is an error while contains simply answers false.
    expectStoreError(StoreCase::unsafeStorage, [&] { Access::read(store, *session, "absent/file", 4, false); });
    EXPECT_FALSE(Access::contains(store, *session, "absent/file"));
}

TEST_F(AccountQueueGenerationFilesTests, ListingStopsPastTheEntryLimit) {
    // The 4 is the limit given to the fixture's store, and 131 more entries are allowed on top. So
    // 135 names still list and the 136th is refused; changing the fixture's 4 means changing it
    // here as well.
    for (int index = 0; index < 4 + 131; ++index) writePrivateFile(folder / ("f" + std::to_string(index)), "x");
    EXPECT_EQ(Access::names(store, *session).size(), 135u);
    writePrivateFile(folder / "one-more", "x");
    expectStoreError(StoreCase::capacity, [&] { Access::names(store, *session); });
}

TEST_F(AccountQueueGenerationFilesTests, CreateAndPublishNeverReplace) {
    writePrivateFile(folder / "existing", "old");
    expectStoreError(StoreCase::io, [&] { Access::create(store, *session, "existing", platform::toBytes("new")); });
    EXPECT_EQ(readFixtureFile(folder / "existing"), "old");

    const auto leaf = Access::create(store, *session, "source", platform::toBytes("payload"));
    struct stat status {};
    ASSERT_EQ(::lstat((folder / "source").c_str(), &status), 0);
    // The mask includes the special bits, so the mode has to be exactly 0600.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // The leaf is current here, so the taken target name is the sole reason to refuse, and both
    // files keep their content.
    expectStoreError(StoreCase::io, [&] { Access::publish(store, *session, "source", "existing", leaf); });
    EXPECT_EQ(readFixtureFile(folder / "existing"), "old");
    EXPECT_EQ(readFixtureFile(folder / "source"), "payload");

    // A new modification time makes the leaf stale although the bytes are unchanged. The target
    // name is free this time, so the refusal comes from the leaf.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "source").c_str(), times, 0), 0);
    expectPersistenceError(PersistenceCase::changedExternally,
                           [&] { Access::publish(store, *session, "source", "target", leaf); });
    EXPECT_FALSE(std::filesystem::exists(folder / "target"));
    const auto current = Access::read(store, *session, "source", 100, false).leaf;
    Access::publish(store, *session, "source", "target", current);
    EXPECT_EQ(readFixtureFile(folder / "target"), "payload");
}

TEST_F(AccountQueueGenerationFilesTests, UnlinkRemovesOnlyTheFileAsItWasVerified) {
    const auto leaf = Access::create(store, *session, "victim", platform::toBytes("same"));
    // Rewritten in place with the same size: refused, nothing removed.
    {
        const int file = ::open((folder / "victim").c_str(), O_WRONLY);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::pwrite(file, "SAME", 4, 0), 4);
        // The time is set to a fixed value because a rewrite soon after the creation could
        // otherwise carry the same timestamp. With the size equal as well, the change might then
        // not show in the file's status.
        const timespec times[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
        ASSERT_EQ(::futimens(file, times), 0);
        ::close(file);
    }
    expectPersistenceError(PersistenceCase::changedExternally, [&] { Access::unlink(store, *session, leaf); });
    EXPECT_TRUE(std::filesystem::exists(folder / "victim"));
    // A new read accepts the rewritten content, and with that leaf the same unlink goes through.
    const auto current = Access::read(store, *session, "victim", 100, false).leaf;
    Access::unlink(store, *session, current);
    EXPECT_FALSE(std::filesystem::exists(folder / "victim"));
}

} // namespace
} // namespace tessory::foundation
