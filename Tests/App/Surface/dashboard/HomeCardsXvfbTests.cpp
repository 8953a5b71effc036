// The home's unified ChatGPT card and its launcher dock as the user sees
// them, under a private X server: with the account pool on and the plugins
// enabled, the accounts card carries the plugins beside the accounts when it
// is wide and behind a toggle when it is narrow; the toggle and the back
// button switch; the user card shows the guest and a profile that says the
// account service is paused; the dock shows the pinned applications' icons (their image
// through the icon theme, a placeholder when there is none) and the icon under
// the pointer grows alone; hidden, the panel follows no pointer. With
// TESSORY_SHELL_SCREENSHOTS set, each form is saved there as PNG files.

#include "App/AccountController/support/HarnessController.hpp"
#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "App/NativeModules/pinned/PinnedAppsFixture.hpp"
#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/AccountHelpTip.hpp"
#include "App/Surface/support/DashboardCardsAtRest.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "NativeModules/pinned/WorkspacePinnedAppsController.hpp"
#include "Surface/accounts/AccountPanelRules.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QAccessible>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stop_token>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::onPath;
using tessory::testing::underXvfb;

using namespace std::chrono_literals;

// The dashboard's readings of the installed applications: each reads the
// folders at once, then waits while the gate is held (or until it is asked
// to stop), so a test can press a button while a reading is under way.
struct HomeCardsScanGate {
    std::mutex mutex;
    std::condition_variable_any released;
    bool held = false;
    int started = 0;

    WorkspaceApplicationScan read(const WorkspaceDesktopEnvironment& environment, std::stop_token stop) {
        auto scan = scanWorkspaceApplications(environment, stop);
        std::unique_lock lock(mutex);
        ++started;
        released.wait(lock, stop, [this] { return !held; });
        return scan;
    }
    void hold(bool on) {
        {
            std::lock_guard lock(mutex);
            held = on;
        }
        released.notify_all();
    }
    int readings() {
        std::lock_guard lock(mutex);
        return started;
    }
};

struct HomeCards {
    explicit HomeCards(const std::filesystem::path& folder) {
        // The dashboard reads the desktop entries and icons of these folders only.
        ::setenv("XDG_DATA_DIRS", (desktop.root() / "share").c_str(), 1);
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(QColor(200, 60, 60));
        const auto icons = desktop.root() / "share/icons/hicolor/48x48/apps";
        std::filesystem::create_directories(icons);
        expect(image.save(QString::fromStdString((icons / "editor.png").string())), "the editor's icon is written");
        desktop.entry("editor.desktop", "Editor", "tool %U", "Icon=editor\n");
        desktop.entry("viewer.desktop", "Viewer", "tool %U", "Icon=missing-viewer\n");
        desktop.entry("reader.desktop", "Reader", "tool %U", "");

        harness.transport->answerAlways(
            tessory::testing::TransportCall::usage,
            tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
        harness.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
        PreviewRuntimeDependencies runtime;
        runtime.makeZudoReraz = [this] { return tessory::testing::makeHarnessController(harness); };
        runtime.scheduler = &harness.runtime.scheduler;
        model = std::make_unique<PreviewSurfaceModel>(boundary::PreviewSurfaceState::initial(), nullptr, nullptr,
                                                      std::move(runtime));
        model->setProductLanguage(product::ProductLanguage::english);
        apps = WorkspacePinnedAppsController::create(*defaults, opener, desktop.environment());
        apps->add(desktop.applications() / "editor.desktop", "editor.desktop");
        apps->add(desktop.applications() / "viewer.desktop", "viewer.desktop");
        expect(apps->apps().size() == 2, "two applications are pinned");
        PanelModel::Actions actions;
        actions.scanApplications = [gate = scans](const WorkspaceDesktopEnvironment& environment,
                                                  std::stop_token stop) { return gate->read(environment, stop); };
        actions.nativeModules.apps = apps;
        actions.notes.makeController = [this] {
            return notes::WorkspaceNotesController::create(
                {harness.runtime.runtime, notesProvider, storage::QuickNoteStore(notesFolder.path()), true});
        };
        actions.nativeModules.run = [this](platform::Task<> task) {
            (void)platform::spawnDetached(harness.runtime.runtime, std::move(task));
        };
        panel = std::make_unique<PanelModel>(*model, std::move(actions));
        harness.drain();
        model->setProductPage("home");
        openPanel(true);
        panel->dashboard()->refresh();
        (void)folder;
    }
    ~HomeCards() {
        scans->hold(false);
        view.setSource({});
        panel.reset();
        model.reset();
    }

    void openPanel(bool visible) {
        boundary::SurfaceRenderedMotionValue motion;
        motion.targetStage = boundary::SurfaceStage::controlCenter;
        motion.isVisible = visible;
        motion.expansion = visible ? 1 : 0;
        model->renderedMotion().update(motion);
    }

    void show(int width, int height) {
        view.setSource({});
        tessory::testing::showPage(view, panel.get(), QUrl("qrc:/tessory/Views/pages/HomePage.qml"), width, height);
        waitFor([this] { return view.isExposed(); }, "the home page is shown");
    }

    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what, [this] { harness.drain(); });
    }

    QQuickItem* find(const QString& name) { return findItem(view.rootObject(), name); }
    bool shows(const QString& name) {
        auto* found = find(name);
        return found != nullptr && found->isVisible() && found->width() > 0;
    }
    QQuickItem* item(const QString& name) {
        waitFor([&] { return shows(name); }, "item " + name.toStdString());
        return find(name);
    }

    // Returns once the view has the move or the click, made where the
    // target rests: the cards glide to a new plan's places for 0.2 s.
    void rest(const std::string& what) {
        waitFor([this] { return tessory::testing::dashboardCardsAtRest(view.rootObject()); }, "the cards rest before " + what);
    }
    void pointAt(QQuickItem* target, QPointF local, bool click) {
        if (!target) return expect(false, "an item to point at");
        const QPointer<QQuickItem> kept(target);
        rest(target->objectName().toStdString() + " is pointed at");
        if (!kept) return expect(false, "the item pointed at outlives the cards' glide");
        const QPointF scene = target->mapToScene(local);
        const QPoint global = view.mapToGlobal(scene.toPoint());
        const auto pump = [this] { harness.drain(); };
        if (click) tessory::testing::clickDelivered(view, global, 1, target->objectName().toStdString(), pump);
        else tessory::testing::MouseDeliveries(view).moveTo(global, target->objectName().toStdString(), pump);
    }
    void click(const QString& name) {
        rest(name.toStdString() + " is pressed");
        auto* target = item(name);
        if (target) pointAt(target, {target->width() / 2, target->height() / 2}, true);
    }

    void save(const std::string& name) {
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        // The picture shows the cards where they rest, not on their way.
        rest(name + " is saved");
        for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto file = std::filesystem::path(folder) / (name + ".png");
        expect(view.grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
    }

    QVariantMap layoutOf(QQuickItem* card) {
        const auto width = card->width() + 24;
        const auto height = card->height() + 10;
        QVariantMap layout;
        QMetaObject::invokeMethod(panel->dashboard()->chatGPTCard(), "layout", Q_RETURN_ARG(QVariantMap, layout),
                                  Q_ARG(QString, "accounts"), Q_ARG(bool, true), Q_ARG(double, width),
                                  Q_ARG(double, height));
        return layout;
    }

    std::shared_ptr<HomeCardsScanGate> scans = std::make_shared<HomeCardsScanGate>();
    tessory::testing::ControllerHarness harness;
    app::testing::DesktopFolders desktop;
    std::unique_ptr<platform::UserDefaults> defaults = desktop.defaults();
    std::shared_ptr<app::testing::RecordingOpener> opener = std::make_shared<app::testing::RecordingOpener>();
    std::shared_ptr<WorkspacePinnedAppsController> apps;
    tessory::testing::TemporaryDirectory notesFolder{"tessory-home-notes", tessory::testing::Backing::privateChain};
    std::shared_ptr<notes::testing::ScriptedNotesProvider> notesProvider =
        std::make_shared<notes::testing::ScriptedNotesProvider>();
    std::unique_ptr<PreviewSurfaceModel> model;
    std::unique_ptr<PanelModel> panel;
    QQuickView view;
};

// Waits until the named item's visibility is `visible`.
bool becomes(HomeCards& home, const QString& name, bool visible) {
    return home.waitFor([&] { return home.shows(name) == visible; },
                        name.toStdString() + (visible ? " shows" : " hides"));
}

// The visible items of that name under the root.
void visibleNamed(QQuickItem* root, const QString& name, std::vector<QQuickItem*>& found) {
    if (root == nullptr || !root->isVisible()) return;
    if (root->objectName() == name && root->width() > 0) found.push_back(root);
    for (auto* child : root->childItems()) visibleNamed(child, name, found);
}

// The card's footer, the Codex command line's row, stands once under the
// card's row (4 below it), at most 380 wide and centred, in every form.
void footerStandsUnderTheRow(HomeCards& home, QQuickItem* card, const std::string& form) {
    std::vector<QQuickItem*> rows;
    home.waitFor([&] {
        rows.clear();
        visibleNamed(card, QStringLiteral("tessory.account.cli"), rows);
        return rows.size() == 1;
    }, "the footer (" + form + ")");
    expect(rows.size() == 1, "one command-line row in the card (" + form + "): " + std::to_string(rows.size()));
    if (rows.size() != 1) return;
    const auto layout = home.layoutOf(card);
    const QRectF box = rows.front()->mapRectToItem(card, QRectF(0, 0, rows.front()->width(), rows.front()->height()));
    expect(std::abs(box.top() - layout.value("footerY").toDouble()) < 0.5,
           "the footer 4 under the row (" + form + "): " + std::to_string(box.top()));
    expect(std::abs(box.width() - std::min(card->width(), 380.0)) < 0.5 && box.height() == 26,
           "the footer min(width, 380) by 26 (" + form + ")");
    expect(std::abs(box.center().x() - card->width() / 2) < 0.5, "the footer centred (" + form + ")");
}

// The accounts' header is as wide as one card of their grid for the size the
// card offers it: the header's room and the body's height under it, nothing
// kept for the command line's row (the card's footer holds it); narrow under
// 200 points.
void headerMeasuresAgainstTheBody(HomeCards& home, QQuickItem* card, const std::string& form) {
    auto* header = home.item("tessory.account.workspace-header");
    if (!header) return;
    const auto layout = home.layoutOf(card);
    const double offered = layout.value("headerWidth").toDouble();
    const double body = layout.value("bodyHeight").toDouble();
    const double width = workspaceAccountChromeWidth(offered, body, false);
    home.waitFor([&] { return std::abs(header->width() - width) < 0.5; }, "the header's width (" + form + ")");
    expect(std::abs(header->width() - width) < 0.5,
           "the header is one grid card wide for " + std::to_string(offered) + " by " + std::to_string(body) + " (" +
               form + "): " + std::to_string(header->width()) + ", not " + std::to_string(width));
    expect(header->property("narrow").toBool() == (width < 200), "the header is narrow only under 200 (" + form + ")");
}

// The items of that name under the root, shown or not.
void allNamed(QQuickItem* root, const QString& name, std::vector<QQuickItem*>& found) {
    if (root == nullptr) return;
    if (root->objectName() == name) found.push_back(root);
    for (auto* child : root->childItems()) allNamed(child, name, found);
}

