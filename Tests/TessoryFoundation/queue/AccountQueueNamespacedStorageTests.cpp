// One account queue per build channel under the data folder, refused for a
// foreign bundle identifier, and the preview channel's refusal while the
// development build's queue exists.

#include "TessoryFoundation/queue/AccountQueueGenerationTestSupport.hpp"

#include "TessoryFoundation/queue/AccountQueueNamespacedStorage.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"

namespace tessory::foundation {
namespace {

using namespace testing;
using Channel = AccountQueueBuildChannel;

TEST(AccountQueueNamespacedStorageTests, AcceptsOnlyTheChannelsOwnBundleIdentifier) {
    TemporaryDirectory support("queue-namespace");
    struct Case {
        Channel channel;
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> folder; // nothing: refused
    };
    const Case cases[] = {
        {Channel::stable, "tessory.mac.stable", "tessory.mac.stable"},
        {Channel::development, "tessory.mac", "tessory.mac"},
        {Channel::preview, "tessory.mac.preview", "tessory.mac.preview"},
        {Channel::stable, "tessory.mac.preview", std::nullopt},
        {Channel::stable, std::nullopt, std::nullopt},
        {Channel::preview, "Tessory.mac.preview", std::nullopt},
        {Channel::invalid, "tessory.mac.stable", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.bundleIdentifier.value_or("(none)"));
        if (!entry.folder) {
            expectPersistenceError(PersistenceCase::unavailable, [&] {
                AccountQueueNamespacedStorage(support.path(), entry.channel, entry.bundleIdentifier);
            });
            continue;
        }
        const AccountQueueNamespacedStorage storage(support.path(), entry.channel, entry.bundleIdentifier);
        EXPECT_EQ(storage.storage().directory(), support.path() / *entry.folder / "AccountQueue" / "v1");
        EXPECT_EQ(storage.storage().maximumGenerations(), 4096);
        EXPECT_EQ(storage.ambiguousLegacy().has_value(), entry.channel == Channel::preview);
    }
    expectPersistenceError(PersistenceCase::unavailable, [&] {
        AccountQueueNamespacedStorage("relative/support", Channel::stable, std::string("tessory.mac.stable"));
    });
    EXPECT_TRUE(listing(support.path()).empty());
}

TEST(AccountQueueNamespacedStorageTests, ReadsAndWritesThroughTheRepository) {
    TemporaryDirectory support("queue-namespace");
    auto storage = std::make_shared<AccountQueueNamespacedStorage>(support.path(), Channel::stable,
                                                                   std::string("tessory.mac.stable"));
    EXPECT_FALSE(storage->read());
    EXPECT_TRUE(listing(support.path()).empty());
    const AccountQueueSettingsRepository repository(storage);
    const auto saved = repository.save(
        AccountQueueSettings({{accountID(1), bindingID(1)}}, AccountQueueMode::automatic), repository.load());
    EXPECT_EQ(repository.load(), saved);
    EXPECT_EQ(documentsIn(support / "tessory.mac.stable" / "AccountQueue" / "v1").size(), 1u);
    storage->commit(settingsBytes({2}), saved.storedData);
    expectPersistenceError(PersistenceCase::changedExternally, [&] { repository.save(saved.settings, saved); });
}

TEST(AccountQueueNamespacedStorageTests, PreviewRefusesEverythingWhileTheDevelopmentQueueExists) {
    for (const std::string_view kind : {"directory", "file", "dangling link"}) {
        SCOPED_TRACE(kind);
        TemporaryDirectory support("queue-namespace");
        AccountQueueNamespacedStorage preview(support.path(), Channel::preview, std::string("tessory.mac.preview"));
        EXPECT_FALSE(preview.read());
        const auto bytes = settingsBytes({1});
        EXPECT_EQ(preview.commitAndRead(bytes, std::nullopt), bytes);

        const auto legacy = support / "tessory.mac" / "AccountQueue" / "v1";
        std::filesystem::create_directories(legacy.parent_path());
        if (kind == "directory") std::filesystem::create_directory(legacy);
        if (kind == "file") tessory::testing::writeFixtureFile(legacy, "");
        if (kind == "dangling link") std::filesystem::create_symlink(support / "nowhere", legacy);

        const auto before = listing(preview.storage().directory());
        expectPersistenceError(PersistenceCase::unavailable, [&] { preview.read(); });
        expectPersistenceError(PersistenceCase::unavailable, [&] { preview.commit(settingsBytes({2}), bytes); });
        expectPersistenceError(PersistenceCase::unavailable, [&] { preview.commitAndRead(settingsBytes({2}), bytes); });
        EXPECT_EQ(listing(preview.storage().directory()), before);
        std::filesystem::remove(legacy);
        EXPECT_EQ(preview.read(), bytes);
    }
}

TEST(AccountQueueNamespacedStorageTests, PreviewRefusesALegacyPathBehindALink) {
    TemporaryDirectory support("queue-namespace");
    std::filesystem::create_directory(support / "elsewhere");
    std::filesystem::create_directory_symlink(support / "elsewhere", support / "tessory.mac");
    AccountQueueNamespacedStorage preview(support.path(), Channel::preview, std::string("tessory.mac.preview"));
    expectPersistenceError(PersistenceCase::unavailable, [&] { preview.read(); });
}

// Another process creates the development queue while a commit runs: the
// commit is on disk, the call reports unavailable, and so do later reads.
TEST(AccountQueueNamespacedStorageTests, ALegacyFolderAppearingDuringACommitFailsTheCallAfterwards) {
    TemporaryDirectory support("queue-namespace");
    AccountQueueNamespacedStorage preview(support.path(), Channel::preview, std::string("tessory.mac.preview"));
    const auto legacy = support / "tessory.mac" / "AccountQueue" / "v1";
    struct CreateLegacy final : platform::FaultHandler {
        std::filesystem::path path;
        bool done = false;
        void reached(std::string_view name) override {
            if (done || name != "accountQueueGeneration.beforeReadback") return;
            done = true;
            std::filesystem::create_directories(path);
        }
    } handler;
    handler.path = legacy;
    {
        platform::ScopedFaultHandler scope(handler);
        expectPersistenceError(PersistenceCase::unavailable,
                               [&] { preview.commitAndRead(settingsBytes({1}), std::nullopt); });
    }
    EXPECT_EQ(documentsIn(preview.storage().directory()).size(), 1u);
    expectPersistenceError(PersistenceCase::unavailable, [&] { preview.read(); });
}

TEST(AccountQueueNamespacedStorageTests, TheDevelopmentChannelMakesNoLegacyCheck) {
    TemporaryDirectory support("queue-namespace");
    AccountQueueNamespacedStorage development(support.path(), Channel::development, std::string("tessory.mac"));
    const auto bytes = settingsBytes({3});
    development.commitAndRead(bytes, std::nullopt);
    EXPECT_EQ(development.read(), bytes);
    // Its queue is the preview channel's legacy path.
    AccountQueueNamespacedStorage preview(support.path(), Channel::preview, std::string("tessory.mac.preview"));
    expectPersistenceError(PersistenceCase::unavailable, [&] { preview.read(); });
}

} // namespace
} // namespace tessory::foundation
