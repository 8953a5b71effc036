/*
 * Gathers facts from the panel, the workspace settings, the notes and the injected dependencies,
 * passes them to rule functions, and hands the answers to the views as QVariant maps. State
 * changes end in publish(), which refreshes the dock first, builds one map of values and signals
 * only when that map differs from the last. An expansion goes through requestExpansion(), and the
 * panel's own value comes back through refresh(), so accepted_ and the panel have to be kept in
 * step. Catalogue scans run on a worker thread and return as queued calls marked with a generation
 * number. plan() runs inside the views' sizing, so what it has to announce is posted for later
 * instead of being published at once.
 */
#include "Surface/dashboard/DashboardModel.hpp"

#include "Surface/accounts/AccountNameElision.hpp"
#include "Surface/dashboard/DashboardDockSuggestionCount.hpp"
#include "Surface/base/QtText.hpp"

#include "Dashboard/dock/WorkspaceAppPick.hpp"
#include "Dashboard/cards/WorkspaceCardFrame.hpp"
#include "Dashboard/cards/WorkspaceCardSurface.hpp"
#include "Dashboard/cards/WorkspaceDashboardServices.hpp"
#include "Dashboard/cards/WorkspaceModuleFormat.hpp"
#include "Dashboard/expansion/WorkspaceExpansionGate.hpp"
#include "Notes/controller/WorkspaceNotesController.hpp"
#include "AccountController/ZudoRerazAccountController.hpp"
#include "Dashboard/home/WorkspaceHomeRules.hpp"
#include "Surface/accounts/WorkspaceAccountMoreMenu.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QMetaObject>
#include <QUrl>

#include <limits>

namespace tessory::app {
namespace {

using DashboardModule = foundation::WorkspaceModule;

// Time between two looks at the running programs. updateServices() takes one look before it starts
// the timer, so the dock's running marks do not wait these two seconds when the dashboard appears.
constexpr int kRunningApplicationsIntervalMs = 2000;
// The dashboard's canvas sits 8 below its top and 7 above the dock.
constexpr double kCanvasVerticalInsets = 8 + 7;
// The band the home leaves above the dashboard (the home's view draws it).
constexpr double kHomeCardsBand = 10;
// The page's margin above the home.
constexpr double kHomePageMargin = 10;
// What the home passes for the counts it does not know yet.
constexpr int kHomeAccountItemCount = 6;
// Shared by dashboardLayout(), expandedFits() and cardActions(). The layout on screen and the
// trial that decides whether a card may expand have to count the same plugins, or the trial would
// answer for a different board.
constexpr int kOfficialPluginCount = 1;
// Reported at both refusals in pinApp(): before the application is read back, and again after it,
// so the user gets the same words whichever check said no.
constexpr const char* kDashboardPinNotPermittedText = "当前暂时无法添加 App，请完成当前操作后重试。";


// The words plan() sends to the views with each card. moduleView() reads them back into the
// enumeration and takes a word it does not know for "normal", so a new presentation needs its word
// in both places.
const char* presentationName(foundation::WorkspaceViewportPlan::Presentation presentation) {
    switch (presentation) {
    case foundation::WorkspaceViewportPlan::Presentation::normal: return "normal";
    case foundation::WorkspaceViewportPlan::Presentation::expanded: return "expanded";
    case foundation::WorkspaceViewportPlan::Presentation::compact: return "compact";
    case foundation::WorkspaceViewportPlan::Presentation::icon: return "icon";
    }
    // Reached only by a value outside the enumerators. The switch has no default on purpose of
    // coverage: a compiler that warns about unhandled enumerators can then point at a case that
    // was forgotten.
    return "normal";
}

} // namespace

// What the usage observer asks of the dashboard: activations and the
// application in front translated to catalogue entries, the clock, the store.
class DashboardModel::UsageHost final : public WorkspaceAppUsageObserver::Host {
public:
    // Holds a reference to the dashboard and copies nothing from it, so each call below reads the
    // scan and the dependencies as they are at that moment. A scan that lands later is used
    // without telling the host.
    explicit UsageHost(DashboardModel& owner) : owner_(owner) {}
    // Returns false when there is nothing to subscribe to, so the observer can tell that no
    // activation will come from here.
    bool subscribe(std::function<void(const WorkspaceRunningApplication&)> activated) override {
        if (!owner_.dependencies_.subscribeActivations) return false;
        // The callback is moved into the lambda because it is needed after this call has returned.
        // scan_ is read when an activation arrives, not when the subscription is made, so an
        // application found by a later scan is still matched to its catalogue entry.
        return owner_.dependencies_.subscribeActivations(
            [this, activated = std::move(activated)](const WorkspaceRunningApplication& front) {
                activated(workspaceCatalogueActivation(front, owner_.scan_));
            });
    }
    void unsubscribe() override {
        if (owner_.dependencies_.unsubscribeActivations) owner_.dependencies_.unsubscribeActivations();
    }
    // Empty in two cases: no way to ask was supplied, or nothing is in front. Otherwise the answer
    // goes through the same translation as an activation, so that both name an application alike
    // and can be compared.
    std::optional<WorkspaceRunningApplication> frontmost() const override {
        if (!owner_.dependencies_.frontmostApplication) return std::nullopt;
        auto front = owner_.dependencies_.frontmostApplication();
        if (!front) return std::nullopt;
        return workspaceCatalogueActivation(*front, owner_.scan_);
    }
    // Hands out the dashboard's own list, not a copy. applyScan() replaces its contents, so
    // pointers to single entries must not be kept across a scan.
    const std::vector<WorkspaceAppCandidate>& entries() const override { return owner_.scan_.entries; }
    platform::SwiftDate now() const override { return platform::SwiftDate::fromSystemTime(std::chrono::system_clock::now()); }
    // Stores the encoded record as data bytes under one key. The constructor reads that key back
    // with asData(), so the kind of value written here and the kind read there have to change
    // together; a value of another kind is treated as if nothing had been stored.
    void saveUsage(const WorkspaceAppUsageRecord& usage) override {
        if (!owner_.dependencies_.usageStore) return;
        const auto json = WorkspaceAppUsageRules::encode(usage);
        owner_.dependencies_.usageStore->set(kWorkspaceAppUsageKey,
                                             platform::UserDefaultsValue::data(platform::Bytes(json.begin(), json.end())));
    }
    // From here on the observer drives the dashboard: it asks for a new ranking, starts or cancels
    // a scan, and reads scanned_ and loading_ to know where the catalogue stands. The calls go
    // straight to the dashboard's methods, so their rules, such as the ranking held back while the
    // suggestions are locked, hold here too.
    void refreshRanking(platform::SwiftDate now) override { owner_.refreshRanking(now); }
    void startScan() override { owner_.refreshCatalogue(); }
    void cancelScan() override { owner_.cancelScan(); }
    bool scanned() const override { return owner_.scanned_; }
    bool loading() const override { return owner_.loading_; }

private:
    DashboardModel& owner_;
};

// Connects everything but starts no service itself: the timers only get their intervals and
// updateServices() starts them later. The order counts. The usage host comes before the stored
// usage is read, as its clock and its saving are used there; the tracker is filled before the
// observer receives it; the hooks on the panel are set before the closing publish().
DashboardModel::DashboardModel(PreviewSurfaceModel& model, WorkspaceModel& workspace, Dependencies dependencies,
                               QObject* parent)
    : QObject(parent), model_(model), workspace_(workspace), dependencies_(std::move(dependencies)),
      arrangement_(workspace),
      dock_([this] { return dockFacts(); }), chatGPTCard_([this] { return chatGPTCardLocks(); }),
      userCard_(model, [this] { return userCardLocks(); }, [this](const QString& source) { return text(source); }) {
    runningTimer_.setInterval(kRunningApplicationsIntervalMs);
    musicTimer_.setInterval(std::chrono::milliseconds(kWorkspaceMusicPollInterval));
    weatherTimer_.setInterval(std::chrono::milliseconds(kWorkspaceWeatherRefreshInterval));
    connect(&runningTimer_, &QTimer::timeout, this, [this] { updateRunningPinnedApps(); });
    connect(&musicTimer_, &QTimer::timeout, this, [this] {
        if (dependencies_.pollMusic) dependencies_.pollMusic();
    });
    connect(&weatherTimer_, &QTimer::timeout, this, [this] {
        if (dependencies_.refreshWeather) dependencies_.refreshWeather();
    });
    // Made before the stored record is loaded and before the observer, which keeps working through
    // this object. Both are given the dashboard by reference, so they must not be used once it is
    // gone.
    usageHost_ = std::make_unique<UsageHost>(*this);
    // Without a store the usage simply starts empty and is not kept. With one, a missing key and a
    // value that is not data both leave `stored` empty, and workspaceLoadedUsage() decides what
    // record that gives.
    if (dependencies_.usageStore) {
        std::optional<platform::Bytes> stored;
        if (const auto value = dependencies_.usageStore->object(kWorkspaceAppUsageKey); value && value->asData()) {
            stored = *value->asData();
        }
        auto loaded = workspaceLoadedUsage(stored, usageHost_->now());
        tracker_.usage = std::move(loaded.usage);
        // A record that lost entries while loading is written back at once, so the next start
        // reads the shortened one instead of pruning the same entries again.
        if (loaded.pruned) usageHost_->saveUsage(tracker_.usage);
    }
    observer_ = std::make_unique<WorkspaceAppUsageObserver>(tracker_, *usageHost_);
    // Any change of the workspace may switch a module on or off or unlock the arrangement, so the
    // services and the dock's picker are both looked at again. Values are published from here only
    // when a card's light was really put out.
    connect(&workspace_, &WorkspaceModel::changed, this, [this] {
        updateServices();
        followDockPicker();
        // Unlocking the arrangement or a drag puts the light out.
        if (!allowsCardLight() && light_.clear()) publish();
    });
    // The page stays loaded while the panel hides or leaves the control
    // centre: the services follow the rendered chrome as well.
    chromeObserver_ = model_.renderedMotion().chrome().addObserver([this](const auto&) {
        // Comes before the light and the publishing, as it updates servicesVisible_ and may put
        // out the quick note's lit look.
        updateServices();
        // Leaving full expansion puts the light out.
        if (!allowsCardLight()) light_.clear();
        // Published without a condition, because "servicesVisible" and the dock's hover depend on
        // the chrome. The chrome may change often during a movement; publish() compares the new
        // map with the old one, so steps that alter no value send no signal.
        publish();
    });
    // A narrower panel is refused while it would no longer hold the expanded
    // card; before the screen is measured every width holds it.
    // The expanded card's room in the display's, planned as the canvas plans it.
    model_.workspaceRoomInsufficient = [this](app::WorkspaceModule expanded, double width, double height) {
        // The panel and the planner each have their own module enumeration, and this cast, like
        // the others between them here, goes by the number. Both have to give a module the same
        // value, or the panel would ask about one card and be answered for another.
        return !expandedFits(static_cast<DashboardModule>(expanded), width, height);
    };
    // Tries a width the panel has not taken yet: the screen's largest size stays as the room, and
    // only the preferred width is replaced by the one proposed. The hook above keeps the present
    // preferred width and varies the room instead.
    model_.workspaceHoldsExpandedCard = [this](app::WorkspaceModule expanded, double preferredWidth) {
        const double width = model_.maximumSurfaceWidth();
        const double height = model_.maximumSurfaceHeight();
        if (width <= 0 || height <= 0) return true;
        return expandedFits(static_cast<DashboardModule>(expanded), width, height, preferredWidth);
    };
    // Tells the panel how large the accounts card would be if the home were given this allowance.
    // The answer is empty off the home page, before the screen is measured, and when the plan
    // holds no frame for the accounts, so the caller has to cope with having no size at all.
    model_.workspaceHomeAccountsCard = [this](double allowance) -> std::optional<HomeBodyRoom::CardSize> {
        if (model_.productPage() != "home") return std::nullopt;
        const auto* plan = homePlanAt(allowance);
        const auto* frame = plan ? plan->frames.find(DashboardModule::accounts) : nullptr;
        if (!frame) return std::nullopt;
        return HomeBodyRoom::CardSize{frame->absoluteWidth(), frame->absoluteHeight()};
    };
    // Fills the values once, so that a view bound right after construction finds its keys instead
    // of an empty map.
    publish();
}

// Takes this object out of everything that could still call it. The hooks on the panel capture
// `this` and go first; then the usage observation stops while its host and dependencies still
// exist; then the chrome's observer is removed; the scan's thread is ended last.
DashboardModel::~DashboardModel() {
    model_.workspaceHomeAccountsCard = {};
    model_.workspaceHoldsExpandedCard = {};
    model_.workspaceRoomInsufficient = {};
    observer_->setUsageObservationEnabled(false);
    model_.renderedMotion().chrome().removeObserver(chromeObserver_);
    // A jthread would also stop and join when it is destroyed as a member, but by then other
    // members might already be gone. Joining in the body keeps the whole object alive until the
    // thread is done. A result it posted just before is dropped by Qt, as queued calls to a
    // destroyed receiver are not delivered.
    if (scanThread_.joinable()) {
        scanThread_.request_stop();
        scanThread_.join();
    }
}

// A language supplied from outside wins over the one the panel has resolved. The words and the
// weather's English form are both chosen through this method, so they cannot disagree.
product::ProductLanguage DashboardModel::language() const {
    return dependencies_.language ? dependencies_.language() : model_.resolvedLanguage();
}

foundation::WorkspaceModuleSet DashboardModel::enabledModules() const {
    return workspace_.settings().enabledModules();
}

// The set the cards are planned from. Plans, expansion checks and the arrangement's notice ask for
// this one, while the services, the dock and the plugin questions ask enabledModules(), which is
// what the user switched on. Using one in the place of the other would plan cards or run services
// for a different set.
foundation::WorkspaceModuleSet DashboardModel::boardModules() const {
    return foundation::WorkspaceModuleOrder::unifiedChatGPTBoard(enabledModules());
}

// Runs its steps only on a real change, so repeated reports from the view are harmless. shown_ is
// set before anything else because updateServices(), refresh() and the picker's facts read it;
// with the old value they would still treat the dashboard as being where it was.
void DashboardModel::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    // The dashboard going puts the light out and drops a note's delete
    // question, which would otherwise hold the panel open when the pointer
    // leaves.
    if (!shown) {
        // The result is not looked at, unlike elsewhere, since this method publishes at its end in
        // either case.
        light_.clear();
        if (auto* notes = notesController(); notes && notes->deleteConfirmationCandidate()) {
            notes->setDeleteConfirmationCandidate(std::nullopt);
        }
    }
    // Coming on screen reads the stored order again, so an order another
    // process wrote (or one that could not be read) does not refuse drags
    // until a restart; notes work that holds the workspace keeps the notes open.
    if (shown) {
        // Read before the expansion request below, so that a request made on coming back works
        // with the stored order and not with the one from the last showing.
        workspace_.reloadArrangement();
        if (auto* notes = notesController(); notes && notes->blocksWorkspaceDeparture()) {
            requestExpansion(QStringLiteral("notes"), true);
        }
    }
    updateServices();
    publish();
}