// The plugins on their own board card (the accounts' module off) make no
// accounts page of their own, shown or hidden; with the accounts back their
// page, grid and header exist once.
void pluginsBoardMakesNoSecondAccountsPage(HomeCards& home) {
    home.show(1000, 560);
    home.item("tessory.workspace.chatgpt.card");
    home.panel->workspace()->setModuleEnabled(QStringLiteral("accounts"), false);
    std::vector<QQuickItem*> cards;
    QQuickItem* plugins = nullptr;
    home.waitFor([&] {
        cards.clear();
        allNamed(home.view.rootObject(), QStringLiteral("tessory.workspace.chatgpt.card"), cards);
        const auto found = std::ranges::find_if(
            cards, [](QQuickItem* card) { return card->property("module").toString() == "plugins"; });
        plugins = found == cards.end() ? nullptr : *found;
        return plugins != nullptr;
    }, "the plugins' own board card");
    for (const auto* name : {"tessory.account.page", "tessory.account.home-grid", "tessory.account.workspace-header"}) {
        std::vector<QQuickItem*> inPlugins;
        allNamed(plugins, QString::fromLatin1(name), inPlugins);
        expect(inPlugins.empty(), std::string(name) + " is not made in the plugins' card");
        std::vector<QQuickItem*> found;
        allNamed(home.view.rootObject(), QString::fromLatin1(name), found);
        expect(found.empty(), std::string(name) + " is made by no card: " + std::to_string(found.size()));
    }
    home.save("home-plugins-card");
    home.panel->workspace()->setModuleEnabled(QStringLiteral("accounts"), true);
    home.item("tessory.account.home-grid");
    for (const auto* name : {"tessory.account.page", "tessory.account.home-grid", "tessory.account.workspace-header"}) {
        std::vector<QQuickItem*> found;
        allNamed(home.view.rootObject(), QString::fromLatin1(name), found);
        expect(found.size() == 1, std::string(name) + " exists once: " + std::to_string(found.size()));
    }
}

// The plugins heading's whole title on one line beside its glyph, inside
// its column, drawn no smaller than 9 (as the module cards' headings): it was broken
// onto two lines, "ChatGPT" over "Plugin", and before that cut to
// "ChatGPT Pl…".
void expectPluginsTitleOnOneLine(QQuickItem* plugins, const std::string& where) {
    auto* title = plugins ? findItem(plugins, "tessory.workspace.chatgpt.plugins-title") : nullptr;
    expect(title != nullptr, "the plugins heading has its title (" + where + ")");
    if (!title) return;
    const int size = title->property("font").value<QFont>().pixelSize();
    const QRectF drawn = title->mapRectToItem(plugins, QRectF(0, 0, title->width(), title->height()));
    expect(title->property("lineCount").toInt() == 1 && !title->property("truncated").toBool() &&
               size >= 9 && size <= 12 && title->property("contentWidth").toReal() <= title->width() + 0.5 &&
               drawn.right() <= plugins->width() + 0.5,
           "the plugins heading shows its whole title on one line at 9 to 12 pixels inside its column (" + where +
               "): " + std::to_string(title->property("lineCount").toInt()) + " lines at " + std::to_string(size) +
               ", " + std::to_string(title->property("contentWidth").toReal()) + " in " +
               std::to_string(title->width()));
}

void wideCardSitsSideBySide(HomeCards& home) {
    home.show(1000, 560);
    QQuickItem* card = home.item("tessory.workspace.chatgpt.card");
    if (!card) return;
    expect(home.layoutOf(card).value("sideBySide").toBool(), "the wide card is in its side-by-side form");
    becomes(home, "tessory.workspace.chatgpt.accounts-column", true);
    becomes(home, "tessory.workspace.chatgpt.plugins-column", true);
    becomes(home, "tessory.workspace.chatgpt.plugins", false);
    auto* accounts = home.find("tessory.workspace.chatgpt.accounts-column");
    expect(accounts && accounts->width() == 224, "the accounts take 224 points beside the plugins");
    auto* plugins = home.find("tessory.workspace.chatgpt.plugins-column");
    expect(plugins && accounts && plugins->width() == card->width() - 224 - 12, "the plugins take the rest of the row");
    expect(home.shows("tessory.workspace.plugin-open"), "the plugins column has its heading");
    expectPluginsTitleOnOneLine(plugins, "at 1000 by 560");
    expect(!home.shows("tessory.workspace.chatgpt.accounts"), "no back button beside the accounts");
    // The plugins beside the accounts are their logos alone, at the normal
    // presentation, with no show-all of their own.
    auto* grid = plugins ? findItem(plugins, "tessory.workspace.plugin-catalog") : nullptr;
    expect(grid && grid->property("iconsOnly").toBool() && grid->property("form").toString() == "iconsOnly" &&
               grid->property("presentation").toString() == "normal" && !grid->property("showAllAvailable").toBool(),
           "the plugins column lists the logos alone");
    footerStandsUnderTheRow(home, card, "wide");
    headerMeasuresAgainstTheBody(home, card, "wide");
    home.save("home-chatgpt-wide");
}

// The ChatGPT plug-in is drawn by its one glyph wherever the card names it
// (the toggle, the plugins' heading), as on the plugins page's title: the
// catalogue's puzzle piece in the primary foreground, whatever icon colour
// the user chose.
void pluginGlyphsAreTheOne(HomeCards& home, QQuickItem* card, const std::string& where) {
    std::vector<QQuickItem*> glyphs;
    home.waitFor([&] {
        glyphs.clear();
        visibleNamed(card, QStringLiteral("pluginGlyph"), glyphs);
        return !glyphs.empty();
    }, "the plug-in's glyph in " + where);
    expect(!glyphs.empty(), "the plug-in's glyph shows in " + where);
    for (auto* glyph : glyphs) {
        expect(glyph->property("role").toString() == QStringLiteral("puzzle") &&
                   glyph->property("preserveForeground").toBool(),
               "the plug-in's one glyph in the primary foreground in " + where);
    }
}

void narrowCardSwitchesWithTheToggle(HomeCards& home) {
    home.show(700, 560);
    QQuickItem* card = home.item("tessory.workspace.chatgpt.card");
    if (!card) return;
    expect(!home.layoutOf(card).value("sideBySide").toBool(), "the narrow card is in its switched form");
    becomes(home, "tessory.workspace.chatgpt.accounts-column", true);
    becomes(home, "tessory.workspace.chatgpt.plugins-column", false);
    becomes(home, "tessory.workspace.chatgpt.plugins", true);
    footerStandsUnderTheRow(home, card, "narrow");
    home.save("home-chatgpt-narrow");
    pluginGlyphsAreTheOne(home, card, "the plugins toggle");

    home.click("tessory.workspace.chatgpt.plugins");
    becomes(home, "tessory.workspace.chatgpt.plugins-column", true);
    becomes(home, "tessory.workspace.chatgpt.accounts-column", false);
    becomes(home, "tessory.workspace.chatgpt.accounts", true);
    footerStandsUnderTheRow(home, card, "the plugins alone");
    pluginGlyphsAreTheOne(home, card, "the plugins' heading");
    home.save("home-chatgpt-narrow-plugins");
    home.click("tessory.workspace.chatgpt.accounts");
    becomes(home, "tessory.workspace.chatgpt.accounts-column", true);
    becomes(home, "tessory.workspace.chatgpt.plugins", true);

    // A plugin chosen in the list keeps the plugins in place of the accounts,
    // narrow and wide, with neither back nor the heading, until the list
    // lets it go.
    home.click("tessory.workspace.chatgpt.plugins");
    home.click("tessory.market.calvessa");
    auto* cardModel = home.panel->dashboard()->chatGPTCard();
    home.waitFor([&] { return cardModel->state().value("selectedChatGPTPluginID").toString() == "calvessa"; },
                 "the dashboard keeps the selection");
    becomes(home, "tessory.workspace.chatgpt.accounts", false);
    becomes(home, "tessory.workspace.plugin-open", false);
    home.show(1000, 560);
    home.item("tessory.workspace.chatgpt.card");
    becomes(home, "tessory.workspace.chatgpt.accounts-column", false);
    becomes(home, "tessory.workspace.chatgpt.plugins-column", true);
    home.click("tessory.market.calvessa.back");
    home.waitFor([&] { return cardModel->state().value("selectedChatGPTPluginID").toString().isEmpty(); },
                 "the list let the selection go");
    becomes(home, "tessory.workspace.chatgpt.accounts", true);
    // An expansion elsewhere clears the card's state.
    expect(home.panel->dashboard()->requestExpansion("music"), "the music card expands");
    home.waitFor([&] { return !cardModel->state().value("showsChatGPTPlugins").toBool(); },
                 "the expansion cleared the plugins panel");
    expect(home.panel->dashboard()->requestExpansion(""), "and collapses");
    becomes(home, "tessory.workspace.chatgpt.accounts-column", true);
}

// While the modules are rearranged the card's own buttons are off: the
// toggle and back tell a screen reader so, and their press action does
// nothing; with the arrangement locked again back goes back.
bool homeCardPressAccessibly(QQuickItem* control) {
    QAccessibleInterface* element = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
    if (!element || !element->actionInterface()) return false;
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}
// The item with the role is the one a screen reader reads as off.
bool homeCardReadsOff(QQuickItem* control) { return control && !control->isEnabled(); }
void offCardButtonsTellItAndRefuseTheirPress(HomeCards& home) {
    home.show(700, 560);
    if (!home.item("tessory.workspace.chatgpt.card")) return;
    auto* cardModel = home.panel->dashboard()->chatGPTCard();
    const auto showsPlugins = [&] { return cardModel->state().value("showsChatGPTPlugins").toBool(); };
    becomes(home, "tessory.workspace.chatgpt.plugins", true);
    auto* toggle = home.item("tessory.workspace.chatgpt.plugins");
    expect(toggle && toggle->isEnabled(), "the toggle is on while the arrangement is locked");
    if (!toggle) return;
    home.panel->workspace()->toggleArrangement();
    expect(home.waitFor([&] { return toggle && !toggle->property("available").toBool(); }, "the toggle turns off"),
           "the toggle is off while the modules are rearranged");
    expect(homeCardReadsOff(toggle), "the off toggle reads as off to a screen reader");
    expect(homeCardPressAccessibly(toggle), "the toggle has its press action");
    for (int round = 0; round < 5; ++round) home.harness.drain();
    expect(!showsPlugins(), "pressing the off toggle shows no plugins");
    home.panel->workspace()->toggleArrangement();
    home.waitFor([&] { return toggle->property("available").toBool(); }, "the toggle is on again");

    home.click("tessory.workspace.chatgpt.plugins");
    becomes(home, "tessory.workspace.chatgpt.accounts", true);
    auto* back = home.item("tessory.workspace.chatgpt.accounts");
    if (!back) return;
    home.panel->workspace()->toggleArrangement();
    expect(home.waitFor([&] { return back && !back->isEnabled(); }, "back turns off"),
           "back is off while the modules are rearranged");
    expect(showsPlugins(), "the plugins stay shown while the modules are rearranged");
    expect(homeCardReadsOff(back), "the off back reads as off to a screen reader");
    expect(homeCardPressAccessibly(back), "back has its press action");
    for (int round = 0; round < 5; ++round) home.harness.drain();
    expect(showsPlugins(), "pressing the off back leaves the plugins shown");
    home.panel->workspace()->toggleArrangement();
    expect(home.waitFor([&] { return back && back->isEnabled(); }, "back is on again"), "back turns on");
    homeCardPressAccessibly(back);
    expect(home.waitFor([&] { return !showsPlugins(); }, "back goes back"), "pressing back while on shows the accounts");
    becomes(home, "tessory.workspace.chatgpt.plugins", true);
}

