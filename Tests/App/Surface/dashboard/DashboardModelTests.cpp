// The dashboard's sub-model over a real surface and workspace model: its
// services start and stop with the page and the modules, the catalogue scan
// runs off the GUI thread and a superseded result is dropped, the expansion
// is accepted or refused and reaches the panel's facts, and a quick copy that
// did not take says so.

#include "Surface/dashboard/DashboardModel.hpp"

#include "App/NativeModules/pinned/PinnedAppsFixture.hpp"
#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "Notes/controller/WorkspaceNotesController.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include "Surface/model/PreviewSurfaceModel.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;

class DashboardModelTests : public ::testing::Test {
protected:
    DashboardModel::Dependencies dependencies() {
        DashboardModel::Dependencies given;
        given.environment.applicationFolders = {fs::canonical(folder.path()) / "applications"};
        given.environment.executableSearchPath = {"/bin", "/usr/bin"};
        given.pollMusic = [this] { ++musicPolls; };
        given.refreshWeather = [this] { ++weatherRefreshes; };
        given.stopMusic = [this] { ++musicStops; };
        given.stopWeather = [this] { ++weatherStops; };
        given.language = [] { return product::ProductLanguage::english; };
        given.quickDraft = [this] { return draft; };
        given.writeClipboard = [this](const WorkspaceConcealedCopy& copy) {
            written.push_back(copy.text);
            return clipboardTakes;
        };
        return given;
    }

    void entry(const std::string& file, const std::string& name, const std::string& exec = "sh") {
        fs::create_directories(folder.path() / "applications");
        std::ofstream(folder.path() / "applications" / file)
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
    }

    void panelAt(bool visible, boundary::SurfaceStage stage) {
        auto value = model.renderedMotion().value();
        value.isVisible = visible;
        value.targetStage = stage;
        value.expansion = stage == boundary::SurfaceStage::controlCenter ? 1 : 0;
        model.renderedMotion().update(value);
    }

    // Runs queued events until the condition holds, at most a few seconds.
    bool settle(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    int argc = 1;
    char name[10] = "dashboard";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    tessory::testing::TemporaryDirectory folder{"tessory-dashboard-model"};
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    WorkspaceModel workspace{model, nullptr};
    int musicPolls = 0;
    int weatherRefreshes = 0;
    int musicStops = 0;
    int weatherStops = 0;
    std::string draft;
    bool clipboardTakes = true;
    std::vector<std::string> written;
};

// A service that stops also stops what it had under way: hiding the panel,
// leaving the control centre, leaving the page or switching the module off
// cancels the music's browsing and recommendations and the weather's fetch,
// each once; what never ran is not stopped.
TEST_F(DashboardModelTests, AServiceThatStopsCancelsItsWorkOnce) {
    DashboardModel dashboard(model, workspace, dependencies());
    dashboard.setShown(true);
    panelAt(true, boundary::SurfaceStage::controlCenter);
    ASSERT_EQ(musicPolls, 1);
    ASSERT_EQ(weatherRefreshes, 1);
    struct Step {
        const char* name;
        std::function<void()> act;
        int musicStops;
        int weatherStops;
    };
    const std::vector<Step> steps{
        {"the panel hides", [&] { panelAt(false, boundary::SurfaceStage::controlCenter); }, 1, 1},
        {"hidden again: nothing runs to stop", [&] { panelAt(false, boundary::SurfaceStage::controlCenter); }, 1, 1},
        {"shown again", [&] { panelAt(true, boundary::SurfaceStage::controlCenter); }, 1, 1},
        {"the strip", [&] { panelAt(true, boundary::SurfaceStage::quick); }, 2, 2},
        {"back in the control centre", [&] { panelAt(true, boundary::SurfaceStage::controlCenter); }, 2, 2},
        {"music switched off", [&] { workspace.setModuleEnabled("music", false); }, 3, 2},
        {"weather switched off", [&] { workspace.setModuleEnabled("weather", false); }, 3, 3},
        {"the page goes: nothing left running", [&] { dashboard.setShown(false); }, 3, 3},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(musicStops, step.musicStops) << step.name;
        EXPECT_EQ(weatherStops, step.weatherStops) << step.name;
    }
}

TEST_F(DashboardModelTests, ServicesRunOnlyWhileShownAndForEnabledModules) {
    DashboardModel dashboard(model, workspace, dependencies());
    dashboard.setShown(true);
    EXPECT_EQ(musicPolls + weatherRefreshes, 0) << "the panel is hidden: nothing runs";
    panelAt(true, boundary::SurfaceStage::quick);
    EXPECT_EQ(musicPolls + weatherRefreshes, 0) << "not the control centre: nothing runs";
    panelAt(true, boundary::SurfaceStage::controlCenter);
    EXPECT_EQ(musicPolls, 1);
    EXPECT_EQ(weatherRefreshes, 1);
    EXPECT_TRUE(dashboard.values().value("servicesVisible").toBool());
    dashboard.setShown(true); // no change: no second start
    EXPECT_EQ(musicPolls, 1);

    workspace.setModuleEnabled("music", false);
    dashboard.setShown(false);
    dashboard.setShown(true);
    EXPECT_EQ(musicPolls, 1) << "a disabled module is not polled";
    EXPECT_EQ(weatherRefreshes, 2);
    workspace.setModuleEnabled("music", true);
    EXPECT_EQ(musicPolls, 2) << "enabling it while shown starts it";
    panelAt(false, boundary::SurfaceStage::controlCenter);
    EXPECT_FALSE(dashboard.values().value("servicesVisible").toBool()) << "the page stays loaded while hidden";
    panelAt(true, boundary::SurfaceStage::controlCenter);
    EXPECT_EQ(musicPolls, 3) << "shown again, the services start again";
    dashboard.setShown(false);
    EXPECT_FALSE(dashboard.values().value("servicesVisible").toBool());
}

TEST_F(DashboardModelTests, TheCatalogueIsScannedOnceShownAndFiltered) {
    entry("editor.desktop", "Text Editor");
    entry("terminal.desktop", "Terminal");
    panelAt(true, boundary::SurfaceStage::controlCenter);
    DashboardModel dashboard(model, workspace, dependencies());
    EXPECT_TRUE(dashboard.catalogue().isEmpty());
    dashboard.setShown(true);
    ASSERT_TRUE(settle([&] { return !dashboard.values().value("loading").toBool(); }));
    ASSERT_EQ(dashboard.catalogue().size(), 2);
    // By lower-cased name in code point order: "terminal" before "text editor".
    EXPECT_EQ(dashboard.catalogue().value(0).toMap().value("identifier").toString(), "terminal.desktop");

    dashboard.setQuery("TERM");
    ASSERT_EQ(dashboard.catalogue().size(), 1);
    EXPECT_EQ(dashboard.catalogue().value(0).toMap().value("name").toString(), "Terminal");

    // A result of an earlier generation never replaces the current one.
    dashboard.setQuery("");
    dashboard.applyScan(0, WorkspaceApplicationScan{});
    EXPECT_EQ(dashboard.catalogue().size(), 2);
}

// Each press of an add button reads the installed applications again, also
// while a reading is under way: that one is stopped and its list never
// shown, the newest reading is the one the picker lists, and a dashboard
// that goes away while a reading waits stops it and takes no result.
TEST_F(DashboardModelTests, EveryPickReadsTheApplicationsAgainAndTheNewestReadingWins) {
    entry("editor.desktop", "Editor");
    struct DashboardScanGate {
        std::mutex mutex;
        std::condition_variable_any released;
        std::condition_variable progressed;
        bool held = false;
        int started = 0;
        int stopped = 0;
    };
    auto gate = std::make_shared<DashboardScanGate>();
    auto given = dependencies();
    // Reads the folder at once, then waits while the gate is held (or until
    // asked to stop), so a reading can be caught under way.
    given.scanApplications = [gate](const WorkspaceDesktopEnvironment& environment, std::stop_token stop) {
        auto scan = scanWorkspaceApplications(environment, stop);
        std::unique_lock lock(gate->mutex);
        ++gate->started;
        gate->progressed.notify_all();
        if (!gate->released.wait(lock, stop, [&] { return !gate->held; })) ++gate->stopped;
        return scan;
    };
    const auto counts = [&] {
        std::lock_guard lock(gate->mutex);
        return std::pair{gate->started, gate->stopped};
    };
    // Waits, without running the queued events, until the n-th reading has
    // read the folder: what it posts stays queued until the test runs them.
    const auto readingStarted = [&](int n) {
        std::unique_lock lock(gate->mutex);
        return gate->progressed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->started >= n; });
    };
    const auto hold = [&](bool held) {
        {
            std::lock_guard lock(gate->mutex);
            gate->held = held;
        }
        gate->released.notify_all();
    };
    panelAt(true, boundary::SurfaceStage::controlCenter);
    std::optional<DashboardModel> dashboard;
    dashboard.emplace(model, workspace, given);
    dashboard->dock()->layout(800, 400);
    dashboard->setShown(true);
    ASSERT_TRUE(settle([&] { return !dashboard->values().value("loading").toBool(); }));
    ASSERT_EQ(dashboard->catalogue().size(), 1);
    std::vector<qsizetype> shown;
    QObject::connect(&*dashboard, &DashboardModel::catalogueChanged,
                     [&] { shown.push_back(dashboard->catalogue().size()); });

    hold(true);
    dashboard->pickApplication();
    EXPECT_TRUE(model.workspaceDockPickerPresented()) << "the press opens the picker";
    EXPECT_TRUE(dashboard->values().value("loading").toBool());
    ASSERT_TRUE(readingStarted(2)) << "the press starts a reading";

    // An application appears while that reading waits; a second press
    // starts over and finds it.
    entry("writer.desktop", "Writer");
    dashboard->pickApplication();
    EXPECT_EQ(counts().second, 1) << "the reading under way is stopped";
    EXPECT_TRUE(dashboard->values().value("loading").toBool()) << "still reading: the new reading runs";
    ASSERT_TRUE(readingStarted(3)) << "the second press starts a reading of its own";
    hold(false);
    ASSERT_TRUE(settle([&] { return !dashboard->values().value("loading").toBool(); }));
    EXPECT_EQ(dashboard->catalogue().size(), 2) << "the newest reading is listed";
    for (const auto size : shown) EXPECT_EQ(size, 2) << "the stopped reading's list was never shown";

    // A reading that has already posted its list when the next press comes
    // is dropped: only the newer list is shown.
    shown.clear();
    dashboard->refreshCatalogue();
    ASSERT_TRUE(readingStarted(4));
    entry("reader.desktop", "Reader");
    dashboard->pickApplication();
    ASSERT_TRUE(settle([&] { return !dashboard->values().value("loading").toBool(); }));
    EXPECT_EQ(dashboard->catalogue().size(), 3);
    for (const auto size : shown) EXPECT_EQ(size, 3) << "the older reading's list was never shown";

    // The dashboard goes away while a reading waits: it is stopped, and
    // nothing reaches the gone dashboard.
    hold(true);
    dashboard->pickApplication();
    ASSERT_TRUE(readingStarted(6));
    shown.clear();
    dashboard.reset();
    EXPECT_EQ(counts().second, 2) << "the waiting reading is stopped";
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.empty());
}

