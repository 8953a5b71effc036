// The snapshot file: its bytes, a round trip, and the refusals of loading and
// saving (links, empty and foreign files, dates ahead, tags), with the
// folder guard of the website configuration.

#include "AIOffers/reader/WebsiteFreeOffersConfiguration.hpp"

#include "AIOffersTestSupport.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::app {
namespace {

using Snapshot = LocalPublishedOfferReader::Snapshot;
namespace fs = std::filesystem;

constexpr const char* kOrigin = "https://tessory.app";

Snapshot snapshot() {
    Snapshot value;
    value.origin = kOrigin;
    value.catalog = testing::decodeDocument(testing::catalogJson());
    value.status = testing::decodeDocument<PublishedOfferStatus>(testing::statusJson());
    // The fraction of a second is there so that the round trip also shows that milliseconds
    // survive saving and loading.
    value.checkedAt = testing::offerInstant("2025-05-31T23:30:00.125Z");
    value.catalogETag = "\"" + std::string(64, 'e') + "\"";
    return value;
}

bool refusedOfferSnapshotFile(const std::function<void()>& call) {
    try {
        call();
    } catch (const PublishedOfferCatalogFailure&) {
        return true;
    }
    return false;
}

// Saving and loading use no network, so the reader gets no client. The folder must stay declared
// before the file, because members are initialised in that order and the path is built from it.
struct SnapshotFileTest : ::testing::Test {
    testing::TemporaryDirectory folder{"tessory-offer-snapshot"};
    LocalPublishedOfferReader reader =
        LocalPublishedOfferReader::website(kOrigin, nullptr, LocalPublishedOfferReader::kDefaultTimeouts);
    fs::path file = folder.path() / "ai-offers-v1.snapshot.json";
};

TEST_F(SnapshotFileTest, ASavedSnapshotLoadsBackEqualAndOmitsAMissingTag) {
    auto value = snapshot();
    reader.saveSnapshot(value, file);
    EXPECT_EQ(reader.loadSnapshot(file, testing::kOfferNow), value);

    value.catalogETag.reset();
    reader.saveSnapshot(value, file);
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // A missing tag leaves out the key itself and is not written as null.
    EXPECT_EQ(text.find("catalogETag"), std::string::npos);
    // Pins the bytes and not just the meaning: the order of the keys, no spaces between them, and
    // slashes escaped as \/.
    EXPECT_TRUE(text.starts_with("{\"origin\":\"https:\\/\\/tessory.app\",\"catalog\":{\"schemaVersion\":1,"));
    EXPECT_EQ(reader.loadSnapshot(file, testing::kOfferNow), value);
}

TEST_F(SnapshotFileTest, LoadingRefusesWhatIsNotOurPlainRecentSnapshot) {
    struct Case {
        const char* name;
        std::function<void(Snapshot&)> bend;
        bool loads;
    };
    // A small lead of the clock is tolerated: 60 seconds ahead still loads and 61 does not. The
    // other cases each spoil one field of an otherwise good snapshot.
    const std::vector<Case> cases{
        {"checked 60 s ahead", [](Snapshot& s) { s.checkedAt = offerInstantAdding(testing::kOfferNow, 60); }, true},
        {"checked 61 s ahead", [](Snapshot& s) { s.checkedAt = offerInstantAdding(testing::kOfferNow, 61); }, false},
        {"a weak tag", [](Snapshot& s) { s.catalogETag = "W/\"" + std::string(64, 'e') + "\""; }, false},
        {"an invalid catalogue", [](Snapshot& s) { s.catalog.revision = 0; }, false},
        {"an invalid status", [](Snapshot& s) { s.status.schemaVersion = 2; }, false},
    };
    for (const auto& testCase : cases) {
        auto value = snapshot();
        testCase.bend(value);
        // Saving accepts these bent values, since an exception here would fail the test. The
        // refusal therefore has to come from loading, which checks the tag, catalogue, status and
        // date again.
        reader.saveSnapshot(value, file);
        EXPECT_EQ(!refusedOfferSnapshotFile([&] { reader.loadSnapshot(file, testing::kOfferNow); }), testCase.loads) << testCase.name;
    }

    // Another origin's file, a link to a valid file, an empty file.
    const auto other = *LocalPublishedOfferReader::loopback("http://127.0.0.1:8080", nullptr);
    reader.saveSnapshot(snapshot(), file);
    // The file is valid and loads with the website reader, so only the difference in origin can
    // refuse it.
    EXPECT_TRUE(refusedOfferSnapshotFile([&] { other.loadSnapshot(file, testing::kOfferNow); }));
    EXPECT_TRUE(refusedOfferSnapshotFile([&] { other.saveSnapshot(snapshot(), folder.path() / "other.json"); }));
    // The origin is checked before anything is written, so a refused save leaves no file behind.
    EXPECT_FALSE(fs::exists(folder.path() / "other.json"));
    const auto link = folder.path() / "link.json";
    fs::create_symlink(file, link);
    // The link points to a good file, so it is the link itself that is refused.
    EXPECT_TRUE(refusedOfferSnapshotFile([&] { reader.loadSnapshot(link, testing::kOfferNow); }));
    const auto empty = folder.path() / "empty.json";
    std::ofstream(empty).close();
    // Owner-only permissions rule out the file mode as the reason, which leaves the emptiness.
    fs::permissions(empty, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(refusedOfferSnapshotFile([&] { reader.loadSnapshot(empty, testing::kOfferNow); }));
    // A missing file gives a different exception from a refused one, so a caller can tell a first
    // start from a bad file.
    EXPECT_THROW(reader.loadSnapshot(folder.path() / "missing.json", testing::kOfferNow), platform::FileSystemError);
}

TEST_F(SnapshotFileTest, TheConfigurationPlacesTheFileAndGuardsItsFolder) {
    platform::UserFolderEnvironment environment;
    environment.home = folder.path().string();
    // Both folders are set, and the expected path below shows that the XDG data folder is
    // preferred to the home folder.
    environment.xdgDataHome = (folder.path() / "data").string();
    const auto configuration = *WebsiteFreeOffersConfiguration::current(environment, nullptr, kOrigin);
    EXPECT_EQ(configuration.snapshotFile, folder.path() / "data" / "tessory.mac.stable" / "FreeOffers" /
                                              "ai-offers-v1.snapshot.json");
    EXPECT_EQ(configuration.reader.origin(), kOrigin);
    platform::ManualClock clock{platform::wallTime(testing::kOfferNow)};

    // A fresh installation: nothing to load, and a save makes both folders.
    EXPECT_THROW(configuration.load(clock), platform::FileSystemError);
    configuration.save(snapshot());
    EXPECT_EQ(configuration.load(clock), snapshot());

    // The folder, or the channel folder above it, reached through a link.
    for (const auto& linked : {fs::path("tessory.mac.stable") / "FreeOffers", fs::path("tessory.mac.stable")}) {
        const auto data = folder.path() / "data";
        const auto elsewhere = folder.path() / "elsewhere";
        // remove_all deletes a link and not its target, so the folder behind the link from the
        // round before is removed separately.
        fs::remove_all(data / "tessory.mac.stable");
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::create_directories((data / linked).parent_path());
        fs::create_symlink(elsewhere, data / linked);
        EXPECT_TRUE(refusedOfferSnapshotFile([&] { configuration.save(snapshot()); })) << linked;
        // A refusal after writing would be too late, so the link's target must still be empty.
        EXPECT_TRUE(fs::is_empty(elsewhere)) << linked;
        // The target holds no snapshot, so an ordinary lookup would end in FileSystemError. The
        // refusal shows that the folder is checked before the file is opened.
        EXPECT_TRUE(refusedOfferSnapshotFile([&] { configuration.load(clock); })) << linked;
    }

    environment.xdgDataHome.reset();
    environment.home.reset();
    // With neither folder known there is no place for the snapshot, and the result is an empty
    // optional instead of an exception.
    EXPECT_FALSE(WebsiteFreeOffersConfiguration::current(environment, nullptr, kOrigin));
    // A build that names no site fetches no catalogue.
    environment.home = folder.path().string();
    EXPECT_FALSE(WebsiteFreeOffersConfiguration::current(environment, nullptr, ""));
}

} // namespace
} // namespace tessory::app
