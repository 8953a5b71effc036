#pragma once
// What the dashboard's views read and do, as one sub-model of the panel model
// (`panelModel.dashboard`): the viewport plan of the cards for the measured
// size, the expansion in force, each card's action row, the catalogue of
// installed applications with its search, and the pinned applications that
// run. The decisions live in the dashboard library; this object gathers the
// panel's facts for them and runs the services.
//
// Services run only while the dashboard is shown (`setShown`), the panel is
// visible with the control centre as its target, and their module is enabled: the catalogue is scanned once on a worker thread, the
// running applications are read every 2 s, music is polled every second and
// weather refreshed every 300 s. Hidden, no timer runs.
//
// The quick note's copy is one clipboard write of the text with its
// concealed markers, so a failed write leaves the clipboard as it was.
//
// GUI thread only; the panel model and the workspace model must outlive it.
// The scan thread is joined on destruction (it stops at its next item).

#include "Dashboard/cards/WorkspaceCardActions.hpp"
#include "Dashboard/cards/WorkspaceDashboardServices.hpp"
#include "Dashboard/cards/WorkspaceModuleFormat.hpp"
#include "Dashboard/cards/WorkspaceWeatherPresentation.hpp"
#include "Dashboard/cards/WorkspaceWeatherForm.hpp"
#include "Dashboard/home/WorkspaceHomeRules.hpp"
#include "Dashboard/catalogue/WorkspaceApplicationCatalogue.hpp"
#include "Dashboard/usage/WorkspaceDockSuggestions.hpp"
#include "Surface/dashboard/DashboardChatGPTCardModel.hpp"
#include "Surface/dashboard/DashboardDockModel.hpp"
#include "Surface/dashboard/DashboardUserCardModel.hpp"
#include "Workspace/usage/WorkspaceAppUsageObserver.hpp"
#include "Dashboard/catalogue/WorkspaceApplicationIcon.hpp"
#include "Dashboard/running/WorkspaceRunningApplications.hpp"
#include "NativeModules/pinned/WorkspacePinnedAppsController.hpp"
#include "TessoryFoundation/workspace/WorkspacePreferenceStore.hpp"
#include "TessoryFoundation/workspace/WorkspaceViewportPlanCache.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"
#include "Surface/workspace/WorkspaceArrangementFeed.hpp"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>

namespace tessory::notes {
class WorkspaceNotesController;
} // namespace tessory::notes

namespace tessory::app {

class PreviewSurfaceModel;
class WorkspaceModel;

class DashboardModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap values READ values NOTIFY changed)
    Q_PROPERTY(QVariantList catalogue READ catalogue NOTIFY catalogueChanged)
    // The card drag's feed: the measured frames, the drag surfaces and the floating card.
    Q_PROPERTY(tessory::app::WorkspaceArrangementFeed* arrangement READ arrangement CONSTANT)
    // The launcher dock's icons and hover, and the unified ChatGPT card's state.
    Q_PROPERTY(tessory::app::DashboardDockModel* dock READ dock CONSTANT)
    Q_PROPERTY(tessory::app::DashboardChatGPTCardModel* chatGPTCard READ chatGPTCard CONSTANT)
    Q_PROPERTY(tessory::app::DashboardUserCardModel* userCard READ userCard CONSTANT)
    // The quick note's field is drawn lit: set by the field's focus reports,
    // put out by its save, by the notes list's button and when the
    // dashboard leaves the screen.
    Q_PROPERTY(bool quickNotesFocused READ quickNotesFocused WRITE setQuickNotesFocused NOTIFY quickNotesFocusedChanged)