// The order of the values is that of the struct's fields. Being shown is not enough: the page
// stays loaded while the panel is hidden, so the chrome has to be visible as well, and the stage
// it is going to has to be the control centre.
WorkspaceDashboardServiceFacts DashboardModel::serviceFacts() const {
    const auto& chrome = model_.renderedMotion().chrome().value();
    return {shown_ && chrome.isVisible, chrome.targetStage == boundary::SurfaceStage::controlCenter, enabledModules()};
}

// Brings the timers in line with what is visible and switched on. It may be called as often as
// something changes: a service already in the wanted state is left alone, so repeated calls cause
// no extra polls.
void DashboardModel::updateServices() {
    // Use is counted while the applications module is enabled, from the
    // dashboard's first showing on (so start-up reads no applications).
    everShown_ = everShown_ || shown_;
    // Leaving the screen (hidden, or another stage) puts the field's lit look out.
    const bool visible = workspaceServicesVisible(serviceFacts());
    // Acts on the step from visible to hidden only, which is why the old value is compared before
    // it is overwritten on the next line. Swapping the two lines would leave the quick note's
    // field lit after the panel is gone.
    if (servicesVisible_ && !visible) setQuickNotesFocused(false);
    servicesVisible_ = visible;
    observer_->setUsageObservationEnabled(everShown_ && enabledModules().contains(foundation::WorkspaceModule::apps));
    const auto services = workspaceDashboardServices(serviceFacts());
    // The timer itself is the record of whether a service runs. Two calls in a row with `on` true
    // therefore run `first` once, and `last` runs only for a service that had been started. An
    // empty function for either one is skipped.
    const auto toggle = [](QTimer& timer, bool on, const std::function<void()>& first,
                           const std::function<void()>& last = {}) {
        if (on == timer.isActive()) return;
        if (!on) {
            timer.stop();
            if (last) last();
            return;
        }
        // One run right away, then the timer: a timer alone would deliver its first result a whole
        // interval after the dashboard appeared.
        if (first) first();
        timer.start();
    };
    // The service also needs something that can list the running programs; without it the timer
    // would wake every two seconds for a method that returns at once.
    toggle(runningTimer_, services.applications && dependencies_.running != nullptr,
           [this] { updateRunningPinnedApps(); });
    toggle(musicTimer_, services.music, dependencies_.pollMusic, dependencies_.stopMusic);
    toggle(weatherTimer_, services.weather, dependencies_.refreshWeather, dependencies_.stopWeather);
    // The first scan waits until the applications are needed. Once a scan has landed, scanned_
    // keeps later showings from repeating it. loading_ has to be asked too, because
    // refreshCatalogue() stops a scan in progress, and frequent calls here would keep starting it
    // over.
    if (services.applications && !scanned_ && !loading_) refreshCatalogue();
}

// Does nothing when no scan is under way. Otherwise it waits for the worker to end and moves the
// generation on. For example, when scan 5 has posted its result but it is not yet applied, the
// generation becomes 6 and applyScan() turns the result of 5 away. The catalogue of the last
// finished scan stays in use.
void DashboardModel::cancelScan() {
    if (!loading_) return;
    if (scanThread_.joinable()) {
        scanThread_.request_stop();
        scanThread_.join();
    }
    // A result already posted no longer counts.
    if (generation_ < std::numeric_limits<std::uint64_t>::max()) ++generation_;
    loading_ = false;
    publish();
}

// While locked, the suggestions keep their order, so an icon does not move under the user's hand.
// Rankings asked for meanwhile are not queued one by one: a single flag remembers them, and
// unlocking ranks once with the time of the unlocking.
void DashboardModel::setSuggestionsLocked(bool locked) {
    if (locked == suggestionsLocked_) return;
    suggestionsLocked_ = locked;
    if (!locked && rankingPending_) refreshRanking(usageHost_->now());
}

// Ranks the catalogue's entries by recorded use and publishes only when the order or the entries
// differ from the last ranking. While the suggestions are locked it merely notes that a ranking is
// due.
void DashboardModel::refreshRanking(platform::SwiftDate now) {
    if (suggestionsLocked_) {
        rankingPending_ = true;
        return;
    }
    rankingPending_ = false;
    // The application in front counts as just used before it is counted.
    auto recent = scan_.lastUsed;
    // `recent` is a copy, so counting the front application as just used does not alter what the
    // scan reported. An entry has to match by path and by identifier; the front application's
    // identifier is compared as it is, so it is expected in lower case already.
    if (const auto& front = tracker_.frontmost) {
        for (const auto& entry : scan_.entries) {
            if (!entry.offersSuggestions || entry.path != front->path ||
                WorkspaceAppUsageRules::lowercased(entry.identifier) != front->identifier) {
                continue;
            }
            auto& date = recent[entry.path];
            // The later of the two dates stays. With a last use recorded at 100 and the
            // application in front since 160, the entry counts as used at 160; with 200 recorded,
            // the 200 remains.
            if (date.secondsSinceReferenceDate < front->since.secondsSinceReferenceDate) date = front->since;
            break;
        }
    }
    auto ranked = WorkspaceAppUsageRules::rank(scan_.entries, tracker_.usage, recent, tracker_.observedPathByID, now);
    // Rankings are asked for more often than they change. Leaving here spares the dock and the
    // views a rebuild for the same list.
    if (ranked == ranked_) return;
    ranked_ = std::move(ranked);
    publish();
}

// Starts a new scan in place of any that is running. The old worker is asked to stop and joined
// first, on the thread that called, so how long this takes depends on how soon the scan notices
// the request. The method returns before the new result exists; applyScan() receives it later.
void DashboardModel::refreshCatalogue() {
    if (scanThread_.joinable()) {
        scanThread_.request_stop();
        scanThread_.join();
    }
    // The counter never wraps, so an old result can never pass for a new one.
    if (generation_ == std::numeric_limits<std::uint64_t>::max()) {
        // With the counter used up no further scan is started. The catalogue stays as it was, and
        // the loading mark is taken back so that the views do not wait for a result.
        loading_ = false;
        publish();
        return;
    }
    const auto generation = ++generation_;
    loading_ = true;
    publish();
    // The environment and the reading function are copied into the thread, so the worker does not
    // read dependencies_ while the GUI thread may be using it. `this` is used in the worker only
    // as the receiver of the posted call.
    scanThread_ = std::jthread([this, generation, environment = dependencies_.environment,
                                read = dependencies_.scanApplications](std::stop_token stop) {
        auto scan = read ? read(environment, stop) : scanWorkspaceApplications(environment, stop);
        // A scan that was told to stop may have returned a partial list. It is dropped here,
        // before it could be posted as if it were complete.
        if (stop.stop_requested()) return;
        // The destructor joins this thread first, so `this` outlives the post.
        QMetaObject::invokeMethod(
            this, [this, generation, scan = std::move(scan)]() mutable { applyScan(generation, std::move(scan)); },
            Qt::QueuedConnection);
    });
}

// Runs on the dashboard's own thread through the queued call, so it may change members without a
// lock. Only the result of the newest generation is taken; from there the default pins, the
// searchable list, the ranking and the values are brought up to date in turn.
void DashboardModel::applyScan(std::uint64_t generation, WorkspaceApplicationScan scan) {
    if (generation != generation_) return; // a later scan superseded it
    scan_ = std::move(scan);
    scanned_ = true;
    loading_ = false;
    // Default applications are pinned only when the controller still wants them and the scan found
    // something. An empty scan leaves the question open, so that a later, fuller scan can still
    // supply them.
    if (dependencies_.apps && dependencies_.apps->needsDefaultApps() && !scan_.entries.empty()) {
        std::vector<WorkspacePinnedAppsController::SeedCandidate> seeds;
        // The names are looked up in the scanned entries, so a listed application that the scan
        // did not find yields no pin. A seed carries the path and the identifier the catalogue
        // has, not the name searched for.
        for (const auto& candidate : matchingWorkspaceAppNames(
                 scan_.entries, {"chatgpt", "claude code", "claude", "grok bot", "deepseek harness", "antigravity",
                                 "cursor", "notion"})) {
            seeds.push_back({candidate.path, candidate.identifier});
        }
        dependencies_.apps->seedDefaultApps(seeds);
    }
    // The list has its own signal. The ranking may be held back by the lock or come out the same
    // and then publishes nothing, so the publish() after it is still needed: it is what takes
    // "loading" back and reports "limited".
    rebuildCatalogue();
    refreshRanking(usageHost_->now());
    publish();
}

