// The store's answers: first launch, the authority list, the freshness window
// and rotation, refused catalogues, the video fallback to an earlier animated
// snapshot, stale loads, digest mismatches and the other slots' preparation.

#include "Promotions/store/WorkspaceAdvertisementStore.hpp"

#include "App/Promotions/store/AdvertisementSiteFixture.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Presentation = WorkspaceAdvertisementStore::Presentation;
using Kind = Presentation::Kind;
using testing::AdvertisementSite;
using testing::CampaignMedia;
using testing::catalogJson;
// Drives a store and its disk cache in a temporary folder against an in-memory site and a clock
// moved by hand. A load takes the catalogue from memory or the site, fetches the media and records
// the result, while cached answers from the disk alone; a second cache object on the same
// directory checks what was written. The site's hooks run inside a fetch on the same thread, so
// competing loads overlap at an exact point without any timing. To see a changed catalogue, a test
// passes the freshness window or sets the fourth load field.
constexpr auto kWorkspaceAdvertisementStoreWide = AdvertisementSlot::wideChinese;
constexpr auto kWorkspaceAdvertisementStoreCatalog = "/ads/v1/catalog.json";

// The order of the members matters: the store's fetcher keeps a pointer to the site, and its
// directory lies in the temporary folder, so both come before it. The three media sets publish
// their files on the site but no catalogue, which each test does for itself.
struct AdvertisementStoreTests : ::testing::Test {
    testing::TemporaryDirectory folder{"tessory-ads"};
    AdvertisementSite site;
    platform::ManualClock clock;
    fs::path directory = WorkspaceAdvertisementCache::defaultDirectory(folder / "support");
    WorkspaceAdvertisementStore store{directory, site.fetcher(), clock};
    WorkspaceAdvertisementCache cache{directory};
    CampaignMedia first{site, 1}, second{site, 2}, third{site, 3};

    // Leaves the fourth field false, so a catalogue still within the window is used from memory,
    // and passes no callback for accepted campaigns.
    Presentation load(AdvertisementSlot slot = kWorkspaceAdvertisementStoreWide, bool animate = true, bool advance = false) {
        return store.load({slot, animate, advance, false, {}});
    }
    // Gives just the campaign's id and asks for no animation, so the rotation tests depend on
    // posters alone.
    std::string shown(bool advance = false) { return load(kWorkspaceAdvertisementStoreWide, false, advance).campaignID; }
    fs::path posterFile(const CampaignMedia& media) const { return cache.localPath(media.widePoster, kWorkspaceAdvertisementStoreWide); }
    fs::path videoFile(const CampaignMedia& media) const { return cache.localPath(media.wideVideo, kWorkspaceAdvertisementStoreWide); }
};

TEST_F(AdvertisementStoreTests, FirstLaunchWithoutNetworkShowsTheBuiltInPromotion) {
    bool called = false;
    EXPECT_EQ(store.cached(kWorkspaceAdvertisementStoreWide, true), Presentation::bundled());
    // The site has no catalogue yet, so its fetch throws. The callback reports accepted
    // catalogues, and with none accepted it must stay silent.
    EXPECT_EQ(store.load({kWorkspaceAdvertisementStoreWide, true, false, false, [&](const auto&) { called = true; }}), Presentation::bundled());
    EXPECT_FALSE(called);
    EXPECT_FALSE(fs::exists(directory)) << "nothing is created before the first write";
}

TEST_F(AdvertisementStoreTests, ACampaignIsDownloadedVerifiedAndRecorded) {
    site.publishCatalog(catalogJson("r1", {first.campaign("spring")}));
    std::set<std::string> accepted;
    // The callback receives the ids of the campaigns that the accepted catalogue allows.
    const auto answer = store.load({kWorkspaceAdvertisementStoreWide, true, false, false, [&](const auto& ids) { accepted = ids; }});
    EXPECT_EQ(answer, Presentation::media("spring", posterFile(first), videoFile(first)));
    EXPECT_EQ(accepted, (std::set<std::string>{"spring"}));
    // The snapshot ties the revision and the campaign to both assets, which is what lets cached
    // answer later without the site.
    EXPECT_EQ(cache.snapshot(kWorkspaceAdvertisementStoreWide, false),
              (WorkspaceAdvertisementSnapshot{"r1", "spring", first.widePoster, first.wideVideo}));
    // The largest 4:1 poster is what the fixture serves; the disk answers alike now.
    EXPECT_EQ(store.cached(kWorkspaceAdvertisementStoreWide, true), answer);
    // The video is on disk and in the snapshot, yet it is left out of the answer when animation is
    // off.
    EXPECT_EQ(store.cached(kWorkspaceAdvertisementStoreWide, false), Presentation::media("spring", posterFile(first), std::nullopt));
    // Without animation no video is fetched.
    site.requests.clear();
    EXPECT_EQ(load(AdvertisementSlot::narrowEnglish, false).video, std::nullopt);
    // The exact list also shows that the catalogue came from memory, since only the poster was
    // requested.
    EXPECT_EQ(site.requests, (std::vector<std::string>{"/ads/v1/" + first.narrowPoster.path}));
}