// An application is pinned only while nothing holds the workspace's dock;
// while the modules are being rearranged the add is refused with a notice
// and the list stays as it was. A pick from the applications list waits for
// the picker above the dock besides.
TEST_F(DashboardModelTests, AnApplicationIsPinnedOnlyWhileNothingHoldsTheWorkspace) {
    entry("editor.desktop", "Editor");
    panelAt(true, boundary::SurfaceStage::controlCenter);
    auto given = dependencies();
    fs::create_directories(folder.path() / "config");
    platform::UserDefaults defaults(folder.path() / "config", "tessory.mac.stable");
    auto apps = WorkspacePinnedAppsController::create(
        defaults, std::make_shared<tessory::app::testing::RecordingOpener>(), given.environment);
    given.apps = apps;
    DashboardModel dashboard(model, workspace, given);
    dashboard.setShown(true);
    ASSERT_TRUE(settle([&] { return !dashboard.values().value("loading").toBool(); }));
    ASSERT_EQ(dashboard.catalogue().size(), 1);
    const auto path = dashboard.catalogue().value(0).toMap().value("path").toString();

    workspace.toggleArrangement();
    ASSERT_TRUE(workspace.values().value("arrangementUnlocked").toBool());
    dashboard.pinApp(path, false);
    EXPECT_TRUE(apps->apps().empty());
    EXPECT_EQ(apps->state(), WorkspaceNativeState::failed("当前暂时无法添加 App，请完成当前操作后重试。"));

    workspace.toggleArrangement();
    ASSERT_TRUE(model.permitsWorkspaceDockInteraction());
    // From the list, with the dock's picker closed.
    ASSERT_FALSE(model.workspaceDockPickerPresented());
    dashboard.pinApp(path, true);
    EXPECT_TRUE(apps->apps().empty());
    EXPECT_EQ(apps->state(), WorkspaceNativeState::failed("当前暂时无法添加 App，请完成当前操作后重试。"));

    // A dock suggestion.
    dashboard.pinApp(path, false);
    ASSERT_EQ(apps->apps().size(), 1u);
    EXPECT_EQ(apps->apps().front().name, "Editor");
}

TEST_F(DashboardModelTests, ExpansionIsAcceptedForEnabledModulesAndReachesThePanelFacts) {
    DashboardModel dashboard(model, workspace, dependencies());
    QStringList planned;
    for (const auto& card : dashboard.plan(900, 440)) planned.push_back(card.toMap().value("module").toString());
    planned.sort();
    // The applications live in the dock, the accounts only with their plug-in,
    // which then takes the plugins into its card.
    EXPECT_EQ(planned, (QStringList{"clipboard", "files", "music", "notes", "plugins", "user", "weather"}));
    EXPECT_TRUE(dashboard.requestExpansion("weather"));
    EXPECT_EQ(dashboard.values().value("expandedModule").toString(), "weather");
    EXPECT_EQ(model.workspaceExpandedModule(), WorkspaceModule::weather);
    bool weatherExpanded = false;
    for (const auto& card : dashboard.plan(900, 440)) {
        const auto map = card.toMap();
        if (map.value("module") == "weather") weatherExpanded = map.value("presentation") == "expanded";
    }
    EXPECT_TRUE(weatherExpanded);

    EXPECT_FALSE(dashboard.requestExpansion("nowhere"));
    workspace.setModuleEnabled("music", false);
    EXPECT_FALSE(dashboard.requestExpansion("music"));
    EXPECT_EQ(dashboard.values().value("expandedModule").toString(), "weather");

    EXPECT_TRUE(dashboard.requestExpansion(""));
    EXPECT_EQ(dashboard.values().value("expandedModule").toString(), "");
    EXPECT_FALSE(model.workspaceExpandedModule().has_value());
}

