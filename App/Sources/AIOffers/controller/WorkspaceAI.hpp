#pragma once
// WorkspaceAI: the controller of the AI page. It owns the page's navigation
// state, holds the free-offer store, manages the permission for system
// notifications and the user's switch for offer alerts, posts the three
// kinds of offer alerts (new free models, catalogue events, approaching
// deadlines), runs the 60 s poll that refreshes the store and posts due
// reminders, and turns a click on an alert into opening the page at the offer.
//
// Alerts carry the category "tessory.offer" and the offer's id under
// "offerID"; their identifiers are "tessory.offer.<id>" (new models),
// "tessory.offer.catalog.<id>" and "tessory.offer.deadline.<id>", so one kind
// of alert about one offer replaces the earlier one.
//
// Threads: every member is used on the main thread (the runtime's main
// executor); the notification center's blocking calls run on workers.
// Overlap is refused by `requestingNotifications`, never queued.
// Lifetime: made by create() and owned by a shared_ptr; tasks and callbacks
// hold it weakly. Destruction cancels the poll and every task it started.
// Without `allowsSystemNotifications` the center is never touched.

#include "AIOffers/routes/FreeOfferNotificationRoute.hpp"
#include "AIOffers/store/WorkspaceFreeOffers.hpp"
#include "TessoryPlatform/notifications/DesktopNotificationCenter.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

class WorkspaceAI : public std::enable_shared_from_this<WorkspaceAI> {
public:
    static constexpr std::string_view kNotificationsKey = "ai.freeOffers.runningNotifications.v1";
    static constexpr auto kPollPeriod = std::chrono::seconds(60);
    static constexpr auto kRefreshSpacing = std::chrono::seconds(59);

    enum class Page { capabilities, offers };

    struct Navigation {
        product::ProductLanguage language = product::ProductLanguage::system;
        Page page = Page::capabilities;
        bool visible = false;
        std::optional<std::string> offerID;
        std::optional<FreeOfferNotificationRoute> notificationRoute;
        std::optional<std::string> notificationOfferID;
        bool showsNotifications = false;
        bool notificationsRequested = false;
        bool notificationDenied = false;
        bool requestingNotifications = false;
        friend bool operator==(const Navigation&, const Navigation&) = default;
    };

    struct Dependencies {
        std::shared_ptr<platform::UserDefaults> defaults;
        platform::TaskRuntime runtime;
        // Requires: the clock outlives the controller.
        const platform::Clock* clock = nullptr;
        std::shared_ptr<WorkspaceFreeOffers> offers;
        product::ProductLanguage language = product::ProductLanguage::system;
        std::vector<std::string> preferredLanguages;
        // Dates in alerts are written in this locale and time zone (empty: the
        // process's), unless formatAlertDate writes them.
        std::string locale;
        std::string timeZone;
        // Writes an alert's verification day for the alert's language
        // (English when `english`).
        std::function<std::string(OfferInstant, bool english)> formatAlertDate;
        bool allowsSystemNotifications = true;
        // Made once, by startNotifications().
        std::function<std::shared_ptr<platform::DesktopNotificationCenter>()> makeNotificationCenter;
        std::function<void(bool)> credentialEditorActive;
    };

    static std::shared_ptr<WorkspaceAI> create(Dependencies dependencies);
    ~WorkspaceAI();
    WorkspaceAI(const WorkspaceAI&) = delete;
    WorkspaceAI& operator=(const WorkspaceAI&) = delete;

    const Navigation& navigation() const noexcept { return navigation_; }
    WorkspaceFreeOffers& offers() const noexcept { return *offers_; }
    bool allowsSystemNotifications() const noexcept { return allowsSystemNotifications_; }
    bool hasCredentialDraft() const noexcept { return hasCredentialDraft_; }
    const std::optional<FreeOfferNotificationRoute>& pendingOffer() const noexcept { return pendingOffer_; }
    bool polling() const noexcept { return watch_.has_value(); }
    bool english() const;

    // Called after every change of the navigation.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    // Brings the AI page to the front; answers whether it is shown.
    void setReveal(std::function<bool()> reveal) { reveal_ = std::move(reveal); }
    void setLanguage(product::ProductLanguage language);

    void startNotifications();
    void recheckNotificationAuthorization();
    void refreshOnActivation();
    void revealFromControls();
    void setWorkspacePanelVisible(bool visible);
    void selectOffer(const FreeOfferNotificationRoute& route);
    bool protectsCredentialEntry() const noexcept;
    void reconcilePolling();

    // The content view's actions.
    void selectPage(Page page);
    void setNotifications(bool enabled);
    void setPresented(bool presented);
    void setCredentialDraft(bool draft);
    // The offers page's own writes: a row click, and a consumed alert route.
    void clickOffer(const std::string& id);
    void consumeNotificationRoute();

    // A click on an alert, as the center reports it.
    void receiveResponse(const platform::DesktopNotificationResponse& response);
    void receiveOffer(const FreeOfferNotificationRoute& route);

private:
    explicit WorkspaceAI(Dependencies dependencies);

    bool switchOn() const;
    void changeNotifications(bool enabled);
    void setWatching(bool on);
    void refreshWhenDue();
    void announce(const std::vector<PublishedFreeOffer>& offers);
    void announceWebsiteEvents(const std::vector<PublishedOfferEvent>& events);
    void post(platform::DesktopNotificationRequest request);
    void changed() const;
    void reportCredentialProtection() const;

    static platform::Task<> recheckTask(std::weak_ptr<WorkspaceAI> weak);
    static platform::Task<> requestTask(std::weak_ptr<WorkspaceAI> weak);
    static platform::Task<> pollLoop(std::weak_ptr<WorkspaceAI> weak);
    static platform::Task<> pollCatalog(std::weak_ptr<WorkspaceAI> weak);
    static platform::Task<> announceDeadlines(std::weak_ptr<WorkspaceAI> weak);
    static platform::Task<> postTask(std::shared_ptr<platform::DesktopNotificationCenter> center,
                                     platform::DesktopNotificationRequest request);

    std::shared_ptr<platform::UserDefaults> defaults_;
    platform::TaskRuntime runtime_;
    const platform::Clock& clock_;
    std::shared_ptr<WorkspaceFreeOffers> offers_;
    std::vector<std::string> preferredLanguages_;
    std::string locale_;
    std::string timeZone_;
    std::function<std::string(OfferInstant, bool english)> formatAlertDate_;
    bool allowsSystemNotifications_;
    std::function<std::shared_ptr<platform::DesktopNotificationCenter>()> makeNotificationCenter_;
    std::function<void(bool)> credentialEditorActive_;

    Navigation navigation_;
    std::function<bool()> reveal_;
    bool hasCredentialDraft_ = false;
    std::optional<FreeOfferNotificationRoute> pendingOffer_;
    std::shared_ptr<platform::DesktopNotificationCenter> center_;
    std::stop_source stop_;
    std::optional<platform::DetachedTask> watch_;
    bool workspacePanelVisible_ = false;
    std::function<void()> observer_;
};

} // namespace tessory::app