// A visible rectangle with a colour that covers the control: a plate behind it.
bool hasPlate(QQuickItem* control, QQuickItem* item) {
    if (item == nullptr || !item->isVisible() || item->opacity() <= 0) return false;
    if (item->inherits("QQuickRectangle") && item->property("color").value<QColor>().alpha() > 0) {
        const QRectF box = item->mapRectToItem(control, QRectF(0, 0, item->width(), item->height()));
        if (box.contains(QRectF(0, 0, control->width(), control->height()).adjusted(1, 1, -1, -1))) return true;
    }
    for (auto* child : item->childItems())
        if (hasPlate(control, child)) return true;
    return false;
}

// The greatest scale the control or anything it holds is drawn at.
double largestScale(QQuickItem* item) {
    if (item == nullptr || !item->isVisible()) return 0;
    double largest = item->scale();
    for (auto* child : item->childItems()) largest = std::max(largest, largestScale(child));
    return largest;
}

// A button of the workspace reacts to the pointer by its label's motion, on
// no plate: under the pointer its label grows (to 1.025) and lifts.
void controlMovesWithThePointer(HomeCards& home, QQuickItem* control, const std::string& name) {
    if (!control) return expect(false, name + " is drawn");
    expect(!hasPlate(control, control), name + " stands on no plate");
    home.pointAt(control, {control->width() / 2, control->height() / 2}, false);
    expect(home.waitFor([&] { return largestScale(control) > 1.01; }, name + " grows under the pointer"),
           name + " moves with the pointer");
    expect(!hasPlate(control, control), name + " shows no plate under the pointer");
    // The pointer leaves for the window's corner, over nothing.
    home.pointAt(home.view.rootObject(), {1, 1}, false);
    home.waitFor([&] { return largestScale(control) < 1.001; }, name + " rests again");
}
void movesWithThePointer(HomeCards& home, const QString& name, const std::string& where) {
    controlMovesWithThePointer(home, home.item(name), name.toStdString() + " (" + where + ")");
}

// The narrow card's accounts: the grid has the column's whole width and the
// header the room before the plugins toggle, which stands 4 after it.
void narrowAccountsTakeTheirColumn(HomeCards& home) {
    home.show(700, 560);
    QQuickItem* card = home.item("tessory.workspace.chatgpt.card");
    if (!card) return;
    const auto layout = home.layoutOf(card);
    expect(!layout.value("sideBySide").toBool(), "the narrow card is in its switched form");
    auto* page = home.item("tessory.account.page");
    auto* header = home.item("tessory.account.workspace-header");
    auto* toggle = home.item("tessory.workspace.chatgpt.plugins");
    if (!page || !header || !toggle) return;
    const double accountsWidth = layout.value("accountsWidth").toDouble();
    const double headerWidth = layout.value("headerWidth").toDouble();
    expect(headerWidth < accountsWidth, "the header has less room than the accounts");
    expect(std::abs(page->width() - accountsWidth) < 0.5,
           "the accounts' body is as wide as their column: " + std::to_string(page->width()) + " of " +
               std::to_string(accountsWidth));
    const QRectF head = header->mapRectToItem(card, QRectF(0, 0, header->width(), header->height()));
    const QRectF press = toggle->mapRectToItem(card, QRectF(0, 0, toggle->width(), toggle->height()));
    expect(head.left() >= -0.5 && head.right() <= headerWidth + 0.5,
           "the header stands in its room before the toggle: " + std::to_string(head.right()));
    expect(std::abs(press.left() - (headerWidth + 4)) < 0.5, "the toggle 4 after the header's room");
    headerMeasuresAgainstTheBody(home, card, "narrow");
}

// The unified card's own buttons (the plugins toggle, back and the plugins'
// heading) move with the pointer as the workspace's buttons do, on no plate.
void cardButtonsMoveWithThePointer(HomeCards& home) {
    // The panel's window is on screen: only there do its buttons move.
    home.model->setProductSurfaceVisible(true);
    home.show(700, 560);
    if (!home.item("tessory.workspace.chatgpt.card")) return;
    movesWithThePointer(home, "tessory.workspace.chatgpt.plugins", "the plugins toggle");
    home.click("tessory.workspace.chatgpt.plugins");
    becomes(home, "tessory.workspace.chatgpt.accounts", true);
    movesWithThePointer(home, "tessory.workspace.chatgpt.accounts", "back");
    movesWithThePointer(home, "tessory.workspace.plugin-open", "the plugins' heading");
    home.click("tessory.workspace.chatgpt.accounts");
    becomes(home, "tessory.workspace.chatgpt.plugins", true);
    home.model->setProductSurfaceVisible(false);
    home.openPanel(true);
}

// The plugins drawn as a module card of their own: the heading that opens
// their page moves with the pointer as the unified card's does.
void pluginsCardHeadingMovesWithThePointer(HomeCards& home) {
    home.model->setProductSurfaceVisible(true);
    home.show(700, 560);
    auto* root = home.view.rootObject();
    QQmlComponent component(home.view.engine());
    component.setData("import QtQuick\n"
                      "import \"qrc:/tessory/Views/dashboard\"\n"
                      "WorkspaceModuleCard { objectName: 'pluginsOwnCard'; module: 'plugins'; presentation: 'normal';"
                      " plannedView: 'moduleCard'; dashboardModel: panelModel.dashboard; width: 300; height: 160;"
                      " z: 10 }\n",
                      QUrl(QStringLiteral("qrc:/tessory/plugins-own-card.qml")));
    auto* card = qobject_cast<QQuickItem*>(component.create(home.view.rootContext()));
    expect(card != nullptr, "the plugins' own card is made: " + component.errorString().toStdString());
    if (!card) return;
    card->setParentItem(root);
    QQuickItem* heading = nullptr;
    home.waitFor([&] {
        heading = findItem(card, QStringLiteral("tessory.workspace.plugin-open"));
        return heading && heading->isVisible() && heading->width() > 0 && heading->isEnabled();
    }, "the plugins card's heading");
    controlMovesWithThePointer(home, heading, "the plugins card's heading");
    delete card;
    home.model->setProductSurfaceVisible(false);
    home.openPanel(true);
}

// With another card expanded the accounts card is compact: its heading, its
// status and, narrow, the plugins toggle; the heading expands the accounts.
void compactCardKeepsItsHeadingStatusAndToggle(HomeCards& home) {
    home.show(700, 560);
    home.item("tessory.workspace.chatgpt.card");
    expect(home.panel->dashboard()->requestExpansion("music"), "the music card expands");
    becomes(home, "tessory.workspace.chatgpt.accounts-heading", true);
    // The heading is a button of the module's glyph and title.
    expect(home.shows("tessory.workspace.chatgpt.accounts-heading.glyph"), "the heading leads with the accounts glyph");
    // The accounts have no short status of their own: their body offers them all.
    const auto readsShowAll = [&](const QString& words) {
        auto* status = home.item("tessory.workspace.compact-status.accounts");
        home.waitFor([&] { return status && status->property("plainText").toString() == words; },
                     "the compact card's body in its language");
        expect(status && status->property("plainText").toString() == words,
               "the compact card's body reads " + words.toStdString() + ": " +
                   (status ? status->property("plainText").toString().toStdString() : std::string("none")));
    };
    readsShowAll(QStringLiteral("Show all"));
    expect(!home.shows("tessory.workspace.title.accounts"), "the card's own title gives way to the heading");
    // Beside the plugins toggle the heading's title is drawn smaller where 12
    // is too wide, so its first word ("ChatGPT") reads whole before any cut,
    // never "ChatG…"; in both languages.
    const auto titleKeepsItsFirstWord = [&](const std::string& where) {
        auto* title = home.item("tessory.workspace.chatgpt.accounts-heading.title");
        expect(title != nullptr, "the compact heading has its title (" + where + ")");
        if (!title) return;
        home.view.grabWindow();
        const QFont font = title->property("font").value<QFont>();
        const QString text = title->property("text").toString();
        const QString firstWord = text.section(QLatin1Char(' '), 0, 0);
        const QFontMetricsF metrics(font);
        const bool whole = metrics.horizontalAdvance(text) <= title->width() + 0.5;
        expect(font.pixelSize() >= 9 &&
                   (whole || metrics.horizontalAdvance(firstWord + QStringLiteral(" …")) <= title->width() + 0.5),
               "the compact heading's title keeps its first word whole (" + where + ": " + text.toStdString() +
                   " at " + std::to_string(font.pixelSize()) + " in " + std::to_string(title->width()) + ")");
    };
    titleKeepsItsFirstWord("English");
    home.save("home-chatgpt-compact");
    home.model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
    home.harness.drain();
    titleKeepsItsFirstWord("Chinese");
    readsShowAll(QStringLiteral("显示全部"));
    home.save("home-chatgpt-compact-zh");
    home.model->setProductLanguage(product::ProductLanguage::english);
    home.harness.drain();
    home.click("tessory.workspace.chatgpt.accounts-heading");
    home.waitFor([&] { return home.panel->dashboard()->values().value("expandedModule").toString() == "accounts"; },
                 "the heading expands the accounts");
    becomes(home, "tessory.workspace.chatgpt.accounts-heading", false);
    // The expanded accounts: the tab row 8 above its tab; the settings and
    // the management tabs each scroll, with the cue of a scroll view.
    auto* detail = home.item("tessory.workspace.accounts.inline");
    expect(detail && detail->property("spacing").toDouble() == 8, "the tab row stands 8 above its tab");
    // The row and its gap take the card's header band (18) and its spacing
    // (6): the tab's content keeps the room the grid was measured in.
    auto* tabs = home.item("tessory.workspace.accounts.tabs");
    expect(detail && tabs && tabs->height() + detail->property("spacing").toDouble() == 18 + 6,
           "the tab row and its gap keep the card's header band");
    for (const char* route : {"settings", "management"}) {
        home.panel->dashboard()->setAccountInlineRoute(QString::fromLatin1(route));
        auto* scroll = home.item("tessory.workspace.accounts.tab-scroll");
        auto* cue = home.find("tessory.workspace.accounts.tab-scroll.scroll-cue");
        expect(scroll && cue && cue->property("flickable").value<QObject*>() == scroll,
               std::string("the ") + route + " tab scrolls with its cue");
    }
    home.panel->dashboard()->setAccountInlineRoute(QStringLiteral("summary"));
    expect(home.panel->dashboard()->requestExpansion(""), "and collapses");
}

double scaleOf(HomeCards& home, const QString& icon) {
    auto* artwork = home.find(icon + ".artwork");
    return artwork ? artwork->scale() : -1;
}