// The ChatGPT card's plugins toggle is off whenever no card could be left
// for the plugins: while a note's draft holds the workspace, while the
// arrangement is unlocked and while an account dialog is open, also with no
// card expanded.
TEST_F(DashboardModelTests, ThePluginsToggleIsOffWhileTheWorkspaceMayNotBeLeft) {
    DashboardModel dashboard(model, workspace, dependencies());
    const auto toggle = [&] {
        return dashboard.chatGPTCard()->layout("accounts", true, 300, 300).value("pluginsToggleEnabled").toBool();
    };
    ASSERT_TRUE(toggle()) << "nothing holds the workspace";
    const struct {
        const char* what;
        std::function<void(WorkspaceNavigationFacts&)> hold;
        bool expanded;
    } rows[] = {
        {"a note's draft", [](WorkspaceNavigationFacts& f) { f.notesDraftPresent = true; }, false},
        {"a note's draft, the weather open", [](WorkspaceNavigationFacts& f) { f.notesDraftPresent = true; }, true},
        {"the arrangement unlocked", [](WorkspaceNavigationFacts& f) { f.arrangementUnlocked = true; }, false},
        {"the add choice open", [](WorkspaceNavigationFacts& f) { f.accountAddPresented = true; }, false},
        {"a removal pending", [](WorkspaceNavigationFacts& f) { f.accountRemovalPending = true; }, false},
    };
    for (const auto& row : rows) {
        if (row.expanded) ASSERT_TRUE(dashboard.requestExpansion("weather")) << row.what;
        EXPECT_TRUE(toggle()) << row.what << ": before";
        model.updateWorkspaceFacts([&](WorkspaceNavigationFacts& f) { row.hold(f); });
        EXPECT_FALSE(toggle()) << row.what;
        model.updateWorkspaceFacts([](WorkspaceNavigationFacts& f) {
            f.notesDraftPresent = false;
            f.arrangementUnlocked = false;
            f.accountAddPresented = false;
            f.accountRemovalPending = false;
        });
        EXPECT_TRUE(toggle()) << row.what << ": after";
        if (row.expanded) ASSERT_TRUE(dashboard.requestExpansion("")) << row.what;
    }
}

// An expanded card's content is never lower than its module's minimum; a
// lower card scrolls it. Music keeps its 360 before a player is connected.
TEST_F(DashboardModelTests, AnExpandedCardsContentKeepsItsModulesMinimumHeight) {
    DashboardModel dashboard(model, workspace, dependencies());
    const struct {
        const char* module;
        double minimum;
    } rows[] = {{"user", 620},  {"music", 360}, {"weather", 420}, {"apps", 420},     {"notes", 0},
                {"files", 0},   {"clipboard", 0}, {"plugins", 0}, {"accounts", 0}, {"nowhere", 0}};
    for (const auto& row : rows)
        EXPECT_EQ(dashboard.expandedContentMinimum(QString::fromLatin1(row.module)), row.minimum) << row.module;
}

// The width fader asks for a panel the expanded card no longer fits in: the
// width stays and the notice says there is no room; a width that holds it
// is taken and clears the notice.
TEST_F(DashboardModelTests, APanelWidthThatNoLongerHoldsTheExpandedCardIsRefusedWithANotice) {
    DashboardModel dashboard(model, workspace, dependencies());
    model.updateWorkspaceAvailableSize(1920, 310);
    ASSERT_TRUE(dashboard.requestExpansion("weather"));
    // On a screen only 310 high (300 under the home's band) the expanded
    // weather needs a panel of 1000.
    ASSERT_TRUE(dashboard.expandedFits(foundation::WorkspaceModule::weather, 1920, 310, 1000));
    ASSERT_FALSE(dashboard.expandedFits(foundation::WorkspaceModule::weather, 1920, 310, 800));
    // The notice is kept in the user's language: an English user never
    // reads it in Chinese where the panel shows it.
    for (const auto& [language, noRoom] :
         {std::pair{product::ProductLanguage::simplifiedChinese, std::string("当前可用空间不足，请扩大面板后重试。")},
          std::pair{product::ProductLanguage::english,
                    std::string("There is not enough room. Increase the panel size and try again.")}}) {
        SCOPED_TRACE(noRoom);
        model.setProductLanguage(language);
        model.setWorkspacePreferredWidth(1800);
        ASSERT_EQ(model.workspacePreferredWidth(), 1800);
        model.setWorkspacePreferredWidth(800);
        EXPECT_EQ(model.workspacePreferredWidth(), 1800) << "the width stays";
        EXPECT_EQ(model.productNotice(), noRoom);

        model.setWorkspacePreferredWidth(1000);
        EXPECT_EQ(model.workspacePreferredWidth(), 1000);
        EXPECT_FALSE(model.productNotice()) << "a width that holds the card clears the notice";
    }

    // Without an expanded card every width is taken.
    ASSERT_TRUE(dashboard.requestExpansion(""));
    model.setWorkspacePreferredWidth(600);
    EXPECT_EQ(model.workspacePreferredWidth(), 600);
    EXPECT_FALSE(model.productNotice());
}

// The panel and the dashboard judge the room with one height: for each room
// the display offers, with a card expanded, the dashboard plans in the canvas
// the home's view gets (the surface's height less the shell's 10 and the
// home's band of 10, the dock the surface hangs and the canvas's insets of 8
// and 7) and finds no room exactly when the panel marks the workspace as
// lacking room. On a screen 260 high the dock still hangs (it needs 260), so
// the canvas is 157, not the 215 a dock sized by the home's own height would
// leave.
TEST_F(DashboardModelTests, ThePanelAndTheDashboardFindNoRoomAtTheSameHeights) {
    DashboardModel dashboard(model, workspace, dependencies());
    struct Room {
        double height;
        double dock;   // the dock's height at that room
        double canvas; // the height the cards are planned in
    };
    const Room rooms[] = {{900, 68, 392}, {500, 68, 392}, {427, 68, 324}, {300, 68, 197},
                          {261, 68, 158}, {260, 68, 157}, {259, 0, 224},  {240, 0, 205},
                          {200, 0, 165},  {160, 0, 125},  {120, 0, 85}};
    for (const char* module : {"weather", "music", "notes", "clipboard", "user"}) {
        model.updateWorkspaceAvailableSize(1280, 900);
        ASSERT_TRUE(dashboard.requestExpansion(""));
        dashboard.plan(model.productExpandedSurfaceSize().width() - 70, 392);
        ASSERT_TRUE(dashboard.requestExpansion(module)) << module << " expands on a full screen";
        int lacking = 0;
        for (const auto& room : rooms) {
            SCOPED_TRACE(std::string(module) + " at a room " + std::to_string(room.height) + " high");
            model.updateWorkspaceAvailableSize(1280, room.height);
            const auto surface = model.productExpandedSurfaceSize();
            // What the home's view lays out: the dashboard under the home's
            // band, its dock laid out in it, the canvas above the dock.
            const double width = surface.width() - 70;
            const double area = surface.height() - 10 - 10;
            dashboard.dock()->layout(width, area);
            const double dock = dashboard.dock()->values().value("height").toDouble();
            EXPECT_EQ(dock, room.dock) << "the dashboard's dock is the surface's";
            EXPECT_EQ(dock, model.workspaceLauncherDock(true).size.height);
            const double canvas = std::max(area - dock - 15, 0.0);
            EXPECT_EQ(canvas, room.canvas);
            dashboard.plan(width, canvas);
            EXPECT_EQ(dashboard.lastPlanInsufficient(), model.workspaceViewportInsufficient())
                << "the dashboard's plan and the panel's mark agree";
            if (model.workspaceViewportInsufficient()) ++lacking;
        }
        EXPECT_GT(lacking, 0) << module << " lacks room on the lowest screens";
    }
}