public:
    using ApplicationScan = std::function<WorkspaceApplicationScan(const WorkspaceDesktopEnvironment&, std::stop_token)>;
    struct Dependencies {
        std::shared_ptr<WorkspacePinnedAppsController> apps;
        std::shared_ptr<WorkspaceRunningApplicationSource> running;
        WorkspaceDesktopEnvironment environment;
        WorkspaceIconFolders icons;
        std::function<void()> pollMusic;
        std::function<void()> refreshWeather;
        // The music's browsing and recommendations, and the weather's fetch,
        // stopped once their service stops (hidden, left or switched off).
        std::function<void()> stopMusic;
        std::function<void()> stopWeather;
        std::function<void(const WorkspaceWeatherCityChoice&)> selectCity;
        std::function<product::ProductLanguage()> language;
        // What the notes card's row reads.
        std::function<std::string()> quickDraft;
        // A note is being edited or created (the light stays off then).
        std::function<bool()> notesEditing;
        std::function<void(std::string)> setNotesNotice;
        // The applications that come to the front (their executables), for
        // the usage ranking; absent: nothing is counted.
        std::function<bool(std::function<void(const WorkspaceRunningApplication&)>)> subscribeActivations;
        std::function<void()> unsubscribeActivations;
        std::function<std::optional<WorkspaceRunningApplication>()> frontmostApplication;
        // Where the usage table is kept (a data value); null: in memory only.
        std::shared_ptr<foundation::WorkspacePreferenceStore> usageStore;
        // The expanded accounts card's route ("summary", "settings",
        // "management"), kept by the accounts; absent: kept here.
        std::function<std::string()> accountInlineRoute;
        std::function<void(const std::string&)> setAccountInlineRoute;
        // What the collapsed files and clipboard cards count; absent: unknown.
        std::function<std::size_t()> trayItemCount;
        std::function<std::optional<std::int64_t>()> clipboardSavedItemCount;
        // Writes the clipboard; false when the write did not take.
        std::function<bool(const WorkspaceConcealedCopy&)> writeClipboard;
        // The notes controller once it exists (null before): its departure
        // guard, its notice, its pending deletion and its first read.
        std::function<notes::WorkspaceNotesController*()> notes;
        // Ends the music detail's browsing (leaving the music card).
        std::function<void()> cancelMusicBrowsing;
        // Opens the clipboard's page (through the panel's navigation).
        std::function<void()> openClipboardPage;
        // Files are dragged over the panel (the light stays off then).
        std::function<bool()> fileDropTargeted;
        // The system asks for less transparency (the light stays off then).
        std::function<bool()> reduceTransparency;
        // The daily news take the promotion's place (it is then not centred).
        std::function<bool()> showsDailyNews;
        // What the music and weather tiles' statuses read of their controllers.
        std::function<WorkspaceTileStatusFacts()> tileStatus;
        // The weather controller's values for the card and the detail.
        std::function<WorkspaceWeatherPresentationFacts()> weatherFacts;
        // Reads the installed applications, off the GUI thread, until done
        // or asked to stop; absent: the desktop entries of `environment`.
        ApplicationScan scanApplications;
    };

    DashboardModel(PreviewSurfaceModel& model, WorkspaceModel& workspace, Dependencies dependencies,
                   QObject* parent = nullptr);
    ~DashboardModel() override;

    // "shown", "servicesVisible", "expandedModule", "detailNeedsMoreSpace",
    // "query", "loading", "limited", "runningPinnedAppIDs", "suggestions" (as the catalogue's entries),
    // "notice", "language", "light" ({module, x, y} or
    // empty).
    QVariantMap values() const { return values_; }
    // The filtered catalogue: {name, identifier, path, icon, offersSuggestions}.
    QVariantList catalogue() const { return catalogue_; }
    WorkspaceArrangementFeed* arrangement() { return &arrangement_; }

    Q_INVOKABLE void setShown(bool shown);
    // Whether a pinned application may be opened from the dock or the
    // pinned list now (nothing holds the workspace's dock).
    bool permitsDockUse() const;
    // Reads the panel's facts again (the language changed, or another part
    // of the panel expanded or collapsed a card).
    void refresh();
    // One entry per planned card: {module, x, y, width, height, presentation}.
    Q_INVOKABLE QVariantList plan(double width, double height);
    // The height the home lays its cards and dock in, of the `offered` its
    // host gives it: never more than the panel gives the home (see
    // workspaceHomeHeight), with the dock it draws under its cards.
    Q_INVOKABLE double homeHeight(double offered) const;
    // The empty prompt: no module on the board and no dock (of `dockHeight`) under it.
    Q_INVOKABLE bool showsEmptyState(double dockHeight) const {
        return workspaceShowsEmptyState(boardModules().empty(), dockHeight);
    }
    // How long the drop place glides to the plan just made (see workspaceCardMotionMilliseconds).
    Q_INVOKABLE int cardMotion(bool orderChanged, bool expansionChanged) const;
    // How a card moves to its new place: {milliseconds, easesOut} (see workspaceCardGlide).
    Q_INVOKABLE QVariantMap cardGlide(bool orderChanged, bool expansionChanged, bool dragSourceChanged,
                                      bool dragged) const;
    // The last plan found no room for its cards.
    Q_INVOKABLE bool lastPlanInsufficient() const { return lastPlanInsufficient_; }
    // Whether the home, planned for this room with `module` expanded, has
    // room to show it.
    // `preferredWidth`: the panel width the user asks for (none: the one in force).
    bool expandedFits(foundation::WorkspaceModule module, double width, double height,
                      std::optional<double> preferredWidth = std::nullopt) const;
    // The last plan's promotion slot {x, y, width, height}; empty when it has none.
    Q_INVOKABLE QVariantMap promotionFrame() const { return lastPromotion_; }
    // The last plan's launcher shelf {x, y, width, height} (the apps and
    // plugins cards stacked as one column); empty when it has none.
    Q_INVOKABLE QVariantMap launcherShelf() const { return lastShelf_; }
    // The dock picker's width over a dashboard this wide: from its layout's
    // content width.
    Q_INVOKABLE double dockPickerWidth(double dashboardWidth) const;
    // The dock picker's height (see workspaceDockPickerHeight): its bottom
    // and the cards' tops (the plan's and the promotion's) in one item's
    // coordinates.
    Q_INVOKABLE double dockPickerHeight(double room, double contentHeight, double pickerBottom,
                                        const QVariantList& cardTops) const;
    // Whether `module`'s card draws its own ground: not the apps and the
    // plugins while the shelf draws one ground under both and no card is
    // dragged (see workspaceCardDrawsOwnSurface).
    Q_INVOKABLE bool cardDrawsOwnSurface(const QString& module, bool dragActive) const;
    // Expands `module` ("" collapses); false when refused. `explicitNotesRead`:
    // the user's own control asked (a refusal for room then shows the
    // need-more-space notice, and the notes are read once if never read);
    // false when the panel changed its value.
    Q_INVOKABLE bool requestExpansion(const QString& module, bool explicitNotesRead = true);
    // A click on a module's tile or show-all: the files open their page
    // (never expanded in place), any other module asks for its expansion;
    // an accepted clipboard expansion then opens the clipboard's page.
    // True when the expansion was accepted.
    Q_INVOKABLE bool presentDetail(const QString& module);
    // The notes list's button: the quick note gives up the keyboard, through
    // the panel, before the notes are asked for expanded, also when that
    // request is then refused. True when the expansion was accepted.
    Q_INVOKABLE bool openNotesList();
    bool quickNotesFocused() const noexcept { return quickNotesFocused_; }
    void setQuickNotesFocused(bool focused);
    // The dock's app picker, a panel fact so Escape can close it.
    Q_INVOKABLE void setDockPickerPresented(bool presented);
    // An add button's press (the entry row's, or the dock's while its picker
    // is closed): opens the picker above the dock when the dock allows it,
    // and then reads the installed applications again, starting over when a
    // reading is under way, unless the list is full or must be read again.
    Q_INVOKABLE void pickApplication();
    // Whether a tile's button is locked now.
    Q_INVOKABLE bool tileLocked(const QString& module) const;
    // Whether the module's tile at `presentation` carries the weather's data
    // credit under its button.
    Q_INVOKABLE bool tileShowsWeatherAttribution(const QString& module, const QString& presentation) const;
    // The one-line status of a module drawn as a tile, in the product language.
    Q_INVOKABLE QString minimizedStatus(const QString& module) const;
    // The module whose card shows the arrangement's notice ("" when none).
    Q_INVOKABLE QString arrangementNoticeModule() const;
    // A tile's help: on the first board module's tile the arrangement's
    // notice, when there is one; the module's title everywhere else.
    Q_INVOKABLE QString tileHelp(const QString& module) const;
    // A temperature and a playing time as the cards write them.
    Q_INVOKABLE QString temperature(double celsius) const;
    Q_INVOKABLE QString elapsed(double seconds) const;
    // What the weather card and detail show: "hasSnapshot", "cardCity",
    // "temperature", "symbol", "highLow" (text, empty without a day),
    // "upcomingDays" and "days" ({date, symbol, range}), "hours" ({time,
    // symbol, temperature}), "cached", "detailCity", "refreshEnabled",
    // "noticeKind" ("notice", "loading" or ""), "noticeText" (shown).
    Q_INVOKABLE QVariantMap weatherPresentation() const;
    Q_INVOKABLE QVariantList cardActions(const QString& module, const QString& title);
    Q_INVOKABLE bool quickCopy();
    // Reads the installed applications again; one under way is stopped and
    // its result dropped, so the newest reading is the one shown.
    Q_INVOKABLE void refreshCatalogue();
    Q_INVOKABLE void setQuery(const QString& query);
    // Pins the scanned application at `path`, chosen in the applications list
    // (`fromDetail`) or among the dock's suggestions.
    Q_INVOKABLE void pinApp(const QString& path, bool fromDetail);
    Q_INVOKABLE QString text(const QString& source) const;
    // A controller's notice (stored in its Chinese source) in the display
    // language: in English its first line's entry, or the generic service
    // message when it has none, so no Chinese reaches an English user.
    Q_INVOKABLE QString noticeText(const QString& notice) const;
    Q_INVOKABLE QString moduleTitle(const QString& module) const;
    // Which view draws a planned module ("moduleCard", "unifiedCard",
    // "unifiedCompactAccounts", "pluginContent", "pluginCollapse",
    // "minimizedTile"), for the expansion in force.
    Q_INVOKABLE QString moduleView(const QString& module, const QString& presentation) const;
    // The least height an expanded card's content takes; a lower card
    // scrolls it: user 620, music 360, weather and apps 420, the others none.
    static double expandedContentMinimumOf(foundation::WorkspaceModule module) noexcept;
    Q_INVOKABLE double expandedContentMinimum(const QString& module) const;
    // The frame of a module drawn as a full card, collapsed or expanded:
    // "titleRow" ("none", "heading", "actions") and "titleRowHeight",
    // "actions" ("none", "titleRow", "bodyCorner", "accountsHeader"),
    // "verticalPadding", "topInset", "body" ("fixed", "accountsSplit",
    // "scrolling"), "accountsSpacing", "minimumContentHeight".
    Q_INVOKABLE QVariantMap cardFrame(const QString& module, bool expanded) const;
    // A full card's content height in a body of `available` points; a
    // negative `natural` is a content that does not say how tall it is.
    Q_INVOKABLE double cardContentHeight(const QString& module, bool expanded, double available, double natural) const;
    // The arrangement notice's text width in a card's scrolling body, clear
    // of the actions laid over its top-trailing corner.
    Q_INVOKABLE double noticeTextWidth(const QString& module, bool expanded, double bodyWidth, double actionsWidth) const;
    // The music card's body in a room of that size: the artwork, the column
    // and the form and sizes of its controls.
    Q_INVOKABLE QVariantMap musicBodyLayout(double width, double height) const;
    // The expanded music detail's list and least height in a room
    // (workspaceMusicDetailHeights).
    Q_INVOKABLE QVariantMap musicDetailHeights(double room, double fixedRows, int shownRows, bool listShown) const;
    // The module settings page's switches, in module order: {module,
    // identifier, label (in the product language), on, enabled}.
    Q_INVOKABLE QVariantList moduleSwitches() const;
    // What the accounts card draws: "poolNotice", "dialog" or "accounts".
    Q_INVOKABLE QString accountCardBody() const;
    // The short status of a collapsed card (empty when it has none).
    Q_INVOKABLE QString compactStatus(const QString& module) const;
    // The compact accounts card's body under its heading, in the product
    // language: their short status, or "显示全部" where they have none.
    Q_INVOKABLE QString compactAccountsBody() const;
    // The expanded accounts card's tabs and their content: "route", "tab"
    // ("summary", "settings", "management"), "tabsDisabled", "tabLabels",
    // "note", "poolStatus", "poolOn", "poolCanChange", "poolHelp",
    // "poolLabel", "enablePluginFirst" (text, empty when the list shows),
    // "placeholder", "rows" ({id, name, removeLabel, removeDisabled}).
    Q_INVOKABLE QVariantMap accountInline() const;
    // The tab the expanded accounts card shows; kept while the panel lives.
    Q_INVOKABLE void setAccountInlineRoute(const QString& route);
    // The account pool's switch in the card's settings tab.
    Q_INVOKABLE void setAccountPoolEnabled(bool enabled);
    // The pointer over the canvas at (x, y) in the plan's coordinates, and
    // its leaving: the card it lights is "light" in the values.
    Q_INVOKABLE void trackPointer(double x, double y);
    Q_INVOKABLE void clearLight();
    // Something the light depends on beyond the pointer changed (files
    // dragged over the panel, a note being written or created): a light no
    // longer allowed goes out at once, not at the next pointer move.
    void lightConditionsChanged();
    // One card's light after its location changed to `location` ({x, y}, or
    // empty when the pointer left it) from `lit` at (x, y): {lit, x, y,
    // centreMs, fadeMs}; it turns on only while the light is allowed.
    Q_INVOKABLE QVariantMap cardLightStep(bool lit, double x, double y, const QVariantMap& location) const;
    // The dragged card's shadow: {opacity, radius, dx, dy}.
    Q_INVOKABLE QVariantMap draggedCardShadow() const;
    // Freezes the dock's suggestions while the pointer is over the dock, so
    // they never reorder under it; the first thaw after a request ranks once.
    Q_INVOKABLE void setSuggestionsLocked(bool locked);
    // Whether the light may show now.
    bool allowsCardLight() const;
    // The weather detail's preset cities: {name, latitude, longitude}.
    Q_INVOKABLE QVariantList presetCities() const;
    // Whether the free location form's texts make a city now.
    Q_INVOKABLE bool customCityValid(const QString& name, const QString& latitude, const QString& longitude) const;
    // Chooses a preset city by name, or the form's city; false when it makes none.
    Q_INVOKABLE bool choosePresetCity(const QString& name);
    Q_INVOKABLE bool chooseCustomCity(const QString& name, const QString& latitude, const QString& longitude);
    // The free location form outlives the detail that draws it: whether it
    // is open and its three texts ("name", "latitude", "longitude") as typed,
    // in the values as "weatherForm" {open, name, latitude, longitude, valid}.
    // Choosing a city neither clears nor fills it.
    Q_INVOKABLE void setWeatherFormOpen(bool open);
    Q_INVOKABLE void setWeatherFormText(const QString& field, const QString& text);
    // Shows the weather of the form's city; false when its texts make none.
    Q_INVOKABLE bool chooseWeatherFormCity();

    DashboardDockModel* dock() { return &dock_; }
    DashboardChatGPTCardModel* chatGPTCard() { return &chatGPTCard_; }
    DashboardUserCardModel* userCard() { return &userCard_; }
    // What the dock is drawn from now.
    DashboardDockFacts dockFacts() const;
    // The dashboard's locks as the ChatGPT card reads them.
    WorkspaceChatGPTCardFacts chatGPTCardLocks() const;
    WorkspaceUserCardFacts userCardLocks() const;

    // The usage table as counted so far.
    const WorkspaceAppUsageRecord& usage() const noexcept { return tracker_.usage; }

    // Reads the running applications now (the timer's work; tests call it).
    void updateRunningPinnedApps();
    // The scan thread's result, applied when its generation still counts.
    void applyScan(std::uint64_t generation, WorkspaceApplicationScan scan);
    const WorkspaceApplicationScan& lastScan() const noexcept { return scan_; }