// The same text again is ignored. Otherwise the filtered list goes out first through its own
// signal, then the values with the new "query".
void DashboardModel::setQuery(const QString& query) {
    const auto next = query.toStdString();
    if (next == query_) return;
    query_ = next;
    rebuildCatalogue();
    publish();
}

// Builds the searchable list from the last scan and the current query. An entry without a known
// icon, or whose icon has no file in the icon folders, gets an empty icon string and is still
// listed.
void DashboardModel::rebuildCatalogue() {
    QVariantList list;
    for (const auto& candidate : filteredWorkspaceApplications(scan_.entries, query_)) {
        QString icon;
        if (const auto found = scan_.iconByPath.find(candidate.path); found != scan_.iconByPath.end()) {
            if (auto file = workspaceApplicationIconFile(found->second, dependencies_.icons)) {
                icon = QUrl::fromLocalFile(QString::fromStdString(file->string())).toString();
            }
        }
        list.push_back(QVariantMap{{"name", qtText(candidate.name)},
                                   {"identifier", qtText(candidate.identifier)},
                                   {"path", QString::fromStdString(candidate.path)},
                                   {"icon", icon},
                                   {"offersSuggestions", candidate.offersSuggestions}});
    }
    // Comparing the finished lists keeps a view's model, and with it the scroll position, from
    // being reset when a longer query or a new scan finds the same applications.
    if (list == catalogue_) return;
    catalogue_ = std::move(list);
    emit catalogueChanged();
}

// Read anew at each question, since the three conditions can change without the dashboard hearing
// of it. A workspace value that is missing reads as false in a QVariantMap, so without the key the
// arrangement counts as locked.
bool DashboardModel::permitsDockUse() const {
    return dashboardDockUsable({.arrangementUnlocked = workspace_.values().value("arrangementUnlocked").toBool(),
                                .updateInstallationLocked = model_.updateInstallationLocked(),
                                .departureBlocked = model_.workspaceDepartureBlocked()});
}

// Takes its answer about adding from dockFacts(), so the dock and the pin action follow one rule.
// "showsAddButton" comes from the dock's last published values and is as current as the last
// refresh.
bool DashboardModel::permitsAppSelection(bool fromDetail) const {
    return workspacePermitsAppSelection(
        {.canAddSuggestedApp = dockFacts().canAddSuggestedApp,
         .fromDetail = fromDetail,
         .dockPickerShown = model_.workspaceDockPickerPresented(),
         .showsAddButton = dock_.values().value("showsAddButton").toBool()});
}

// Pins the application with this path from the catalogue. If the controller can take no
// application it returns without a word; if the moment does not allow it, the refusal is reported.
// A path that is not in the last scan does nothing, because only scanned entries are accepted.
void DashboardModel::pinApp(const QString& path, bool fromDetail) {
    if (!dependencies_.apps || !dependencies_.apps->canAddApp()) return;
    if (!permitsAppSelection(fromDetail)) {
        dependencies_.apps->reportFailure(kDashboardPinNotPermittedText);
        return;
    }
    for (const auto& candidate : scan_.entries) {
        if (candidate.path != path.toStdString()) continue;
        try {
            // Reads the application again before pinning, as it may have been changed or removed
            // since the scan. A failure is thrown as WorkspaceNativeError and shown in its own
            // words, and nothing is pinned.
            const auto confirmed = confirmWorkspaceApplicationSelection(candidate, dependencies_.environment);
            // Asked again: the application was read back meanwhile.
            if (!permitsAppSelection(fromDetail)) {
                dependencies_.apps->reportFailure(kDashboardPinNotPermittedText);
                return;
            }
            dependencies_.apps->add(confirmed, candidate.identifier);
        } catch (const WorkspaceNativeError& error) {
            dependencies_.apps->reportFailure(error.text());
        }
        // Also reached after a failed confirmation. The return ends the search, as one entry with
        // the path has been dealt with.
        updateRunningPinnedApps();
        return;
    }
}

// Compares the pinned applications' programs with those running now. It runs on the timer and
// after a pin, and needs both the pinned list and something that lists the running programs.
void DashboardModel::updateRunningPinnedApps() {
    if (!dependencies_.apps || !dependencies_.running) return;
    const auto& pinned = dependencies_.apps->apps();
    std::vector<std::optional<WorkspaceExecutableFile>> executables;
    executables.reserve(pinned.size());
    // Kept in step with `pinned` by position: an application whose program cannot be found leaves
    // an empty place instead of being skipped. With three pins and the second not found, the list
    // is first, empty, third; leaving the gap out would give the third one's state to the second.
    for (const auto& app : pinned) executables.push_back(workspacePinnedExecutable(app, dependencies_.environment));
    auto next = runningPinnedAppIDs(pinned, executables, dependencies_.running->runningExecutables());
    if (next == running_) return; // no redraw when nothing changed state
    running_ = std::move(next);
    publish();
}

// The picker follows the width of the cards' content in the layout for this dashboard width, not
// the dashboard's full width, so it lines up with the cards.
double DashboardModel::dockPickerWidth(double dashboardWidth) const {
    return workspaceDockPickerWidth(dashboardLayout(dashboardWidth).contentWidth());
}

double DashboardModel::dockPickerHeight(double room, double contentHeight, double pickerBottom,
                                        const QVariantList& cardTops) const {
    std::vector<double> tops;
    tops.reserve(static_cast<std::size_t>(cardTops.size()));
    for (const auto& top : cardTops) {
        bool number = false;
        const double value = top.toDouble(&number);
        if (number) tops.push_back(value);
    }
    return workspaceDockPickerHeight(room, contentHeight, pickerBottom, tops);
}

// The one place that turns a width into the dashboard's layout, so that plan(), the trials and the
// picker measure alike.
foundation::WorkspaceLayout DashboardModel::dashboardLayout(double width) const {
    foundation::WorkspaceLayoutCounts counts;
    counts.pluginCount = kOfficialPluginCount;
    counts.accountItemCount = kHomeAccountItemCount;
    if (dependencies_.apps) counts.pinnedAppCount = static_cast<int>(dependencies_.apps->apps().size());
    // The home always has the accounts' footer: the plugins are inline while on.
    const bool pluginsOn = enabledModules().contains(DashboardModule::plugins);
    const bool news = dependencies_.showsDailyNews && dependencies_.showsDailyNews();
    // A width of 0 or less, as a view may have before it is sized, is raised to 1. Without a
    // source for the daily news the last flag is true, the same as with the news switched off.
    return foundation::WorkspaceLayout::dashboard(std::max(width, 1.0), counts, {true, true, pluginsOn, !news});
}

// Asks whether the module could show its detail at the size the canvas planned last. canExpand()
// asks the same for the largest size the panel could take; requestExpansion() passes both answers
// to the decision.
bool DashboardModel::viewportPermitsExpansion(DashboardModule module) {
    if (!boardModules().contains(module)) return false;
    // Not measured yet: every board module may expand.
    if (lastWidth_ <= 0 || lastHeight_ <= 0) return true;
    // A trial only: accepted_ and the last frames are left as they are, so a refusal has nothing
    // to undo.
    const auto& trial = plans_.plan(dashboardLayout(lastWidth_), lastHeight_, workspace_.arrangement().order(),
                                    boardModules(), module);
    return trial.permitsDetail();
}

// An empty module asks whether the open card may close. Closing needs no room, and the card
// already open has been granted its room, so neither is planned again; another module has to fit
// the largest panel.
bool DashboardModel::canExpand(std::optional<DashboardModule> module) const {
    const auto facts = model_.workspaceFacts();
    const std::optional<app::WorkspaceModule> target =
        module ? std::optional(static_cast<app::WorkspaceModule>(*module)) : std::nullopt;
    // The room the panel could give at its largest.
    const bool fits = !module || module == accepted_ ||
                      expandedFits(*module, model_.maximumSurfaceWidth(), model_.maximumSurfaceHeight());
    return WorkspaceNavigationGates::permitsCardTransition(facts, target, true, fits);
}

// Plans the home with the module expanded in a given room and reports whether the detail may be
// shown. It builds its own request, because here the panel's size is a supposition, whereas
// dashboardLayout() starts from a width the view really has.
bool DashboardModel::expandedFits(DashboardModule module, double width, double height,
                                  std::optional<double> preferredWidth) const {
    const auto facts = model_.workspaceFacts();
    // The panel's present preferred width, unless the caller tries another one, as the check for a
    // narrower panel does.
    const double preferred = preferredWidth.value_or(model_.workspacePreferredWidth());
    {
        const int pinned = dependencies_.apps ? static_cast<int>(dependencies_.apps->apps().size()) : 0;
        const foundation::WorkspaceLayout shell(width, preferred, true, {}, false);
        // The dock takes height from the cards, so it is sized first, from the panel width the
        // shell arrives at. It counts only on the home page, with no modal open and the
        // applications switched on.
        const foundation::WorkspaceLauncherDock dock(shell.panelWidth, height, pinned,
                                                     facts.homePage && !model_.hasNaturalModal() &&
                                                         enabledModules().contains(DashboardModule::apps),
                                                     0, true);
        foundation::WorkspaceViewportPlan::HomeRequest request;
        request.availableWidth = width;
        // The home draws its cards below a band of its own: the room left
        // under it, as the canvas has it.
        request.availableHeight = height - dock.size.height - kHomeCardsBand;
        // From here the request repeats the choices of the canvas: the same order, the same board,
        // the same counts. If they drift apart, a card could be allowed here and then refused when
        // the canvas plans it. With a room of 900, a dock of 100 and the band of 10, the height
        // available above is 790.
        request.preferredWidth = preferred;
        request.order = workspace_.arrangement().order();
        request.enabledModules = boardModules();
        request.expandedModule = module;
        request.counts.accountItemCount = kHomeAccountItemCount;
        request.counts.pinnedAppCount = pinned;
        request.counts.pluginCount = kOfficialPluginCount;
        request.pinsNotesToTrailingEdge = true;
        request.compactAppEntry = true;
        request.inlineChatGPTPlugins = enabledModules().contains(DashboardModule::plugins);
        // The body the surface gives the home, grown by what its cards asked
        // for: the room the canvas plans in.
        request.bodyHeight =
            foundation::WorkspaceLauncherDock::homeBodyHeight + model_.homeBodyAllowance() - kHomeCardsBand;
        // Only the verdict leaves this method; the frames of the trial are not used.
        return foundation::WorkspaceViewportPlan::home(request).permitsDetail();
    }
}

// Takes the taller of the panel's dock and the one drawn here, so the home is not given height
// that either of them needs.
double DashboardModel::homeHeight(double offered) const {
    // The panel sizes the home with its own dock; the one the dashboard
    // draws stands in while the screen is not known.
    const double dock = std::max(model_.workspaceLauncherDock(true).size.height,
                                 dock_.values().value(QStringLiteral("height")).toDouble());
    return workspaceHomeHeight(offered, dock, model_.homeBodyAllowance(), model_.maximumSurfaceHeight());
}

