// The slot's model over a real store and a scripted site, on the manual
// runtime: the disk first, then the store; a new campaign every 120 seconds
// of the continuous clock; one advance per opening of the workspace and none
// for a resize; nothing loaded while the panel does not admit interaction;
// taps only while the promotion is visible; the built-in promotion without a
// store.

#include "Surface/promotions/PromotionsModel.hpp"

#include "App/Promotions/store/AdvertisementSiteFixture.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

struct PromotionSlotModelTests : ::testing::Test {
    tessory::testing::TemporaryDirectory folder{"tessory-promotion-slot"};
    tessory::testing::AdvertisementSite site;
    tessory::testing::CampaignMedia first{site, 1}, second{site, 2};
    platform::ManualTaskRuntime rt;
    int opened = 0;
    std::shared_ptr<WorkspaceAdvertisementStore> store =
        std::make_shared<WorkspaceAdvertisementStore>(folder / "ads", site.fetcher(), rt.clock);

    PromotionSlotDependencies dependencies() {
        // The manual pool is the runtime's; the slot only borrows it.
        return {store, [this] { ++opened; }, &rt.executor, &rt.scheduler,
                std::shared_ptr<platform::WorkerPool>(&rt.workers, [](platform::WorkerPool*) {})};
    }

    void open(PromotionSlotModel& slot, double width = 800, double height = 200) {
        slot.setEnglish(true);
        slot.setAnimate(false);
        slot.setAreaWidth(width);
        slot.setAreaHeight(height);
        slot.setPromotionVisible(true);
        slot.setAdmitted(true);
        rt.runUntilIdle();
    }
};

TEST_F(PromotionSlotModelTests, CampaignsTurnEvery120SecondsAndOncePerOpening) {
    site.publishCatalog(tessory::testing::catalogJson("r1", {first.campaign("a"), second.campaign("b")}));
    PromotionSlotModel slot(dependencies());
    EXPECT_EQ(slot.kind(), "hidden") << "nothing before the first answer";
    open(slot);
    EXPECT_EQ(slot.kind(), "media");
    EXPECT_EQ(slot.result().campaignID, "a");
    EXPECT_EQ(slot.artworkWidth(), 800);
    EXPECT_EQ(slot.accessibilityLabel(), "Open Dovrelle plugin details");

    rt.scheduler.advance(120s);
    rt.runUntilIdle();
    EXPECT_EQ(slot.result().campaignID, "b") << "the 120-second turn advances";

    // Resizing within the wide form changes nothing; a narrow form reloads without advancing.
    slot.setAreaWidth(900);
    rt.runUntilIdle();
    EXPECT_EQ(slot.result().campaignID, "b");
    slot.setAreaWidth(300);
    slot.setAreaHeight(300);
    EXPECT_EQ(slot.kind(), "hidden") << "the answer for the wide slot is not shown in the narrow one";
    rt.runUntilIdle();
    EXPECT_EQ(slot.slot(), AdvertisementSlot::narrowEnglish);
    EXPECT_EQ(slot.result().campaignID, "b");
    EXPECT_EQ(slot.artworkHeight(), 200);

    // Closing and opening again advances once.
    const auto requests = site.requests.size();
    slot.setAdmitted(false);
    rt.scheduler.advance(300s);
    rt.runUntilIdle();
    EXPECT_EQ(site.requests.size(), requests) << "nothing loads while the panel does not admit interaction";
    slot.setAdmitted(true);
    rt.runUntilIdle();
    EXPECT_EQ(slot.result().campaignID, "a");
}

TEST_F(PromotionSlotModelTests, TapsOpenTheDetailsOnlyWhileVisible) {
    site.publishCatalog(tessory::testing::catalogJson("r1", {first.campaign("a")}));
    PromotionSlotModel slot(dependencies());
    open(slot);
    EXPECT_TRUE(slot.showsButton());
    slot.activate();
    EXPECT_EQ(opened, 1);
    slot.setPromotionVisible(false);
    EXPECT_FALSE(slot.showsButton());
    slot.activate();
    EXPECT_EQ(opened, 1);
}

TEST_F(PromotionSlotModelTests, VideosPlayOnlyWithMotionAndWhileThePromotionShows) {
    site.publishCatalog(tessory::testing::catalogJson("r1", {first.campaign("a")}));
    PromotionSlotModel slot(dependencies());
    open(slot);
    EXPECT_TRUE(slot.videoUrl().isEmpty()) << "asked without animation, no video is fetched";
    slot.setAnimate(true);
    rt.runUntilIdle();
    EXPECT_FALSE(slot.videoUrl().isEmpty());
    EXPECT_TRUE(slot.posterUrl().isLocalFile());
    slot.setPromotionVisible(false);
    EXPECT_TRUE(slot.videoUrl().isEmpty()) << "a hidden promotion plays no video";
    EXPECT_TRUE(slot.posterUrl().isLocalFile()) << "the answer is kept for the next showing";
    slot.setPromotionVisible(true);
    EXPECT_FALSE(slot.videoUrl().isEmpty());
}

TEST_F(PromotionSlotModelTests, WithoutAStoreTheBuiltInPromotionShows) {
    PromotionSlotModel slot(PromotionSlotDependencies{});
    open(slot);
    EXPECT_EQ(slot.kind(), "bundled");
    EXPECT_TRUE(site.requests.empty());
}

} // namespace
} // namespace tessory::app