TEST_F(AdvertisementStoreTests, BothLanguagesOfOneWidthShareOneFile) {
    site.publishCatalog(catalogJson("r1", {first.campaign("spring")}));
    load(AdvertisementSlot::wideChinese);
    site.requests.clear();
    const auto english = load(AdvertisementSlot::wideEnglish);
    EXPECT_EQ(english.poster, posterFile(first));
    EXPECT_TRUE(site.requests.empty()) << "the shared file is verified, not fetched again";
    // The file is named after its digest and its width, with no language in it, which is why both
    // languages find the same file.
    EXPECT_EQ(posterFile(first).filename(), first.widePoster.sha256 + "-wide.jpg");
}

TEST_F(AdvertisementStoreTests, OnlyThePluginsOwnCampaignsAreShown) {
    // The catalogue itself is valid and accepted; its one campaign is filtered out because it
    // names another plugin.
    site.publishCatalog(catalogJson("r1", {first.campaign("other", true, "another-plugin")}));
    EXPECT_EQ(load(), Presentation::hidden());
    for (const auto slot : platform::allCases<AdvertisementSlot>()) {
        EXPECT_EQ(store.cached(slot, true), Presentation::hidden());
    }
    // The empty list is recorded as an answer of its own. It leads to hidden, unlike a first
    // launch with nothing on disk, which shows the built-in promotion.
    EXPECT_EQ(cache.allowedCampaigns(), std::set<std::string>{});
}

TEST_F(AdvertisementStoreTests, RotationAdvancesWithinTheWindowAndWraps) {
    // "x" belongs to another plugin and is skipped, so the rotation runs over a, b and c.
    site.publishCatalog(catalogJson("r1", {first.campaign("a"), second.campaign("x", true, "other"),
                                           second.campaign("b"), third.campaign("c")}));
    EXPECT_EQ(shown(), "a");
    EXPECT_EQ(shown(true), "b");
    EXPECT_EQ(shown(true), "c");
    EXPECT_EQ(shown(true), "a");
    // Without the advance flag the same campaign is answered again and the position does not move.
    EXPECT_EQ(shown(false), "a");
    EXPECT_EQ(site.count(kWorkspaceAdvertisementStoreCatalog), 1u) << "within 120 seconds the catalogue in memory is used";

    // Fetched again with the same revision and list: the rotation goes on.
    clock.sleep(120s);
    // At exactly 120 seconds the window has already ended, so the catalogue is fetched again. The
    // position survives, and the step leads from a to b.
    EXPECT_EQ(shown(true), "b");
    EXPECT_EQ(site.count(kWorkspaceAdvertisementStoreCatalog), 2u) << "the window counts through sleep";

    // One campaign added under the same revision: the rotation jumps to it.
    CampaignMedia fourth(site, 4);
    site.publishCatalog(catalogJson("r1", {first.campaign("a"), second.campaign("b"), fourth.campaign("new"),
                                           third.campaign("c")}));
    // No advance is asked for, yet the answer moves from b to "new", because a campaign that was
    // just added goes first. The fourth field makes the store fetch although the window is still
    // open.
    EXPECT_EQ(store.load({kWorkspaceAdvertisementStoreWide, false, false, true, {}}).campaignID, "new");
    // A catalogue that only drops campaigns starts again at the first.
    site.publishCatalog(catalogJson("r2", {second.campaign("b"), third.campaign("c")}));
    // Advance is set here, yet the answer is b and not c: the restart at the first campaign takes
    // the place of the step.
    EXPECT_EQ(store.load({kWorkspaceAdvertisementStoreWide, false, true, true, {}}).campaignID, "b");
}

