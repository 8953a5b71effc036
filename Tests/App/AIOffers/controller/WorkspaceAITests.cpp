// The AI page controller with a manual runtime and a notification center the
// test answers: the permission states, the poll, the three kinds of alerts
// with their texts and identifiers, reminders that are retried until
// accepted, and opening an offer from an alert.

#include "AIOffers/controller/WorkspaceAI.hpp"

#include "AIOffersTestSupport.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using platform::DesktopNotificationCenter;
using platform::DesktopNotificationRequest;
using Page = WorkspaceAI::Page;

// Drives the AI page controller with hand-moved time and a notification center that records what
// it is given. The fixture's make builds a store and a controller on the same defaults, runtime
// and clock, with directory, catalogue and center answered from fixture fields. Tests therefore
// set those fields first, then make and start a controller, run the runtime until idle and look at
// the posted alerts or the navigation state. Defaults and center outlive a controller, so a test
// that makes several has to clear what the earlier one left.
class FakeCenter final : public DesktopNotificationCenter {
public:
    // What the center reports when asked for the present permission; separate from grants, the
    // answer to a new request.
    Authorization status = Authorization::authorized;
    bool grants = true;
    // Takes precedence over grants: the request throws instead of answering.
    bool requestFails = false;
    bool addFails = false;
    std::vector<DesktopNotificationRequest> added;
    // Kept so that a test can play a click on an alert by calling it.
    std::function<void(platform::DesktopNotificationResponse)> handler;

    Authorization authorization() override { return status; }
    bool requestAuthorization() override {
        if (requestFails) throw platform::DesktopNotificationError("refused");
        return grants;
    }
    void add(const DesktopNotificationRequest& request) override {
        // Throws before recording, so added holds only the alerts the center accepted.
        if (addFails) throw platform::DesktopNotificationError("refused");
        added.push_back(request);
    }
    void setResponseHandler(std::function<void(platform::DesktopNotificationResponse)> h) override { handler = std::move(h); }
};

// Members are built in this order, and the defaults need the folder above them. The callbacks
// given to the store and the controller capture the fixture itself, so changing a field such as
// directoryAnswers or website also affects a store already made.
struct ControllerFixture : ::testing::Test {
    testing::TemporaryDirectory folder{"tessory-ai-controller"};
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(folder.path(), "tessory.ai.tests");
    platform::ManualTaskRuntime rt;
    std::shared_ptr<FakeCenter> center = std::make_shared<FakeCenter>();
    int centersMade = 0;
    int directoryCalls = 0;
    // Served from the front, one per read. The last answer stays and repeats: with A and B queued,
    // the reads give A, B, B. An empty list makes each read fail.
    std::vector<PublicFreeOfferSnapshot> directoryAnswers;
    // Each value the controller reports through credentialEditorActive, in order.
    std::vector<bool> credentialReports;
    std::shared_ptr<WorkspaceFreeOffers> store;

    // The fixture offer's deadline review starts on 2026-12-30 at 16:00 UTC, 64 hours after this
    // moment, so its reminder is already due when a test begins.
    ControllerFixture() { rt.clock.setWall(platform::wallTime(testing::offerInstant("2026-12-28T00:00:00Z"))); }

    // Copied into the controller by make, so a change reaches only controllers made afterwards.
    std::string timeZone = "Asia/Shanghai";
    // When set, what writes an alert's date in place of the locale and time zone.
    std::function<std::string(OfferInstant, bool english)> formatAlertDate;
    // When set, the store reads a catalogue that answers with this refresh.
    std::optional<LocalPublishedOfferReader::Refresh> website;

    // Replaces store with a new one on the same defaults, so follows and sent reminders stored
    // there carry over. A test must take store after calling this, not before.
    std::shared_ptr<WorkspaceAI> make(bool allows = true, product::ProductLanguage language = product::ProductLanguage::english) {
        WorkspaceFreeOffers::ReadDirectory read = [this](const std::optional<PublicFreeOfferSnapshot>&, std::stop_token) {
            ++directoryCalls;
            if (directoryAnswers.empty()) throw OpenRouterFreeModel::DirectoryError();
            auto answer = directoryAnswers.front();
            // Drops an answer only while another one follows, which is what keeps the last in
            // place.
            if (directoryAnswers.size() > 1) directoryAnswers.erase(directoryAnswers.begin());
            return answer;
        };
        store = WorkspaceFreeOffers::create({.defaults = defaults,
                                             .runtime = rt.runtime,
                                             .clock = &rt.clock,
                                             .readDirectory = read,
                                             .website = websiteSource(),
                                             .locale = "en_US"});
        return WorkspaceAI::create({.defaults = defaults,
                                    .runtime = rt.runtime,
                                    .clock = &rt.clock,
                                    .offers = store,
                                    .language = language,
                                    .preferredLanguages = {},
                                    .locale = "en_US",
                                    .timeZone = timeZone,
                                    .formatAlertDate = formatAlertDate,
                                    .allowsSystemNotifications = allows,
                                    .makeNotificationCenter =
                                        [this] {
                                            // Counts calls, not objects: each controller gets the
                                            // same center, so its recorded alerts add up across
                                            // controllers.
                                            ++centersMade;
                                            return center;
                                        },
                                    .credentialEditorActive = [this](bool on) { credentialReports.push_back(on); }});
    }