// Turns an allowance into the height the canvas plans with. For a body of 500 the page's margin
// takes 10, the band 10 and the canvas's insets 15, which leaves 465.
double DashboardModel::homeCanvasHeight(double allowance) const {
    // The panel gives the home its body and the dock under it, within the
    // screen; the canvas has the body less the page's 10, the band above
    // the cards and its own insets.
    const double dock = model_.workspaceLauncherDock(true).size.height;
    // A negative allowance counts as none, and the body cannot outgrow the screen less the dock.
    const double body = std::min(foundation::WorkspaceLauncherDock::homeBodyHeight + std::max(allowance, 0.0),
                                 model_.maximumSurfaceHeight() - dock);
    // On a very low screen the insets can exceed the body; the planner is then given 0 and not a
    // negative height.
    return std::max(body - kHomePageMargin - kHomeCardsBand - kCanvasVerticalInsets, 0.0);
}

// The home's plan for an allowance that is being considered. It uses homePlans_ and not plans_, so
// trying several allowances does not mix with the plans made for the screen. Null means that the
// screen is not measured yet. The callers read the plan before they ask for another.
const foundation::WorkspaceViewportPlan* DashboardModel::homePlanAt(double allowance) {
    // Before the screen is measured the home has no size to plan for.
    if (model_.maximumSurfaceWidth() <= 0 || model_.maximumSurfaceHeight() <= 0) return nullptr;
    // The width the panel gives the home when expanded, not lastWidth_, which may be a size the
    // view is only passing through.
    const double width = foundation::WorkspaceLayout::dashboardWidth(model_.productExpandedSurfaceWidth());
    return &homePlans_.plan(dashboardLayout(width), homeCanvasHeight(allowance), workspace_.arrangement().order(),
                            boardModules(), accepted_);
}

// Runs after the sizing that queued it. The flag is taken back first, so that a plan made from now
// on can queue the next question. The page is asked again because it may have changed while the
// call waited.
void DashboardModel::askForHomePlan() {
    homePlanAskQueued_ = false;
    if (model_.productPage() != "home") return;
    const bool expandsAnother = accepted_.has_value() && *accepted_ != DashboardModule::accounts;
    // True when the home needs no more height at this allowance. Without a plan it is true as
    // well, so an unmeasured screen never leads to a request.
    const auto holds = [&](double allowance) {
        const auto* plan = homePlanAt(allowance);
        return !plan || !HomeBodyRoom::plannerAsks(plan->requiredHeight, homeCanvasHeight(allowance), expandsAnother);
    };
    // The present allowance is tried first; if it is enough, nothing is asked and the panel's size
    // stays. Otherwise the smallest sufficient allowance below the ceiling is looked for with the
    // same test.
    if (holds(model_.homeBodyAllowance())) return;
    model_.askHomeAllowance(HomeBodyRoom::Asker::planner,
                            HomeBodyRoom::leastAllowance(model_.homeRoomCeiling(), holds));
}

notes::WorkspaceNotesController* DashboardModel::notesController() const {
    return dependencies_.notes ? dependencies_.notes() : nullptr;
}

// Writes the expansion to the panel only when it differs. Updating the facts can call back into
// refresh(), so an update that changes nothing would cause needless work.
void DashboardModel::setPanelExpansion(std::optional<DashboardModule> module) {
    const std::optional<app::WorkspaceModule> value =
        module ? std::optional(static_cast<app::WorkspaceModule>(*module)) : std::nullopt;
    if (model_.workspaceExpandedModule() == value) return;
    model_.updateWorkspaceFacts([&](WorkspaceNavigationFacts& facts) { facts.expandedModule = value; });
}

// Plans the cards for the view's size and returns one entry per card to draw. It is called while
// the views are being sized, so a publish() in here could change values they are reading; both
// places that need one post it to run afterwards.
QVariantList DashboardModel::plan(double width, double height) {
    // A new size takes back the need-more-space notice.
    if ((width != lastWidth_ || height != lastHeight_) && detailNeedsMoreSpace_) {
        detailNeedsMoreSpace_ = false;
        QMetaObject::invokeMethod(this, [this] { publish(); }, Qt::QueuedConnection);
    }
    // Remembered as given, also when 0 or negative, since viewportPermitsExpansion() takes such a
    // size for "not measured". Only the height handed to the planner is raised to 0.
    lastWidth_ = width;
    lastHeight_ = height;
    const auto layout = dashboardLayout(width);
    const auto& plan = plans_.plan(layout, std::max(height, 0.0), workspace_.arrangement().order(),
                                   boardModules(), accepted_);
    lastPlanInsufficient_ = plan.mode == foundation::WorkspaceViewportPlan::Mode::insufficientSpace;
    // The home grows for the height its plan requires (the accounts card
    // below its minimum), asked after the views' update that planned it:
    // growing from inside their sizing would plan again before they are done.
    // The plan that asks is the home's at the size the panel gives it, not
    // this one: a home made anew plans 420 or 760 by 32 before it has its
    // size, and the panel passes through heights on its way.
    if (model_.productPage() == "home" && !homePlanAskQueued_) {
        // One question is enough for many plans: while one is waiting, further calls queue none.
        // askForHomePlan() takes the mark back.
        homePlanAskQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { askForHomePlan(); }, Qt::QueuedConnection);
    }
    lastPromotion_ = plan.promotionFrame ? QVariantMap{{"x", plan.promotionFrame->x},
                                                       {"y", plan.promotionFrame->y},
                                                       {"width", plan.promotionFrame->width},
                                                       {"height", plan.promotionFrame->height}}
                                         : QVariantMap{};
    // An empty map stands for a plan without a shelf. cardDrawsOwnSurface() looks at exactly that,
    // so the map must be cleared when the shelf goes and not left at its last place.
    lastShelf_ = plan.launcherShelf ? QVariantMap{{"x", plan.launcherShelf->x},
                                                  {"y", plan.launcherShelf->y},
                                                  {"width", plan.launcherShelf->width},
                                                  {"height", plan.launcherShelf->height}}
                                    : QVariantMap{};
    // Gives the arrangement the same order, layout, height, modules and expansion that this plan
    // was made from, so that a drag is worked out on the board the user sees.
    arrangement_.planned({workspace_.arrangement().order(), layout, std::max(height, 0.0), boardModules(), accepted_});
    if (!(plan.frames == lastFrames_)) {
        // A new plan puts the light out until the pointer moves again.
        lastFrames_ = plan.frames;
        // The new frames are stored before this, so the pointer's next movement is measured
        // against them. Nothing is posted when no light was on.
        if (light_.clear()) QMetaObject::invokeMethod(this, [this] { publish(); }, Qt::QueuedConnection);
    }
    QVariantList cards;
    // Goes by the order on screen. A module without a frame or a presentation is left out, so the
    // list can be shorter than the order.
    for (const auto module : plan.visualOrder) {
        const auto* frame = plan.frames.find(module);
        const auto* presentation = plan.presentations.find(module);
        if (frame == nullptr || presentation == nullptr) continue;
        // Which view draws the card, decided with the expansion this plan
        // was made for, so a card never shows a body its frame was not
        // planned for while the next plan is on its way.
        const auto name = qtText(foundation::workspaceModuleRaw(module));
        cards.push_back(QVariantMap{{"module", name},
                                    {"x", frame->x},
                                    {"y", frame->y},
                                    {"width", frame->width},
                                    {"height", frame->height},
                                    {"presentation", presentationName(*presentation)},
                                    {"view", moduleView(name, presentationName(*presentation))},
                                    {"expansionInForce", accepted_ == module}});
    }
    return cards;
}

int DashboardModel::cardMotion(bool orderChanged, bool expansionChanged) const {
    return workspaceCardMotionMilliseconds(orderChanged, expansionChanged,
                                           model_.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion);
}

QVariantMap DashboardModel::cardGlide(bool orderChanged, bool expansionChanged, bool dragSourceChanged,
                                      bool dragged) const {
    const auto glide = workspaceCardGlide(
        {.orderChanged = orderChanged,
         .expansionChanged = expansionChanged,
         .dragSourceChanged = dragSourceChanged,
         .dragged = dragged,
         .reduceMotion = model_.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion});
    return {{"milliseconds", glide.milliseconds}, {"easesOut", glide.easesOut}};
}

// An unknown name draws its own surface, so a card is not left without a background. For a known
// one the shelf of the last plan decides along with the drag, so the answer belongs to the plan()
// made last.
bool DashboardModel::cardDrawsOwnSurface(const QString& module, bool dragActive) const {
    const auto parsed = foundation::workspaceModuleFromRaw(module.toStdString());
    return !parsed || workspaceCardDrawsOwnSurface(*parsed, !lastShelf_.isEmpty(), dragActive);
}

// The gate for changing which card is expanded. An empty name asks to close the open card; an
// unknown name is refused before anything is touched. All facts are collected first, one function
// decides, and only then are the panel, the notes and the music told. explicitNotesRead also marks
// a request that is spoken to the user when refused; refresh() passes false.
bool DashboardModel::requestExpansion(const QString& name, bool explicitNotesRead) {
    std::optional<DashboardModule> requested;
    if (!name.isEmpty()) {
        requested = foundation::workspaceModuleFromRaw(name.toStdString());
        if (!requested) return false;
    }
    auto* notes = notesController();
    const auto before = accepted_;
    WorkspaceExpansionFacts facts;
    facts.accepted = before;
    facts.requested = requested;
    facts.explicitNotesRead = explicitNotesRead;
    facts.arrangementUnlocked = workspace_.values().value("arrangementUnlocked").toBool();
    facts.dragActive = workspace_.arrangement().hasSession();
    // Closing a card, or asking for the one already open, needs no trial plan and counts as
    // permitted.
    facts.viewportPermits = !requested || requested == before || viewportPermitsExpansion(*requested);
    facts.canExpand = canExpand(requested);
    // Without a notes controller the panel's own answer about leaving the workspace stands in; the
    // facts that only the notes know then keep their defaults.
    facts.notesBlocksDeparture = notes ? notes->blocksWorkspaceDeparture() : model_.workspaceDepartureBlocked();
    if (notes) {
        facts.notesRequiresInitialRead = notes->requiresInitialRead();
        facts.notesBusy = notes->busy();
        facts.notesEditing = notes->editor().isEditing;
        facts.notesRecoveredDraft = notes->editor().recoveredDraft.has_value();
    }
    const auto decision = workspaceExpansionDecision(facts);
    // Whoever holds the workspace gives the reason: the notes when they exist, otherwise the
    // panel.
    if (decision.reportsBlockedDeparture) {
        if (notes) notes->reportBlockedDeparture();
        else model_.reportBlockedWorkspaceDeparture();
    }
    // The arrangement or a card's drag holds the cards: a change the user
    // asked for is told why it did not happen.
    using Outcome = WorkspaceExpansionDecision::Outcome;
    if ((decision.outcome == Outcome::refusedUnlocked || decision.outcome == Outcome::refusedDragging) &&
        explicitNotesRead && requested != before) {
        model_.reportBlockedWorkspaceDeparture();
    }
    // The panel's answer comes back through refresh(), which must not start
    // another request meanwhile.
    const bool outer = !requesting_;
    // Only the outermost call takes the mark back. If setting the panel's value led to a second
    // request, that one would find the mark set, get `outer` false and leave it standing, so
    // refresh() stays quiet until the first request is finished.
    requesting_ = true;
    if (!decision.accepted()) {
        // Remembered for the views as "detailNeedsMoreSpace". It lasts until a plan with another
        // size, an accepted request that clears it, or a value adopted from the panel.
        if (decision.setsNeedsMoreSpace) detailNeedsMoreSpace_ = true;
        // The panel's value goes back to the expansion in force.
        setPanelExpansion(before);
        model_.setWorkspaceDetailPresented(decision.detailPresented);
        if (outer) requesting_ = false;
        publish();
        return false;
    }
    // Set before the panel is told. When the panel's answer arrives in refresh(), the two values
    // already agree and no further request comes of it.
    accepted_ = requested;
    setPanelExpansion(requested);
    model_.setWorkspaceDetailPresented(decision.detailPresented);
    if (decision.clearsNeedsMoreSpace) detailNeedsMoreSpace_ = false;
    if (decision.cancelsMusicBrowsing && dependencies_.cancelMusicBrowsing) dependencies_.cancelMusicBrowsing();
    // A delete question belongs to the notes as they were shown; it is dropped where the decision
    // says so, and the notes are told only if there is a question.
    if (decision.resetsDeleteCandidate && notes && notes->deleteConfirmationCandidate()) {
        notes->setDeleteConfirmationCandidate(std::nullopt);
    }
    if (decision.refreshesNotes && notes) notes->refresh();
    if (outer) requesting_ = false;
    // Last, with the mark taken back, so that the views get the expansion, the notice and the
    // notes' changes in one go.
    publish();
    return true;
}

