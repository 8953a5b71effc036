// A process killed at any step of a load that replaces a slot's campaign
// leaves a folder whose answer is the earlier campaign with its video, or the
// new one whole: never a torn file, never the built-in promotion.

#include "Promotions/store/WorkspaceAdvertisementStore.hpp"

#include "App/Promotions/store/AdvertisementSiteFixture.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Presentation = WorkspaceAdvertisementStore::Presentation;
using testing::AdvertisementSite;
using testing::CampaignMedia;
using testing::catalogJson;
constexpr auto kWorkspaceAdvertisementCrashSlot = AdvertisementSlot::wideEnglish;

TEST(WorkspaceAdvertisementCrashTests, AKillDuringACacheWriteLeavesTheEarlierSnapshotInUse) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    testing::TemporaryDirectory folder("tessory-ads-crash", testing::Backing::memoryForKilledProcesses);
    const fs::path directory = folder / "WorkspaceAdvertisements-v1";
    AdvertisementSite site;
    const CampaignMedia earlier(site, 1), later(site, 2);
    platform::ManualClock clock;
    const WorkspaceAdvertisementCache cache(directory);
    const auto earlierAnswer = Presentation::media("a", cache.localPath(earlier.widePoster, kWorkspaceAdvertisementCrashSlot),
                                                   cache.localPath(earlier.wideVideo, kWorkspaceAdvertisementCrashSlot));
    const auto laterAnswer = Presentation::media("b", cache.localPath(later.widePoster, kWorkspaceAdvertisementCrashSlot),
                                                 cache.localPath(later.wideVideo, kWorkspaceAdvertisementCrashSlot));

    testing::CrashSweep sweep;
    sweep.prepare = [&] {
        fs::remove_all(directory);
        site.publishCatalog(catalogJson("r1", {earlier.campaign("a")}));
        WorkspaceAdvertisementStore store(directory, site.fetcher(), clock);
        if (store.load({kWorkspaceAdvertisementCrashSlot, true, false, false, {}}) != earlierAnswer) throw std::runtime_error("no baseline");
    };
    // The campaign added by the new catalogue replaces the one shown.
    sweep.scenario = [&] {
        WorkspaceAdvertisementStore store(directory, site.fetcher(), clock);
        if (store.load({kWorkspaceAdvertisementCrashSlot, true, false, false, {}}) != earlierAnswer) throw std::runtime_error("a was not shown");
        site.publishCatalog(catalogJson("r2", {earlier.campaign("a"), later.campaign("b")}));
        if (store.load({kWorkspaceAdvertisementCrashSlot, true, false, true, {}}) != laterAnswer) throw std::runtime_error("b was not shown");
    };
    std::set<std::string> seen;
    sweep.verify = [&](const testing::CrashOutcome& outcome) {
        WorkspaceAdvertisementStore store(directory, site.fetcher(), clock);
        const auto answer = store.cached(kWorkspaceAdvertisementCrashSlot, true);
        EXPECT_TRUE(answer == earlierAnswer || answer == laterAnswer)
            << "after a kill at " << outcome.crashPoint << " #" << outcome.crashOrdinal << ": " << answer.campaignID;
        seen.insert(answer.campaignID);
        // What the folder holds is whole: the next launch goes on from it.
        site.publishCatalog(catalogJson("r2", {earlier.campaign("a"), later.campaign("b")}));
        EXPECT_EQ(store.load({kWorkspaceAdvertisementCrashSlot, true, false, false, {}}), earlierAnswer);
    };
    EXPECT_GT(testing::crashAtEveryFaultPoint(sweep), 8u);
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b"})) << "the sweep reached both sides of the switch";
}

} // namespace
} // namespace tessory::app
