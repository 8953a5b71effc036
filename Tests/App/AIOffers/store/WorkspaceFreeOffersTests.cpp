// The offer store with a manual runtime, a directory and a catalogue that the
// test answers: refresh single-flight and fallback, new-model alerts, what is
// restored from the defaults, follows and marks within their bounds, deadline
// reminders within 72 hours, website alerts and source checks.

#include "AIOffers/store/WorkspaceFreeOffers.hpp"

#include "AIOffersTestSupport.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Store = WorkspaceFreeOffers;
using Provider = PublishedFreeOffer::Provider;
using State = Store::SourceCheck::State;
using platform::UserDefaultsValue;

struct FreeOffersStoreTests : ::testing::Test {
    testing::TemporaryDirectory folder{"tessory-offer-store"};
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(folder.path(), "tessory.offers.tests");
    platform::ManualTaskRuntime rt;

    // What the directory answers next; a refusal when empty.
    std::vector<PublicFreeOfferSnapshot> directoryAnswers;
    int directoryCalls = 0;
    std::vector<std::optional<PublicFreeOfferSnapshot>> directoryPrevious;

    std::optional<LocalPublishedOfferReader::Refresh> websiteAnswer; // none: a refusal
    std::optional<LocalPublishedOfferReader::Snapshot> storedWebsite;
    int saves = 0;
    bool saveFails = false;

    std::vector<std::vector<PublishedFreeOffer>> newOffers;
    std::vector<std::vector<PublishedOfferEvent>> websiteEvents;

    FreeOffersStoreTests() { rt.clock.setWall(platform::wallTime(testing::kOfferNow)); }

    OfferInstant now() { return platform::swiftDate(rt.clock.wallNow()); }

    PublicFreeOfferSnapshot directory(std::initializer_list<const char*> ids) {
        PublicFreeOfferSnapshot snapshot{{}, now(), {}};
        for (const char* id : ids) snapshot.models.push_back({id, std::string("Model ") + id});
        return snapshot;
    }

    std::shared_ptr<Store> make(bool withWebsite) {
        Store::ReadDirectory read = [this](const std::optional<PublicFreeOfferSnapshot>& previous, std::stop_token) {
            ++directoryCalls;
            directoryPrevious.push_back(previous);
            if (directoryAnswers.empty()) throw OpenRouterFreeModel::DirectoryError();
            auto answer = directoryAnswers.front();
            directoryAnswers.erase(directoryAnswers.begin());
            return answer;
        };
        std::optional<Store::Website> site;
        if (withWebsite) {
            Store::Website website;
            website.load = [this] {
                if (!storedWebsite) throw PublishedOfferCatalogFailure();
                return *storedWebsite;
            };
            website.refresh = [this](const std::optional<LocalPublishedOfferReader::Snapshot>&, std::stop_token) {
                if (!websiteAnswer) throw PublishedOfferCatalogFailure();
                return *websiteAnswer;
            };
            website.save = [this](const LocalPublishedOfferReader::Snapshot& snapshot) {
                if (saveFails) throw platform::FileSystemError("write", 28);
                ++saves;
                storedWebsite = snapshot;
            };
            site = website;
        }
        Store::Dependencies dependencies{.defaults = defaults,
                                         .runtime = rt.runtime,
                                         .clock = &rt.clock,
                                         .readDirectory = read,
                                         .website = site,
                                         .locale = "en_US"};
        auto store = Store::create(std::move(dependencies));
        store->setOnNewOffers([this](const std::vector<PublishedFreeOffer>& offers) { newOffers.push_back(offers); });
        store->setOnWebsiteEvents([this](const std::vector<PublishedOfferEvent>& events) { websiteEvents.push_back(events); });
        return store;
    }

    LocalPublishedOfferReader::Snapshot websiteSnapshot(const nlohmann::json& catalog = testing::catalogJson()) {
        LocalPublishedOfferReader::Snapshot snapshot;
        snapshot.origin = "https://tessory.app";
        snapshot.catalog = testing::decodeDocument(catalog);
        snapshot.status = testing::decodeDocument<PublishedOfferStatus>(testing::statusJson());
        snapshot.checkedAt = now();
        return snapshot;
    }

    void refresh(Store& store) {
        store.refresh();
        rt.runUntilIdle();
    }
};

