/*
 * Runs the AI workspace's navigation state, its notification permission and the polling that
 * refreshes offers and posts alerts. Changes to page, panel or permission go through
 * reconcilePolling, which starts or cancels a single poll loop; each poll rechecks permission,
 * sends deadline reminders and refreshes the offers when due. New offers and website events come
 * back through callbacks and become notifications, and a response to one of those leads back to
 * selecting its offer. Background tasks hold the controller weakly and lock it again after each
 * wait, so pending work does not keep it alive.
 */
#include "AIOffers/controller/WorkspaceAI.hpp"

#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TessoryPlatform/text/DatePattern.hpp"

#include <algorithm>

namespace tessory::app {

using platform::CancellationError;
using platform::DesktopNotificationCenter;
using platform::DesktopNotificationRequest;
using platform::Task;

namespace {

// Names the fields year, abbreviated month and day; the locale decides their order and
// punctuation.
constexpr std::string_view kDateSkeleton = "yMMMd";

using Authorization = DesktopNotificationCenter::Authorization;

} // namespace

// The callbacks are installed here and not in the constructor because a weak pointer exists only
// once a shared pointer owns the object. They capture it weakly, since a strong capture would form
// a cycle through offers_.
std::shared_ptr<WorkspaceAI> WorkspaceAI::create(Dependencies dependencies) {
    std::shared_ptr<WorkspaceAI> controller(new WorkspaceAI(std::move(dependencies)));
    std::weak_ptr<WorkspaceAI> weak = controller;
    controller->offers_->setOnNewOffers([weak](const std::vector<PublishedFreeOffer>& offers) {
        if (auto self = weak.lock()) self->announce(offers);
    });
    controller->offers_->setOnWebsiteEvents([weak](const std::vector<PublishedOfferEvent>& events) {
        if (auto self = weak.lock()) self->announceWebsiteEvents(events);
    });
    return controller;
}

// dependencies.clock is dereferenced here, so it must not be null.
WorkspaceAI::WorkspaceAI(Dependencies dependencies)
    : defaults_(std::move(dependencies.defaults)),
      runtime_(dependencies.runtime),
      clock_(*dependencies.clock),
      offers_(std::move(dependencies.offers)),
      preferredLanguages_(std::move(dependencies.preferredLanguages)),
      locale_(std::move(dependencies.locale)),
      timeZone_(std::move(dependencies.timeZone)),
      formatAlertDate_(std::move(dependencies.formatAlertDate)),
      allowsSystemNotifications_(dependencies.allowsSystemNotifications),
      makeNotificationCenter_(std::move(dependencies.makeNotificationCenter)),
      credentialEditorActive_(std::move(dependencies.credentialEditorActive)) {
    navigation_.language = dependencies.language;
}

// The poll loop is spawned without stop_, so it needs its own cancel. The handler is cleared
// because running tasks may still hold the notification centre after this object is gone.
WorkspaceAI::~WorkspaceAI() {
    stop_.request_stop();
    if (watch_) watch_->cancel();
    if (center_) center_->setResponseHandler({});
}

// Resolved anew on each call, so a language change applies to the next alert.
bool WorkspaceAI::english() const {
    return product::resolved(navigation_.language, preferredLanguages_) == product::ProductLanguage::english;
}

void WorkspaceAI::changed() const {
    if (observer_) observer_();
}

void WorkspaceAI::setLanguage(product::ProductLanguage language) {
    if (navigation_.language == language) return;
    navigation_.language = language;
    changed();
}

// A switch that was never stored counts as off.
bool WorkspaceAI::switchOn() const { return defaults_->boolean(kNotificationsKey).value_or(false); }

bool WorkspaceAI::protectsCredentialEntry() const noexcept {
    return navigation_.visible && navigation_.page == Page::capabilities;
}

void WorkspaceAI::reportCredentialProtection() const {
    if (credentialEditorActive_) credentialEditorActive_(protectsCredentialEntry());
}

// Takes effect once: after center_ is set, later calls return at once. If the factory yields none,
// center_ stays null and the other notification paths do nothing. The stored switch only fills
// notificationsRequested; showsNotifications waits for the permission check.
void WorkspaceAI::startNotifications() {
    if (!allowsSystemNotifications_ || center_ || !makeNotificationCenter_) return;
    center_ = makeNotificationCenter_();
    if (!center_) return;
    std::weak_ptr<WorkspaceAI> weak = weak_from_this();
    center_->setResponseHandler([weak](platform::DesktopNotificationResponse response) {
        if (auto self = weak.lock()) self->receiveResponse(response);
    });
    navigation_.notificationsRequested = switchOn();
    changed();
    recheckNotificationAuthorization();
}

// Skipped while a permission request is running, because that request's own answer will set the
// same state.
void WorkspaceAI::recheckNotificationAuthorization() {
    if (!center_ || !switchOn() || navigation_.requestingNotifications) return;
    platform::spawnDetached(runtime_, recheckTask(weak_from_this()), stop_);
}

// Copies the centre and drops the strong reference before waiting, so the controller can be
// destroyed while the worker is still reading.
Task<> WorkspaceAI::recheckTask(std::weak_ptr<WorkspaceAI> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    auto center = self->center_;
    self.reset();
    auto reading = [center] { return center->authorization(); };
    auto awaiting = platform::onWorker(std::move(reading));
    const auto status = co_await awaiting;
    self = weak.lock();
    // The switch may have been turned off, or a request started, during the wait; the status just
    // read is then out of date and is dropped.
    if (!self || !self->switchOn() || self->navigation_.requestingNotifications) co_return;
    const bool granted = status == Authorization::authorized;
    self->navigation_.notificationDenied = !granted;
    self->changed();
    self->setWatching(granted);
}

void WorkspaceAI::refreshOnActivation() {
    if (navigation_.visible) recheckNotificationAuthorization();
}

// The choice is stored before permission is asked, so after a refusal the switch stays on and a
// later recheck can start the alerts once permission is given. Calls made while a request is
// pending are ignored in both directions.
void WorkspaceAI::changeNotifications(bool enabled) {
    if (!center_ || navigation_.requestingNotifications) return;
    navigation_.notificationsRequested = enabled;
    defaults_->set(kNotificationsKey, platform::UserDefaultsValue::boolean(enabled));
    if (!enabled) {
        navigation_.notificationDenied = false;
        changed();
        setWatching(false);
        return;
    }
    // Set before the task is spawned, so a second call cannot start another request.
    navigation_.requestingNotifications = true;
    changed();
    platform::spawnDetached(runtime_, requestTask(weak_from_this()), stop_);
}

Task<> WorkspaceAI::requestTask(std::weak_ptr<WorkspaceAI> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    auto center = self->center_;
    self.reset();
    bool granted = false;
    bool failed = false;
    try {
        auto asking = [center] { return center->requestAuthorization(); };
        auto awaiting = platform::onWorker(std::move(asking));
        granted = co_await awaiting;
    } catch (const std::exception&) {
        failed = true;
    }
    self = weak.lock();
    if (!self) co_return;
    // Cleared on failure as well; left set, it would block every later request and recheck. A
    // grant gives denied = false and watching on, while a refusal or an exception gives denied =
    // true and watching off.
    self->navigation_.requestingNotifications = false;
    self->navigation_.notificationDenied = failed || !granted;
    self->changed();
    self->setWatching(!failed && granted);
}

// showsNotifications is the effective state, true only after permission was confirmed, whereas
// notificationsRequested holds the user's wish.
void WorkspaceAI::setWatching(bool on) {
    if (navigation_.showsNotifications == on) return;
    navigation_.showsNotifications = on;
    changed();
    reconcilePolling();
}

void WorkspaceAI::setWorkspacePanelVisible(bool visible) {
    if (workspacePanelVisible_ == visible) return;
    workspacePanelVisible_ = visible;
    reconcilePolling();
}

// Brings the loop in line with the current state and is harmless to repeat. It must run after any
// change to showsNotifications, workspacePanelVisible_ or the page. With notifications off and the
// panel visible, entering the offers page starts the loop and leaving it cancels the loop; with
// notifications on, neither matters.
void WorkspaceAI::reconcilePolling() {
    const bool wanted = navigation_.showsNotifications || (workspacePanelVisible_ && navigation_.page == Page::offers);
    if (wanted) {
        if (!watch_) watch_ = platform::spawnDetached(runtime_, pollLoop(weak_from_this()));
        return;
    }
    if (watch_) {
        watch_->cancel();
        // The handle must be emptied, since a handle left in place would keep the next start from
        // happening.
        watch_.reset();
    }
}

// Polls once immediately and then after every kPollPeriod. No strong reference is held during the
// sleep, and a cancel that interrupts it ends the loop.
Task<> WorkspaceAI::pollLoop(std::weak_ptr<WorkspaceAI> weak) {
    for (;;) {
        if (co_await platform::isCancelled() || weak.expired()) co_return;
        co_await pollCatalog(weak);
        try {
            co_await platform::sleepFor(kPollPeriod, platform::MonotonicClock::continuous);
        } catch (const CancellationError&) {
            co_return;
        }
    }
}

Task<> WorkspaceAI::pollCatalog(std::weak_ptr<WorkspaceAI> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    // Permission is read again at each poll because the user can withdraw it outside the
    // application at any time.
    if (self->navigation_.showsNotifications && self->center_) {
        auto center = self->center_;
        self.reset();
        auto reading = [center] { return center->authorization(); };
        auto awaiting = platform::onWorker(std::move(reading));
        const auto status = co_await awaiting;
        if (co_await platform::isCancelled()) co_return;
        self = weak.lock();
        if (!self) co_return;
        if (status == Authorization::authorized) {
            self.reset();
            co_await announceDeadlines(weak);
            self = weak.lock();
            if (!self) co_return;
        } else {
            self->navigation_.notificationDenied = true;
            self->changed();
            // This may cancel the very loop that is running, by way of reconcilePolling. The check
            // below then skips the refresh; if the visible offers page still wants polling, the
            // refresh goes ahead.
            self->setWatching(false);
        }
    }
    if (co_await platform::isCancelled()) co_return;
    self->refreshWhenDue();
}

// Refreshes at once when there was no earlier attempt, otherwise only when at least
// kRefreshSpacing has passed. The continuous clock is used so that setting the wall clock does not
// distort the interval.
void WorkspaceAI::refreshWhenDue() {
    const auto last = offers_->lastAttempt();
    if (last && clock_.continuous() - *last < kRefreshSpacing) return;
    offers_->refresh();
}

// Sends the reminders one after another, waiting for each. The language is fixed once, so a batch
// is not mixed.
Task<> WorkspaceAI::announceDeadlines(std::weak_ptr<WorkspaceAI> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    const bool english = self->english();
    auto due = self->offers_->pendingDeadlineReminders(platform::swiftDate(self->clock_.wallNow()));
    self.reset();
    for (const auto& offer : due) {
        // Earlier waits leave time for changes, so the state is checked again for each offer:
        // alerts turned off end the batch, while an offer no longer followed, or marked meanwhile,
        // is merely passed over.
        self = weak.lock();
        if (!self || !self->navigation_.showsNotifications || co_await platform::isCancelled()) co_return;
        if (!self->offers_->followed().contains(offer.id) || self->offers_->marked().contains(offer.id)) continue;
        const auto date = self->formatAlertDate_
                              ? self->formatAlertDate_(offer.verifiedAt, english)
                              : platform::formatDateWithSkeleton(platform::wallTime(offer.verifiedAt), kDateSkeleton,
                                                                 self->locale_, self->timeZone_);
        DesktopNotificationRequest request;
        // The ".deadline." part keeps this identifier apart from the ones that announce and
        // announceWebsiteEvents build for the same offer id.
        request.identifier = std::string(FreeOfferNotificationRoute::category) + ".deadline." + offer.id;
        request.title = english ? "Check the upcoming offer deadline" : "关注活动的申领截止日将近";
        request.body = english ? offer.title.en + "\nLast verified " + date + ". Check the official date."
                               : offer.title.zh + "\n上次核验于 " + date + "，请核对官方截止日期。";
        request.category = std::string(FreeOfferNotificationRoute::category);
        request.userInfo.emplace(std::string(FreeOfferNotificationRoute::offerIDKey), offer.id);
        auto center = self->center_;
        self.reset();
        bool accepted = true;
        try {
            auto adding = [center, request] {
                center->add(request);
                return true;
            };
            auto awaiting = platform::onWorker(std::move(adding));
            co_await awaiting;
        } catch (const std::exception&) {
            accepted = false; // tried again at the next poll
        }
        self = weak.lock();
        if (!self) co_return;
        // Acknowledged only after the centre took the request; doing it earlier would lose a
        // reminder whose add threw.
        if (accepted) self->offers_->acknowledgeDeadline(offer);
    }
}

// Takes both arguments by value because they must live in the coroutine after the caller has
// returned. It does not need the controller.
Task<> WorkspaceAI::postTask(std::shared_ptr<DesktopNotificationCenter> center, DesktopNotificationRequest request) {
    try {
        auto adding = [center, request] {
            center->add(request);
            return true;
        };
        auto awaiting = platform::onWorker(std::move(adding));
        co_await awaiting;
    } catch (const std::exception&) {
        // New-model and catalogue alerts are handed over without waiting on the outcome.
    }
}

// Callers must have checked center_, since the task calls through it. The category set here is
// what receiveResponse later uses to recognise the notification.
void WorkspaceAI::post(DesktopNotificationRequest request) {
    request.category = std::string(FreeOfferNotificationRoute::category);
    platform::spawnDetached(runtime_, postTask(center_, std::move(request)), stop_);
}

// An empty set of provider alerts means no filter, and a followed offer passes whatever its
// provider. With alerts for A only, a new offer from A and a followed one from B are both kept and
// give a single "2 new free models" notification. The kept pointers refer into offers and are used
// only during this call.
void WorkspaceAI::announce(const std::vector<PublishedFreeOffer>& offers) {
    const auto& alerts = offers_->providerAlerts();
    std::vector<const PublishedFreeOffer*> kept;
    for (const auto& offer : offers) {
        if (alerts.empty() || alerts.contains(offer.provider) || offers_->followed().contains(offer.id)) {
            kept.push_back(&offer);
        }
    }
    if (!navigation_.showsNotifications || !center_ || kept.empty()) return;
    const bool inEnglish = english();
    DesktopNotificationRequest request;
    const auto& first = *kept.front();
    request.identifier = std::string(FreeOfferNotificationRoute::category) + "." + first.id;
    if (kept.size() == 1) {
        request.title = inEnglish ? "New free model" : "有新的免费模型";
        request.body = first.title.text(inEnglish);
    } else {
        const auto count = std::to_string(kept.size());
        request.title = inEnglish ? count + " new free models" : "新增 " + count + " 个免费模型";
        request.body = inEnglish ? "View the latest models in AI Freebies." : "打开「薅羊毛」查看最新模型。";
    }
    // A grouped notification carries the first kept offer's id, so responding to it leads to that
    // offer.
    request.userInfo.emplace(std::string(FreeOfferNotificationRoute::offerIDKey), first.id);
    post(std::move(request));
}

// Posts one notification per accepted event, unlike announce, which groups them.
void WorkspaceAI::announceWebsiteEvents(const std::vector<PublishedOfferEvent>& events) {
    if (!navigation_.showsNotifications || !center_) return;
    const bool inEnglish = english();
    for (const auto& event : events) {
        if (!offers_->acceptsWebsiteAlert(event)) continue;
        DesktopNotificationRequest request;
        request.identifier = std::string(FreeOfferNotificationRoute::category) + ".catalog." + event.offer.id;
        switch (event.kind) {
        case PublishedOfferEvent::Kind::added: request.title = inEnglish ? "New free offer" : "有新的免费活动"; break;
        case PublishedOfferEvent::Kind::changed:
            request.title = inEnglish ? "Followed offer terms changed" : "关注活动的规则有变化";
            break;
        case PublishedOfferEvent::Kind::withdrawn:
            request.title = inEnglish ? "Followed offer removed from the catalog" : "关注的活动已从目录撤下";
            break;
        case PublishedOfferEvent::Kind::restored:
            request.title = inEnglish ? "Free offer available in the catalog again" : "免费活动已恢复到目录";
            break;
        }
        request.body = event.offer.title;
        request.userInfo.emplace(std::string(FreeOfferNotificationRoute::offerIDKey), event.offer.id);
        post(std::move(request));
    }
}

void WorkspaceAI::receiveResponse(const platform::DesktopNotificationResponse& response) {
    std::optional<std::string> id;
    if (const auto found = response.userInfo.find(std::string(FreeOfferNotificationRoute::offerIDKey));
        found != response.userInfo.end()) {
        id = found->second;
    }
    // A missing id is passed on as empty, and a response that yields no route is ignored.
    if (const auto route = FreeOfferNotificationRoute::make(response.category, id)) receiveOffer(*route);
}

// The route is stored before the window is revealed, so if revealing is impossible it waits for
// revealFromControls. Only the newest route is kept.
void WorkspaceAI::receiveOffer(const FreeOfferNotificationRoute& route) {
    pendingOffer_ = route;
    if (!reveal_ || !reveal_()) return;
    // Tested again because the reveal callback may already have consumed the route. Emptying the
    // slot before selecting prevents a nested call from selecting it twice.
    if (pendingOffer_) {
        const auto taken = *std::exchange(pendingOffer_, std::nullopt);
        selectOffer(taken);
    }
    recheckNotificationAuthorization();
}

void WorkspaceAI::revealFromControls() {
    if (!reveal_ || !reveal_()) return;
    if (pendingOffer_) {
        const auto taken = *std::exchange(pendingOffer_, std::nullopt);
        selectOffer(taken);
    }
    recheckNotificationAuthorization();
}

// The page is set first because both the credential report and the polling decision read it. The
// offer fields are complete before changed() runs, so the observer sees the whole selection.
void WorkspaceAI::selectOffer(const FreeOfferNotificationRoute& route) {
    navigation_.page = Page::offers;
    reportCredentialProtection();
    reconcilePolling();
    navigation_.notificationOfferID = route.offerID;
    navigation_.notificationRoute = route;
    navigation_.offerID = route.offerID;
    changed();
    refreshWhenDue();
}

void WorkspaceAI::selectPage(Page page) {
    navigation_.page = page;
    changed();
    reportCredentialProtection();
    reconcilePolling();
}

void WorkspaceAI::setNotifications(bool enabled) { changeNotifications(enabled); }

// Hiding the workspace discards the draft flag and, since protection requires visibility, reports
// it as off even on the capabilities page.
void WorkspaceAI::setPresented(bool presented) {
    navigation_.visible = presented;
    if (!presented) hasCredentialDraft_ = false;
    changed();
    reportCredentialProtection();
}

void WorkspaceAI::setCredentialDraft(bool draft) { hasCredentialDraft_ = draft; }

// Clears the id that selectOffer set, so this selection no longer counts as coming from a
// notification.
void WorkspaceAI::clickOffer(const std::string& id) {
    navigation_.notificationOfferID.reset();
    navigation_.offerID = id;
    changed();
}

// Applies the route's offer again, so it wins over a selection made in between. The route is then
// dropped, and further calls do nothing until another one arrives.
void WorkspaceAI::consumeNotificationRoute() {
    if (!navigation_.notificationRoute) return;
    navigation_.offerID = navigation_.notificationRoute->offerID;
    navigation_.notificationRoute.reset();
    changed();
}

} // namespace tessory::app