    // Evaluated while the store is made. Setting website later does not give that store a
    // catalogue source.
    std::optional<WorkspaceFreeOffers::Website> websiteSource() {
        if (!website) return std::nullopt;
        WorkspaceFreeOffers::Website source;
        // Plays a reader with nothing usable stored, so the catalogue comes from the refresh.
        source.load = []() -> LocalPublishedOfferReader::Snapshot { throw PublishedOfferCatalogFailure(); };
        // Answers the same on each call, whatever snapshot is passed in, so its events turn up
        // again at each poll.
        source.refresh = [this](const std::optional<LocalPublishedOfferReader::Snapshot>&, std::stop_token) { return *website; };
        source.save = [](const LocalPublishedOfferReader::Snapshot&) {};
        return source;
    }

    // Stamps the snapshot with the manual clock's present time, so call it after moving the clock
    // if that time matters.
    PublicFreeOfferSnapshot directory(std::initializer_list<const char*> ids) {
        PublicFreeOfferSnapshot snapshot{{}, platform::swiftDate(rt.clock.wallNow()), {}};
        for (const char* id : ids) snapshot.models.push_back({id, std::string("Model ") + id});
        return snapshot;
    }

    // Writes the stored switch directly, without a permission request. It must come before
    // startNotifications, which reads it.
    void switchStoredOn() { defaults->set(WorkspaceAI::kNotificationsKey, platform::UserDefaultsValue::boolean(true)); }
};

// The stored switch and the permission are separate: with the permission denied the switch still
// shows as requested, but alerts are not shown and nothing is polled.
TEST_F(ControllerFixture, StartingReadsTheSwitchOnceAndFollowsThePermission) {
    auto off = make(false);
    // A controller that may not use system notifications starts without making a center at all.
    off->startNotifications();
    EXPECT_EQ(centersMade, 0);

    switchStoredOn();
    for (const auto status : {DesktopNotificationCenter::Authorization::authorized, DesktopNotificationCenter::Authorization::denied}) {
        center->status = status;
        auto controller = make();
        controller->startNotifications();
        // The second start must have no effect; the count of two centers for two controllers below
        // depends on it.
        controller->startNotifications();
        rt.runUntilIdle();
        const bool granted = status == DesktopNotificationCenter::Authorization::authorized;
        EXPECT_TRUE(controller->navigation().notificationsRequested);
        EXPECT_EQ(controller->navigation().showsNotifications, granted);
        EXPECT_EQ(controller->navigation().notificationDenied, !granted);
        EXPECT_EQ(controller->polling(), granted);
    }
    EXPECT_EQ(centersMade, 2);
}

// While a permission request is under way, turning the switch off is ignored and the answer
// decides. Once it is settled, off takes effect at once and stops the poll. A request that throws
// ends in the denied state rather than staying pending.
TEST_F(ControllerFixture, TheSwitchAsksOnceAtATimeAndAFailedRequestCountsAsRefused) {
    auto controller = make();
    controller->startNotifications();
    rt.runUntilIdle();
    controller->setNotifications(true);
    // Runs the executor alone, leaving the worker's part undone, so the state in the middle of the
    // request can be seen.
    rt.executor.runUntilIdle(); // the request waits on a worker
    EXPECT_TRUE(controller->navigation().requestingNotifications);
    controller->setNotifications(false);
    EXPECT_TRUE(controller->navigation().notificationsRequested);
    rt.runUntilIdle();
    EXPECT_TRUE(controller->navigation().showsNotifications);
    // The granted switch is also stored, so a later start would find it on.
    EXPECT_EQ(defaults->boolean(WorkspaceAI::kNotificationsKey), true);

    controller->setNotifications(false);
    EXPECT_FALSE(controller->navigation().showsNotifications);
    EXPECT_FALSE(controller->polling());
    center->requestFails = true;
    controller->setNotifications(true);
    rt.runUntilIdle();
    EXPECT_TRUE(controller->navigation().notificationDenied);
    EXPECT_FALSE(controller->navigation().showsNotifications);
    EXPECT_FALSE(controller->navigation().requestingNotifications);
}