TEST_F(AdvertisementStoreTests, RefusedCataloguesChangeNothing) {
    site.publishCatalog(catalogJson("r1", {first.campaign("a"), second.campaign("b")}));
    EXPECT_EQ(shown(), "a");
    const auto before = cache.allowedCampaigns();

    auto oversized = testing::documentBytes(catalogJson("r2", {third.campaign("c")}));
    // Takes off the closing brace so that another member can be added and the document stays valid
    // JSON. Its size is then what makes it unacceptable.
    oversized.pop_back();
    // The 10 stands for the characters around the padding, eight in front of it and two behind.
    // The document therefore comes to exactly one byte more than the maximum.
    const std::string padding(WorkspaceAdvertisementCatalog::kMaximumDocumentBytes + 1 - oversized.size() - 10, 'p');
    const std::string tail = ",\"pad\":\"" + padding + "\"}";
    oversized.insert(oversized.end(), tail.begin(), tail.end());
    oversized.resize(WorkspaceAdvertisementCatalog::kMaximumDocumentBytes + 1, ' ');
    auto invalid = catalogJson("r2", {third.campaign("c")});
    // The document is otherwise well formed, so the schema version alone has to refuse it.
    invalid["schemaVersion"] = 2;
    for (const auto& body : {oversized, testing::documentBytes(invalid), platform::toBytes("{not json")}) {
        // Written straight into the site's files, because publishCatalog takes a JSON document and
        // one of these bodies cannot be parsed.
        site.files[kWorkspaceAdvertisementStoreCatalog] = body;
        // After a refusal the load has to give the same answer as the disk, and the list of
        // allowed campaigns must not change either.
        EXPECT_EQ(store.load({kWorkspaceAdvertisementStoreWide, false, false, true, {}}), store.cached(kWorkspaceAdvertisementStoreWide, false));
        EXPECT_EQ(cache.allowedCampaigns(), before);
    }
    // The catalogue in memory stayed: rotation continues over a and b.
    EXPECT_EQ(shown(true), "b");
}

TEST_F(AdvertisementStoreTests, AFailedVideoKeepsAnEarlierAnimatedSnapshot) {
    site.publishCatalog(catalogJson("r1", {first.campaign("a")}));
    const auto animated = load();
    // The fallback tested below needs an animated snapshot to return to, so the test stops here
    // without one.
    ASSERT_TRUE(animated.video);

    // Campaign b is new in this catalogue, so the load turns to it. Its poster can be fetched but
    // its video cannot.
    site.publishCatalog(catalogJson("r2", {first.campaign("a"), second.campaign("b")}));
    site.failing.insert("/ads/v1/" + second.wideVideo.path);
    // One second past the window, so that the next load fetches the new catalogue.
    clock.advance(121s);
    EXPECT_EQ(load(), animated) << "the earlier campaign goes on with its video";
    EXPECT_EQ(cache.snapshot(kWorkspaceAdvertisementStoreWide, false)->campaignID, "a") << "the new snapshot is not saved";

    // Without an animated snapshot to fall back on, the poster alone is shown and recorded.
    site.publishCatalog(catalogJson("r3", {second.campaign("b")}));
    // A store on an empty folder has no earlier snapshot, while the site still refuses the same
    // video.
    WorkspaceAdvertisementStore fresh(folder / "other", site.fetcher(), clock);
    const auto posterOnly = fresh.load({kWorkspaceAdvertisementStoreWide, true, false, false, {}});
    EXPECT_EQ(posterOnly.campaignID, "b");
    EXPECT_EQ(posterOnly.video, std::nullopt);
    // The snapshot names the video although its file never arrived. The record says what belongs
    // to the campaign, while the answer says what can be shown now.
    EXPECT_EQ(WorkspaceAdvertisementCache(folder / "other").snapshot(kWorkspaceAdvertisementStoreWide, false)->video, second.wideVideo);
}

TEST_F(AdvertisementStoreTests, DownloadsThatDoNotMatchAreNeverStored) {
    auto wrong = first.widePosterBytes;
    // One flipped bit leaves the length unchanged, so a comparison of sizes would not notice it;
    // the digest does.
    wrong[wrong.size() - 3] ^= 1;
    site.publish(first.widePoster, wrong);
    site.publishCatalog(catalogJson("r1", {first.campaign("a")}));
    // The campaign is allowed but has no usable poster, which leads to the built-in promotion and
    // not to hidden.
    EXPECT_EQ(load(), Presentation::bundled());
    EXPECT_FALSE(fs::exists(posterFile(first)));
    EXPECT_FALSE(cache.snapshot(kWorkspaceAdvertisementStoreWide, false));

    // A poster altered on disk after caching is fetched again and replaced.
    site.publish(first.widePoster, first.widePosterBytes);
    // The store recovers from the earlier mismatch once the site serves the right bytes. The file
    // must exist before the next step alters it.
    ASSERT_EQ(load().kind, Kind::media);
    auto onDisk = first.widePosterBytes;
    onDisk[onDisk.size() - 3] ^= 1;
    platform::writeFileAtomically(posterFile(first), onDisk, platform::FolderFlush::ignoreFailure);
    EXPECT_EQ(store.cached(kWorkspaceAdvertisementStoreWide, false), Presentation::bundled()) << "its media are merely missing";
    EXPECT_EQ(load().kind, Kind::media);
    // Reads the file itself, because a correct answer alone would not prove that the altered copy
    // was replaced.
    EXPECT_TRUE(first.widePoster.matches(testing::readFile(posterFile(first))));
}