signals:
    void changed();
    void catalogueChanged();
    void quickNotesFocusedChanged();

private:
    bool permitsAppSelection(bool fromDetail) const;
    class UsageHost;
    product::ProductLanguage language() const;
    WorkspaceAccountPoolState accountPoolState() const;
    // The collapsed card's short status of `module`, untranslated.
    std::optional<std::string> minimizedStatusOf(foundation::WorkspaceModule module) const;
    void refreshRanking(platform::SwiftDate now);
    void cancelScan();
    void updateServices();
    WorkspaceDashboardServiceFacts serviceFacts() const;
    void publish();
    void rebuildCatalogue();
    foundation::WorkspaceModuleSet enabledModules() const;
    // The modules drawn on the canvas: the applications live in the dock and
    // the plugins join the accounts card.
    foundation::WorkspaceModuleSet boardModules() const;
    // The layout for the dashboard area's measured width.
    foundation::WorkspaceLayout dashboardLayout(double width) const;
    // Whether the measured viewport has room to show `module` expanded.
    bool viewportPermitsExpansion(foundation::WorkspaceModule module);
    // The panel's veto on an expansion or collapse, with the room its own
    // largest home plan offers.
    bool canExpand(std::optional<foundation::WorkspaceModule> module) const;
    // Sets the panel's expanded module when it differs.
    void setPanelExpansion(std::optional<foundation::WorkspaceModule> module);
    notes::WorkspaceNotesController* notesController() const;

    PreviewSurfaceModel& model_;
    WorkspaceModel& workspace_;
    Dependencies dependencies_;
    foundation::WorkspaceViewportPlanCache plans_;
    // The home's plans at the size the panel gives it (apart, so the view's
    // own plans stay remembered).
    foundation::WorkspaceViewportPlanCache homePlans_;
    bool homePlanAskQueued_ = false;
    // The canvas's height in the home the panel gives, its body grown by
    // `allowance`, and the plan there (none before the screen is measured).
    double homeCanvasHeight(double allowance) const;
    const foundation::WorkspaceViewportPlan* homePlanAt(double allowance);
    // Asks the home to grow for the cards its plan at its full size cannot hold.
    void askForHomePlan();
    bool shown_ = false;
    bool everShown_ = false;
    // On screen in the control centre, as the services last saw it.
    bool servicesVisible_ = false;
    bool quickNotesFocused_ = false;
    std::optional<foundation::WorkspaceModule> accepted_;
    // What the dock picker's closing compares, as last seen.
    WorkspaceDockPickerFacts dockPickerFacts_;
    void followDockPicker();
    bool detailNeedsMoreSpace_ = false;
    double lastWidth_ = 0;
    double lastHeight_ = 0;
    bool lastPlanInsufficient_ = false;
    QVariantMap lastPromotion_;
    QVariantMap lastShelf_;
    foundation::WorkspaceModuleMap<foundation::WorkspaceRect> lastFrames_;
    WorkspaceCardLightRouter light_;
    // A request is under way (the panel's answer must not start another).
    bool requesting_ = false;
    std::string accountInlineRoute_ = "summary";
    std::string query_;
    bool loading_ = false;
    bool weatherFormOpen_ = false;
    QString weatherFormName_;
    QString weatherFormLatitude_;
    QString weatherFormLongitude_;
    bool scanned_ = false;
    std::uint64_t generation_ = 0;
    WorkspaceApplicationScan scan_;
    std::set<std::string> running_;
    // The quick copy's failure, when no notes controller shows it.
    std::string notice_;
    std::size_t chromeObserver_ = 0;
    WorkspaceAppUsageTracker tracker_;
    std::unique_ptr<UsageHost> usageHost_;
    std::unique_ptr<WorkspaceAppUsageObserver> observer_;
    std::vector<WorkspaceAppCandidate> ranked_;
    bool suggestionsLocked_ = false;
    bool rankingPending_ = false;
    std::jthread scanThread_;
    QTimer runningTimer_;
    QTimer musicTimer_;
    QTimer weatherTimer_;
    QVariantMap values_;
    QVariantList catalogue_;
    WorkspaceArrangementFeed arrangement_;
    DashboardDockModel dock_;
    DashboardChatGPTCardModel chatGPTCard_;
    DashboardUserCardModel userCard_;
};

} // namespace tessory::app