// A pinned icon names its removal from the dock as its accessible action, in
// the panel's language; while the modules are being rearranged the icon is
// off, and a screen reader's press opens nothing, as the model refuses the
// open then too.
void dockIconsRefuseTheirPressWhileTheDockIsOff(HomeCards& home, const QString& editor) {
    for (const auto& [language, removal] :
         {std::pair{product::ProductLanguage::english, QStringLiteral("Remove from Favorite Apps")},
          std::pair{product::ProductLanguage::simplifiedChinese, QString::fromUtf8("从常用 App 移除")}}) {
        home.model->setProductLanguage(language);
        home.harness.drain();
        expect(home.waitFor([&] {
            auto* icon = home.find(editor);
            return icon && icon->property("accessibleActionNames").toStringList() == QStringList{removal};
        }, "the pinned icon names its removal"), "the removal's name is " + removal.toStdString());
    }
    home.model->setProductLanguage(product::ProductLanguage::english);
    const auto id = QString::fromStdString(home.apps->apps().front().id.uuidString());
    const auto before = home.opener->launched.size();
    home.panel->workspace()->toggleArrangement();
    expect(home.waitFor([&] { auto* icon = home.find(editor); return icon && !icon->isEnabled(); },
                        "the icon is off while the modules are rearranged"),
           "the icon turns off");
    if (auto* icon = home.find(editor)) {
        if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(icon);
            element && element->actionInterface()) {
            element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
    }
    home.panel->nativeModules()->openApp(id);
    for (int round = 0; round < 5; ++round) home.harness.drain();
    expect(home.opener->launched.size() == before, "nothing opens while the dock is off");
    home.panel->workspace()->toggleArrangement();
    expect(home.waitFor([&] { auto* icon = home.find(editor); return icon && icon->isEnabled(); }, "the icon is on again"),
           "the icon turns on");
    home.panel->nativeModules()->openApp(id);
    expect(home.waitFor([&] { return home.opener->launched.size() == before + 1; }, "the application opens"),
           "the dock on, the open goes through");
}

void dockIconsGrowUnderThePointer(HomeCards& home) {
    home.show(1000, 560);
    const QString editor = "tessory.workspace.apps.pinned.editor.desktop";
    const QString viewer = "tessory.workspace.apps.pinned.viewer.desktop";
    // The icons are found afresh at each step: the dock's repeater may make them again.
    if (!home.item(editor) || !home.item(viewer)) return;
    becomes(home, editor + ".image", true);
    expect(!home.shows(editor + ".placeholder"), "the editor's icon comes through the icon theme");
    becomes(home, viewer + ".placeholder", true);
    expect(!home.shows(viewer + ".image"), "an icon the theme lacks shows the placeholder");

    // The editor's red icon fills its 44-point disc, cut to the circle: red
    // 3 points inside the disc's edge, none in the square's corners. The
    // disc stands on the icon's bottom edge, 4 in from its sides.
    const auto discPixel = [&](const QImage& window, QPointF at) {
        auto* disc = home.find(editor + ".disc");
        if (!disc) return QColor();
        const QPointF scene = disc->mapToScene(at) * window.devicePixelRatio();
        return window.pixelColor(scene.toPoint());
    };
    const auto red = [](QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; };
    auto* editorDisc = home.find(editor + ".disc");
    expect(editorDisc != nullptr, "the editor's disc");
    if (auto* disc = editorDisc) {
        const QRectF inIcon = disc->mapRectToItem(home.find(editor), QRectF(0, 0, disc->width(), disc->height()));
        expect(inIcon == QRectF(4, 8, 44, 44), "the disc stands on the icon's bottom edge");
        home.save("home-dock-rest");
        const QImage rest = home.view.grabWindow();
        for (const QPointF near : {QPointF(3.5, 22), QPointF(40.5, 22), QPointF(22, 3.5), QPointF(22, 40.5)})
            expect(red(discPixel(rest, near)), "the icon reaches the disc's edge at " + std::to_string(near.x()) +
                                                   "," + std::to_string(near.y()));
        for (const QPointF corner : {QPointF(1.5, 1.5), QPointF(42.5, 1.5), QPointF(1.5, 42.5), QPointF(42.5, 42.5)})
            expect(!red(discPixel(rest, corner)), "the circle cuts the icon at " + std::to_string(corner.x()) + "," +
                                                      std::to_string(corner.y()));
    }
    const QImage beforeHover = home.view.grabWindow();

    home.pointAt(home.find(editor), {26, 26}, false);
    home.waitFor([&] { return std::abs(scaleOf(home, editor) - 1.15) < 1e-6; }, "the hovered icon grows");
    expect(scaleOf(home, viewer) == 1, "its neighbour stays");
    // Its gloss ring lights the top-leading side and fades out towards the
    // bottom-trailing one (a flat ring would light both).
    home.waitFor([&] {
        auto* disc = home.find(editor + ".disc");
        return disc && disc->property("glossOpacity").toDouble() == 1 && disc->property("glossTurn").toDouble() == 1;
    }, "the ring has lit");
    {
        const QImage hovered = home.view.grabWindow();
        const QColor litTop = discPixel(hovered, {7, 7});
        const QColor litBottom = discPixel(hovered, {37, 37});
        expect(litTop.green() > discPixel(beforeHover, {7, 7}).green() + 40,
               "the lit ring is bright at the top-leading side: " + std::to_string(litTop.green()));
        expect(litBottom.green() < 110, "and nearly clear at the bottom-trailing side: " +
                                            std::to_string(litBottom.green()));
    }
    home.save("home-dock-hover");
    home.pointAt(home.find(viewer), {26, 26}, false);
    home.waitFor([&] { return std::abs(scaleOf(home, viewer) - 1.15) < 1e-6 && scaleOf(home, editor) == 1; },
                 "the hover moves to the next icon");
    // Resting there, the icon's help shows as its tip: the same text a
    // screen reader hears as its description.
    const auto shownTip = [&]() -> QString {
        for (auto* tip : home.view.contentItem()->childItems())
            if (tip->objectName() == QLatin1String("tessory.help") && tip->isVisible()) return tip->property("text").toString();
        return {};
    };
    if (auto* icon = home.find(viewer)) {
        const QVariantMap entry = icon->property("entry").toMap();
        const QString help = entry.value("help").toString();
        expect(!help.isEmpty() && help.startsWith(entry.value("name").toString()), "the viewer's icon has its help");
        home.waitFor([&] { return !help.isEmpty() && shownTip() == help; },
                     "the hovered icon's help shows: " + help.toStdString());
        home.save("home-dock-help");
    }
    // The corner of an icon's square is not its disc.
    home.pointAt(home.find(viewer), {1, 1}, false);
    home.waitFor([&] { return scaleOf(home, viewer) == 1; }, "a corner hovers nothing");
    home.waitFor([&] { return shownTip().isEmpty(); }, "off the disc, the icon's tip goes");

    // Hidden, the panel follows no pointer.
    home.pointAt(home.find(editor), {26, 26}, false);
    home.waitFor([&] { return std::abs(scaleOf(home, editor) - 1.15) < 1e-6; }, "hovered again");
    home.openPanel(false);
    home.pointAt(home.find(editor), {30, 30}, false);
    home.waitFor([&] { return scaleOf(home, editor) == 1; }, "a hidden panel drops the hover");
    expect(home.panel->dashboard()->dock()->values().value("hoveredID").toString().isEmpty(),
           "and keeps no hovered icon");
    home.pointAt(home.find(editor), {26, 26}, false);
    expect(scaleOf(home, editor) == 1, "the pointer moving over a hidden panel's dock changes nothing");
    home.openPanel(true);

    dockIconsRefuseTheirPressWhileTheDockIsOff(home, editor);

    // The dock's symbols are drawn at weights of their own (each weight's
    // stroke), not at the weight the user chose (regular): the dock's plus,
    // and the picker's close cross (below), at medium.
    const auto drawnAt = [&](const QString& name, const QString& iconName, const QString& role, double size,
                             const QString& weight, double stroke) {
        auto* owner = home.find(name);
        auto* icon = owner ? findItem(owner, iconName) : nullptr;
        const double drawn = icon ? icon->property("pictureStrokeWidth").toDouble() : 0;
        expect(icon && icon->property("weight").toString() == weight && std::abs(drawn - stroke) < 1e-9 &&
                   icon->property("role").toString() == role && icon->width() == size && icon->height() == size,
               name.toStdString() + " draws its " + role.toStdString() + " of " + std::to_string(size) + " at " +
                   weight.toStdString() + ": " + (icon ? "stroke " + std::to_string(drawn) : "no symbol"));
    };
    drawnAt("tessory.workspace.apps.dock-add", "iconButtonIcon", "plus", 20, "medium", 2.25);
    // The icon strip runs from the dock's side inset to the add button's
    // cell (its width less the button and the 8 between them).
    if (auto* strip = home.find("tessory.workspace.apps.dock-strip"); strip && home.find("tessory.workspace.apps.dock")) {
        auto* dockItem = home.find("tessory.workspace.apps.dock");
        const QRectF stripArea = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
        const QRectF dockArea = dockItem->mapRectToScene(QRectF(0, 0, dockItem->width(), dockItem->height()));
        expect(std::abs(stripArea.left() - (dockArea.left() + 4)) < 0.5 &&
                   std::abs(stripArea.right() - (dockArea.right() - 64)) < 0.5,
               "the icon strip spans the dock's inset up to the add button's cell: " +
                   std::to_string(stripArea.left() - dockArea.left()) + " to " +
                   std::to_string(dockArea.right() - stripArea.right()));
    } else {
        expect(false, "the dock draws its icon strip");
    }

    // The add button opens the picker, its close button closes it, and an
    // expansion elsewhere closes it too. The picker is made when it first
    // opens, not with the home, and kept once closed.
    expect(home.find("tessory.workspace.apps.dock-picker") == nullptr &&
               home.find("tessory.workspace.apps.picker-close") == nullptr,
           "the home makes no picker before it opens");
    home.click("tessory.workspace.apps.dock-add");
    becomes(home, "tessory.workspace.apps.dock-picker", true);
    expect(home.model->workspaceDockPickerPresented(), "the panel knows the open picker");
    // An entry of the picker is a button titled with the application's
    // name, nothing more; its entries stand 6 apart.
    const auto pickerShows = [&](const QString& name) {
        auto* found = findItem(home.find("tessory.workspace.apps.dock-picker"), "tessory.workspace.apps.pick." + name);
        return found != nullptr && found->isVisible() && found->width() > 0;
    };
    home.waitFor([&] { return pickerShows("editor.desktop"); }, "the editor's entry shows");
    for (const char* entry : {"editor.desktop", "viewer.desktop", "reader.desktop"}) {
        expect(!pickerShows(QString(entry) + ".image") && !pickerShows(QString(entry) + ".placeholder"),
               std::string("the entry ") + entry + " shows no picture beside its name");
    }
    if (auto* list = home.find("tessory.workspace.apps.candidates"))
        expect(list->property("spacing").toDouble() == 6, "the picker's entries stand 6 apart");
    // The picker casts its shadow (black 0.25, radius 12, 3 down); its close
    // button's plate has corners of 7.
    if (auto* shadow = home.find("tessory.workspace.apps.dock-picker.shadow")) {
        expect(shadow->isVisible() && std::abs(shadow->property("shadowOpacity").toDouble() - 0.25) < 1e-9 &&
                   shadow->property("shadowRadius").toDouble() == 12 && shadow->property("shadowOffsetY").toDouble() == 3,
               "the picker's shadow");
    } else {
        expect(false, "the picker casts a shadow");
    }
    if (auto* close = home.find("tessory.workspace.apps.picker-close")) {
        auto* plate = findItem(close, "iconButtonPlate");
        expect(plate && std::abs(plate->property("radius").toDouble() - 7) < 0.01, "the close plate's corners are 7");
        expect(close->width() == 36 && close->height() == 32, "the close button's frame is 36 x 32");
    }
    drawnAt("tessory.workspace.apps.picker-close", "iconButtonIcon", "x", 13, "medium", 2.25);
    home.save("home-dock-picker");
    home.click("tessory.workspace.apps.picker-close");
    becomes(home, "tessory.workspace.apps.dock-picker", false);
    expect(!home.model->workspaceDockPickerPresented(), "the panel knows the picker closed");
    expect(home.find("tessory.workspace.apps.dock-picker") != nullptr, "the closed picker is kept");

    // Opening the picker again while the last opening's reading of the
    // installed applications is still under way reads them afresh: an
    // application that appeared meanwhile is listed.
    home.scans->hold(true);
    const int before = home.scans->readings();
    home.click("tessory.workspace.apps.dock-add");
    becomes(home, "tessory.workspace.apps.dock-picker", true);
    home.waitFor([&] { return home.scans->readings() == before + 1; }, "the opening reads the applications");
    home.desktop.entry("writer.desktop", "Writer", "tool %U", "");
    home.click("tessory.workspace.apps.dock-add");
    becomes(home, "tessory.workspace.apps.dock-picker", false);
    expect(home.panel->dashboard()->values().value("loading").toBool(), "the reading is still under way");
    home.click("tessory.workspace.apps.dock-add");
    becomes(home, "tessory.workspace.apps.dock-picker", true);
    home.waitFor([&] { return home.scans->readings() == before + 2; }, "the second opening reads them again");
    home.scans->hold(false);
    home.waitFor([&] { return pickerShows("writer.desktop"); }, "the application that appeared is listed");
    expect(pickerShows("editor.desktop"), "with those listed before");
    home.click("tessory.workspace.apps.picker-close");
    becomes(home, "tessory.workspace.apps.dock-picker", false);
    home.click("tessory.workspace.apps.dock-add");
    becomes(home, "tessory.workspace.apps.dock-picker", true);
    expect(home.panel->dashboard()->requestExpansion("music"), "the music card expands");
    becomes(home, "tessory.workspace.apps.dock-picker", false);
    expect(home.panel->dashboard()->requestExpansion(""), "and collapses");

    // A moment that holds the dock (a quit question) hides the open picker
    // and keeps it open: hidden, it takes no pointer, keeps no keyboard
    // focus and is not read out; once the dock may change again it shows.
    home.click("tessory.workspace.apps.dock-add");
    becomes(home, "tessory.workspace.apps.dock-picker", true);
    home.click("tessory.workspace.apps.search");
    auto* pickerCard = home.find("tessory.workspace.apps.dock-picker");
    const auto pickerHasFocus = [&] {
        auto* focused = home.view.activeFocusItem();
        return pickerCard != nullptr && focused != nullptr && pickerCard->isAncestorOf(focused);
    };
    home.waitFor(pickerHasFocus, "the picker's search field takes the keyboard");
    home.model->setUserQuitConfirmation({UserQuitConfirmation::State::confirming});
    becomes(home, "tessory.workspace.apps.dock-picker", false);
    expect(home.model->workspaceDockPickerPresented(), "the held picker stays open");
    expect(!pickerHasFocus(), "the hidden picker holds no keyboard focus");
    if (auto* candidate = findItem(pickerCard, "tessory.workspace.apps.pick.editor.desktop")) {
        expect(!candidate->isVisible(), "the hidden picker's entries take no pointer");
    }
    if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(pickerCard)) {
        expect(element->state().invisible, "the screen reader does not read the hidden picker");
    } else {
        expect(false, "the picker is an accessibility element");
    }
    home.model->setUserQuitConfirmation({});
    becomes(home, "tessory.workspace.apps.dock-picker", true);
    expect(home.model->workspaceDockPickerPresented(), "the picker is still open");
    home.click("tessory.workspace.apps.picker-close");
    becomes(home, "tessory.workspace.apps.dock-picker", false);
    expect(!home.model->workspaceDockPickerPresented(), "its close button closes it");
}

