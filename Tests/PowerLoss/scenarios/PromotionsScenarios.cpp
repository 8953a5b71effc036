// The advertisement cache: a load that replaces the slot's campaign (the
// authority list, the new poster and video, the previous and current
// snapshots). After any power loss the slot shows the earlier campaign with
// its video or the new one whole, and the new one once the load returned.

#include "PowerLossScenario.hpp"

#include "App/Promotions/store/AdvertisementSiteFixture.hpp"
#include "Promotions/store/WorkspaceAdvertisementStore.hpp"

#include <stdexcept>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using app::WorkspaceAdvertisementStore;
using Presentation = WorkspaceAdvertisementStore::Presentation;
constexpr auto kSlot = app::AdvertisementSlot::narrowChinese;

// The same site in every process: the media are made from fixed seeds.
struct PromotionSite {
    AdvertisementSite site;
    CampaignMedia earlier{site, 1};
    CampaignMedia later{site, 2};
    platform::ManualClock clock;
    fs::path directory;

    explicit PromotionSite(const fs::path& root) : directory(root / "WorkspaceAdvertisements-v1") {}

    WorkspaceAdvertisementStore store() { return WorkspaceAdvertisementStore(directory, site.fetcher(), clock); }
    Presentation answer(const CampaignMedia& media, const std::string& id) const {
        const app::WorkspaceAdvertisementCache cache(directory);
        return Presentation::media(id, cache.localPath(media.narrowPoster, kSlot), cache.localPath(media.narrowVideo, kSlot));
    }
    void publishFirst() { site.publishCatalog(catalogJson("r1", {earlier.campaign("a")})); }
    void publishSecond() { site.publishCatalog(catalogJson("r2", {earlier.campaign("a"), later.campaign("b")})); }
};

void setupPromotions(const fs::path& root) {
    PromotionSite fixture(root);
    fixture.publishFirst();
    if (fixture.store().load({kSlot, true, false, false, {}}) != fixture.answer(fixture.earlier, "a")) {
        throw std::runtime_error("the baseline campaign was not cached");
    }
}

// Step 1: the new campaign is shown.
void actPromotions(const fs::path& root) {
    PromotionSite fixture(root);
    auto store = fixture.store();
    fixture.publishFirst();
    store.load({kSlot, true, false, false, {}});
    fixture.publishSecond();
    if (store.load({kSlot, true, false, true, {}}) != fixture.answer(fixture.later, "b")) {
        throw std::runtime_error("the new campaign was not shown");
    }
    markPowerLossStep();
}

std::string checkPromotions(const fs::path& root, const PowerLossMoment& moment) {
    PromotionSite fixture(root);
    const auto shown = fixture.store().cached(kSlot, true);
    const auto earlier = fixture.answer(fixture.earlier, "a");
    const auto later = fixture.answer(fixture.later, "b");
    if (moment.stepsReturned >= 1 && shown != later) return "the new campaign was lost after the load returned";
    if (shown != earlier && shown != later) {
        return "the slot shows neither campaign with its video (" + shown.campaignID + ")";
    }
    return {};
}

} // namespace

std::vector<PowerLossScenario> promotionsScenarios() {
    return {
        {
            .name = "advertisementSlotReplacement",
            .setup = setupPromotions,
            .act = actPromotions,
            .check = checkPromotions,
        },
    };
}

} // namespace tessory::testing