TEST_F(DashboardModelTests, AnAcceptedChangeLeavesMusicAndAPendingDeletionBehindAndAnExplicitRequestReadsTheNotes) {
    platform::ManualTaskRuntime runtime;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    const tessory::testing::TemporaryDirectory notesFolder{"tessory-dashboard-notes", tessory::testing::Backing::privateChain};
    auto notes = notes::WorkspaceNotesController::create(
        {runtime.runtime, provider, storage::QuickNoteStore(notesFolder.path()), true});
    int browsingCancelled = 0;
    auto given = dependencies();
    given.notes = [&] { return notes.get(); };
    given.cancelMusicBrowsing = [&] { ++browsingCancelled; };
    DashboardModel dashboard(model, workspace, std::move(given));
    dashboard.plan(900, 440);

    // The panel's own change reads nothing; the user's opening reads once.
    ASSERT_TRUE(dashboard.requestExpansion("notes", false));
    EXPECT_FALSE(notes->busy()) << "an implicit request starts no read";
    ASSERT_TRUE(dashboard.requestExpansion("notes", true));
    EXPECT_TRUE(notes->busy()) << "the explicit request reads the notes never read";
    runtime.runUntilIdle();
    EXPECT_FALSE(notes->requiresInitialRead());
    ASSERT_TRUE(dashboard.requestExpansion("notes", true));
    EXPECT_FALSE(notes->busy()) << "read once";

    notes->setDeleteConfirmationCandidate(notes::testing::editableNote("n1"));
    ASSERT_TRUE(dashboard.requestExpansion("music"));
    EXPECT_FALSE(notes->deleteConfirmationCandidate()) << "a pending deletion is not carried into music";
    EXPECT_EQ(browsingCancelled, 0);
    ASSERT_TRUE(dashboard.requestExpansion("weather"));
    EXPECT_EQ(browsingCancelled, 1) << "leaving music ends its browsing";
    ASSERT_TRUE(dashboard.requestExpansion("weather"));
    EXPECT_EQ(browsingCancelled, 1);

    // Notes work holds the workspace: every other request is refused with
    // the notes' notice and the panel keeps the expansion in force.
    ASSERT_TRUE(dashboard.requestExpansion("notes"));
    auto editor = notes->editor();
    editor.isEditing = true;
    editor.isCreating = true;
    notes->setEditor(editor);
    EXPECT_FALSE(dashboard.requestExpansion(""));
    EXPECT_FALSE(dashboard.requestExpansion("weather"));
    EXPECT_EQ(notes->notice(), "请先保存或取消备忘录编辑，并处理保留的草稿，再离开工作台。");
    EXPECT_EQ(model.workspaceExpandedModule(), WorkspaceModule::notes);
    EXPECT_EQ(dashboard.values().value("expandedModule").toString(), "notes");
    EXPECT_FALSE(dashboard.allowsCardLight()) << "a note being written puts the light out";
}

// The notes list's button takes the keyboard from the quick note through the
// panel before it asks for the notes, also when the request is then refused
// for lack of room: the notes hear at once that the quick note lost it.
TEST_F(DashboardModelTests, TheNotesListTakesTheKeyboardFromTheQuickNoteBeforeItAsksForTheNotes) {
    platform::ManualTaskRuntime runtime;
    auto provider = std::make_shared<notes::testing::ScriptedNotesProvider>();
    const tessory::testing::TemporaryDirectory notesFolder{"tessory-dashboard-notes-list",
                                                           tessory::testing::Backing::privateChain};
    auto notes = notes::WorkspaceNotesController::create(
        {runtime.runtime, provider, storage::QuickNoteStore(notesFolder.path()), true});
    auto given = dependencies();
    given.notes = [&] { return notes.get(); };
    DashboardModel dashboard(model, workspace, std::move(given));
    // What the panel's expansion was each time it was asked to drop the focus.
    std::vector<std::optional<WorkspaceModule>> expansionWhenCleared;
    model.presentationHooks().clearFocusedView = [&] { expansionWhenCleared.push_back(model.workspaceExpandedModule()); };
    const struct {
        const char* name;
        double height;
        bool accepted;
    } cases[] = {
        {"too low for the notes detail", 205, false},
        {"room for it", 440, true},
    };
    for (const auto& row : cases) {
        dashboard.plan(900, row.height);
        notes->setQuickEditorFocused(true);
        expansionWhenCleared.clear();
        EXPECT_EQ(dashboard.openNotesList(), row.accepted) << row.name;
        ASSERT_EQ(expansionWhenCleared.size(), 1u) << row.name;
        EXPECT_FALSE(expansionWhenCleared.front().has_value()) << row.name << ": the focus goes before the request";
        EXPECT_FALSE(notes->quickEditorFocused()) << row.name;
        EXPECT_EQ(model.workspaceExpandedModule() == WorkspaceModule::notes, row.accepted) << row.name;
        EXPECT_EQ(dashboard.values().value("detailNeedsMoreSpace").toBool(), !row.accepted) << row.name;
    }
    model.presentationHooks().clearFocusedView = {};
}

// The quick note's lit look is put out by the notes list's button (taken
// or refused) and whenever the dashboard leaves the screen: the panel hides,
// it goes to another stage, or the page goes; coming back does not light it.
TEST_F(DashboardModelTests, TheQuickNotesLitLookGoesWithTheNotesListButtonAndTheScreen) {
    DashboardModel dashboard(model, workspace, dependencies());
    dashboard.setShown(true);
    panelAt(true, boundary::SurfaceStage::controlCenter);
    int announced = 0;
    QObject::connect(&dashboard, &DashboardModel::quickNotesFocusedChanged, [&] { ++announced; });
    const struct {
        const char* name;
        std::function<void()> act;
        bool staysLit;
    } steps[] = {
        {"the notes list's button", [&] { dashboard.openNotesList(); }, false},
        {"the panel hides", [&] { panelAt(false, boundary::SurfaceStage::controlCenter); }, false},
        {"another stage", [&] { panelAt(true, boundary::SurfaceStage::quick); }, false},
        {"the page goes", [&] { dashboard.setShown(false); }, false},
        {"the module's setting changes while on screen", [&] { workspace.setModuleEnabled("music", false); }, true},
    };
    for (const auto& step : steps) {
        dashboard.setShown(true);
        panelAt(true, boundary::SurfaceStage::controlCenter);
        dashboard.setQuickNotesFocused(true);
        ASSERT_TRUE(dashboard.quickNotesFocused()) << step.name;
        announced = 0;
        step.act();
        EXPECT_EQ(dashboard.quickNotesFocused(), step.staysLit) << step.name;
        EXPECT_EQ(announced, step.staysLit ? 0 : 1) << step.name;
        dashboard.setShown(true);
        panelAt(true, boundary::SurfaceStage::controlCenter);
        EXPECT_EQ(dashboard.quickNotesFocused(), step.staysLit) << step.name << ": back on screen";
    }
}