std::vector<std::string> idsOf(const std::vector<PublishedFreeOffer>& offers) {
    std::vector<std::string> ids;
    for (const auto& offer : offers) ids.push_back(offer.id);
    return ids;
}

TEST_F(FreeOffersStoreTests, DirectoryAnswersPublishCardsAndAnnounceOnlyModelsThatAreNew) {
    auto store = make(false);
    EXPECT_EQ(store->offers().size(), 6U);
    directoryAnswers = {directory({"a/one:free"}), directory({"a/one:free", "b/two:free"}),
                        directory({"a/one:free", "b/two:free"})};
    refresh(*store);
    EXPECT_EQ(idsOf(store->offers()).back(), "openrouter:a/one:free");
    EXPECT_EQ(store->offers().size(), 7U);
    EXPECT_TRUE(newOffers.empty()); // the first answer ever announces nothing
    EXPECT_EQ(store->checkedAt(), now());

    refresh(*store);
    ASSERT_EQ(newOffers.size(), 1U);
    EXPECT_EQ(idsOf(newOffers[0]), (std::vector<std::string>{"openrouter:b/two:free"}));
    refresh(*store);
    ASSERT_EQ(newOffers.size(), 2U);
    EXPECT_TRUE(newOffers[1].empty());
    EXPECT_FALSE(store->refreshFailed());

    // What was fetched is restored by the next store.
    const auto again = make(false);
    EXPECT_EQ(again->offers().size(), 8U);
}

TEST_F(FreeOffersStoreTests, ASecondRefreshWhileOneRunsChangesNothing) {
    auto store = make(false);
    directoryAnswers = {directory({"a/one:free"})};
    store->refresh();
    const auto attempt = store->lastAttempt();
    rt.clock.advance(std::chrono::seconds(5));
    store->refresh();
    EXPECT_EQ(store->lastAttempt(), attempt);
    EXPECT_TRUE(store->refreshing());
    rt.runUntilIdle();
    EXPECT_EQ(directoryCalls, 1);
    EXPECT_FALSE(store->refreshing());
}

TEST_F(FreeOffersStoreTests, AFailingCatalogueFallsBackToTheDirectoryOnlyWhileNoSnapshotIsHeld) {
    auto store = make(true);
    directoryAnswers = {directory({"a/one:free"}), directory({"a/one:free", "b/two:free"})};
    refresh(*store);
    EXPECT_TRUE(store->refreshFailed());
    EXPECT_EQ(store->offers().size(), 7U);
    EXPECT_FALSE(store->checkedAt());
    EXPECT_TRUE(newOffers.empty());
    // Within 60 s of that answer the fallback fetches nothing.
    rt.clock.advance(std::chrono::seconds(59));
    refresh(*store);
    EXPECT_EQ(directoryCalls, 1);
    EXPECT_TRUE(store->refreshFailed());

    // A successful catalogue refresh replaces everything and hands on its events.
    auto catalog = websiteSnapshot();
    PublishedOfferEvent event{PublishedOfferEvent::Kind::added, catalog.catalog.offers[0]};
    websiteAnswer = LocalPublishedOfferReader::Refresh{catalog, {event}};
    refresh(*store);
    EXPECT_FALSE(store->refreshFailed());
    EXPECT_TRUE(store->refreshedThisRun());
    EXPECT_EQ(idsOf(store->offers()), (std::vector<std::string>{"tencent:tokenhub-trial"}));
    EXPECT_EQ(store->checkedAt(), catalog.checkedAt);
    ASSERT_EQ(websiteEvents.size(), 1U);
    EXPECT_EQ(saves, 1);

    // Failing again while a snapshot is held changes nothing else.
    websiteAnswer.reset();
    rt.clock.advance(std::chrono::seconds(120));
    refresh(*store);
    EXPECT_TRUE(store->refreshFailed());
    EXPECT_EQ(directoryCalls, 1);
    EXPECT_EQ(idsOf(store->offers()), (std::vector<std::string>{"tencent:tokenhub-trial"}));

    // The saved snapshot is what the next store starts from.
    const auto again = make(true);
    EXPECT_EQ(idsOf(again->offers()), (std::vector<std::string>{"tencent:tokenhub-trial"}));
}