// The first directory answer only sets the baseline: a/zero:free raises nothing. The second adds
// three models, which share one alert that counts them and takes its identifier and offer id from
// the first, b/one:free.
TEST_F(ControllerFixture, NewModelsAreAnnouncedByProviderChoiceInOneAlertPerBatch) {
    switchStoredOn();
    auto controller = make();
    directoryAnswers = {directory({"a/zero:free"}), directory({"a/zero:free", "b/one:free", "c/two:free", "d/three:free"})};
    controller->startNotifications();
    rt.runUntilIdle(); // the first poll fetches the first directory answer
    EXPECT_TRUE(center->added.empty());
    // Clock and scheduler are moved separately: the clock supplies the time that is read, the
    // scheduler releases the waiting poll. Both must advance by the same amount for the next poll
    // to run at the right time.
    rt.clock.advance(std::chrono::seconds(60));
    rt.scheduler.advance(std::chrono::seconds(60));
    rt.runUntilIdle();
    ASSERT_EQ(center->added.size(), 1U);
    const auto& alert = center->added[0];
    EXPECT_EQ(alert.title, "3 new free models");
    EXPECT_EQ(alert.body, "View the latest models in AI Freebies.");
    EXPECT_EQ(alert.identifier, "tessory.offer.openrouter:b/one:free");
    EXPECT_EQ(alert.userInfo.at("offerID"), "openrouter:b/one:free");
    EXPECT_EQ(alert.category, "tessory.offer");

    // With only gemini chosen, a new OpenRouter model is announced only when followed.
    store->setProviderAlerts(PublishedFreeOffer::Provider::gemini, true);
    directoryAnswers = {directory({"a/zero:free", "b/one:free", "c/two:free", "d/three:free", "e/four:free"})};
    rt.clock.advance(std::chrono::seconds(60));
    rt.scheduler.advance(std::chrono::seconds(60));
    rt.runUntilIdle();
    // Still the alert from before: e/four:free was fetched, but its provider is not among the
    // chosen ones.
    EXPECT_EQ(center->added.size(), 1U);
}

// An added offer is announced without being followed; a change is announced only for a followed
// offer. Each accepted event becomes an alert of its own, unlike new models, which share one.
TEST_F(ControllerFixture, CatalogueEventsRaiseOneAlertEachThatTheStoreAccepts) {
    switchStoredOn();
    LocalPublishedOfferReader::Snapshot snapshot;
    snapshot.origin = "https://tessory.app";
    auto json = testing::catalogJson();
    json["offers"] = {testing::offerJson("new"), testing::offerJson("changed")};
    snapshot.catalog = testing::decodeDocument(json);
    snapshot.status = testing::decodeDocument<PublishedOfferStatus>(testing::statusJson());
    snapshot.checkedAt = platform::swiftDate(rt.clock.wallNow());
    using Kind = PublishedOfferEvent::Kind;
    // Set before make, which decides there whether the store has a catalogue source.
    website = LocalPublishedOfferReader::Refresh{
        snapshot, {{Kind::added, snapshot.catalog.offers[0]}, {Kind::changed, snapshot.catalog.offers[1]}}};
    auto controller = make();
    controller->startNotifications();
    rt.runUntilIdle(); // the first poll refreshes the catalogue
    // The change of an offer nobody follows raises nothing.
    ASSERT_EQ(center->added.size(), 1U);
    EXPECT_EQ(center->added[0].identifier, "tessory.offer.catalog.tencent:new");
    EXPECT_EQ(center->added[0].title, "New free offer");
    EXPECT_EQ(center->added[0].body, "TokenHub trial new");
    EXPECT_EQ(center->added[0].userInfo.at("offerID"), "tencent:new");

    store->follow("tencent:changed", true);
    rt.clock.advance(std::chrono::seconds(60));
    rt.scheduler.advance(std::chrono::seconds(60));
    rt.runUntilIdle();
    // The repeated refresh brings both events again: the new offer is posted a second time at
    // index 1, and the change, now followed, comes at index 2.
    ASSERT_EQ(center->added.size(), 3U);
    EXPECT_EQ(center->added[2].identifier, "tessory.offer.catalog.tencent:changed");
    EXPECT_EQ(center->added[2].title, "Followed offer terms changed");
}