// What a press on a card's detail does. The entry rule chooses between nothing, the files' own
// page and an expansion. The result is true only for an accepted expansion, so opening the files
// page also returns false. An empty name is passed on as "no module".
bool DashboardModel::presentDetail(const QString& name) {
    const std::optional<DashboardModule> module =
        name.isEmpty() ? std::nullopt : foundation::workspaceModuleFromRaw(name.toStdString());
    if (!name.isEmpty() && !module) return false;
    WorkspaceDetailEntryFacts facts;
    facts.arrangementUnlocked = workspace_.values().value("arrangementUnlocked").toBool();
    facts.dragActive = workspace_.arrangement().hasSession();
    facts.utilityActionsDisabled = model_.updateInstallationLocked();
    switch (workspaceDetailEntry(module, facts)) {
    case WorkspaceDetailEntry::nothing: return false;
    case WorkspaceDetailEntry::openFilesPage:
        // The quit question holds the page where it is.
        if (model_.userQuitConfirmation().state == UserQuitConfirmation::State::inactive) model_.setProductPage("files");
        return false;
    case WorkspaceDetailEntry::requestExpansion: {
        // A press is the user's own wish, so a refusal is explained and the notes are read.
        const bool accepted = requestExpansion(name, true);
        if (accepted && module == DashboardModule::clipboard) {
            // The clipboard's card, once open, takes the keyboard for its
            // list; its page follows.
            model_.focusWorkspaceClipboardCard();
            if (dependencies_.openClipboardPage) dependencies_.openClipboardPage();
        }
        return accepted;
    }
    }
    return false;
}

// Has its own signal and is not part of the values, so the field gaining or losing the keyboard
// does not rebuild the whole map.
void DashboardModel::setQuickNotesFocused(bool focused) {
    if (focused == quickNotesFocused_) return;
    quickNotesFocused_ = focused;
    emit quickNotesFocusedChanged();
}

// The field gives up the keyboard before the notes are expanded, so the expansion is not judged
// with the quick note still being written. The notes are told directly only if the panel could
// clear the focus.
bool DashboardModel::openNotesList() {
    setQuickNotesFocused(false);
    // The panel takes the keyboard from the field, and the notes hear at once
    // that the quick note lost it (the field's own report follows later).
    if (const auto& clear = model_.presentationHooks().clearFocusedView) {
        clear();
        if (auto* notes = notesController()) notes->setQuickEditorFocused(false);
    }
    return requestExpansion(QStringLiteral("notes"), true);
}

// An unknown name counts as locked, so a tile that cannot be identified takes no press. A known
// one is held by a drag, by notes that keep the workspace, or by an installing update, as the rule
// weighs them.
bool DashboardModel::tileLocked(const QString& name) const {
    const auto module = foundation::workspaceModuleFromRaw(name.toStdString());
    if (!module) return true;
    auto* notes = notesController();
    return workspaceTileLocked(
        *module, {workspace_.arrangement().hasSession(),
                  notes ? notes->blocksWorkspaceDeparture() : model_.workspaceDepartureBlocked(),
                  model_.updateInstallationLocked()});
}

// Any word but "compact" and "icon" counts as normal here, "expanded" included. The credit also
// depends on there being a weather reading to show.
bool DashboardModel::tileShowsWeatherAttribution(const QString& name, const QString& presentation) const {
    const auto module = foundation::workspaceModuleFromRaw(name.toStdString());
    if (!module) return false;
    using Presentation = foundation::WorkspaceViewportPlan::Presentation;
    const auto planned = presentation == "compact" ? Presentation::compact
                         : presentation == "icon"  ? Presentation::icon
                                                   : Presentation::normal;
    const auto facts = dependencies_.weatherFacts ? dependencies_.weatherFacts() : WorkspaceWeatherPresentationFacts{};
    return workspaceTileShowsWeatherAttribution(*module, planned, workspaceWeatherPresentation(facts).hasSnapshot);
}

// The line under a minimised tile. A status from compactStatus() goes first and ends the search;
// the facts below are gathered only when it is empty.
QString DashboardModel::minimizedStatus(const QString& name) const {
    const auto module = foundation::workspaceModuleFromRaw(name.toStdString());
    if (!module) return {};
    if (auto own = compactStatus(name); !own.isEmpty()) return own;
    WorkspaceTileStatusFacts facts;
    if (dependencies_.tileStatus) facts = dependencies_.tileStatus();
    if (facts.weatherCity) {
        facts.weatherCity = workspaceWeatherCityTitle(*facts.weatherCity, language() == product::ProductLanguage::english);
    }
    if (dependencies_.apps) facts.pinnedAppCount = dependencies_.apps->apps().size();
    if (auto* notes = notesController()) {
        facts.notesNeedReconciliation = notes->needsReconciliation();
        facts.notesCount = notes->notes().size();
    }
    // The state itself cannot be shown, so the rule gets two things from it: whether the plugin is
    // installed, and the words for its state.
    const auto pool = accountPoolState();
    facts.hasInstalledChatGPTPlugin = pool != WorkspaceAccountPoolState::notInstalled;
    facts.chatGPTPluginStatus = std::string(workspaceAccountPoolStatus(pool));
    // The parts are joined without a separator, so any spacing has to be in the parts. Only those
    // marked for it are looked up in the product's strings; the others are shown as they are,
    // since there is no translation to find for them.
    QString status;
    for (const auto& part : workspaceTileStatus(*module, facts)) {
        status += part.lookedUp ? text(qtText(part.text)) : qtText(part.text);
    }
    return status;
}

QString DashboardModel::arrangementNoticeModule() const {
    const auto module = workspaceArrangementNoticeModule(workspace_.arrangement().order(), boardModules());
    return module ? qtText(foundation::workspaceModuleRaw(*module)) : QString();
}

// The arrangement's notice appears on one tile only, the one arrangementNoticeModule() picks from
// the order; the other tiles keep their titles. An empty notice counts as none.
QString DashboardModel::tileHelp(const QString& name) const {
    const auto& notice = workspace_.arrangement().notice();
    if (notice && !notice->empty() && arrangementNoticeModule() == name) return text(qtText(*notice));
    return moduleTitle(name);
}

QVariantMap DashboardModel::weatherPresentation() const {
    // A working copy: the language is set on it on the next line and replaces whatever the source
    // filled in, so the weather follows the same language as the rest of the dashboard.
    auto facts = dependencies_.weatherFacts ? dependencies_.weatherFacts() : WorkspaceWeatherPresentationFacts{};
    facts.english = language() == product::ProductLanguage::english;
    const auto shown = workspaceWeatherPresentation(facts);
    const auto days = [](const std::vector<WorkspaceWeatherDay>& list) {
        QVariantList out;
        for (const auto& day : list) {
            out.push_back(QVariantMap{{"date", qtText(day.date)}, {"symbol", qtText(day.symbol)}, {"range", qtText(day.range)}});
        }
        return out;
    };
    QVariantList hours;
    for (const auto& hour : shown.hours) {
        hours.push_back(QVariantMap{{"time", qtText(hour.time)},
                                    {"symbol", qtText(hour.symbol)},
                                    {"temperature", qtText(hour.temperature)}});
    }
    QString highLow;
    // The line needs today's values. Without them it stays empty, so the card does not show the
    // two labels with nothing after them.
    if (shown.todayHigh) {
        highLow = QString::fromStdString(workspaceWeatherHighLowLine(
            text("最高").toStdString(), shown.todayHighText, text("最低").toStdString(), shown.todayLowText));
    }
    QString notice;
    // The kind goes to the view in every case, but the words only for the kind "notice"; for other
    // kinds the text is empty.
    if (shown.noticeKind == "notice") notice = noticeText(qtText(shown.noticeText));
    return QVariantMap{{"hasSnapshot", shown.hasSnapshot},
                       {"cardCity", qtText(shown.cardCity)},
                       {"temperature", qtText(shown.temperature)},
                       {"symbol", qtText(shown.currentSymbol)},
                       {"highLow", highLow},
                       {"upcomingDays", days(shown.upcomingDays)},
                       {"days", days(shown.days)},
                       {"hours", hours},
                       {"cached", shown.cached},
                       {"detailCity", qtText(shown.detailCity)},
                       {"refreshEnabled", shown.refreshEnabled},
                       {"noticeKind", qtText(shown.noticeKind)},
                       {"noticeText", notice}};
}

// Notices arrive in Chinese. In Chinese they are shown whole; in English only the first line is
// looked up, so for "A\nB" the search is for "A" and the second line is not shown. A line without
// a translation becomes a general sentence, so that no Chinese detail appears in the English
// interface.
QString DashboardModel::noticeText(const QString& notice) const {
    if (language() != product::ProductLanguage::english) return notice;
    const auto first = notice.section(QLatin1Char('\n'), 0, 0).toStdString();
    if (const auto english = product::ProductStrings::english(first)) return qtText(*english);
    return text(QStringLiteral("服务暂不可用，请稍后重试。"));
}

QString DashboardModel::temperature(double celsius) const { return qtText(workspaceTemperatureText(celsius)); }

QString DashboardModel::elapsed(double seconds) const { return qtText(workspaceElapsedText(seconds)); }

