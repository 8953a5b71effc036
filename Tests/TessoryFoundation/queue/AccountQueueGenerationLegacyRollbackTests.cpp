// Legacy rollback preparation: the current settings staged as the only
// generation of a new folder on the same device, refused for overlapping,
// linked or foreign staging paths, and found out later when anything changed.

#include "TessoryFoundation/queue/AccountQueueGenerationTestSupport.hpp"

#include <sys/stat.h>

namespace tessory::foundation {
namespace {

using namespace testing;

// Each test starts from a store with two generations, so a staging folder with a single one shows
// that the history is not carried over. prepareLegacyRollback writes the staging folder and
// returns a preparation naming both folders, the source tip and the data.
// validateLegacyRollbackPreparation later holds that preparation against what is on disk, so a
// change on either side after the first call makes the second one fail.
class AccountQueueGenerationLegacyRollbackTests : public ::testing::Test {
protected:
    TemporaryDirectory temporary{"queue-rollback"};
    std::filesystem::path folder = temporary / "queue";
    Store store{folder, 8};
    platform::Bytes current;

    void SetUp() override {
        const auto first = settingsBytes({1});
        // The folder does not exist yet; this first commit creates it.
        store.commit(first, std::nullopt);
        current = settingsBytes({1, 2});
        store.commit(current, first);
    }
};

TEST_F(AccountQueueGenerationLegacyRollbackTests, StagesTheCurrentSettingsAsOneFlatGeneration) {
    const auto staging = temporary / "queue-staging"; // merely extends the store folder's name
    const auto preparation = store.prepareLegacyRollback(staging, current);
    EXPECT_EQ(preparation.stagingDirectory, staging);
    EXPECT_EQ(preparation.sourceDirectory, folder);
    EXPECT_EQ(preparation.data, current);
    {
        auto session = Store::Session::open(folder, false);
        // The recorded tip is compared with one read from the store folder, which is what ties the
        // preparation to this state of the source.
        EXPECT_EQ(preparation.sourceTip, Access::segmentedState(store, session->descriptor()).tip);
    }
    EXPECT_EQ(documentsIn(staging).size(), 1u);
    // The staging folder opens as an ordinary store and returns the same bytes.
    EXPECT_EQ(Store(staging, 8).read(), current);
    struct stat status {};
    ASSERT_EQ(::lstat(staging.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_NO_THROW(store.validateLegacyRollbackPreparation(preparation));
    // Validating a second time shows that the check neither uses up the preparation nor alters the
    // folders.
    EXPECT_NO_THROW(store.validateLegacyRollbackPreparation(preparation));
}

TEST_F(AccountQueueGenerationLegacyRollbackTests, RefusesStagingPathsThatOverlapOrAreReachedThroughLinks) {
    std::filesystem::create_directory(temporary / "real");
    // The link's target is private, so the path is refused for passing through a link and not for
    // open permissions.
    std::filesystem::permissions(temporary / "real", static_cast<std::filesystem::perms>(0700));
    std::filesystem::create_directory_symlink(temporary / "real", temporary / "link");
    // The store folder itself, a path inside it, its parent, a path through a link, and a relative
    // path.
    for (const auto& staging : {folder, folder / "inside", temporary.path(), temporary / "link" / "staging",
                                std::filesystem::path("relative/staging")}) {
        SCOPED_TRACE(staging.string());
        expectStoreError(StoreCase::unsafeStorage, [&] { store.prepareLegacyRollback(staging, current); });
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "inside"));
    EXPECT_FALSE(std::filesystem::exists(temporary / "real" / "staging"));
    // A missing parent is not created on the way; only the last component may be new.
    expectStoreError(StoreCase::unsafeStorage,
                     [&] { store.prepareLegacyRollback(temporary / "missing" / "staging", current); });
    // The staging folder has to be created by the call itself, so even an empty existing one is
    // refused, here as io.
    std::filesystem::create_directory(temporary / "taken");
    expectStoreError(StoreCase::io, [&] { store.prepareLegacyRollback(temporary / "taken", current); });
}

TEST_F(AccountQueueGenerationLegacyRollbackTests, RefusesSettingsThatAreNotCurrent) {
    auto changed = current;
    // The length stays the same and one byte differs, so the settings are compared by content.
    changed.back() = ' ';
    expectPersistenceError(PersistenceCase::changedExternally,
                           [&] { store.prepareLegacyRollback(temporary / "staging", changed); });
    EXPECT_FALSE(std::filesystem::exists(temporary / "staging"));
    std::filesystem::create_directory(temporary / "bare");
    std::filesystem::permissions(temporary / "bare", static_cast<std::filesystem::perms>(0700));
    // A store without generations has no current settings, so no bytes can match it.
    expectPersistenceError(PersistenceCase::changedExternally,
                           [&] { Store(temporary / "bare", 8).prepareLegacyRollback(temporary / "staging", current); });
    EXPECT_FALSE(std::filesystem::exists(temporary / "staging"));
}

TEST_F(AccountQueueGenerationLegacyRollbackTests, ValidationNoticesEveryLaterChange) {
    const auto staging = temporary / "staging";
    const auto preparation = store.prepareLegacyRollback(staging, current);

    // A second generation in the staging folder.
    Store stagingStore(staging, 8);
    const auto extra = settingsBytes({5});
    stagingStore.commit(extra, current);
    expectPersistenceError(PersistenceCase::changedExternally,
                           [&] { store.validateLegacyRollbackPreparation(preparation); });

    // The staging folder replaced by another of the same name (the old one kept
    // aside, so its inode cannot be reused).
    std::filesystem::rename(staging, temporary / "staging-aside");
    // The new folder has the old name and the same settings, yet it is another directory. That is
    // reported as unsafeStorage, while added or moved generations are changedExternally.
    Store(staging, 8).commit(current, std::nullopt);
    expectStoreError(StoreCase::unsafeStorage, [&] { store.validateLegacyRollbackPreparation(preparation); });

    // A commit to the store.
    const auto fresh = store.prepareLegacyRollback(temporary / "staging-2", current);
    // The second staging folder stays untouched; the commit moves the source's tip away from the
    // recorded one.
    store.commit(settingsBytes({3}), current);
    expectPersistenceError(PersistenceCase::changedExternally, [&] { store.validateLegacyRollbackPreparation(fresh); });
}

TEST_F(AccountQueueGenerationLegacyRollbackTests, AStagingFolderOnAnotherDeviceIsRefusedAndLeftInPlace) {
    struct stat shm {};
    struct stat local {};
    // The device numbers are compared last, once both stat calls have filled their structures.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(temporary.path().c_str(), &local) != 0 || shm.st_dev == local.st_dev) {
        GTEST_SKIP() << "no second file system to stage on";
    }
    char pattern[] = "/dev/shm/queue-rollback-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // Built after mkdtemp, which writes the generated name into pattern.
    const std::filesystem::path other(pattern);
    const auto staging = other / "staging";
    expectStoreError(StoreCase::unsafeStorage, [&] { store.prepareLegacyRollback(staging, current); });
    // The refusal comes after the generation has been written, and the call does not clean up, so
    // removing the folder is left to the caller.
    EXPECT_EQ(documentsIn(staging).size(), 1u);
    // This folder lies outside the temporary directory, so the fixture does not remove it.
    std::filesystem::remove_all(other);
}

} // namespace
} // namespace tessory::foundation