void userCardShowsTheGuestAndAnHonestProfile(HomeCards& home) {
    home.show(1000, 560);
    auto* name = home.item("tessory.user.workspace-name");
    expect(name && !name->property("text").toString().isEmpty(), "the guest's name is shown");
    auto* button = home.item("tessory.user.top-open");
    expect(button && button->property("label").toString() == "Profile",
           "with no account service the button opens the profile, not a sign-in");
    home.save("home-user-summary");
    // In the wholly open workspace the guest blinks (and bobs) on its own.
    auto* guest = home.item("tessory.user.workspace-guest");
    expect(guest && guest->property("idle").toBool(), "the guest's portrait moves in the open workspace");
    if (guest) {
        home.waitFor([&] { return guest->property("eyeHeight").toDouble() < 0.9; }, "the guest blinks");
        home.waitFor([&] { return guest->property("eyeHeight").toDouble() > 0.99; }, "and opens its eyes again");
    }
    home.click("tessory.user.top-open");
    home.waitFor([&] { return home.model->workspaceUserProfilePresented(); }, "the profile opens");
    auto* paused = home.item("tessory.user.service-paused");
    expect(paused && paused->property("text").toString() == "Tessory account service is paused",
           "the detail says the account service is paused");
    auto* title = home.item("tessory.user.profile-title");
    expect(title && title->property("text").toString() == "Profile", "the detail is titled Profile");
    expect(!home.shows("tessory.user.public-id"), "a guest has no public identifier row");
    home.waitFor([&] {
        auto* summary = home.find("tessory.workspace.user.summary");
        return summary && summary->opacity() == 0 && !summary->isEnabled();
    }, "the summary gives way to the detail");
    home.save("home-user-profile");
    home.click("tessory.user.profile-back");
    home.waitFor([&] { return !home.model->workspaceUserProfilePresented(); }, "back closes the profile");
    becomes(home, "tessory.user.profile-detail", false);
}

// The item's box in the scene, cut by every clipping item above it: what of
// it shows without scrolling.
QRectF shownInScene(QQuickItem* item) {
    QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (auto* above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip()) shown &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    }
    return shown;
}

// Whether the named item shows whole inside `card` as it stands, unscrolled.
bool showsWholeIn(QQuickItem* card, QQuickItem* item) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF inCard = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    return !box.isEmpty() && shownInScene(item) == box && inCard.contains(box);
}

// How many items under `root`, shown or hidden, carry `name`.
int homeCardsItemsNamed(QQuickItem* root, const QString& name) {
    if (root == nullptr) return 0;
    int count = root->objectName() == name ? 1 : 0;
    for (QQuickItem* child : root->childItems()) count += homeCardsItemsNamed(child, name);
    return count;
}

std::string describe(const QRectF& rect) {
    return "(" + std::to_string(rect.x()) + ", " + std::to_string(rect.y()) + ", " + std::to_string(rect.width()) +
           " x " + std::to_string(rect.height()) + ")";
}

// The add choice and the import form in the accounts card read at their own
// size: no text under 11 pixels and none cut, where they were drawn shrunk.
// The import form stays whole in its card, with its buttons in view, at the
// low home as on both screens and in both languages: its editor gives way
// rather than its buttons running under the card's bottom.
void accountDialogsKeepTheirSizeInTheCard(HomeCards& home) {
    struct Screen {
        product::ProductLanguage language;
        int width, height;
        std::string suffix;
    };
    for (const auto& screen : std::vector<Screen>{{product::ProductLanguage::english, 1100, 560, ""},
                                                  {product::ProductLanguage::simplifiedChinese, 1100, 560, "-zh"},
                                                  {product::ProductLanguage::english, 1280, 800, "-en-1280"},
                                                  {product::ProductLanguage::simplifiedChinese, 1280, 800, "-zh-1280"},
                                                  {product::ProductLanguage::english, 1920, 1080, "-en-1920"},
                                                  {product::ProductLanguage::simplifiedChinese, 1920, 1080, "-zh-1920"}}) {
        home.model->setProductLanguage(screen.language);
        home.show(screen.width, screen.height);
        const std::string at = std::to_string(screen.width) + "x" + std::to_string(screen.height) + screen.suffix;
        if (!home.item("tessory.workspace.card.accounts")) continue;
        for (const auto& [open, shown] : {std::pair{"add", "tessory.account.add-choice"},
                                          std::pair{"import", "tessory.account.json-panel"}}) {
            if (std::string_view(open) == "add") home.panel->accounts()->openAdd();
            else home.panel->accounts()->openImport();
            QQuickItem* dialog = home.item(shown);
            if (!dialog) continue;
            home.waitFor([&] { return home.view.isExposed(); }, "the dialog is drawn");
            namespace audit = tessory::app::testing;
            const auto findings = audit::auditLayout(dialog);
            std::vector<audit::LayoutFinding> small;
            for (const auto& finding : findings) {
                if (finding.kind == audit::LayoutFinding::Kind::textTooSmall) small.push_back(finding);
            }
            expect(small.empty(), audit::formatFindings(std::string("account dialog ") + open + " " + at, small));
            // Both dialogs' titles are set in the one headline.
            const char* titleName = std::string_view(open) == "add" ? "tessory.account.add-title" : "tessory.account.json-title";
            QQuickItem* title = home.find(titleName);
            expect(title != nullptr, std::string(titleName) + " is drawn at " + at);
            if (title) {
                const int size = title->property("font").value<QFont>().pixelSize();
                expect(size == AccountInteractionChoice::kHeadlinePixelSize,
                       std::string(titleName) + " is set at " + std::to_string(size) + " pixels at " + at);
            }
            // One dialog answers to its identifiers, drawn or not: no hidden
            // copy of it stands anywhere in the home.
            const auto identifiers = std::string_view(open) == "add"
                ? std::vector<const char*>{"tessory.account.add-choice", "tessory.account.add-json",
                                           "tessory.account.official-login"}
                : std::vector<const char*>{"tessory.account.json-panel", "tessory.account.json-input"};
            for (const char* identifier : identifiers) {
                const int count = homeCardsItemsNamed(home.view.rootObject(), QString::fromUtf8(identifier));
                expect(count == 1, std::string(identifier) + " names " + std::to_string(count) + " items at " + at);
            }
            if (std::string_view(open) == "import") {
                home.rest("the import form is measured");
                // The dialog replaced the card's body: the card is the one
                // around it now.
                QQuickItem* card = home.item("tessory.workspace.card.accounts");
                if (!card) continue;
                for (const char* part : {"tessory.account.json-title", "tessory.account.json-input",
                                         "tessory.account.json-cancel", "tessory.account.json-submit"}) {
                    auto* piece = home.item(part);
                    if (!piece) continue;
                    expect(home.waitFor([&] { return showsWholeIn(card, piece); }, std::string(part) + " shows whole"),
                           std::string(part) + " lies whole in the card at " + at + ", unscrolled: " +
                               describe(piece->mapRectToScene(QRectF(0, 0, piece->width(), piece->height()))) +
                               " shows " + describe(shownInScene(piece)) + " of the card " +
                               describe(card->mapRectToScene(QRectF(0, 0, card->width(), card->height()))));
                }
                // The home grows for the form once the panel has granted its room.
                expect(home.waitFor([&] { return showsWholeIn(card, dialog); }, "the form's card holds it"),
                       "the form ends inside its card, its corners drawn, at " + at);
                // The editor's text scrolls in its own view, two lines of it at least.
                QQuickItem* editor = home.find("tessory.account.json-input");
                while (editor && !editor->inherits("QQuickFlickable")) editor = editor->parentItem();
                expect(editor && editor->height() >= 2 * 14,
                       "the editor keeps two lines at " + at + ": " + std::to_string(editor ? editor->height() : 0));
                // No empty band in the form: the buttons stand under the
                // editor and the result lines, the form's two 12 gaps apart,
                // however tall the card around it is.
                auto* cancel = home.find("tessory.account.json-cancel");
                auto* results = home.find("tessory.account.json-results");
                if (editor && cancel && results) {
                    const double editorBottom = editor->mapToScene(QPointF(0, editor->height())).y();
                    const double buttonsTop = cancel->parentItem()->mapToScene(QPointF(0, 0)).y();
                    const double band = buttonsTop - editorBottom - results->property("contentHeight").toDouble();
                    expect(band <= 2 * 12 + 1, "the form holds no empty band between its editor and its buttons at " +
                                                   at + ": " + std::to_string(band));
                }
            }
            home.save(std::string("home-account-dialog-") + open + screen.suffix);
        }
        home.panel->accounts()->closeImport();
        home.panel->accounts()->closeAdd();
    }
    home.model->setProductLanguage(product::ProductLanguage::english);
}