// Describes a card's row of buttons and status marks. Which controls there are, and which are
// disabled, is decided by the rule from the facts collected here; this method adds the words in
// the current language and the state of the status marks.
QVariantList DashboardModel::cardActions(const QString& name, const QString& title) {
    const auto module = foundation::workspaceModuleFromRaw(name.toStdString());
    if (!module) return {};
    WorkspaceCardActionFacts facts;
    facts.acceptedExpandedModule = accepted_;
    if (dependencies_.apps) {
        facts.pinnedAppsEmpty = dependencies_.apps->apps().empty();
        facts.pinnedConfigurationNeedsRecovery = dependencies_.apps->configurationNeedsRecovery();
    }
    // Having no source for the quick note counts as an empty draft, as there would be nothing to
    // copy.
    facts.quickDraftEmpty = !dependencies_.quickDraft || dependencies_.quickDraft().empty();
    // An installing update disables the utility actions; a running notes
    // operation holds the notes list's button.
    facts.utilityActionsDisabled = model_.updateInstallationLocked();
    facts.officialPluginCount = kOfficialPluginCount;
    if (auto* notes = notesController()) facts.notesBusy = notes->busy();
    facts.notesBlockDeparture = model_.workspaceDepartureBlocked();
    facts.dragInFlight = workspace_.values().value("moduleDragInFlight").toBool();
    // The status glyphs of the apps and weather rows: a one-line notice
    // (apps) or an orange alert symbol (weather) for an unavailable or failed
    // state, a small turning arc while loading, nothing otherwise.
    const auto statusOf = [this](const std::string& which) {
        // Stays empty for a symbol that is neither of the two known ones or whose source is
        // absent; the status is then blank and nothing is drawn.
        std::optional<WorkspaceNativeState> state;
        if (which == "apps-state" && dependencies_.apps) state = dependencies_.apps->state();
        if (which == "weather-state" && dependencies_.weatherFacts) state = dependencies_.weatherFacts().state;
        QVariantMap status{{"statusKind", QString()}, {"statusText", QString()}};
        if (!state) return status;
        using Case = WorkspaceNativeState::Case;
        if (state->stateCase() == Case::loading) {
            status["statusKind"] = QStringLiteral("progress");
        } else if ((state->stateCase() == Case::failed || state->stateCase() == Case::unavailable) &&
                   !state->text().empty()) {
            // A failure shows only when it has words. One with an empty text falls through and
            // looks like no status at all.
            status["statusKind"] = which == "apps-state" ? QStringLiteral("notice") : QStringLiteral("symbol");
            status["statusText"] = noticeText(qtText(state->text()));
        }
        return status;
    };
    QVariantList row;
    for (const auto& control : workspaceCardActions(*module, facts)) {
        const auto shown = text(qtText(control.text));
        // The spoken label falls back to the visible words, so that a control without a label of
        // its own is still announced.
        QString label = control.accessibilityLabel.empty() ? shown : text(qtText(control.accessibilityLabel));
        // Several cards can have a collapse button with the same words, so the card's title is
        // added: "Collapse" on a card titled "Music" is read as "Collapse Music".
        if (control.identifier.starts_with("tessory.workspace.collapse.")) label = shown + QLatin1Char(' ') + title;
        // A status mark is read out with its notice. While loading, the notice is empty and so is
        // the label.
        if (control.kind == WorkspaceCardControlKind::status) label = statusOf(control.symbol).value("statusText").toString();
        row.push_back(QVariantMap{
            {"kind", control.kind == WorkspaceCardControlKind::textButton   ? "text"
                     : control.kind == WorkspaceCardControlKind::iconButton ? "icon"
                                                                            : "status"},
            {"action", static_cast<int>(control.action)},
            {"target", control.target ? qtText(foundation::workspaceModuleRaw(*control.target)) : QString()},
            {"identifier", qtText(control.identifier)},
            {"text", shown},
            {"accessibilityLabel", label},
            // The symbol buttons say what they do under a resting pointer;
            // the text buttons' words say it already.
            {"help", control.kind == WorkspaceCardControlKind::iconButton ? shown
                     : control.kind == WorkspaceCardControlKind::status   ? statusOf(control.symbol).value("statusText").toString()
                                                                          : QString()},
            {"statusKind", control.kind == WorkspaceCardControlKind::status ? statusOf(control.symbol).value("statusKind")
                                                                            : QVariant(QString())},
            {"symbol", qtText(control.symbol)},
            {"accent", qtText(control.accent)},
            {"disabled", control.disabled}});
    }
    return row;
}

// Copies the quick note. When there is nothing to copy it returns false without a notice; a failed
// or impossible write also returns false but leaves one. A success clears the earlier notice kept
// here, so it does not stay beside a copy that worked.
bool DashboardModel::quickCopy() {
    const auto copy = workspaceQuickNoteCopy(dependencies_.quickDraft ? dependencies_.quickDraft() : std::string());
    if (!copy) return false;
    if (dependencies_.writeClipboard && dependencies_.writeClipboard(*copy)) {
        notice_.clear();
        publish();
        return true;
    }
    // The failure is shown in one place only: with the notes if they can take a notice, otherwise
    // in the dashboard's own "notice" value.
    if (dependencies_.setNotesNotice) dependencies_.setNotesNotice(WorkspaceConcealedCopy::kFailedText);
    else notice_ = WorkspaceConcealedCopy::kFailedText;
    publish();
    return false;
}

// The Chinese source text is itself the key of the lookup, so changing a literal passed to this
// method also changes which translation is found.
QString DashboardModel::text(const QString& source) const {
    return qtText(product::ProductStrings::text(source.toStdString(), language()).view());
}

QVariantList DashboardModel::moduleSwitches() const {
    auto& settings = workspace_.settings();
    QVariantList list;
    for (const auto& entry : workspaceModuleSwitches(
             settings.enabledModules(), [&](foundation::WorkspaceModule module) { return settings.canChangeModule(module); })) {
        list.push_back(QVariantMap{{"module", qtText(foundation::workspaceModuleRaw(entry.module))},
                                   {"identifier", qtText(entry.identifier)},
                                   {"label", text(qtText(entry.label))},
                                   {"on", entry.on},
                                   {"enabled", entry.enabled}});
    }
    return list;
}

// Any of the three account questions, adding, importing or removing, counts as an open dialog. The
// rule weighs that against the state of the account pool.
QString DashboardModel::accountCardBody() const {
    const auto& facts = model_.workspaceFacts();
    const bool dialog = facts.accountAddPresented || facts.accountImportPresented || facts.accountRemovalPending;
    switch (workspaceAccountCardBody(accountPoolState(), dialog)) {
    case WorkspaceAccountCardBody::poolNotice: return QStringLiteral("poolNotice");
    case WorkspaceAccountCardBody::dialog: return QStringLiteral("dialog");
    case WorkspaceAccountCardBody::accounts: return QStringLiteral("accounts");
    }
    return QStringLiteral("accounts");
}

// Gives the same empty string for an unknown module and for one without a status.
// minimizedStatus() relies on that to go on to its other sources.
QString DashboardModel::compactStatus(const QString& module) const {
    const auto named = foundation::workspaceModuleFromRaw(module.toStdString());
    if (!named) return {};
    const auto status = minimizedStatusOf(*named);
    return status ? qtText(*status) : QString();
}

QString DashboardModel::compactAccountsBody() const {
    const auto body = workspaceCompactAccountsBody(minimizedStatusOf(foundation::WorkspaceModule::accounts));
    return body.lookedUp ? text(qtText(body.text)) : qtText(body.text);
}

std::optional<std::string> DashboardModel::minimizedStatusOf(foundation::WorkspaceModule module) const {
    const auto user = model_.workspaceUserPresentation();
    WorkspaceMinimizedStatusFacts facts;
    facts.userAuthenticated = user.isAuthenticated;
    facts.userName = user.name;
    facts.userStatus = user.status;
    facts.trayItemCount = dependencies_.trayItemCount ? dependencies_.trayItemCount() : 0;
    if (dependencies_.clipboardSavedItemCount) {
        // A missing or negative count leaves the field unset, which the rule can tell from 0.
        // Casting a negative number to size_t would turn it into an enormous count.
        if (const auto count = dependencies_.clipboardSavedItemCount(); count && *count >= 0)
            facts.clipboardSavedItemCount = static_cast<std::size_t>(*count);
    }
    return workspaceMinimizedStatus(module, facts);
}

// Everything the expanded accounts card draws. The keys differ with the plugin's state: while it
// has to be switched on first, "enablePluginFirst" is present, "placeholder" is absent and "rows"
// is empty; otherwise it is the other way round, with one row per saved account.
QVariantMap DashboardModel::accountInline() const {
    const auto& state = model_.zudoRerazState();
    const auto pool = accountPoolState();
    const auto facts = model_.workspaceFacts();
    // setAccountInlineRoute() makes the same choice between the shared route and the one kept
    // here. Both are settable from outside, so a dependency that reads the route should come with
    // one that writes it.
    const auto route = dependencies_.accountInlineRoute ? dependencies_.accountInlineRoute() : accountInlineRoute_;
    const auto tab = workspaceAccountInlineTab(route);
    QVariantMap values;
    values.insert("route", qtText(route));
    values.insert("tab", tab == WorkspaceAccountInlineTab::summary    ? "summary"
                         : tab == WorkspaceAccountInlineTab::settings ? "settings"
                                                                      : "management");
    // The whole detail (tabs, switch, removals) takes nothing while an update installs.
    values.insert("locked", model_.updateInstallationLocked());
    values.insert("tabsDisabled",
                  workspaceAccountTabsDisabled(workspaceAccountNavigationBusy(state), model_.updateInstallationLocked()));
    values.insert("tabLabels", QStringList{text("账号"), text("设置"), text("管理")});
    values.insert("note", text("通过官方登录添加账号，授权仅保存在 Tessory 中。"));
    const auto status = text(qtText(workspaceAccountPoolStatus(pool)));
    values.insert("poolStatus", status);
    values.insert("poolOn", pool == WorkspaceAccountPoolState::enabled);
    const bool canChange = model_.canChangeLivePlugin();
    values.insert("poolCanChange", canChange);
    values.insert("poolHelp", canChange ? status : text("忙碌或恢复期间暂不可更改插件状态。"));
    values.insert("poolLabel", text("ChatGPT 账号池"));
    QVariantList rows;
    if (workspaceAccountManagementBody(pool) == WorkspaceAccountManagementBody::enablePluginFirst) {
        values.insert("enablePluginFirst", text("请先启用账号管理插件。"));
    } else {
        const auto& display = model_.codexAccountsDisplay();
        const auto placeholder = display.savedAccountList().placeholder();
        values.insert("placeholder", placeholder ? text(qtText(*placeholder)) : QString());
        WorkspaceAccountRemovalFacts removal;
        removal.controllerIdle = state.phase == ZudoRerazSurfaceState::Phase::idle;
        removal.appLaunchInProgress = state.appLaunchInProgress;
        removal.reviewingAccountRecovery = state.reviewingAccountRecovery;
        removal.removalPending = facts.accountRemovalPending;
        // Asked without a seat, as no removal is pending when the row is drawn.
        removal.controllerBlocksRemoval = model_.zudoReraz() && model_.zudoReraz()->removalBlockReason(std::nullopt);
        // Worked out once and used for every row: what holds a removal here concerns the
        // controller and not a single account.
        const bool disabled = workspaceAccountRemovalDisabled(removal);
        // Two rows of the same name are told apart by their e-mails.
        QStringList names;
        QStringList emails;
        for (const auto& account : display.savedAccounts()) {
            names.push_back(account.name ? qtText(*account.name) : text("名称未获取"));
            emails.push_back(qtText(account.email.value_or(std::string())));
        }
        const auto tellApart = tellApartLines(names, emails);
        // One index runs through the names, the lines that tell accounts apart and the saved
        // accounts. None of the lists may be sorted or filtered alone, or a row would show one
        // account and carry the id of another.
        for (qsizetype index = 0; index < names.size(); ++index) {
            rows.push_back(QVariantMap{{"id", qtText(display.savedAccounts()[static_cast<std::size_t>(index)].id)},
                                       {"name", names[index]},
                                       {"tellApart", tellApart[index]},
                                       {"removeLabel", text("移除")},
                                       {"removeDisabled", disabled}});
        }
    }
    values.insert("rows", rows);
    return values;
}

// A route kept elsewhere is passed on and published without comparing. The route kept here is
// published only when it changes.
void DashboardModel::setAccountInlineRoute(const QString& route) {
    if (dependencies_.setAccountInlineRoute) {
        dependencies_.setAccountInlineRoute(route.toStdString());
    } else if (route.toStdString() != accountInlineRoute_) {
        accountInlineRoute_ = route.toStdString();
    } else {
        return;
    }
    publish();
}