TEST_F(DashboardModelTests, ARefusalWhileRearrangingOrForRoomPutsThePanelBack) {
    DashboardModel dashboard(model, workspace, dependencies());
    model.setProductLanguage(product::ProductLanguage::english);
    dashboard.plan(900, 440);
    workspace.toggleArrangement();
    ASSERT_TRUE(workspace.values().value("arrangementUnlocked").toBool());
    // The panel's own putting back says nothing; the user's request is told why.
    EXPECT_FALSE(dashboard.requestExpansion("weather", false));
    EXPECT_FALSE(model.productNotice().has_value());
    EXPECT_FALSE(dashboard.requestExpansion("weather"));
    EXPECT_EQ(model.productNotice(), "Finish or cancel the module arrangement first.");
    EXPECT_FALSE(model.workspaceExpandedModule().has_value());
    EXPECT_FALSE(dashboard.values().value("detailNeedsMoreSpace").toBool());
    // Ending the arrangement takes its notice back, in English too.
    workspace.toggleArrangement();
    EXPECT_FALSE(model.productNotice().has_value());

    // Too low for any detail: only the user's own request shows the notice,
    // and a new size takes it back.
    dashboard.plan(900, 205);
    EXPECT_FALSE(dashboard.requestExpansion("notes", false));
    EXPECT_FALSE(dashboard.values().value("detailNeedsMoreSpace").toBool());
    EXPECT_FALSE(dashboard.requestExpansion("notes", true));
    EXPECT_TRUE(dashboard.values().value("detailNeedsMoreSpace").toBool());
    EXPECT_FALSE(model.workspaceExpandedModule().has_value());
    dashboard.plan(900, 440);
    EXPECT_TRUE(settle([&] { return !dashboard.values().value("detailNeedsMoreSpace").toBool(); }));
}

// Notes work that holds the workspace refuses another card and keeps the
// notes presented, even with no card expanded; an accepted change presents
// exactly the card it expands.
TEST_F(DashboardModelTests, ARefusalByTheNotesKeepsTheDetailPresented) {
    DashboardModel dashboard(model, workspace, dependencies());
    dashboard.plan(900, 440);
    ASSERT_FALSE(model.workspaceDetailPresented());
    model.updateWorkspaceFacts([](auto& facts) { facts.notesBlocksDeparture = true; });
    EXPECT_FALSE(dashboard.requestExpansion("weather"));
    EXPECT_FALSE(model.workspaceExpandedModule().has_value());
    EXPECT_TRUE(model.workspaceDetailPresented()) << "the notes stay presented";
    model.updateWorkspaceFacts([](auto& facts) { facts.notesBlocksDeparture = false; });
    ASSERT_TRUE(dashboard.requestExpansion("weather"));
    EXPECT_TRUE(model.workspaceDetailPresented());
    ASSERT_TRUE(dashboard.requestExpansion(""));
    EXPECT_FALSE(model.workspaceDetailPresented());
}

// The dock picker closes when the expansion in force changes, the
// arrangement is unlocked, utility actions turn off or the dashboard goes
// away; it stays open through changes that are none of these. Each step
// first brings the panel back to where the picker may open (the wholly open
// home, no card expanded, nothing holding the panel) and opens it.
TEST_F(DashboardModelTests, TheDockPickerClosesWhenTheExpansionTheArrangementOrTheDashboardChanges) {
    DashboardModel dashboard(model, workspace, dependencies());
    model.setProductPage("home");
    panelAt(true, boundary::SurfaceStage::controlCenter);
    model.updateWorkspaceAvailableSize(1400, 900);
    dashboard.setShown(true);
    dashboard.plan(1400, 700);
    dashboard.dock()->layout(1200, 400);
    ASSERT_TRUE(dashboard.dock()->values().value("showsAddButton").toBool());
    struct Step {
        const char* name;
        std::function<void()> before;
        std::function<void()> act;
        bool open;
    };
    const auto nothing = [] {};
    const std::vector<Step> steps{
        {"another page of the panel's facts", nothing, [&] { dashboard.refresh(); }, true},
        {"a quit question holds the dock", nothing,
         [&] {
             model.setUserQuitConfirmation({UserQuitConfirmation::State::confirming});
             dashboard.refresh();
             EXPECT_FALSE(dashboard.dock()->values().value("pickerShown").toBool()) << "hidden while held";
         },
         true},
        {"the quit question ends", nothing,
         [&] {
             model.setUserQuitConfirmation({});
             dashboard.refresh();
             EXPECT_TRUE(dashboard.dock()->values().value("pickerShown").toBool()) << "shown again";
         },
         true},
        {"the weather expands", nothing, [&] { ASSERT_TRUE(dashboard.requestExpansion("weather")); }, false},
        {"the arrangement is unlocked", [&] { ASSERT_TRUE(dashboard.requestExpansion("")); },
         [&] { workspace.toggleArrangement(); }, false},
        {"an update installs", [&] { workspace.toggleArrangement(); },
         [&] { model.setUpdateInstallationLocked(true); dashboard.refresh(); }, false},
        {"the dashboard goes", [&] { model.setUpdateInstallationLocked(false); dashboard.refresh(); },
         [&] { dashboard.setShown(false); }, false},
    };
    for (const auto& step : steps) {
        step.before();
        model.setWorkspaceDockPickerPresented(true);
        ASSERT_TRUE(model.workspaceDockPickerPresented()) << step.name;
        step.act();
        EXPECT_EQ(model.workspaceDockPickerPresented(), step.open) << step.name;
    }
}

TEST_F(DashboardModelTests, TilesWriteTheirStatusAndNoticesNeverShowChineseInEnglish) {
    auto given = dependencies();
    given.tileStatus = [] {
        WorkspaceTileStatusFacts facts;
        facts.weatherCelsius = -0.5;
        facts.weatherCity = "北京";
        facts.weatherCached = true;
        return facts;
    };
    DashboardModel dashboard(model, workspace, std::move(given));
    EXPECT_EQ(dashboard.minimizedStatus("weather"), "Cached · Beijing -1°") << "a preset city by its English name";
    EXPECT_EQ(dashboard.minimizedStatus("music"), "Not playing");
    EXPECT_EQ(dashboard.minimizedStatus("apps"), "0");
    EXPECT_EQ(dashboard.temperature(1000), "—");
    EXPECT_EQ(dashboard.elapsed(3725), "62:05");
    EXPECT_EQ(dashboard.noticeText("请先保存或取消备忘录编辑，并处理保留的草稿，再离开工作台。\n第二行"),
              "Save or cancel your Notes edit and handle any retained draft before leaving the workspace.");
    EXPECT_EQ(dashboard.noticeText("没有英文的通知"), "The service is unavailable. Try again later.");
    EXPECT_EQ(dashboard.arrangementNoticeModule(), "user");
}

// The weather row's status: an orange alert whose help is the notice, in the
// panel's language, for an unavailable or failed state; a small turning arc
// while loading; nothing while idle or ready.
TEST_F(DashboardModelTests, TheWeatherRowsStatusFollowsItsState) {
    const auto state = std::make_shared<WorkspaceNativeState>(WorkspaceNativeState::idle());
    auto given = dependencies();
    given.weatherFacts = [state] {
        WorkspaceWeatherPresentationFacts facts;
        facts.state = *state;
        return facts;
    };
    DashboardModel dashboard(model, workspace, std::move(given));
    const struct {
        const char* name;
        WorkspaceNativeState state;
        const char* kind;
        const char* help;
    } rows[] = {
        {"idle", WorkspaceNativeState::idle(), "", ""},
        {"ready", WorkspaceNativeState::ready(), "", ""},
        {"loading", WorkspaceNativeState::loading(), "progress", ""},
        {"failed", WorkspaceNativeState::failed("没有英文的通知"), "symbol", "The service is unavailable. Try again later."},
        {"unavailable", WorkspaceNativeState::unavailable("请选择有效城市。"), "symbol", "Choose a valid city."},
    };
    for (const auto& row : rows) {
        *state = row.state;
        const auto status = dashboard.cardActions("weather", "Weather").value(0).toMap();
        EXPECT_EQ(status.value("kind").toString(), "status") << row.name;
        EXPECT_EQ(status.value("statusKind").toString(), QString::fromLatin1(row.kind)) << row.name;
        EXPECT_EQ(status.value("help").toString(), QString::fromUtf8(row.help)) << row.name;
        EXPECT_EQ(status.value("accessibilityLabel").toString(), QString::fromUtf8(row.help)) << row.name;
    }
}