TEST_F(FreeOffersStoreTests, ACatalogueThatCannotBeSavedCountsAsAFailedRefreshAndIsNotShown) {
    auto store = make(true);
    auto catalog = websiteSnapshot();
    websiteAnswer = LocalPublishedOfferReader::Refresh{catalog, {{PublishedOfferEvent::Kind::added, catalog.catalog.offers[0]}}};
    saveFails = true;
    directoryAnswers = {directory({"a/one:free"})};
    refresh(*store);
    EXPECT_TRUE(store->refreshFailed());
    EXPECT_FALSE(store->refreshedThisRun());
    EXPECT_FALSE(store->websiteSnapshot());
    EXPECT_TRUE(websiteEvents.empty());
    // No catalogue snapshot is held: the directory stands in, without alerts.
    EXPECT_EQ(store->offers().size(), 7U);
    EXPECT_FALSE(store->checkedAt());
}

TEST_F(FreeOffersStoreTests, StoredValuesAreRestoredWithinTheirBounds) {
    const auto storeDirectory = [&](double ahead) {
        auto snapshot = directory({"a/one:free"});
        snapshot.checkedAt = offerInstantAdding(now(), ahead);
        defaults->set(Store::kDirectoryKey, UserDefaultsValue::data(platform::toBytes(snapshot.encoded())));
    };
    storeDirectory(61);
    EXPECT_EQ(make(false)->offers().size(), 6U);
    storeDirectory(60);
    EXPECT_EQ(make(false)->offers().size(), 7U);
    defaults->set(Store::kDirectoryKey, UserDefaultsValue::data(platform::toBytes("{not json")));
    EXPECT_EQ(make(false)->offers().size(), 6U);

    std::vector<std::string> followed{"bad id"};
    for (int index = 0; index < 200; ++index) followed.push_back("tencent:o" + std::to_string(1000 + index));
    defaults->set(Store::kFollowedKey, UserDefaultsValue::stringArray(followed));
    defaults->set(Store::kProviderAlertsKey, UserDefaultsValue::stringArray({"gemini", "openrouter", "openRouter"}));
    defaults->set(Store::kNotifiedDeadlinesKey,
                  UserDefaultsValue::dictionary({{"tencent:a", UserDefaultsValue::date(now())},
                                                 {"tencent:b", UserDefaultsValue::string("x")}}));
    const auto store = make(false);
    // The bad id took one of the 200 places, and the 201st entry is ignored.
    EXPECT_EQ(store->followed().size(), 199U);
    EXPECT_FALSE(store->followed().contains("tencent:o1199"));
    EXPECT_EQ(store->providerAlerts(), (std::set<Provider>{Provider::gemini, Provider::openRouter}));
    EXPECT_EQ(store->notifiedDeadlines().size(), 1U);
}

TEST_F(FreeOffersStoreTests, FollowsAndMarksKeepToKnownTrackedOffers) {
    auto store = make(false);
    store->follow("tencent:unknown", true);
    EXPECT_TRUE(store->followed().empty());
    EXPECT_FALSE(defaults->stringArray(Store::kFollowedKey));
    store->follow("tencent:unknown", false);
    EXPECT_EQ(defaults->stringArray(Store::kFollowedKey), std::vector<std::string>{});
    store->follow("gemini:developer-api-free-tier", true);
    store->follow("alibaba:beijing-first-activation", true);
    EXPECT_EQ(defaults->stringArray(Store::kFollowedKey),
              (std::vector<std::string>{"alibaba:beijing-first-activation", "gemini:developer-api-free-tier"}));

    store->mark("gemini:developer-api-free-tier", true); // claims of gemini are not tracked
    EXPECT_TRUE(store->marked().empty());
    store->mark("tencent:tokenhub-trial", true);
    EXPECT_EQ(store->marked(), (std::set<std::string>{"tencent:tokenhub-trial"}));

    store->setProviderAlerts(Provider::openRouter, true);
    store->setProviderAlerts(Provider::alibaba, true);
    EXPECT_EQ(defaults->stringArray(Store::kProviderAlertsKey), (std::vector<std::string>{"alibaba", "openRouter"}));
    EXPECT_TRUE(store->unavailableFollows().empty());
}

