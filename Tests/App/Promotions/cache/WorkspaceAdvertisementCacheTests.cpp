// The cache folder's files: the snapshot's byte form, the rule that keeps an
// animated previous snapshot, the cap and form of the small files, the
// re-verification of cached media, and which names pruning may delete.

#include "Promotions/cache/WorkspaceAdvertisementCache.hpp"

#include "App/Promotions/PromotionsTestSupport.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using Snapshot = WorkspaceAdvertisementSnapshot;
using testing::assetFor;
using testing::jpegBytes;
using testing::mp4Bytes;
using testing::readFile;
// Fixes the names the tests expect: snapshots in wide-en.json and wide-en-previous.json, media
// under names ending in -wide.
constexpr auto kSlot = AdvertisementSlot::wideEnglish;

// Creates the folder first, because neither the fixture nor the cache's constructor does. Existing
// content is replaced, and the stream is closed when the statement ends, so the cache can read the
// file at once.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. The member order
// matters: the directory comes from the folder, the cache from the directory, and each asset
// record from the bytes declared above it.
struct CacheFixture : ::testing::Test {
    testing::TemporaryDirectory folder{"tessory-ads-cache"};
    fs::path directory = folder / "WorkspaceAdvertisements-v1";
    WorkspaceAdvertisementCache cache{directory};

    platform::Bytes posterBytes = jpegBytes({.width = 2048, .height = 512});
    platform::Bytes videoBytes = mp4Bytes();
    WorkspaceAdvertisementCatalog::Asset poster = assetFor(posterBytes, false, "p");
    WorkspaceAdvertisementCatalog::Asset video = assetFor(videoBytes, true, "v");

    // A snapshot counts as animated when it names a video. Both helpers use the same revision and
    // poster, so two results differ only by campaign and video.
    Snapshot animated(const std::string& campaign) const { return {"r1", campaign, poster, video}; }
    Snapshot still(const std::string& campaign) const { return {"r1", campaign, poster, std::nullopt}; }
    // Takes raw text, not a list of ids, so that a test can also write a malformed file.
    void allow(const std::string& ids) { writeText(directory / "campaign-ids.json", ids); }
    void cacheMedia() {
        cache.storeMedia(poster, kSlot, posterBytes);
        cache.storeMedia(video, kSlot, videoBytes);
    }
};

// The second argument of snapshot selects the previous file instead of the current one. The folder
// is checked last, so that the check covers every call above it, pruning included.
TEST_F(CacheFixture, AFreshFolderHoldsNothingAndIsNotCreatedByReads) {
    for (const auto slot : platform::allCases<AdvertisementSlot>()) {
        EXPECT_FALSE(cache.snapshot(slot, false));
        EXPECT_FALSE(cache.snapshot(slot, true));
    }
    EXPECT_FALSE(cache.allowedCampaigns());
    EXPECT_FALSE(cache.existing(poster, kSlot));
    cache.pruneUnreferencedMedia();
    EXPECT_FALSE(fs::exists(directory));
}

TEST_F(CacheFixture, SnapshotsAreCompactJsonInDeclarationOrder) {
    cache.save({"r1", "spring", poster, std::nullopt}, kSlot);
    // The text is spelled out by hand because dump() would sort the keys and leave the slashes
    // unescaped. With no video, the key is absent.
    const std::string expected = R"({"revision":"r1","campaignID":"spring","poster":{"path":"assets\/)" + poster.sha256 +
                                 R"(-p.jpg","contentType":"image\/jpeg","bytes":)" + std::to_string(poster.bytes) +
                                 R"(,"sha256":")" + poster.sha256 + R"("}})";
    EXPECT_EQ(platform::toString(readFile(directory / "wide-en.json")), expected);
    // Readers take any key order, ignore other keys and read a null video as none.
    writeText(directory / "wide-en.json",
              R"({"video":null,"extra":1,"poster":)" + testing::assetObject(poster).dump() +
                  R"(,"campaignID":"c","revision":"r"})");
    // The poster text came from dump(), with sorted keys and plain slashes, so the reader is shown
    // to accept more than the writer's own form.
    EXPECT_EQ(cache.snapshot(kSlot, false), (Snapshot{"r", "c", poster, std::nullopt}));
}