TEST_F(DashboardModelTests, CardRowsAndTheQuickCopyFollowTheModel) {
    DashboardModel dashboard(model, workspace, dependencies());
    const auto notesRow = dashboard.cardActions("notes", "Notes");
    ASSERT_EQ(notesRow.size(), 2);
    EXPECT_TRUE(notesRow.value(0).toMap().value("disabled").toBool()) << "an empty draft cannot be copied";
    EXPECT_EQ(notesRow.value(0).toMap().value("text").toString(), "Copy all");
    EXPECT_FALSE(dashboard.quickCopy());
    EXPECT_TRUE(written.empty());

    draft = "  kept as typed ";
    EXPECT_FALSE(dashboard.cardActions("notes", "Notes").value(0).toMap().value("disabled").toBool());
    clipboardTakes = false;
    EXPECT_FALSE(dashboard.quickCopy());
    EXPECT_EQ(dashboard.values().value("notice").toString(), "Could not copy the quick note.");
    clipboardTakes = true;
    EXPECT_TRUE(dashboard.quickCopy());
    EXPECT_EQ(written, (std::vector<std::string>{"  kept as typed ", "  kept as typed "}));
    EXPECT_EQ(dashboard.values().value("notice").toString(), "");

    dashboard.plan(900, 440);
    ASSERT_TRUE(dashboard.requestExpansion("weather"));
    const auto collapse = dashboard.cardActions("weather", "Weather").value(0).toMap();
    EXPECT_EQ(collapse.value("identifier").toString(), "tessory.workspace.collapse.weather");
    EXPECT_EQ(collapse.value("text").toString(), "Collapse");
    EXPECT_EQ(collapse.value("accessibilityLabel").toString(), "Collapse Weather");
    EXPECT_EQ(collapse.value("help").toString(), "") << "the collapse button has no help";
    EXPECT_EQ(dashboard.moduleTitle("apps"), "Favorite Apps");
    EXPECT_EQ(dashboard.moduleTitle("plugins"), "ChatGPT Plugin") << "an installed plugin goes by its own name";
    ASSERT_TRUE(dashboard.requestExpansion({}));

    // An installing update disables the utility actions.
    model.setUpdateInstallationLocked(true);
    EXPECT_TRUE(dashboard.cardActions("files", "Files").value(0).toMap().value("disabled").toBool());
    model.setUpdateInstallationLocked(false);
    EXPECT_FALSE(dashboard.cardActions("files", "Files").value(0).toMap().value("disabled").toBool());

    // The symbol buttons carry their help; the text buttons none.
    const struct {
        const char* module;
        const char* identifier;
        const char* help;
    } helps[] = {
        {"notes", "tessory.workspace.notes.quick-copy", "Copy all"},
        {"notes", "tessory.workspace.notes.history", "Open Notes"},
        {"weather", "tessory.workspace.weather.show-all", "Show all"},
        {"files", "tessory.workspace.files.show-all", ""},
        {"clipboard", "tessory.workspace.clipboard.show-all", ""},
    };
    for (const auto& row : helps) {
        QVariantMap found;
        for (const auto& control : dashboard.cardActions(row.module, "Title"))
            if (control.toMap().value("identifier").toString() == QString::fromLatin1(row.identifier))
                found = control.toMap();
        ASSERT_FALSE(found.isEmpty()) << row.identifier;
        EXPECT_EQ(found.value("help").toString(), QString::fromUtf8(row.help)) << row.identifier;
    }
    EXPECT_EQ(dashboard.moduleTitle("music"), "Music");
}

// The home grows only for what its cards lack at the size the panel gives
// it: a page made anew plans its cards 32 high at 420 and 760 wide before it
// has its size, and the panel passes through lower heights on its way. Such
// a plan asked the body to grow by what its frame lacked (22 points for each
// 32-high plan), and every card of the home grew with it while the panel
// stayed open, on a screen where the home's own plan holds its cards.
TEST_F(DashboardModelTests, AHomePlannedInAFrameOnTheWayGrowsByNothing) {
    DashboardModel dashboard(model, workspace, dependencies());
    model.setProductPage("home");
    dashboard.setShown(true);
    panelAt(true, boundary::SurfaceStage::controlCenter);
    struct Frame {
        double width, height;
    };
    const std::vector<Frame> onTheWay{{420, 32}, {760, 32}, {760, 120}, {1154, 32}, {1154, 300}, {0, 0}};
    for (const auto& screen : std::vector<Frame>{{1280, 800}, {1920, 1080}, {640, 800}, {1280, 500}}) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        model.setProductSurfaceVisible(false);
        model.setProductSurfaceVisible(true);
        model.updateWorkspaceAvailableSize(screen.width, screen.height);
        ASSERT_DOUBLE_EQ(model.homeBodyAllowance(), 0);
        for (int again = 0; again < 3; ++again) {
            for (const auto& frame : onTheWay) dashboard.plan(frame.width, frame.height);
            QCoreApplication::processEvents();
        }
        EXPECT_DOUBLE_EQ(model.homeBodyAllowance(), 0);
    }
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// A tile's help is its title; on the first board module's tile it is the
// arrangement's notice while there is one (here a stored order that cannot
// be read).
TEST_F(DashboardModelTests, TheFirstBoardTileCarriesTheArrangementsNoticeAsItsHelp) {
    {
        DashboardModel dashboard(model, workspace, dependencies());
        EXPECT_EQ(dashboard.tileHelp("user"), "My Tessory") << "no notice: the title";
        EXPECT_EQ(dashboard.tileHelp("weather"), "Weather");
    }
    auto store = std::make_shared<foundation::WorkspaceMemoryPreferenceStore>();
    store->set("dev2.workspace.moduleOrder.v1", platform::UserDefaultsValue::integer(7));
    WorkspaceModel damaged(model, store);
    DashboardModel dashboard(model, damaged, dependencies());
    ASSERT_EQ(dashboard.arrangementNoticeModule(), "user");
    EXPECT_EQ(dashboard.tileHelp("user"), "The arrangement could not be read. The original record is preserved.");
    EXPECT_EQ(dashboard.tileHelp("weather"), "Weather") << "only the first board module's tile";
}

// The empty prompt follows the board, not the plan: a board whose cards find
// no room (a panel no taller than its dock) is not empty.
TEST_F(DashboardModelTests, TheEmptyPromptShowsOnlyWhenNoModuleIsOnTheBoardAndNoDockStands) {
    DashboardModel dashboard(model, workspace, dependencies());
    dashboard.plan(760, 0);
    EXPECT_TRUE(dashboard.lastPlanInsufficient()) << "no room for the cards";
    EXPECT_FALSE(dashboard.showsEmptyState(0));
    for (const char* module : {"user", "music", "weather", "notes", "apps", "files", "clipboard", "plugins"}) {
        workspace.setModuleEnabled(module, false);
    }
    EXPECT_TRUE(dashboard.showsEmptyState(0));
    EXPECT_FALSE(dashboard.showsEmptyState(68)) << "the dock stands under the empty board";
}