TEST_F(AdvertisementStoreTests, ALoadStartedMeanwhileMakesTheOlderOneStale) {
    site.publishCatalog(catalogJson("r1", {first.campaign("a")}));
    Presentation newer;
    // The hook starts a second load while the first is waiting for its catalogue. The site removes
    // a hook before running it, so the inner load's own catalogue request does not start it again.
    site.during[kWorkspaceAdvertisementStoreCatalog] = [&] { newer = load(AdvertisementSlot::narrowEnglish); };
    const auto older = load(kWorkspaceAdvertisementStoreWide);
    EXPECT_EQ(newer.campaignID, "a");
    // The inner load has recorded campaign a as allowed but saved only the narrow slot, so the
    // disk has nothing to show for the wide one.
    EXPECT_EQ(older, Presentation::bundled()) << "the stale load answers from the disk";
    EXPECT_FALSE(cache.snapshot(kWorkspaceAdvertisementStoreWide, false)) << "and writes nothing";

    // A load that starts while a poster downloads: the older writes no media.
    site.during["/ads/v1/" + second.widePoster.path] = [&] { load(AdvertisementSlot::narrowChinese, false); };
    site.publishCatalog(catalogJson("r2", {second.campaign("b")}));
    // The fourth field brings in the new catalogue while the window is open. The hook then starts
    // a narrow load in the middle of this load's poster download.
    store.load({kWorkspaceAdvertisementStoreWide, true, false, true, {}});
    // The site did deliver the poster's bytes. The older load has to notice after the download
    // that it was overtaken and drop them before writing.
    EXPECT_FALSE(fs::exists(posterFile(second)));
    EXPECT_EQ(cache.snapshot(kWorkspaceAdvertisementStoreWide, false), std::nullopt);
}

TEST_F(AdvertisementStoreTests, ACampaignDroppedFromTheAuthorityListIsNoLongerShown) {
    site.publishCatalog(catalogJson("r1", {first.campaign("a")}));
    ASSERT_EQ(load().campaignID, "a");
    // This catalogue is accepted but holds nothing for this plugin, so the list of allowed
    // campaigns becomes empty.
    site.publishCatalog(catalogJson("r2", {second.campaign("b", true, "other")}));
    clock.advance(121s);
    EXPECT_EQ(load(), Presentation::hidden());
    // Campaign a's snapshot and files have not been removed; the list alone keeps them from being
    // shown.
    EXPECT_EQ(store.cached(kWorkspaceAdvertisementStoreWide, true), Presentation::hidden());
    // A missing authority file allows nothing either, but snapshots exist.
    fs::remove(directory / WorkspaceAdvertisementCache::kAuthorityFileName);
    // A first launch has no list either, but it has no snapshots and shows the built-in promotion.
    // With snapshots present, a lost list must not bring back a withdrawn campaign.
    EXPECT_EQ(store.cached(kWorkspaceAdvertisementStoreWide, true), Presentation::hidden());
}