void DashboardModel::setDockPickerPresented(bool presented) { model_.setWorkspaceDockPickerPresented(presented); }

// The dock decides what the press does. The picker is opened before the scan starts, so it can
// show the present list while a new one is being read.
void DashboardModel::pickApplication() {
    const auto pick = dock_.pick();
    if (!pick.opensPicker) return;
    setDockPickerPresented(true);
    if (pick.rescans) refreshCatalogue();
}

// Takes in what changed outside the dashboard. If the panel's expansion differs from the one in
// force, it is either adopted or sent through requestExpansion(); a call that arrives during such
// a request only publishes.
void DashboardModel::refresh() {
    // The panel's expansion is the one in force: the accounts' "Manage" or a
    // module switched off may have changed it.
    const auto panel = model_.workspaceFacts().expandedModule;
    const std::optional<DashboardModule> expanded =
        panel ? std::optional(static_cast<DashboardModule>(*panel)) : std::nullopt;
    if (expanded != accepted_ && !requesting_) {
        // While the dashboard is off screen, off the home page, or the module
        // it showed was switched off, the panel's value is taken as it is;
        // on screen any other change goes through the gate.
        const bool adopt = !shown_ || !model_.workspaceFacts().homePage ||
                           (accepted_ && !boardModules().contains(*accepted_));
        // Adopting skips the gate, so the need-more-space notice of an earlier refusal is taken
        // back here by hand.
        if (adopt) {
            accepted_ = expanded;
            detailNeedsMoreSpace_ = false;
        } else {
            // Passed as not asked for by the user, so a refusal because of the arrangement or a
            // drag is not announced. The request publishes by itself, hence the return.
            requestExpansion(expanded ? qtText(foundation::workspaceModuleRaw(*expanded)) : QString(), false);
            return;
        }
    }
    publish();
}

// Ignored while the plugin may not be changed. The workspace is refreshed before publishing, so
// the values are built from its state after the switch.
void DashboardModel::setAccountPoolEnabled(bool enabled) {
    if (!model_.canChangeLivePlugin()) return;
    model_.setLivePluginEnabled(enabled);
    workspace_.refresh();
    publish();
}

WorkspaceAccountPoolState DashboardModel::accountPoolState() const {
    switch (model_.codexAccountPoolPluginState()) {
    case CodexAccountPoolPluginInstallState::notInstalled: return WorkspaceAccountPoolState::notInstalled;
    case CodexAccountPoolPluginInstallState::installedDisabled: return WorkspaceAccountPoolState::installedDisabled;
    case CodexAccountPoolPluginInstallState::enabled: return WorkspaceAccountPoolState::enabled;
    }
    return WorkspaceAccountPoolState::installedDisabled;
}

// The least height or width an expanded card's content asks for in its view; 0 means that the
// module sets none of its own. Modules that are not named here, new ones too, get 0.
double DashboardModel::expandedContentMinimumOf(DashboardModule module) noexcept {
    switch (module) {
    case DashboardModule::user: return 620;
    case DashboardModule::music: return 360;
    case DashboardModule::weather:
    case DashboardModule::apps: return 420;
    default: return 0;
    }
}

double DashboardModel::expandedContentMinimum(const QString& name) const {
    const auto module = foundation::workspaceModuleFromRaw(name.toStdString());
    return module ? expandedContentMinimumOf(*module) : 0;
}

// A negative natural height is the view's way of saying it has not measured the content, and is
// passed on as "not known". A height of 0 counts as measured. An unknown card gets the available
// height, but not less than 0.
double DashboardModel::cardContentHeight(const QString& name, bool expanded, double available, double natural) const {
    const auto module = foundation::workspaceModuleFromRaw(name.toStdString());
    if (!module) return std::max(available, 0.0);
    const auto frame = workspaceCardFrame(*module, {.expanded = expanded, .accountItemCountAbsent = false});
    return workspaceCardContentHeight(*module, frame, available, natural >= 0 ? std::optional(natural) : std::nullopt);
}

double DashboardModel::noticeTextWidth(const QString& name, bool expanded, double bodyWidth, double actionsWidth) const {
    const auto module = foundation::workspaceModuleFromRaw(name.toStdString());
    if (!module) return std::max(bodyWidth, 0.0);
    const auto frame = workspaceCardFrame(*module, {.expanded = expanded, .accountItemCountAbsent = false});
    return workspaceCardNoticeTextWidth(frame, bodyWidth, actionsWidth);
}

QVariantMap DashboardModel::musicDetailHeights(double room, double fixedRows, int shownRows, bool listShown) const {
    const auto heights = workspaceMusicDetailHeights(room, fixedRows, shownRows, listShown);
    return QVariantMap{{"list", heights.list}, {"least", heights.least}};
}

// The frame's rules in words the view can compare. Each choice ends in a fallback, "none" or, for
// the body, "scrolling", so a new enumerator would silently get that word until it is named here.
// An unknown module gives an empty map.
QVariantMap DashboardModel::cardFrame(const QString& name, bool expanded) const {
    const auto module = foundation::workspaceModuleFromRaw(name.toStdString());
    if (!module) return {};
    // The home always counts its account entries.
    const auto frame = workspaceCardFrame(*module, {.expanded = expanded, .accountItemCountAbsent = false});
    const auto titleRow = frame.titleRow == WorkspaceCardTitleRow::heading   ? "heading"
                          : frame.titleRow == WorkspaceCardTitleRow::actions ? "actions"
                                                                             : "none";
    const auto actions = frame.actions == WorkspaceCardActionsPlace::titleRow         ? "titleRow"
                         : frame.actions == WorkspaceCardActionsPlace::bodyCorner     ? "bodyCorner"
                         : frame.actions == WorkspaceCardActionsPlace::accountsHeader ? "accountsHeader"
                                                                                      : "none";
    const auto body = frame.body == WorkspaceCardBodyKind::fixed           ? "fixed"
                      : frame.body == WorkspaceCardBodyKind::accountsSplit ? "accountsSplit"
                                                                           : "scrolling";
    return QVariantMap{{"titleRow", titleRow},
                       {"titleRowHeight", frame.titleRowHeight},
                       {"actions", actions},
                       {"verticalPadding", frame.verticalPadding},
                       {"topInset", frame.topInset},
                       {"body", body},
                       {"accountsSpacing", frame.accountsSpacing},
                       {"minimumContentHeight", frame.minimumContentHeight},
                       // Whose content says how tall it needs to be.
                       {"measuresContent", frame.measuresContent}};
}

QVariantMap DashboardModel::musicBodyLayout(double width, double height) const {
    const auto layout = workspaceMusicBodyLayout(width, height);
    return QVariantMap{{"artworkSide", layout.artworkSide},         {"columnWidth", layout.columnWidth},
                       {"controlsInOneRow", layout.controlsInOneRow}, {"playSize", layout.playSize},
                       {"skipSymbol", layout.skipSymbol},           {"skipFeedback", layout.skipFeedback}};
}

// Which view draws a card. plan() calls it with the words of presentationName(), and it uses the
// expansion in force at the moment of the call, so the view and the frame in one plan belong
// together.
QString DashboardModel::moduleView(const QString& name, const QString& presentation) const {
    const auto module = foundation::workspaceModuleFromRaw(name.toStdString());
    if (!module) return {};
    using Presentation = foundation::WorkspaceViewportPlan::Presentation;
    const auto planned = presentation == "expanded" ? Presentation::expanded
                         : presentation == "compact" ? Presentation::compact
                         : presentation == "icon"    ? Presentation::icon
                                                     : Presentation::normal;
    // The home always hands the accounts their footer: the board's cards.
    switch (workspaceModuleView(*module, planned, {.accepted = accepted_, .board = true})) {
    case WorkspaceModuleView::moduleCard: return QStringLiteral("moduleCard");
    case WorkspaceModuleView::unifiedCard: return QStringLiteral("unifiedCard");
    case WorkspaceModuleView::unifiedCompactAccounts: return QStringLiteral("unifiedCompactAccounts");
    case WorkspaceModuleView::pluginContent: return QStringLiteral("pluginContent");
    case WorkspaceModuleView::pluginCollapse: return QStringLiteral("pluginCollapse");
    case WorkspaceModuleView::minimizedTile: return QStringLiteral("minimizedTile");
    }
    return {};
}

// An installed plugin changes the title's source, so the title can change without the language or
// the module doing so. Only titles marked as translated are looked up.
QString DashboardModel::moduleTitle(const QString& name) const {
    const auto module = foundation::workspaceModuleFromRaw(name.toStdString());
    if (!module) return {};
    // An installed plugin is titled by its own name, in both languages.
    const auto title = workspaceModuleTitle(*module, accountPoolState() != WorkspaceAccountPoolState::notInstalled);
    return title.translated ? text(qtText(title.text)) : qtText(title.text);
}

// Collects what may forbid the light that follows the pointer over the cards. The file drop, the
// transparency setting and the notes are asked at each call and do not report here by themselves,
// which is why lightConditionsChanged() exists.
bool DashboardModel::allowsCardLight() const {
    WorkspaceCardLightFacts facts;
    facts.reduceMotion = model_.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion;
    facts.arrangementUnlocked = workspace_.values().value("arrangementUnlocked").toBool();
    facts.dragInFlight = workspace_.values().value("moduleDragInFlight").toBool();
    facts.utilityActionsDisabled = model_.updateInstallationLocked();
    facts.fileDropTargeted = dependencies_.fileDropTargeted && dependencies_.fileDropTargeted();
    facts.reduceTransparency = dependencies_.reduceTransparency && dependencies_.reduceTransparency();
    // The controller knows both editing and creating; without it only editing can be asked, and
    // creating keeps its default.
    if (auto* notes = notesController()) {
        facts.noteEditing = notes->editor().isEditing;
        facts.noteCreating = notes->editor().isCreating;
    } else {
        facts.noteEditing = dependencies_.notesEditing && dependencies_.notesEditing();
    }
    // A drag may be known to the workspace's values or to the arrangement's session first, so
    // either one is enough.
    facts.dragInFlight = facts.dragInFlight || workspace_.arrangement().hasSession();
    // Even with the rule's consent the light waits until the panel is fully open, as the cards are
    // still moving before that.
    return workspaceAllowsCardLight(facts) && model_.renderedMotion().chrome().value().workspaceFullyExpanded;
}

// The point is looked up in the frames of the last plan, so it has to be in the canvas's
// coordinates. When the light is not allowed, a movement puts out one that is still on. Movements
// that change nothing publish nothing.
void DashboardModel::trackPointer(double x, double y) {
    const bool changed = allowsCardLight() ? light_.track({x, y}, lastFrames_) : light_.clear();
    if (changed) publish();
}

// Works out one step of a card's light and keeps nothing: the view passes in the state it has and
// stores the one it gets back. A location without "x" means no light on this card, which matches
// the empty "light" map that publish() sends.
QVariantMap DashboardModel::cardLightStep(bool lit, double x, double y, const QVariantMap& location) const {
    std::optional<foundation::WorkspacePoint> at;
    if (location.contains(QStringLiteral("x")))
        at = foundation::WorkspacePoint{location.value(QStringLiteral("x")).toDouble(),
                                        location.value(QStringLiteral("y")).toDouble()};
    const auto step = workspaceCardLightStep({lit, {x, y}}, at, allowsCardLight());
    return {{QStringLiteral("lit"), step.next.lit},
            {QStringLiteral("x"), step.next.centre.x},
            {QStringLiteral("y"), step.next.centre.y},
            {QStringLiteral("centreMs"), step.centreAnimationMs},
            {QStringLiteral("fadeMs"), step.fadeMs}};
}