// A card's symbol button says what it does under a resting pointer (the
// quick copy while there is no draft to copy, too).
void cardSymbolsShowTheirHelp(HomeCards& home) {
    home.show(1000, 560);
    const QString copy = QStringLiteral("tessory.workspace.notes.quick-copy");
    // Nothing expanded: the notes card shows its own row.
    home.panel->accounts()->closeAdd();
    home.panel->dashboard()->requestExpansion({});
    auto* button = home.item(copy);
    if (!button) return;
    // A control makes only the icon it draws: a button's symbol, no status
    // alert beside it.
    expect(findItem(button, QStringLiteral("cardActionSymbol")) != nullptr, "the button draws its symbol");
    expect(findItem(button, QStringLiteral("cardActionAlert")) == nullptr, "and makes no status alert");
    home.pointAt(button, {button->width() / 2, button->height() / 2}, false);
    expect(home.waitFor([&] { return tessory::testing::shownAccountHelpTip(home.view.contentItem()) == "Copy all"; },
                        "the quick copy's help shows"),
           "the quick copy's help under the pointer");
    home.save("notes-quick-copy-help");
    home.pointAt(home.find(QStringLiteral("tessory.workspace.dashboard")), {2, 2}, false);
}

// A pinned application that cannot be added says so above the dock in the
// panel's language: a failure without an English entry reads as the generic
// service message in English, and as itself in Chinese.
void appsFailureIsWordedInThePanelsLanguage(HomeCards& home) {
    home.show(1000, 560);
    home.apps->reportFailure("未能读取这个应用。");
    const QString name = QStringLiteral("tessory.workspace.apps.feedback");
    expect(becomes(home, name, true), "the failure shows above the dock");
    auto* feedback = home.find(name);
    if (!feedback) return;
    expect(feedback->property("text").toString() == QStringLiteral("The service is unavailable. Try again later."),
           "English reads the generic message, not " + feedback->property("text").toString().toStdString());
    home.save("apps-feedback-en");
    home.model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
    expect(home.waitFor([&] { return feedback->property("text").toString() == QString::fromUtf8("未能读取这个应用。"); },
                        "Chinese reads the failure itself"),
           "the Chinese failure");
    home.save("apps-feedback-zh");
    home.model->setProductLanguage(product::ProductLanguage::english);
}

// The applications detail's pinned rows: each opens its application from
// its icon, name and light; the icon is the dock's picture (the placeholder
// where the theme has none). The rows scroll in a list of their own, so the
// search field above stays in the picker. Drawn in both languages on both
// screens.
void pinnedRowsOpenFromTheirIcons(HomeCards& home) {
    // A third application: more rows than the picker holds at 1280 by 800.
    home.apps->add(home.desktop.applications() / "reader.desktop", "reader.desktop");
    expect(home.apps->apps().size() == 3, "a third application is pinned");
    home.harness.drain();
    const auto editor = QString::fromStdString(home.apps->apps()[0].id.uuidString());
    const auto viewer = QString::fromStdString(home.apps->apps()[1].id.uuidString());
    const auto reader = QString::fromStdString(home.apps->apps()[2].id.uuidString());
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        home.model->setProductLanguage(language);
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
            home.show(width, height);
            home.panel->dashboard()->setDockPickerPresented(true);
            becomes(home, "tessory.workspace.apps.dock-picker", true);
            auto* row = home.item("tessory.workspace.apps.open." + editor);
            if (!row) return;
            auto* list = home.item(QStringLiteral("tessory.workspace.apps.pinned-list"));
            expect(list && list->inherits("QQuickFlickable"), "the pinned rows scroll in a list of their own");
            auto* picker = home.find(QStringLiteral("tessory.workspace.apps.dock-picker"));
            auto* whole = home.find(QStringLiteral("tessory.workspace.dock.picker-scroll"));
            expect(picker && picker->width() == 420 && picker->height() == 350,
                   "the picker is 420 wide and 350 high on a screen with the room");
            home.waitFor([&] { return whole && whole->property("contentHeight").toDouble() <= whole->height() + 0.5; },
                         "the picker's detail fits it");
            expect(whole && whole->property("contentHeight").toDouble() <= whole->height() + 0.5,
                   "the picker holds its detail without scrolling as a whole: " +
                       (whole ? std::to_string(whole->property("contentHeight").toDouble()) + " in " +
                                    std::to_string(whole->height())
                              : std::string("no picker")));
            // Scrolled to the last row, the rows move and the search field stays.
            auto* last = home.find("tessory.workspace.apps.open." + reader);
            auto* search = home.find(QStringLiteral("tessory.workspace.apps.search"));
            if (list && last && search && picker) {
                const double most = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
                list->setProperty("contentY", most);
                home.waitFor([&] { return home.view.isExposed(); }, "the scrolled list is drawn");
                const QRectF inList = last->mapRectToItem(list, QRectF(0, 0, last->width(), last->height()));
                expect(inList.top() >= -0.5 && inList.bottom() <= list->height() + 0.5,
                       "the last pinned row scrolls into the list's view");
                const QRectF field = search->mapRectToItem(picker, QRectF(0, 0, search->width(), search->height()));
                expect(field.top() >= 0 && field.bottom() <= picker->height(), "the search field stays in the picker");
                const QRectF shown = list->mapRectToItem(picker, QRectF(0, 0, list->width(), list->height()));
                expect(shown.bottom() <= picker->height() - 14 + 0.5, "the pinned list ends inside the picker");
                // Each list's shade and bar stay on that list: the catalogue's
                // fade at its foot ends above the pinned section under it.
                {
                    namespace audit = tessory::app::testing;
                    std::vector<audit::LayoutFinding> past;
                    for (const auto& finding : audit::auditLayout(picker))
                        if (finding.kind == audit::LayoutFinding::Kind::cueOutsideView) past.push_back(finding);
                    expect(past.empty(), audit::formatFindings("the scrolled apps detail", past));
                }
                // The two lists stand one over the other: each tells that it
                // scrolls by its bar, with no fade to darken the other's rows.
                for (const char* name : {"tessory.workspace.apps.candidates", "tessory.workspace.apps.pinned-list"}) {
                    auto* view = home.find(QString::fromLatin1(name));
                    int fades = 0, bars = 0;
                    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                        const bool drawn = item->isVisible() && item->height() > 0;
                        if (drawn && (item->objectName() == QLatin1String("scrollCueBelow") ||
                                      item->objectName() == QLatin1String("scrollCueAbove")))
                            ++fades;
                        if (drawn && item->objectName() == QLatin1String("scrollCueBar")) ++bars;
                        for (auto* child : item->childItems()) walk(child);
                    };
                    if (view) walk(view);
                    expect(view && fades == 0 && bars == 1,
                           std::string(name) + " shows " + std::to_string(fades) + " fades and " +
                               std::to_string(bars) + " bars, scrolled, at " + std::to_string(width));
                }
                home.save(std::string("apps-detail-pinned-scrolled-") +
                          (language == product::ProductLanguage::english ? "en" : "zh") + "-" + std::to_string(width));
                list->setProperty("contentY", 0.0);
            }
            // Scroll every area that holds the row until it is in view.
            for (auto* area = row->parentItem(); area; area = area->parentItem()) {
                if (!area->inherits("QQuickFlickable")) continue;
                auto* content = area->property("contentItem").value<QQuickItem*>();
                const QRectF at = row->mapRectToItem(content, QRectF(0, 0, row->width(), row->height()));
                const double most = std::max(0.0, area->property("contentHeight").toDouble() - area->height());
                // Just enough for the row's foot, never past its top.
                area->setProperty("contentY",
                                  std::max(0.0, std::min(std::clamp(at.bottom() + 4 - area->height(), 0.0, most), at.top())));
                expect(most > 0 || at.bottom() <= area->height(), "the picker scrolls to the pinned rows");
            }
            expect(home.waitFor([&] { return home.shows("tessory.workspace.apps.icon." + editor); },
                                "the editor's row shows its icon"),
                   "the editor's icon");
            auto* icon = home.find("tessory.workspace.apps.icon." + editor);
            expect(icon && icon->width() == 28 && icon->height() == 28, "the row's icon is 28 by 28");
            expect(!home.shows("tessory.workspace.apps.icon." + viewer), "a missing icon draws the placeholder");
            // The placeholder is the catalogue's application symbol, in the
            // row fitted to its 28 by 28 slot and in the dock at 22.
            for (const auto& [name, side] :
                 {std::pair{"tessory.workspace.apps.placeholder." + viewer, 28.0},
                  std::pair{QStringLiteral("tessory.workspace.apps.pinned.viewer.desktop.placeholder"), 22.0}}) {
                auto* placeholder = home.find(name);
                expect(placeholder && placeholder->isVisible() && placeholder->property("role").toString() == "app" &&
                           placeholder->width() == side && placeholder->height() == side,
                       "the placeholder " + name.toStdString() + " is the application symbol");
            }
            expect(row->property("accessibleValue").toString() ==
                       (language == product::ProductLanguage::english ? QStringLiteral("Not running")
                                                                      : QString::fromUtf8("未运行")),
                   "the row says whether the application runs");
            home.save(std::string("apps-detail-pinned-") +
                      (language == product::ProductLanguage::english ? "en" : "zh") + "-" + std::to_string(width));
            if (language == product::ProductLanguage::english && width == 1280) {
                // A click on the row's icon and name opens the application;
                // while it opens the row turns its arc and may not open again.
                const auto before = home.opener->launched.size();
                home.opener->holdFor = std::chrono::seconds(5);
                home.click("tessory.workspace.apps.open." + editor);
                expect(becomes(home, "tessory.workspace.apps.opening." + editor, true), "the row shows it opens");
                auto* open = home.find("tessory.workspace.apps.open." + editor);
                expect(open && !open->isEnabled(), "and refuses a second open meanwhile");
                home.save("apps-detail-pinned-opening-en-1280");
                home.harness.runtime.advance(std::chrono::seconds(6));
                expect(home.waitFor([&] { return home.opener->launched.size() == before + 1; },
                                    "the row opens its application"),
                       "a click on the row opens it");
                expect(becomes(home, "tessory.workspace.apps.opening." + editor, false), "the arc goes");
                home.opener->holdFor.reset();
            }
            home.panel->dashboard()->setDockPickerPresented(false);
            becomes(home, "tessory.workspace.apps.dock-picker", false);
        }
    }
    home.model->setProductLanguage(product::ProductLanguage::english);
    home.apps->remove(home.apps->apps()[2].id);
    home.harness.drain();
}