// The files card opens the files page, but not while an update installs or
// the quit question is asked.
TEST_F(DashboardModelTests, TheFilesCardOpensItsPageOnlyWithoutAnUpdateOrTheQuitQuestion) {
    DashboardModel dashboard(model, workspace, dependencies());
    model.setProductPage("home");
    UserQuitConfirmation asking;
    asking.request();
    model.setUserQuitConfirmation(asking);
    dashboard.presentDetail(QStringLiteral("files"));
    EXPECT_EQ(model.productPage(), "home") << "the quit question is open";

    model.setUserQuitConfirmation(UserQuitConfirmation{});
    dashboard.presentDetail(QStringLiteral("files"));
    EXPECT_EQ(model.productPage(), "files");
}

// A clipboard tile that opens its card also brings the clipboard's list
// forward and opens the clipboard's page; one the panel refuses does neither.
TEST_F(DashboardModelTests, AnOpenedClipboardCardAlsoEntersTheClipboard) {
    model.setProductNotchVisible(true);
    model.setProductSurfaceVisible(true);
    model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                boundary::SurfaceMotionPreference::reduceMotion, model.presentation());
    panelAt(true, boundary::SurfaceStage::controlCenter);
    int pages = 0;
    auto given = dependencies();
    given.openClipboardPage = [&] { ++pages; };
    DashboardModel dashboard(model, workspace, std::move(given));
    model.setProductPage("home");
    int entries = 0;
    model.presentationHooks().focusClipboardCard = [&] { ++entries; };
    workspace.toggleArrangement();
    EXPECT_FALSE(dashboard.presentDetail(QStringLiteral("clipboard")));
    EXPECT_EQ(entries, 0) << "a refused expansion enters nothing";
    EXPECT_EQ(pages, 0) << "a refused expansion opens no page";
    workspace.toggleArrangement();
    ASSERT_TRUE(dashboard.presentDetail(QStringLiteral("clipboard")));
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(pages, 1) << "the accepted expansion opens the clipboard's page";
    ASSERT_TRUE(dashboard.presentDetail(QStringLiteral("weather")));
    EXPECT_EQ(entries, 1) << "only the clipboard's card enters the clipboard";
    EXPECT_EQ(pages, 1);
}

TEST_F(DashboardModelTests, CityChoicesReachTheWeatherOnlyWhenTheyMakeACity) {
    auto given = dependencies();
    std::vector<WorkspaceWeatherCityChoice> chosen;
    given.selectCity = [&](const WorkspaceWeatherCityChoice& city) { chosen.push_back(city); };
    DashboardModel dashboard(model, workspace, std::move(given));
    EXPECT_EQ(dashboard.presetCities().size(), 4);
    EXPECT_TRUE(dashboard.choosePresetCity("上海"));
    EXPECT_FALSE(dashboard.choosePresetCity("Atlantis"));
    EXPECT_FALSE(dashboard.customCityValid("Home", "39,9", "116.4"));
    EXPECT_FALSE(dashboard.chooseCustomCity("Home", "39,9", "116.4"));
    EXPECT_TRUE(dashboard.chooseCustomCity("Home", "39.9", "116.4"));
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], (WorkspaceWeatherCityChoice{"上海", 31.2304, 121.4737}));
    EXPECT_EQ(chosen[1], (WorkspaceWeatherCityChoice{"Home", 39.9, 116.4}));
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