TEST_F(AdvertisementStoreTests, OtherSlotsArePreparedOncePerCampaignAndAnimation) {
    store.prepareOtherSlots(kWorkspaceAdvertisementStoreWide, true);
    EXPECT_TRUE(site.requests.empty()) << "nothing before a catalogue";

    site.publishCatalog(catalogJson("r1", {first.campaign("a"), second.campaign("b")}));
    load(kWorkspaceAdvertisementStoreWide);
    site.requests.clear();
    // The narrow slot has not been loaded yet, so it has no snapshot of the current campaign.
    // Preparation starts only from a slot that already shows that campaign.
    store.prepareOtherSlots(AdvertisementSlot::narrowEnglish, true);
    EXPECT_TRUE(site.requests.empty()) << "the shown slot's snapshot names another campaign";

    store.prepareOtherSlots(kWorkspaceAdvertisementStoreWide, true);
    // Covers the loaded slot as well as the prepared ones, so it also shows that preparation
    // leaves the first one intact.
    for (const auto slot : platform::allCases<AdvertisementSlot>()) {
        const auto answer = store.cached(slot, true);
        EXPECT_EQ(answer.campaignID, "a");
        EXPECT_TRUE(answer.video) << platform::toRaw(slot);
    }
    // Narrow poster and video once each: the English slot shares the files.
    EXPECT_EQ(site.requests.size(), 2u);
    site.requests.clear();
    // The same campaign with the same animation setting counts as done, so a repeated call
    // requests nothing.
    store.prepareOtherSlots(kWorkspaceAdvertisementStoreWide, true);
    EXPECT_TRUE(site.requests.empty());
    // A change of animation repeats the run (it verifies what is cached and fetches nothing).
    fs::remove(cache.localPath(first.narrowPoster, AdvertisementSlot::narrowEnglish));
    store.prepareOtherSlots(kWorkspaceAdvertisementStoreWide, false);
    // Only the poster is requested, since no video is needed when animation is off.
    EXPECT_EQ(site.requests, (std::vector<std::string>{"/ads/v1/" + first.narrowPoster.path}));
}

TEST_F(AdvertisementStoreTests, PreparationStopsWhenALoadStarts) {
    site.publishCatalog(catalogJson("r1", {first.campaign("a")}));
    load(kWorkspaceAdvertisementStoreWide);
    // The load begins during the first download of the preparation, which must then give way to
    // it.
    site.during["/ads/v1/" + first.narrowPoster.path] = [&] { load(kWorkspaceAdvertisementStoreWide); };
    store.prepareOtherSlots(kWorkspaceAdvertisementStoreWide, true);
    // Neither the snapshot nor the downloaded poster may be kept once the preparation has been
    // overtaken.
    EXPECT_FALSE(cache.snapshot(AdvertisementSlot::narrowChinese, false));
    EXPECT_FALSE(fs::exists(cache.localPath(first.narrowPoster, AdvertisementSlot::narrowChinese)));
    // Not marked complete: the next call does the work.
    store.prepareOtherSlots(kWorkspaceAdvertisementStoreWide, true);
    // The hook was used up by the first run, so this one gets through. Had the interrupted run
    // been marked as done, the narrow slot would have stayed empty.
    EXPECT_EQ(store.cached(AdvertisementSlot::narrowChinese, true).campaignID, "a");
}

TEST_F(AdvertisementStoreTests, AnyFailureOfTheFetchEndsInTheFallback) {
    site.publishCatalog(catalogJson("r1", {first.campaign("a")}));
    // Counts the fetches over both loads. Call 1 is the first load's catalogue and throws; calls 2
    // and 3 bring the catalogue and the poster, and call 4 is the video, which throws again.
    int calls = 0;
    // Uses the fixture's own directory, so posterFile gives the path this store writes to.
    WorkspaceAdvertisementStore throwing(
        directory,
        [&](const std::string& path, const std::string& type, std::int64_t limit, std::stop_token stop) {
            // Something that is no std::exception, first for the catalogue, then for the video.
            if (++calls == 1 || path.ends_with(".mp4")) throw 42;
            return site.fetch(path, type, limit, stop);
        },
        clock);
    EXPECT_EQ(throwing.load({kWorkspaceAdvertisementStoreWide, true, false, false, {}}), Presentation::bundled());
    // The clock has not moved between the two loads, so a failed fetch does not count as a fresh
    // catalogue and the next load tries again at once.
    EXPECT_EQ(throwing.load({kWorkspaceAdvertisementStoreWide, true, false, false, {}}), Presentation::media("a", posterFile(first), std::nullopt));
}

TEST_F(AdvertisementStoreTests, CancellationEndsInTheFallback) {
    site.publishCatalog(catalogJson("r1", {first.campaign("a")}));
    std::stop_source stop;
    // The site ignores the stop token and still returns the catalogue. The store itself has to
    // look at the token after the fetch instead of relying on an exception from it.
    site.during[kWorkspaceAdvertisementStoreCatalog] = [&] { stop.request_stop(); };
    EXPECT_EQ(store.load({kWorkspaceAdvertisementStoreWide, true, false, false, {}}, stop.get_token()), Presentation::bundled());
    // A valid catalogue that arrives after the cancel is not accepted, so no list of allowed
    // campaigns reaches the disk.
    EXPECT_FALSE(fs::exists(directory / WorkspaceAdvertisementCache::kAuthorityFileName));
}

} // namespace
} // namespace tessory::app