// With a animated and the rest still, the current file goes a, b, c, d. The previous file goes
// none, a, a, c: it holds a for as long as that campaign is in the allowed list.
TEST_F(CacheFixture, TheReplacedSnapshotMovesToPreviousUnlessAnAnimatedOneIsThere) {
    allow(R"(["a","b","c","d"])");
    cacheMedia();
    cache.save(animated("a"), kSlot);
    EXPECT_FALSE(cache.snapshot(kSlot, true));

    cache.save(still("b"), kSlot);
    EXPECT_EQ(cache.snapshot(kSlot, true), animated("a")) << "an animated snapshot moves into the previous file";
    cache.save(still("c"), kSlot);
    EXPECT_EQ(cache.snapshot(kSlot, true), animated("a")) << "a still current does not replace an animated previous";

    // Saving what is current writes nothing.
    const auto before = fs::last_write_time(directory / "wide-en.json");
    const auto previousBefore = readFile(directory / "wide-en-previous.json");
    cache.save(still("c"), kSlot);
    // The write time is compared because a rewrite with equal bytes would pass a check of the
    // content.
    EXPECT_EQ(fs::last_write_time(directory / "wide-en.json"), before);
    EXPECT_EQ(readFile(directory / "wide-en-previous.json"), previousBefore);

    // Once the animated one's campaign is no longer allowed it may be replaced.
    allow(R"(["b","c","d"])");
    cache.save(still("d"), kSlot);
    // The previous file gets c, the current snapshot at the time of the save. Nothing brings b
    // back, which was dropped when c replaced it.
    EXPECT_EQ(cache.snapshot(kSlot, true), still("c"));
}

TEST_F(CacheFixture, SmallFilesPastTheCapOrOutOfFormReadAsAbsent) {
    // Pads a valid snapshot to exactly the given size; the 2 stands for the closing quote and
    // brace. The size must be larger than the unpadded text, or the unsigned subtraction wraps.
    // The reader ignores the pad member, so 4096 against 4097 bytes differs by the cap alone.
    const auto snapshotText = [&](std::size_t size) {
        std::string text = R"({"revision":"r1","campaignID":"a","poster":)" + testing::assetObject(poster).dump() + R"(,"pad":")";
        text += std::string(size - text.size() - 2, 'p') + "\"}";
        return text;
    };
    writeText(directory / "wide-en.json", snapshotText(4096));
    EXPECT_TRUE(cache.snapshot(kSlot, false));
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"4097 bytes", snapshotText(4097)},
        {"not JSON", "{"},
        {"a required member missing", R"({"revision":"r1","campaignID":"a"})"},
        {"a member of another type", R"({"revision":1,"campaignID":"a","poster":{}})"},
    };
    for (const auto& c : refused) {
        writeText(directory / "wide-en.json", c.text);
        EXPECT_FALSE(cache.snapshot(kSlot, false)) << c.name;
    }
    // An unreadable current file does not stop a save from replacing it.
    cache.save(still("a"), kSlot);
    EXPECT_EQ(cache.snapshot(kSlot, false), still("a"));

    allow("[]");
    EXPECT_EQ(cache.allowedCampaigns(), std::set<std::string>{}) << "an empty list differs from none";
    // One bad element refuses the whole list: the first text does not yield a by itself. An empty
    // file is not an empty list either.
    for (const char* text : {R"(["a",1])", R"({"a":1})", "", R"("a")"}) {
        allow(text);
        EXPECT_FALSE(cache.allowedCampaigns()) << text;
    }
    // Well-formed, but 4095 letters and four bytes of brackets and quotes make 4099, above the cap
    // of 4096.
    allow("[\"" + std::string(4095, 'a') + "\"]");
    EXPECT_FALSE(cache.allowedCampaigns());
    // A link is not followed, even to a valid list.
    writeText(folder / "elsewhere.json", R"(["a"])");
    // The regular file has to go first, since a link cannot be created over an existing name.
    fs::remove(directory / "campaign-ids.json");
    fs::create_symlink(folder / "elsewhere.json", directory / "campaign-ids.json");
    EXPECT_FALSE(cache.allowedCampaigns());
}