// An alert's date is written by the given formatter for the alert's own
// language (the application's writes it in the user's time locale as far as
// that language allows), whatever locale the controller holds.
TEST_F(ControllerFixture, AnAlertsDateIsWrittenForTheAlertsLanguage) {
    std::vector<bool> asked;
    formatAlertDate = [&](OfferInstant instant, bool english) {
        asked.push_back(english);
        // The verification instant from the fixture, which is midnight of 21 November in Shanghai.
        EXPECT_EQ(instant.secondsSinceReferenceDate, testing::offerInstant("2026-11-20T16:00:00Z").secondsSinceReferenceDate);
        return std::string(english ? "the English day" : "the Chinese day");
    };
    struct Case {
        product::ProductLanguage language;
        const char* body;
    };
    for (const auto& c : {Case{product::ProductLanguage::english,
                               "TokenHub language model trial\nLast verified the English day. Check the official date."},
                          Case{product::ProductLanguage::simplifiedChinese,
                               "TokenHub 新人语言模型体验\n上次核验于 the Chinese day，请核对官方截止日期。"}}) {
        // The lists and the stored switch are set up anew in each pass, since both passes share
        // this test's center and defaults.
        asked.clear();
        center->added.clear();
        switchStoredOn();
        auto controller = make(true, c.language);
        store->follow("tencent:tokenhub-trial", true);
        controller->startNotifications();
        rt.runUntilIdle();
        ASSERT_EQ(center->added.size(), 1U);
        EXPECT_EQ(center->added[0].body, c.body);
        EXPECT_EQ(asked, std::vector<bool>{c.language == product::ProductLanguage::english});
        // Defaults are shared between the passes. If the sent reminder stayed recorded, the second
        // controller would count it as done and post nothing.
        defaults->removeObject(WorkspaceFreeOffers::kNotifiedDeadlinesKey);
        defaults->removeObject(WorkspaceFreeOffers::kFollowedKey);
    }
}

// The first part checks that the verification day follows the controller's time zone: 2026-11-20
// 16:00 UTC is still 20 November in New York but already the 21st in Shanghai. The second part
// checks that a reminder is recorded as sent only once the center has accepted it.
TEST_F(ControllerFixture, ARejectedReminderIsPostedAgainAndAnAcceptedOneIsNot) {
    // Verified at midnight in Shanghai: the day before in UTC and in New York.
    for (const auto& [zone, day] : std::vector<std::pair<std::string, std::string>>{
             {"UTC", "Nov 20, 2026"}, {"America/New_York", "Nov 20, 2026"}}) {
        // Must precede make, which copies the zone.
        timeZone = zone;
        auto elsewhere = make();
        center->added.clear();
        switchStoredOn();
        store->follow("tencent:tokenhub-trial", true);
        elsewhere->startNotifications();
        rt.runUntilIdle();
        ASSERT_EQ(center->added.size(), 1U) << zone;
        EXPECT_EQ(center->added[0].body, "TokenHub language model trial\nLast verified " + day + ". Check the official date.")
            << zone;
        // Clears the record and the follow so that the next controller owes the reminder again.
        defaults->removeObject(WorkspaceFreeOffers::kNotifiedDeadlinesKey);
        defaults->removeObject(WorkspaceFreeOffers::kFollowedKey);
    }
    timeZone = "Asia/Shanghai";
    center->added.clear();
    switchStoredOn();
    auto controller = make(true, product::ProductLanguage::simplifiedChinese);
    store->follow("tencent:tokenhub-trial", true); // its review starts 2026-12-30 16:00 UTC, within 72 h
    center->addFails = true;
    controller->startNotifications();
    rt.runUntilIdle();
    EXPECT_TRUE(center->added.empty());
    // The rejected reminder leaves no record, and that is why the next poll tries it again.
    EXPECT_TRUE(store->notifiedDeadlines().empty());
    center->addFails = false;
    rt.clock.advance(std::chrono::seconds(60));
    rt.scheduler.advance(std::chrono::seconds(60));
    rt.runUntilIdle();
    ASSERT_EQ(center->added.size(), 1U);
    EXPECT_EQ(center->added[0].identifier, "tessory.offer.deadline.tencent:tokenhub-trial");
    EXPECT_EQ(center->added[0].title, "关注活动的申领截止日将近");
    // With no formatter set, the date follows the en_US locale given by make, even inside a
    // Chinese alert.
    EXPECT_EQ(center->added[0].body, "TokenHub 新人语言模型体验\n上次核验于 Nov 21, 2026，请核对官方截止日期。");
    rt.clock.advance(std::chrono::seconds(60));
    rt.scheduler.advance(std::chrono::seconds(60));
    rt.runUntilIdle();
    // One more poll posts nothing, because the accepted reminder is now recorded.
    EXPECT_EQ(center->added.size(), 1U);
}