// The applications' search is kept while the picker is closed: drawn
// again, its field shows what the list is filtered by.
void appsSearchFieldShowsTheKeptSearch(HomeCards& home) {
    home.model->setProductLanguage(product::ProductLanguage::english);
    home.show(1280, 800);
    home.panel->dashboard()->setDockPickerPresented(true);
    if (!becomes(home, "tessory.workspace.apps.dock-picker", true)) return;
    home.click(QStringLiteral("tessory.workspace.apps.search"));
    expect(std::system("xdotool type --delay 20 'view'") == 0, "xdotool typed the search");
    home.waitFor([&] { return home.panel->dashboard()->values().value("query").toString() == "view"; },
                 "the typed search filters the list");
    home.panel->dashboard()->setDockPickerPresented(false);
    becomes(home, "tessory.workspace.apps.dock-picker", false);
    home.panel->dashboard()->setDockPickerPresented(true);
    becomes(home, "tessory.workspace.apps.dock-picker", true);
    auto* search = home.item(QStringLiteral("tessory.workspace.apps.search"));
    expect(search && search->property("text").toString() == "view",
           "the reopened picker's field shows the search in force: \"" +
               (search ? search->property("text").toString().toStdString() : std::string()) + "\"");
    home.panel->dashboard()->setQuery(QString());
    home.panel->dashboard()->setDockPickerPresented(false);
    becomes(home, "tessory.workspace.apps.dock-picker", false);
}

// The quick note on the home's notes card: the field, then its buttons,
// then the line that says how the last save ended, in both languages on
// both screens.
void quickNoteOnTheHome(HomeCards& home) {
    home.notesProvider->onCreate = [](const std::string&) -> notes::WorkspaceNote {
        throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::cancelled);
    };
    home.panel->notes()->editQuickNote(QStringLiteral("buy stamps"));
    home.panel->notes()->saveQuickNote();
    home.harness.drain();
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        home.model->setProductLanguage(language);
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}, std::pair{700, 560}}) {
            home.show(width, height);
            auto* input = home.item(QStringLiteral("tessory.workspace.notes.quick-input"));
            auto* inset = home.find(QStringLiteral("tessory.workspace.notes.quick-inset"));
            expect(inset && inset->isVisible() && std::abs(inset->property("radius").toDouble() - 10) < 0.01,
                   "the field lies on the recessed plate, radius 10");
            auto* save = home.item(QStringLiteral("tessory.workspace.notes.quick-save"));
            auto* status = home.item(QStringLiteral("tessory.workspace.notes.quick-status"));
            if (!input || !save || !status) return;
            // The column places an item that just showed on the next frame.
            home.view.grabWindow();
            const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
            expect(top(input) < top(save) && top(save) < top(status), "field, buttons, then the status line");
            home.save(std::string("home-quick-note-") +
                      (language == product::ProductLanguage::english ? "en" : "zh") + "-" + std::to_string(width));
        }
    }
    home.model->setProductLanguage(product::ProductLanguage::english);
    home.panel->notes()->clearQuickNote();
    home.harness.drain();
}

// The quick note's buttons on the home: no plate, the profile buttons'
// motion under the pointer; the field's lit look follows its focus and goes
// with the notes list's button. Last: it leaves the notes expanded and read.
void quickNoteButtonsMoveAndTheLitLookGoes(HomeCards& home) {
    // The buttons stand on no plate; under the pointer the label grows a
    // little and brightens, as the workspace's profile buttons do (in a
    // panel window on screen).
    const bool surfaceWasVisible = home.model->productSurfaceVisible();
    const QPoint pointerWas = QCursor::pos();
    home.model->setProductSurfaceVisible(true);
    home.show(1280, 800);
    home.panel->notes()->editQuickNote(QStringLiteral("call the bakery"));
    home.harness.drain();
    auto* clear = home.item(QStringLiteral("tessory.workspace.notes.quick-clear"));
    if (!clear) return;
    for (auto* child : clear->childItems()) {
        expect(!(child->isVisible() &&
                 QString::fromLatin1(child->metaObject()->className()).startsWith("QQuickRectangle")),
               "the clear button draws no plate");
    }
    const auto feedbackLook = [&home] {
        auto* shown = home.find(QStringLiteral("tessory.workspace.notes.quick-clear"));
        auto* feedback = shown ? shown->property("feedback").value<QObject*>() : nullptr;
        return feedback ? feedback->property("look").toMap() : QVariantMap{};
    };
    expect(feedbackLook().contains("scale"), "the clear button has the profile buttons' motion");
    // Moved onto it, from beside it: a pointer that stays put brings no hover.
    home.pointAt(clear, {-6, clear->height() / 2}, false);
    home.pointAt(clear, {clear->width() / 2, clear->height() / 2}, false);
    home.waitFor([&] { return feedbackLook().value("hoverActive").toBool(); }, "the clear button sees the pointer");
    expect(std::abs(feedbackLook().value("scale").toDouble() - 1.025) < 1e-9 &&
               std::abs(feedbackLook().value("brightness").toDouble() - 0.11) < 1e-9,
           "under the pointer its label grows to 1.025 and brightens by 0.11");
    home.save("home-quick-note-clear-hover");

    // The field's lit look follows its focus and goes with the notes list's button.
    auto* input = home.item(QStringLiteral("tessory.workspace.notes.quick-input"));
    if (!input) return;
    home.pointAt(input, {input->width() / 2, 6}, true);
    home.waitFor([&] {
        auto* inset = home.find(QStringLiteral("tessory.workspace.notes.quick-inset"));
        return home.panel->dashboard()->quickNotesFocused() && inset && inset->property("focused").toBool();
    }, "the focused field is lit");
    home.click(QStringLiteral("tessory.workspace.notes.history"));
    home.waitFor([&] { return !home.panel->dashboard()->quickNotesFocused(); },
                 "the notes list's button puts the lit look out");
    home.model->setProductSurfaceVisible(surfaceWasVisible);
    home.panel->dashboard()->requestExpansion(QString());
    home.harness.drain();
    home.panel->notes()->clearQuickNote();
    home.harness.drain();
    // The pointer back where it rested, off what the next views show.
    tessory::testing::MouseDeliveries(home.view).moveTo(pointerWas, "where the pointer rested",
                                                        [&home] { home.harness.drain(); });
}

// A row titled as its note is, so the list and the chosen note read alike.
notes::WorkspaceNoteSummary titled(notes::WorkspaceNoteSummary row, std::string title) {
    row.title = std::move(title);
    return row;
}