QVariantMap DashboardModel::draggedCardShadow() const {
    const auto& shadow = kWorkspaceDraggedCardShadow;
    return {{QStringLiteral("opacity"), shadow.opacity},
            {QStringLiteral("radius"), shadow.radius},
            {QStringLiteral("dx"), shadow.dx},
            {QStringLiteral("dy"), shadow.dy}};
}

void DashboardModel::clearLight() {
    if (light_.clear()) publish();
}

// For conditions that change without the pointer moving. It can only put the light out; the next
// movement of the pointer brings it back.
void DashboardModel::lightConditionsChanged() {
    if (!allowsCardLight() && light_.clear()) publish();
}

// "name" is what choosePresetCity() compares, so the view has to send it back unchanged; "title"
// is only for display and follows the language.
QVariantList DashboardModel::presetCities() const {
    QVariantList cities;
    for (const auto& city : workspacePresetWeatherCities()) {
        cities.push_back(QVariantMap{
            {"name", qtText(city.name)},
            {"title", qtText(workspaceWeatherCityTitle(city.name, language() == product::ProductLanguage::english))},
            {"latitude", city.latitude},
            {"longitude", city.longitude}});
    }
    return cities;
}

bool DashboardModel::customCityValid(const QString& name, const QString& latitude, const QString& longitude) const {
    return workspaceCustomWeatherCity(name.toStdString(), latitude.toStdString(), longitude.toStdString()).has_value();
}

// True means that the name belongs to a preset city, also when there is nothing to pass the choice
// to. Names are compared exactly.
bool DashboardModel::choosePresetCity(const QString& name) {
    for (const auto& city : workspacePresetWeatherCities()) {
        if (qtText(city.name) != name) continue;
        if (dependencies_.selectCity) dependencies_.selectCity(city);
        return true;
    }
    return false;
}

// Uses the same check as customCityValid(), so input the form shows as valid is also accepted
// here. Invalid input changes nothing.
bool DashboardModel::chooseCustomCity(const QString& name, const QString& latitude, const QString& longitude) {
    const auto city = workspaceCustomWeatherCity(name.toStdString(), latitude.toStdString(), longitude.toStdString());
    if (!city) return false;
    if (dependencies_.selectCity) dependencies_.selectCity(*city);
    return true;
}

// Opening or closing leaves the three texts alone, so a form opened again still has what was
// typed.
void DashboardModel::setWeatherFormOpen(bool open) {
    weatherFormOpen_ = open;
    publish();
}

void DashboardModel::setWeatherFormText(const QString& field, const QString& text) {
    // An unknown field name returns without publishing. After a known one publish() works out
    // "valid" again from all three texts, so the form's button follows the typing.
    if (field == QLatin1String("name")) weatherFormName_ = text;
    else if (field == QLatin1String("latitude")) weatherFormLatitude_ = text;
    else if (field == QLatin1String("longitude")) weatherFormLongitude_ = text;
    else return;
    publish();
}

bool DashboardModel::chooseWeatherFormCity() {
    return chooseCustomCity(weatherFormName_, weatherFormLatitude_, weatherFormLongitude_);
}

WorkspaceChatGPTCardFacts DashboardModel::chatGPTCardLocks() const {
    WorkspaceChatGPTCardFacts facts;
    // The plugins toggle follows the card-transition rule for no card: off
    // while the workspace may not be left (a note's draft, the arrangement
    // unlocked) or an account dialog is open, with or without a card open.
    facts.canCollapse = canExpand(std::nullopt);
    facts.arrangementUnlocked = workspace_.values().value("arrangementUnlocked").toBool();
    facts.dragInFlight = workspace_.values().value("moduleDragInFlight").toBool();
    facts.utilityActionsDisabled = model_.updateInstallationLocked();
    facts.notesBlockDeparture = model_.workspaceDepartureBlocked();
    return facts;
}

// What holds the user's card. The three account questions are folded into one fact, while the
// recovery review is kept apart, as it comes from the account controller's state and not from the
// panel.
WorkspaceUserCardFacts DashboardModel::userCardLocks() const {
    WorkspaceUserCardFacts facts;
    const auto& panel = model_.workspaceFacts();
    facts.arrangementUnlocked = workspace_.values().value("arrangementUnlocked").toBool();
    facts.naturalModal = model_.workspaceProfileFacts().naturalModalShown;
    facts.accountInteraction = panel.accountAddPresented || panel.accountImportPresented || panel.accountRemovalPending;
    facts.accountRecoveryReview = model_.zudoRerazState().reviewingAccountRecovery;
    facts.expanded = panel.expandedModule == WorkspaceModule::user;
    return facts;
}

// Builds the dock's facts afresh for each call. The scan, the environment and the icon folders are
// handed over as pointers to this object's members, so the facts are for use at once: they follow
// the next scan and must not outlive the dashboard.
DashboardDockFacts DashboardModel::dockFacts() const {
    DashboardDockFacts facts;
    if (dependencies_.apps) {
        facts.pinned = dependencies_.apps->apps();
        facts.opening = dependencies_.apps->openingIDs();
        facts.configurationNeedsRecovery = dependencies_.apps->configurationNeedsRecovery();
    }
    facts.running = running_;
    // Worked out from the ranking and the present pins together, so pinning an application updates
    // the suggestions without a new ranking.
    facts.suggestions = workspaceDockSuggestions(ranked_, facts.pinned);
    facts.scan = &scan_;
    facts.scanGeneration = generation_;
    facts.environment = &dependencies_.environment;
    facts.icons = &dependencies_.icons;
    facts.appsEnabled = enabledModules().contains(DashboardModule::apps);
    // The dock hangs by the room the display offers, as the surface's does,
    // not by the home's own height.
    facts.roomHeight = model_.maximumSurfaceHeight();
    facts.servicesVisible = workspaceServicesVisible(serviceFacts());
    facts.followsPointer = model_.permitsWorkspaceDockInteraction();
    facts.enabled = permitsDockUse();
    facts.canAddSuggestedApp = model_.permitsWorkspaceDockInteraction();
    facts.expansionAccepted = accepted_.has_value();
    facts.pickerOpen = model_.workspaceDockPickerPresented();
    facts.utilityActionsDisabled = model_.updateInstallationLocked();
    facts.departureBlocked = model_.workspaceDepartureBlocked();
    facts.reduced = model_.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion;
    facts.text = [this](const char* source) { return text(QString::fromUtf8(source)); };
    if (dependencies_.apps) {
        // Captures the controller's pointer and not `this`. Without a controller the function
        // stays empty, so its user has to check it before calling.
        facts.remove = [apps = dependencies_.apps](const platform::Uuid& id) { apps->remove(id); };
    }
    facts.iconURL = [](const std::filesystem::path& file) {
        return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
    };
    return facts;
}

// Compares the facts with those of the last call, so it reacts to a change and not to a state. It
// runs when the workspace changes and at every publish(), which keeps the stored facts recent.
void DashboardModel::followDockPicker() {
    // The picker closes when the expansion in force changes, the add button
    // goes, the arrangement is unlocked, utility actions turn off or the
    // dashboard goes away.
    const WorkspaceDockPickerFacts facts{shown_, accepted_, dock_.values().value("showsAddButton").toBool(),
                                         workspace_.values().value("arrangementUnlocked").toBool(),
                                         model_.updateInstallationLocked()};
    const auto before = std::exchange(dockPickerFacts_, facts);
    // The panel is told only if the picker is open, so a change with the picker closed causes no
    // update of the panel.
    if (workspaceDockPickerCloses(before, facts) && model_.workspaceDockPickerPresented()) {
        model_.setWorkspaceDockPickerPresented(false);
    }
}

// Rebuilds the values the views are bound to. The dock comes first, because followDockPicker()
// reads its "showsAddButton"; the picker is settled before the map is built, so
// "dockPickerPresented" is already right in it. The dock has its own signal and may announce a
// change even when this map stays the same.
void DashboardModel::publish() {
    dock_.refresh();
    followDockPicker();
    {
        // The surface's launcher tab is as wide as the dock drawn in it.
        const auto dock = dockFacts();
        // Passes on the number of suggestions the dock offers and not the length of the list,
        // since that number is 0 while the pinned list needs recovery. Counting the list would
        // make the tab wider than the dock in it.
        model_.setWorkspaceLauncherContent(static_cast<int>(dock.pinned.size()), dashboardDockSuggestionCount(dock));
    }
    chatGPTCard_.observe(accepted_, enabledModules().contains(DashboardModule::plugins));
    QVariantList suggestions;
    static const std::vector<WorkspacePinnedApp> none;
    // The list without pins stands in when there is no controller; being static, it is made once
    // and not at each publish().
    for (const auto& candidate : workspaceDockSuggestions(ranked_, dependencies_.apps ? dependencies_.apps->apps() : none)) {
        suggestions.push_back(QVariantMap{{"name", qtText(candidate.name)},
                                          {"identifier", qtText(candidate.identifier)},
                                          {"path", QString::fromStdString(candidate.path)}});
    }
    QVariantList running;
    for (const auto& id : running_) running.push_back(QString::fromStdString(id));
    QVariantMap next{{"shown", shown_},
                     {"servicesVisible", workspaceServicesVisible(serviceFacts())},
                     {"expandedModule", accepted_ ? qtText(foundation::workspaceModuleRaw(*accepted_)) : QString()},
                     {"accountInlineRoute", qtText(dependencies_.accountInlineRoute ? dependencies_.accountInlineRoute()
                                                                                  : accountInlineRoute_)},
                     {"detailNeedsMoreSpace", detailNeedsMoreSpace_},
                     // What the home's height follows (`homeHeight`).
                     {"homeAllowance", model_.homeBodyAllowance()},
                     {"screenHeight", model_.maximumSurfaceHeight()},
                     // An update installs: the clipboard's and the files' cards take no input.
                     {"utilityActionsDisabled", model_.updateInstallationLocked()},
                     {"dockPickerPresented", model_.workspaceDockPickerPresented()},
                     {"query", QString::fromStdString(query_)},
                     {"loading", loading_},
                     {"limited", scan_.limited},
                     {"runningPinnedAppIDs", running},
                     {"suggestions", suggestions},
                     {"light", light_.light() ? QVariant(QVariantMap{
                                   {"module", qtText(foundation::workspaceModuleRaw(light_.light()->module))},
                                   {"x", light_.light()->location.x},
                                   {"y", light_.light()->location.y}})
                                            : QVariant(QVariantMap{})},
                     {"weatherForm", QVariantMap{{"open", weatherFormOpen_},
                                                 {"name", weatherFormName_},
                                                 {"latitude", weatherFormLatitude_},
                                                 {"longitude", weatherFormLongitude_},
                                                 {"valid", customCityValid(weatherFormName_, weatherFormLatitude_,
                                                                           weatherFormLongitude_)}}},
                     {"language", language() == product::ProductLanguage::english ? "en" : "zh"},
                     {"notice", notice_.empty() ? QString() : text(QString::fromStdString(notice_))}};
    // The whole map is compared, so callers may publish freely after any step that might have
    // changed something. The views are woken only for a real difference, and the new map is in
    // place before the signal, so a handler reads the new values.
    if (next == values_) return;
    values_ = std::move(next);
    emit changed();
}

} // namespace tessory::app