// A click is held as pending while the page cannot be shown, and the page stays where it was. Only
// a response with the category tessory.offer and an offerID counts; the first two responses each
// lack one of these and leave nothing pending.
TEST_F(ControllerFixture, AnAlertClickOpensTheOfferOnceThePageCanBeShown) {
    auto controller = make();
    controller->startNotifications();
    rt.runUntilIdle();
    bool canReveal = false;
    // Asked when an offer is to be opened; it reads canReveal by reference, so the later change
    // takes effect without setting it again.
    controller->setReveal([&] { return canReveal; });
    ASSERT_TRUE(center->handler);
    center->handler({"tessory.other", {{"offerID", "tencent:tokenhub-trial"}}});
    center->handler({"tessory.offer", {}});
    EXPECT_FALSE(controller->pendingOffer());
    center->handler({"tessory.offer", {{"offerID", "tencent:tokenhub-trial"}}});
    EXPECT_EQ(controller->pendingOffer()->offerID, "tencent:tokenhub-trial");
    EXPECT_EQ(controller->navigation().page, Page::capabilities);

    canReveal = true;
    // Tries the pending offer again; this time the reveal succeeds, the pending entry is cleared
    // and the navigation moves to the offer.
    controller->revealFromControls();
    EXPECT_FALSE(controller->pendingOffer());
    const auto& navigation = controller->navigation();
    EXPECT_EQ(navigation.page, Page::offers);
    EXPECT_EQ(navigation.offerID, "tencent:tokenhub-trial");
    EXPECT_EQ(navigation.notificationOfferID, "tencent:tokenhub-trial");
    EXPECT_EQ(navigation.notificationRoute->offerID, "tencent:tokenhub-trial");
    // Clears only the one-time route. The mark on the offer that came from an alert is left for
    // the click on another offer below to remove.
    controller->consumeNotificationRoute();
    EXPECT_FALSE(controller->navigation().notificationRoute);
    controller->clickOffer("gemini:developer-api-free-tier");
    EXPECT_FALSE(controller->navigation().notificationOfferID);
}

// The limit includes its boundary: 58 seconds after the first read nothing is fetched, at 58 + 1 =
// 59 it is. Only the clock moves and not the scheduler, so the second read comes from the
// selection and not from a timed poll.
TEST_F(ControllerFixture, SelectingAnOfferRefreshesOnlyWhenTheLastAttemptIs59SecondsOld) {
    auto controller = make();
    directoryAnswers = {directory({"a/zero:free"})};
    const FreeOfferNotificationRoute route{"tencent:tokenhub-trial"};
    controller->selectOffer(route);
    rt.runUntilIdle();
    EXPECT_EQ(directoryCalls, 1);
    rt.clock.advance(std::chrono::seconds(58));
    controller->selectOffer(route);
    rt.runUntilIdle();
    EXPECT_EQ(directoryCalls, 1);
    rt.clock.advance(std::chrono::seconds(1));
    controller->selectOffer(route);
    rt.runUntilIdle();
    EXPECT_EQ(directoryCalls, 2);
}

// Protection needs both a presented page and the capabilities page, so leaving either ends it.
TEST_F(ControllerFixture, CredentialEntryIsProtectedOnlyOnTheVisibleCapabilitiesPage) {
    auto controller = make();
    EXPECT_FALSE(controller->protectsCredentialEntry());
    controller->setPresented(true);
    EXPECT_TRUE(controller->protectsCredentialEntry());
    controller->setCredentialDraft(true);
    controller->selectPage(Page::offers);
    EXPECT_FALSE(controller->protectsCredentialEntry());
    controller->selectPage(Page::capabilities);
    controller->setPresented(false);
    // By the time the page is no longer presented, the unfinished credential entry has been
    // dropped.
    EXPECT_FALSE(controller->hasCredentialDraft());
    // One report per change of protection: presented, offers page, capabilities page, no longer
    // presented. Setting the draft adds none.
    EXPECT_EQ(credentialReports, (std::vector<bool>{true, false, true, false}));

    // The offers page on screen polls even without alerts.
    controller->setWorkspacePanelVisible(true);
    // A visible panel is not enough by itself; the capabilities page is still selected here.
    EXPECT_FALSE(controller->polling());
    controller->selectPage(Page::offers);
    EXPECT_TRUE(controller->polling());
    controller->setWorkspacePanelVisible(false);
    EXPECT_FALSE(controller->polling());
}

} // namespace
} // namespace tessory::app