TEST_F(FreeOffersStoreTests, DeadlineRemindersFallWithinSeventyTwoHoursAndAreAnnouncedOnce) {
    auto store = make(false);
    store->follow("tencent:tokenhub-trial", true);
    const auto reviewFrom = *Store::deadlineOf(store->offers()[0]); // 2026-12-30 16:00 UTC
    const auto at = [&](double before) {
        rt.clock.setWall(platform::wallTime(offerInstantAdding(reviewFrom, -before)));
        return store->pendingDeadlineReminders(now()).size();
    };
    EXPECT_EQ(at(259'201), 0U);
    // The seed offer's evidence has gone stale by then, which does not stop a reminder.
    EXPECT_EQ(at(259'200), 1U);
    EXPECT_EQ(at(1), 1U);
    EXPECT_EQ(at(0), 0U);
    at(3'600);
    store->acknowledgeDeadline(store->offers()[0]);
    EXPECT_EQ(store->pendingDeadlineReminders(now()).size(), 0U);
    EXPECT_TRUE(defaults->dictionary(Store::kNotifiedDeadlinesKey)->contains("tencent:tokenhub-trial"));
    store->mark("tencent:tokenhub-trial", true);
    store->follow("tencent:tokenhub-trial", true);
    EXPECT_EQ(store->pendingDeadlineReminders(now()).size(), 0U);
}

TEST_F(FreeOffersStoreTests, WebsiteAlertsFollowProviderChoicesAndFollows) {
    auto store = make(false);
    const auto offer = testing::decodeDocument(testing::catalogJson()).offers[0];
    const auto event = [&](PublishedOfferEvent::Kind kind) { return PublishedOfferEvent{kind, offer}; };
    using Kind = PublishedOfferEvent::Kind;
    EXPECT_TRUE(store->acceptsWebsiteAlert(event(Kind::added)));
    EXPECT_TRUE(store->acceptsWebsiteAlert(event(Kind::restored)));
    EXPECT_FALSE(store->acceptsWebsiteAlert(event(Kind::changed)));
    EXPECT_FALSE(store->acceptsWebsiteAlert(event(Kind::withdrawn)));
    store->setProviderAlerts(Provider::gemini, true);
    EXPECT_FALSE(store->acceptsWebsiteAlert(event(Kind::added)));
    store->setProviderAlerts(Provider::tencent, true);
    EXPECT_TRUE(store->acceptsWebsiteAlert(event(Kind::added)));
}

TEST_F(FreeOffersStoreTests, SourceChecksFollowFreshnessFailuresAndReviews) {
    auto catalog = testing::catalogJson();
    catalog["sources"][0]["ttlSeconds"] = 3'600;
    catalog["sources"][0].erase("reviewStatus");
    catalog["sources"][1]["reviewStatus"] = "monitoring_only";
    catalog["sources"][2]["reviewStatus"] = "fetch_failed";
    catalog["sources"][3].erase("lastVerifiedAt");
    catalog["sources"][3].erase("reviewStatus");
    catalog["sources"][4]["health"] = "unavailable";
    catalog["sources"][4]["reviewStatus"] = "review_required";
    catalog["sources"][5]["health"] = "stale";
    auto snapshot = websiteSnapshot(catalog);
    // tencent last succeeded 10 s ago.
    snapshot.status.sources["tencent"].lastSuccessAt = offerInstantAdding(now(), -10);
    snapshot.status.sources["tencent"].at = now();
    storedWebsite = snapshot;
    auto store = make(true);
    std::vector<State> states;
    for (const auto& check : store->sourceChecks(now())) states.push_back(check.state);
    EXPECT_EQ(states, (std::vector<State>{State::current, State::monitoring, State::failed, State::notChecked,
                                          State::needsReview, State::stale}));
    EXPECT_EQ(store->sourceChecks(offerInstantAdding(now(), 3'590))[0].state, State::stale);

    storedWebsite.reset();
    auto directoryOnly = make(false);
    EXPECT_TRUE(directoryOnly->sourceChecks(now()).empty());
    directoryAnswers = {directory({"a/one:free"})};
    refresh(*directoryOnly);
    EXPECT_EQ(directoryOnly->sourceChecks(offerInstantAdding(now(), 86'399))[0].state, State::current);
    EXPECT_EQ(directoryOnly->sourceChecks(offerInstantAdding(now(), 86'400))[0].state, State::stale);
}

} // namespace
} // namespace tessory::app