TEST_F(DashboardModelTests, TheLightFollowsThePointerOnlyWhileAllowed) {
    DashboardModel dashboard(model, workspace, dependencies());
    const auto cards = dashboard.plan(900, 440);
    ASSERT_FALSE(cards.isEmpty());
    const auto first = cards.value(0).toMap();
    const double x = first.value("x").toDouble() + 40;
    const double y = first.value("y").toDouble() + 30;

    dashboard.trackPointer(x, y);
    EXPECT_TRUE(dashboard.values().value("light").toMap().isEmpty()) << "not fully expanded: no light";
    auto open = model.renderedMotion().value();
    open.expansion = 1;
    open.isVisible = true;
    open.targetStage = boundary::SurfaceStage::controlCenter;
    model.renderedMotion().update(open);
    dashboard.trackPointer(x, y);
    const auto light = dashboard.values().value("light").toMap();
    EXPECT_EQ(light.value("module"), first.value("module"));
    EXPECT_DOUBLE_EQ(light.value("x").toDouble(), 40);
    EXPECT_DOUBLE_EQ(light.value("y").toDouble(), 30);

    workspace.toggleArrangement(); // rearranging puts it out
    ASSERT_TRUE(workspace.values().value("arrangementUnlocked").toBool());
    dashboard.trackPointer(x, y);
    EXPECT_TRUE(dashboard.values().value("light").toMap().isEmpty());
    workspace.toggleArrangement();
    dashboard.trackPointer(x, y);
    EXPECT_FALSE(dashboard.values().value("light").toMap().isEmpty());
    dashboard.clearLight();
    EXPECT_TRUE(dashboard.values().value("light").toMap().isEmpty());
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

TEST_F(DashboardModelTests, UseOfAnApplicationInFrontIsCountedStoredAndSuggested) {
    entry("editor.desktop", "Editor");
    entry("viewer.desktop", "Viewer", "true");
    const auto now = platform::SwiftDate::fromSystemTime(std::chrono::system_clock::now());
    const std::string stored = R"({"gone.desktop":{"count":0,"lastUsed":)" +
                               std::to_string(now.secondsSinceReferenceDate) + "}}";
    auto given = dependencies();
    std::function<void(const WorkspaceRunningApplication&)> activated;
    // The store keeps what was written; each write is noted.
    struct Store final : foundation::WorkspacePreferenceStore {
        std::optional<platform::UserDefaultsValue> object(std::string_view key) const override {
            if (key != kWorkspaceAppUsageKey) return std::nullopt;
            return platform::UserDefaultsValue::data(platform::Bytes(initial.begin(), initial.end()));
        }
        void set(std::string_view key, platform::UserDefaultsValue value) override {
            if (key == kWorkspaceAppUsageKey && value.asData()) saved.emplace_back(value.asData()->begin(), value.asData()->end());
        }
        void remove(std::string_view) override {}
        std::string initial;
        std::vector<std::string> saved;
    };
    auto store = std::make_shared<Store>();
    store->initial = stored;
    auto& saved = store->saved;
    given.subscribeActivations = [&](std::function<void(const WorkspaceRunningApplication&)> next) {
        activated = std::move(next);
        return true;
    };
    given.unsubscribeActivations = [&] { activated = nullptr; };
    given.usageStore = store;
    panelAt(true, boundary::SurfaceStage::controlCenter);
    DashboardModel dashboard(model, workspace, std::move(given));
    ASSERT_EQ(saved.size(), 1u) << "the pruned table is written back at once";
    EXPECT_EQ(saved.back(), "{}");
    EXPECT_FALSE(activated) << "nothing is observed before the dashboard first shows";

    dashboard.setShown(true);
    ASSERT_TRUE(activated);
    ASSERT_TRUE(settle([&] { return dashboard.lastScan().entries.size() == 2 && !dashboard.values().value("loading").toBool(); }));
    const auto& programs = dashboard.lastScan().programByPath;
    const auto program = programs.begin()->second; // the editor's
    const auto viewer = std::next(programs.begin())->second;
    activated({true, false, "sh", program});
    EXPECT_EQ(dashboard.usage().size(), 1u);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved.back().find(R"("count":1)"), std::string::npos);
    const auto suggestions = dashboard.values().value("suggestions").toList();
    ASSERT_EQ(suggestions.size(), 1);
    EXPECT_TRUE(dashboard.usage().contains(suggestions.value(0).toMap().value("identifier").toString().toStdString()));

    activated({true, false, "sh", program}); // the same stay in front counts once
    EXPECT_EQ(saved.size(), 2u);

    // While the pointer is over the dock the suggestions hold still; the
    // thaw ranks once with what was counted meanwhile.
    const auto names = [&] {
        QStringList found;
        for (const auto& item : dashboard.values().value("suggestions").toList()) {
            found.push_back(item.toMap().value("name").toString());
        }
        return found;
    };
    dashboard.setSuggestionsLocked(true);
    activated({true, false, "true", viewer}); // counted, and later: it would rank first
    EXPECT_EQ(dashboard.usage().size(), 2u);
    EXPECT_EQ(names(), QStringList{"Editor"});
    dashboard.setSuggestionsLocked(false);
    EXPECT_EQ(names(), (QStringList{"Viewer", "Editor"}));
    workspace.setModuleEnabled("apps", false);
    EXPECT_FALSE(activated) << "disabling the module stops the observation";
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// Without an account controller the pool stays off: the switches show the
// accounts off, the accounts card draws the pool notice, and
// the expanded card's tabs follow their route, an unknown one showing the
// management tab with its "enable first" text.
TEST_F(DashboardModelTests, TheModuleSwitchesAndTheAccountsCardFollowThePool) {
    DashboardModel dashboard(model, workspace, dependencies());
    const auto switches = dashboard.moduleSwitches();
    ASSERT_EQ(switches.size(), 9);
    const auto accounts = switches[1].toMap();
    EXPECT_EQ(accounts["identifier"].toString(), "tessory.settings.module.accounts");
    EXPECT_EQ(accounts["label"].toString(), "ChatGPT accounts");
    EXPECT_FALSE(accounts["on"].toBool());
    const auto weather = switches[3].toMap();
    EXPECT_TRUE(weather["on"].toBool());
    EXPECT_TRUE(weather["enabled"].toBool());

    EXPECT_EQ(dashboard.accountCardBody(), "poolNotice");
    auto inline_ = dashboard.accountInline();
    EXPECT_EQ(inline_["tab"].toString(), "summary");
    EXPECT_EQ(inline_["poolStatus"].toString(), "Installed · Disabled");
    EXPECT_FALSE(inline_["poolOn"].toBool());

    int changes = 0;
    QObject::connect(&dashboard, &DashboardModel::changed, [&] { ++changes; });
    for (const auto& [route, tab] : {std::pair{"settings", "settings"}, std::pair{"management", "management"},
                                     std::pair{"elsewhere", "management"}, std::pair{"summary", "summary"}}) {
        dashboard.setAccountInlineRoute(QString::fromUtf8(route));
        EXPECT_EQ(dashboard.accountInline()["tab"].toString(), tab) << route;
    }
    EXPECT_EQ(changes, 4);
    dashboard.setAccountInlineRoute("summary");
    EXPECT_EQ(changes, 4) << "an unchanged route announces nothing";

    dashboard.setAccountInlineRoute("management");
    inline_ = dashboard.accountInline();
    EXPECT_EQ(inline_["enablePluginFirst"].toString(), "Enable the account plugin first.");
    EXPECT_TRUE(inline_["rows"].toList().isEmpty());

    // An update installing locks the whole detail, not only its tabs.
    EXPECT_FALSE(dashboard.accountInline()["locked"].toBool());
    model.setUpdateInstallationLocked(true);
    EXPECT_TRUE(dashboard.accountInline()["locked"].toBool());
    EXPECT_TRUE(dashboard.accountInline()["tabsDisabled"].toBool());
    model.setUpdateInstallationLocked(false);

    // No controller takes the pool's switch.
    dashboard.setAccountPoolEnabled(true);
    EXPECT_EQ(model.codexAccountPoolPluginState(), CodexAccountPoolPluginInstallState::installedDisabled);
}

// A collapsed card's status: the user's status while signed out, the tray's
// count, and the clipboard's count only once the service knows it.
TEST_F(DashboardModelTests, TheCollapsedCardsStatusComesFromTheUserTheTrayAndTheClipboard) {
    auto given = dependencies();
    std::size_t tray = 0;
    std::optional<std::int64_t> clipboard;
    given.trayItemCount = [&] { return tray; };
    given.clipboardSavedItemCount = [&] { return clipboard; };
    DashboardModel dashboard(model, workspace, std::move(given));
    EXPECT_EQ(dashboard.compactStatus("user").toStdString(), model.workspaceUserPresentation().status);
    EXPECT_EQ(dashboard.compactStatus("files"), "0");
    EXPECT_EQ(dashboard.compactStatus("clipboard"), "");
    tray = 3;
    clipboard = 12;
    EXPECT_EQ(dashboard.compactStatus("files"), "3");
    EXPECT_EQ(dashboard.compactStatus("clipboard"), "12");
    EXPECT_EQ(dashboard.compactStatus("weather"), "");
    EXPECT_EQ(dashboard.compactStatus("nothing"), "");
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// The light goes out by itself, without the pointer moving, whenever it may no
// longer show or its card may have moved.
TEST_F(DashboardModelTests, TheLightGoesOutWhenItStopsBeingAllowedTheDashboardGoesOrThePlanChanges) {
    const auto filesOver = std::make_shared<bool>(false);
    const auto noteWritten = std::make_shared<bool>(false);
    struct Case {
        const char* name;
        std::function<void(DashboardModel&)> happen;
        std::function<void(DashboardModel&)> undo;
    };
    const std::vector<Case> cases{
        {"the arrangement is unlocked", [this](DashboardModel&) { workspace.toggleArrangement(); },
         [this](DashboardModel&) { workspace.toggleArrangement(); }},
        {"the panel leaves full expansion", [this](DashboardModel&) { panelAt(true, boundary::SurfaceStage::quick); },
         [this](DashboardModel&) { panelAt(true, boundary::SurfaceStage::controlCenter); }},
        {"the dashboard goes", [](DashboardModel& dashboard) { dashboard.setShown(false); },
         [](DashboardModel& dashboard) { dashboard.setShown(true); }},
        {"a new plan", [](DashboardModel& dashboard) { dashboard.plan(700, 440); },
         [](DashboardModel& dashboard) { dashboard.plan(900, 440); }},
        {"files are dragged over the panel",
         [&](DashboardModel& dashboard) {
             *filesOver = true;
             dashboard.lightConditionsChanged();
         },
         [&](DashboardModel&) { *filesOver = false; }},
        {"a note is being written",
         [&](DashboardModel& dashboard) {
             *noteWritten = true;
             dashboard.lightConditionsChanged();
         },
         [&](DashboardModel&) { *noteWritten = false; }},
    };
    auto given = dependencies();
    given.fileDropTargeted = [filesOver] { return *filesOver; };
    given.notesEditing = [noteWritten] { return *noteWritten; };
    DashboardModel dashboard(model, workspace, std::move(given));
    dashboard.setShown(true);
    panelAt(true, boundary::SurfaceStage::controlCenter);
    for (const auto& c : cases) {
        const auto first = dashboard.plan(900, 440).value(0).toMap();
        dashboard.trackPointer(first.value("x").toDouble() + 40, first.value("y").toDouble() + 30);
        ASSERT_FALSE(dashboard.values().value("light").toMap().isEmpty()) << c.name;
        c.happen(dashboard);
        EXPECT_TRUE(settle([&] { return dashboard.values().value("light").toMap().isEmpty(); })) << c.name;
        c.undo(dashboard);
    }
}

} // namespace
} // namespace tessory::app