TEST_F(CacheFixture, CachedMediaAreVerifiedAtEveryUse) {
    cacheMedia();
    // The name is made of the digest, the slot's width and the extension. Neither the stem p nor
    // the slot's language appears in it.
    EXPECT_EQ(cache.existing(poster, kSlot), directory / (poster.sha256 + "-wide.jpg"));
    EXPECT_EQ(cache.existing(video, kSlot), directory / (video.sha256 + "-wide.mp4"));
    EXPECT_FALSE(cache.existing(poster, AdvertisementSlot::narrowEnglish)) << "the narrow file is another file";
    EXPECT_FALSE(cache.existing(std::nullopt, kSlot));

    auto altered = posterBytes;
    // The fourth byte from the end is the 0xD0 of the restart marker, which becomes 0x90. The
    // frame header and the length stay as they were, so only the digest can tell.
    altered[altered.size() - 4] ^= 0x40;
    // Written straight to the cached path, so that storeMedia has no part in what is tested.
    platform::writeFileAtomically(cache.localPath(poster, kSlot), altered, platform::FolderFlush::ignoreFailure);
    EXPECT_FALSE(cache.existing(poster, kSlot)) << "same size, other digest";
    auto longer = posterBytes;
    longer.push_back(0);
    platform::writeFileAtomically(cache.localPath(poster, kSlot), longer, platform::FolderFlush::ignoreFailure);
    EXPECT_FALSE(cache.existing(poster, kSlot));

    // A record that fails its own form is not looked up at all.
    auto badRecord = video;
    // The video's own file is still in place and intact, so the refusal comes from the record's
    // extension.
    badRecord.path = "assets/" + video.sha256 + "-v.mov";
    EXPECT_FALSE(cache.existing(badRecord, kSlot));
    // A poster whose digest matches but whose shape fits another slot is refused here.
    const auto narrowBytes = jpegBytes({.width = 1536, .height = 1024});
    // The record is made from these very bytes, so length and digest agree; 1536 by 1024 is 3:2
    // where the wide poster is 4:1.
    const auto narrow = assetFor(narrowBytes, false, "n");
    platform::writeFileAtomically(cache.localPath(narrow, kSlot), narrowBytes, platform::FolderFlush::ignoreFailure);
    EXPECT_FALSE(cache.existing(narrow, kSlot));
}

TEST_F(CacheFixture, PruningDeletesOnlyUnreferencedDigestNamedMedia) {
    cacheMedia();
    cache.save(animated("a"), kSlot);
    const std::string digest(64, 'b');
    // No snapshot names the first digest. The last name has the digest of a video in use, but the
    // snapshot uses its wide file, so the narrow one is unreferenced.
    const std::vector<std::string> deleted{digest + "-narrow.mp4", digest + "-wide.jpg",
                                           video.sha256 + "-narrow.mp4"};
    // Most of these miss the media name form in one place: upper-case digits, an unknown width or
    // extension, a trailing suffix, or 63 digits instead of 64.
    const std::vector<std::string> kept{std::string(64, 'B') + "-narrow.mp4", digest + "-tall.jpg", digest + "-wide.png",
                                        digest + "-wide.jpg.tmp", "ABCDEF.incoming.mp4", "campaign-ids.json",
                                        "narrow-en.json", "wide-en-previous.json", digest.substr(1) + "-wide.jpg"};
    for (const auto& name : deleted) writeText(directory / name, "x");
    // This also overwrites the previous snapshot and the campaign list with text that does not
    // parse. The current snapshot is not in the list and still holds the poster and the video.
    for (const auto& name : kept) writeText(directory / name, "x");
    cache.pruneUnreferencedMedia();
    for (const auto& name : deleted) EXPECT_FALSE(fs::exists(directory / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(directory / name)) << name;
    EXPECT_TRUE(cache.existing(poster, kSlot));
    EXPECT_TRUE(cache.existing(video, kSlot));

    // The previous snapshot holds its media too; once neither names them they go.
    cache.save(still("b"), kSlot);
    cache.pruneUnreferencedMedia();
    EXPECT_TRUE(cache.existing(video, kSlot));
    // The campaign list holds no readable ids at this point, so nothing keeps a in the previous
    // file. The two saves differ in revision, because a repeat of the current snapshot would write
    // nothing.
    cache.save({"r2", "c", poster, std::nullopt}, kSlot);
    cache.save({"r3", "c", poster, std::nullopt}, kSlot);
    cache.pruneUnreferencedMedia();
    EXPECT_FALSE(fs::exists(cache.localPath(video, kSlot)));
    EXPECT_TRUE(cache.existing(poster, kSlot));
}

TEST_F(CacheFixture, TheAuthorityListHoldsTheEligibleCampaignsInOrder) {
    WorkspaceAdvertisementCatalog catalog;
    catalog.schemaVersion = 1;
    catalog.revision = "r1";
    // The ids are out of alphabetical order, which shows that the file keeps the catalogue's
    // order. The campaigns have no variants: saving the list does not require a valid catalogue.
    for (const auto& [id, plugin] : std::vector<std::pair<std::string, std::string>>{
             {"z", "calvessa"}, {"x", "other"}, {"a", "calvessa"}}) {
        catalog.campaigns.push_back({id, plugin, {}});
    }
    cache.saveAuthority(catalog);
    EXPECT_EQ(platform::toString(readFile(directory / "campaign-ids.json")), R"(["z","a"])");
    // An empty catalogue still writes a list, which readers tell apart from a missing file.
    catalog.campaigns.clear();
    cache.saveAuthority(catalog);
    EXPECT_EQ(platform::toString(readFile(directory / "campaign-ids.json")), "[]");
}

} // namespace
} // namespace tessory::app