// The expanded notes card: the toolbar first, then the browser with the
// list beside the chosen note (180 wide) or above it (110 high) when the
// card is narrower than 520; the chosen row is lit; the note's title, its
// body, then edit and delete under it. Both languages on both screens.
void notesDetailOnTheHome(HomeCards& home) {
    home.notesProvider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{
            {titled(notes::testing::row("groceries"), "Groceries"),
             titled(notes::testing::row("diary", notes::WorkspaceNoteSummaryState::locked), "Diary"),
             titled(notes::testing::row("old", notes::WorkspaceNoteSummaryState::pendingDeletion), "Old list")},
            3, false, 0};
    };
    home.notesProvider->onRead = [](const std::string& id) {
        auto note = notes::testing::editableNote(id, "Milk, eggs and bread for the weekend.");
        note.title = "Groceries";
        return note;
    };
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        home.model->setProductLanguage(language);
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
            home.show(width, height);
            expect(home.panel->dashboard()->requestExpansion("notes"), "the notes card expands");
            home.panel->notes()->refresh();
            home.harness.drain();
            home.panel->notes()->open(QStringLiteral("groceries"));
            home.harness.drain();
            const std::string at = std::string(language == product::ProductLanguage::english ? "en" : "zh") + "-" +
                                   std::to_string(width);
            auto* toolbar = home.item(QStringLiteral("tessory.notes.toolbar"));
            auto* browser = home.item(QStringLiteral("tessory.notes.browser"));
            auto* list = home.item(QStringLiteral("tessory.notes.list"));
            auto* title = home.item(QStringLiteral("tessory.notes.title"));
            auto* edit = home.item(QStringLiteral("tessory.notes.edit"));
            auto* row = home.item(QStringLiteral("tessory.notes.row.groceries"));
            if (!toolbar || !browser || !list || !title || !edit || !row) return;
            const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
            expect(top(toolbar) < top(browser), "the toolbar stands over the browser (" + at + ")");
            const QRectF inBrowser = list->mapRectToItem(browser, QRectF(0, 0, list->width(), list->height()));
            if (browser->width() < 520) {
                expect(inBrowser == QRectF(0, 0, browser->width(), 110), "a narrow card lists above the note (" + at + ")");
            } else {
                expect(inBrowser == QRectF(0, 0, 180, browser->height()), "the list stands beside the note (" + at + ")");
                expect(std::abs(title->mapToItem(browser, QPointF(0, 0)).x() - 209) < 0.5,
                       "the note 14 past the divider (" + at + ")");
            }
            expect(title->property("text").toString() == QStringLiteral("Groceries"), "the chosen note's title");
            expect(top(title) < top(edit), "edit and delete under the note (" + at + ")");
            expect(edit->property("enabled").toBool(), "an editable note can be edited (" + at + ")");
            home.save("home-notes-detail-" + at);

            // Only the chosen note is on a ground: the pointer over another
            // row leaves that row as it was, not a second chosen one.
            auto* other = home.item(QStringLiteral("tessory.notes.row.old"));
            if (!other) return;
            const QPointF inGround(other->width() - 4, 4);
            const auto groundOf = [&](const QImage& image, QQuickItem* of) {
                return image.pixelColor(of->mapToScene(QPointF(of->width() - 4, 4)).toPoint());
            };
            // The grounds read once they hold still over two drawings 100 ms
            // apart: on a busy machine a grab can land while the card's light
            // is still moving after the pointer.
            const auto settled = [&] {
                QImage last = home.view.grabWindow();
                for (int tries = 0; tries < 30; ++tries) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                    while (std::chrono::steady_clock::now() < until) {
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                        home.harness.drain();
                    }
                    QImage now = home.view.grabWindow();
                    if (groundOf(now, other) == groundOf(last, other) && groundOf(now, row) == groundOf(last, row))
                        return now;
                    last = std::move(now);
                }
                return last;
            };
            home.rest("the notes rows are compared");
            home.pointAt(other, inGround, false);
            home.harness.drain();
            const QImage pointed = settled();
            const QColor after = groundOf(pointed, other);
            // The card's light follows the pointer, so the pixels round it
            // move a few levels: the row's own ground is read instead, and
            // stays undrawn under the pointer.
            auto* ground = other->findChild<QQuickItem*>(QStringLiteral("ground"));
            expect(ground && ground->inherits("QQuickRectangle") && ground->opacity() == 0,
                   "a row under the pointer keeps its ground (" + at + ")");
            expect(groundOf(pointed, row).red() > after.red() + 8, "the chosen row's ground is lighter (" + at + ")");

            // The delete confirmation stands first, in its panel, and holds the browser.
            home.panel->notes()->requestDelete();
            home.harness.drain();
            auto* confirmation = home.item(QStringLiteral("tessory.notes.delete-confirmation"));
            home.waitFor([&] { return confirmation && top(confirmation) < top(toolbar); },
                         "the confirmation over the toolbar (" + at + ")");
            expect(!browser->isEnabled() && !toolbar->isEnabled(), "the browser and the toolbar wait for it (" + at + ")");
            // The chosen note's body gives way under the question: its edit and
            // delete stand whole in the card, not cut at its foot.
            for (const char* name : {"tessory.notes.edit", "tessory.notes.delete"}) {
                QQuickItem* button = home.item(QString::fromLatin1(name));
                QQuickItem* view = button ? button->parentItem() : nullptr;
                while (view && !view->inherits("QQuickFlickable")) view = view->parentItem();
                expect(button && view, std::string(name) + " stands in the card's view (" + at + ")");
                if (!button || !view) continue;
                const QRectF face = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
                const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
                home.waitFor([&] {
                    const QRectF now = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
                    return now.bottom() <= shown.bottom() + 1 && now.top() >= shown.top() - 1;
                }, std::string(name) + " (" + std::to_string(face.top()) + " to " + std::to_string(face.bottom()) +
                       ") whole in the card's view (" + std::to_string(shown.top()) + " to " +
                       std::to_string(shown.bottom()) + ", " + at + ")");
            }
            home.save("home-notes-confirm-" + at);
            home.panel->notes()->cancelDelete();
            home.harness.drain();

            // An edit whose write is unconfirmed, reloaded: its draft is kept in
            // a panel of its own over the browser, to be loaded again.
            home.notesProvider->onSave = [](const notes::WorkspaceNote&, const std::string&) -> notes::WorkspaceNote {
                throw notes::WorkspaceNotesError(notes::WorkspaceNotesError::Case::unknownWriteResult);
            };
            // Read again, the list also counts two notes it cannot read: a
            // line of its own over the browser.
            const auto listed = home.notesProvider->onList;
            home.notesProvider->onList = [listed](std::int64_t offset) {
                auto page = listed(offset);
                page.unreadableCount = 2;
                return page;
            };
            home.panel->notes()->beginEdit();
            home.panel->notes()->editText(QStringLiteral("Milk, eggs, bread and coffee for the weekend."));
            home.panel->notes()->submit();
            home.harness.drain();
            home.panel->notes()->refresh();
            home.harness.drain();
            home.panel->notes()->open(QStringLiteral("groceries"));
            home.harness.drain();
            auto* kept = home.item(QStringLiteral("tessory.notes.kept-draft"));
            home.waitFor([&] { return kept && top(kept) > top(toolbar) && top(kept) < top(browser); },
                         "the kept draft between the toolbar and the browser (" + at + ")");
            home.save("home-notes-kept-" + at);
            // The kept draft's panel, the unreadable line and the browser at
            // its least are more than the expanded card's body holds: the
            // card scrolls through them, and at its end the chosen note's
            // edit and delete stand whole in its view, not cut off under it.
            for (const char* name : {"tessory.notes.edit", "tessory.notes.delete"}) {
                QQuickItem* button = home.item(QString::fromLatin1(name));
                QQuickItem* view = button ? button->parentItem() : nullptr;
                while (view && !view->inherits("QQuickFlickable")) view = view->parentItem();
                expect(button && view, std::string(name) + " stands in the card's view with the kept draft (" + at + ")");
                if (!button || !view) continue;
                home.rest(std::string(name) + " is scrolled to");
                view->setProperty("contentY",
                                  std::max(0.0, view->property("contentHeight").toDouble() - view->height()));
                home.waitFor([&] {
                    const QRectF now = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
                    const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
                    return now.bottom() <= shown.bottom() + 1 && now.top() >= shown.top() - 1;
                }, std::string(name) + " whole in the card's view at its end with the kept draft (" + at + ")");
                view->setProperty("contentY", 0.0);
            }
            home.notesProvider->onList = listed;
            home.panel->notes()->discardRecoveredDraft();
            home.harness.drain();
            home.notesProvider->onSave = [](const notes::WorkspaceNote& note, const std::string& text) {
                return notes::testing::editableNote(note.id, text);
            };
            expect(home.panel->dashboard()->requestExpansion(""), "and collapses");
            home.harness.drain();
        }
    }
    // A note being written on the narrow home, in both languages.
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        home.model->setProductLanguage(language);
        home.show(700, 560);
        expect(home.panel->dashboard()->requestExpansion("notes"), "the notes expand on the narrow home");
        home.harness.drain();
        home.panel->notes()->open(QStringLiteral("groceries"));
        home.harness.drain();
        home.panel->notes()->beginEdit();
        home.panel->notes()->editText(QStringLiteral("Milk, eggs, bread and coffee for the weekend."));
        home.harness.drain();
        home.view.grabWindow();
        home.save(std::string("home-notes-editing-") +
                  (language == product::ProductLanguage::english ? "en" : "zh") + "-700");
        home.panel->notes()->cancelEdit();
        home.harness.drain();
        expect(home.panel->dashboard()->requestExpansion(""), "and collapses");
        home.harness.drain();
    }
    home.model->setProductLanguage(product::ProductLanguage::english);
}

// A Chinese text a card wraps keeps its words whole: the slot's hint
// "尚未添加登录态" is drawn with the joiners the model puts inside each word
// (never "尚未添加登" over "录态"), and is read out as the text itself.
void chineseWordsStayWholeInTheCards(HomeCards& home) {
    home.model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
        home.show(width, height);
        const QString plain = QString::fromUtf8("尚未添加登录态");
        QQuickItem* hint = nullptr;
        // The slots' hints, drawn or not, through the items' own tree.
        const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("tessory.account.empty-slot.hint") && item->isVisible() &&
                item->property("plainText").toString() == plain)
                hint = item;
            for (auto* child : item->childItems()) look(child);
        };
        home.waitFor([&] {
            hint = nullptr;
            if (auto* root = qobject_cast<QQuickItem*>(home.view.rootObject())) look(root);
            return hint != nullptr;
        }, "the empty slot's hint in Chinese");
        if (!hint) continue;
        const QString drawn = hint->property("text").toString();
        const QString joiner = QString::fromUtf8("\u2060");
        expect(drawn.contains(QString::fromUtf8("登") + joiner + QString::fromUtf8("录")),
               "the hint keeps 登录 whole: " + drawn.toStdString());
        expect(QString(drawn).remove(joiner) == plain, "the drawn hint reads as the text");
        expect(hint->property("lineCount").toInt() >= 1, "the hint is laid out");
        home.save("home-chinese-words-" + std::to_string(width));
    }
    home.model->setProductLanguage(product::ProductLanguage::english);
}

// Shows the home on both screens in both languages, one after the other,
// and hands each to `visit` with its language's short name and a phrase
// naming where it is; the home is in English again after the last.
void onEachScreenInEachLanguage(HomeCards& home,
                                const std::function<void(const std::string& tongue, int width, const std::string& where)>& visit) {
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        home.model->setProductLanguage(language);
        const std::string tongue = language == product::ProductLanguage::english ? "en" : "zh";
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
            home.show(width, height);
            visit(tongue, width, tongue + " at " + std::to_string(width));
        }
    }
    home.model->setProductLanguage(product::ProductLanguage::english);
}

// On both screens, in both languages, where the plugins stand beside the
// accounts their heading stands on one line (a card the plan makes narrower
// than that form carries the plugins toggle instead).
void pluginsTitleStandsOnOneLine(HomeCards& home) {
    onEachScreenInEachLanguage(home, [&](const std::string& tongue, int width, const std::string& where) {
        QQuickItem* card = home.item("tessory.workspace.chatgpt.card");
        if (!card) return;
        if (!home.layoutOf(card).value("sideBySide").toBool()) {
            expect(home.shows("tessory.workspace.chatgpt.plugins"), "the narrow card carries the toggle (" + where + ")");
            return;
        }
        auto* plugins = home.item("tessory.workspace.chatgpt.plugins-column");
        home.waitFor([&] { return home.shows("tessory.workspace.chatgpt.plugins-title"); },
                     "the plugins heading's title (" + where + ")");
        expectPluginsTitleOnOneLine(plugins, where);
        home.save("home-plugins-title-" + tongue + "-" + std::to_string(width));
    });
}

// Shown in a window as tall as the screen, the home keeps the height the
// panel gives it, its body of 427 with the dock under it: its cards took the
// whole screen's height, the top row 375 high over a bare upper half.
void homeKeepsThePanelsHeight(HomeCards& home) {
    onEachScreenInEachLanguage(home, [&](const std::string& tongue, int width, const std::string& where) {
        auto* canvas = home.item("tessory.workspace.canvas");
        home.rest("the home's height is read (" + where + ")");
        if (!canvas) return;
        const QRectF drawn = canvas->mapRectToScene(QRectF(0, 0, canvas->width(), canvas->height()));
        // The body less the page's 10, the canvas's 8 above and 7 below.
        expect(drawn.height() <= 427 - 25 + 0.5,
               "the cards stand in the home's canvas of 402, not the screen's (" + where +
                   "): " + std::to_string(drawn.height()));
        int cards = 0;
        const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            if (item->objectName().startsWith(QStringLiteral("tessory.workspace.card.")) && item->isVisible()) {
                ++cards;
                const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                expect(box.bottom() <= drawn.bottom() + 0.5,
                       item->objectName().toStdString() + " ends in the canvas (" + where + ")");
            }
            for (auto* child : item->childItems()) look(child);
        };
        look(canvas);
        expect(cards > 0, "the home draws its cards (" + where + ")");
        home.save("home-panel-height-" + tongue + "-" + std::to_string(width));
    });
}

int driveTheCards(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "home-cards";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    // Read as a screen reader reads it from the start: otherwise the items'
    // accessible elements come only once the session's accessibility bus
    // answers, which on a busy machine can be after the checks that read them.
    QAccessible::setActive(true);
    HomeCards home(folder);
    wideCardSitsSideBySide(home);
    pluginsTitleStandsOnOneLine(home);
    homeKeepsThePanelsHeight(home);
    pluginsBoardMakesNoSecondAccountsPage(home);
    narrowCardSwitchesWithTheToggle(home);
    narrowAccountsTakeTheirColumn(home);
    cardButtonsMoveWithThePointer(home);
    offCardButtonsTellItAndRefuseTheirPress(home);
    pluginsCardHeadingMovesWithThePointer(home);
    compactCardKeepsItsHeadingStatusAndToggle(home);
    dockIconsGrowUnderThePointer(home);
    userCardShowsTheGuestAndAnHonestProfile(home);
    accountDialogsKeepTheirSizeInTheCard(home);
    cardSymbolsShowTheirHelp(home);
    pinnedRowsOpenFromTheirIcons(home);
    appsSearchFieldShowsTheKeptSearch(home);
    quickNoteOnTheHome(home);
    notesDetailOnTheHome(home);
    appsFailureIsWordedInThePanelsLanguage(home);
    chineseWordsStayWholeInTheCards(home);
    quickNoteButtonsMoveAndTheLitLookGoes(home);
    return tessory::testing::xvfbChildFailures();
}

TEST(HomeCardsXvfbTests, TheUnifiedCardSwitchesBetweenItsFormsAndTheDockIconUnderThePointerGrows) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-home-cards");
    EXPECT_TRUE(underXvfb(driveTheCards, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
