// The dashboard's expansion, its tiles and its recovery of the stored order as
// the user meets them: under a virtual X server of its own, the home page is
// shown over a real panel model whose defaults live in a private folder, with
// a scripted notes provider and a weather service stand-in, and xdotool
// clicks. Each refusal leaves the expansion as it was and says why where a
// notice belongs; a files tile opens the files page; an order written
// elsewhere that cannot be read shows its notice, is read again by
// "Reload arrangement" and a drag works after it; -0.5 °C shows as -1°.
// Each home and detail drawn is laid out whole: no text cut or too small,
// nothing past its card, no two cards or controls over each other.
// The GUI runs in a child process.

#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/DashboardCardsAtRest.hpp"
#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "App/Surface/support/SavedClipboardHistory.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"
#include "NativeModules/music/WorkspaceMusicController.hpp"
#include "Surface/music/MprisMusicProvider.hpp"

#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QAccessible>
#include <QColor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickView>
#include <QTextLayout>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::onPath;
using tessory::testing::underXvfb;

constexpr std::string_view kOrderKey = "dev2.workspace.moduleOrder.v1";

// The homes whose canvas leaves room no card covers: listed, not failed,
// until their mend lands.
const std::set<std::string> kHolesStillShown = {};

// The weather service as the controller meets it: one snapshot a fetch, at
// the temperature the test sets.
class WeatherStandIn final : public WorkspaceWeatherProviding {
public:
    explicit WeatherStandIn(std::function<platform::WallTime()> now) : now_(std::move(now)) {}
    double celsius = -0.5;
    // The next hours of a snapshot (the service gives at most 8).
    int hours = 6;
    int fetches = 0;
    // The service's mark: a picture on this machine, or none.
    std::string mark;
    platform::Task<WorkspaceWeatherSnapshot> fetch(WorkspaceWeatherCity city) override {
        ++fetches;
        WorkspaceWeatherSnapshot snapshot;
        snapshot.city = city;
        snapshot.fetchedAt = now_();
        snapshot.expiresAt = now_() + 30min;
        snapshot.current = {now_(), "cloud.sun", celsius, std::nullopt};
        for (int day = 0; day < 4; ++day) {
            snapshot.daily.push_back({now_() + std::chrono::hours(24 * day), "cloud", 4.0 + day, -2.5 + day});
        }
        for (int hour = 1; hour <= hours; ++hour) snapshot.hourly.push_back({now_() + std::chrono::hours(hour), "sun.max", 1.0 * hour, std::nullopt});
        snapshot.sourceName = "Open-Meteo";
        snapshot.attributionMarkURL = mark;
        snapshot.attributionLegalURL = "https://weather.example/legal";
        co_return snapshot;
    }

private:
    std::function<platform::WallTime()> now_;
};

// A private session bus with no media player on it, started before the
// child is forked: the music card as a desktop without a player shows it.
std::string& musicBusAddress() {
    static std::string address;
    return address;
}

struct Home {
    Home(const std::filesystem::path& folder, int width, int height, bool withoutUser = false)
        : config(folder / "config"), defaults(std::make_shared<platform::UserDefaults>(config, "tessory.mac.stable")),
          preferences(std::make_shared<product::ProductPreferenceStore>(defaults)),
          notesProvider(std::make_shared<notes::testing::ScriptedNotesProvider>()),
          weatherProvider(std::make_shared<WeatherStandIn>([this] { return runtime.clock.wallNow(); })),
          model(boundary::PreviewSurfaceState::initial(), preferences, nullptr), width(width), height(height) {
        model.setProductLanguage(product::ProductLanguage::english);
        PanelModel::Actions actions;
        actions.settings.preferences = preferences;
        // Saved texts, so the clipboard card and its expansion list them
        // instead of "Text history unavailable".
        savedTexts = clipboardHistory.save({"https://example.com/releases/0.1.0", "周五下午三点在二号会议室评审天气卡片",
                                            "Delivery to 12 Harbour Road, Flat 3"});
        actions.clipboard = clipboardHistory.dependencies();
        const auto notesFolder = folder / "notes";
        actions.notes.makeController = [this, notesFolder] {
            return notes::WorkspaceNotesController::create(
                {runtime.runtime, notesProvider, storage::QuickNoteStore(notesFolder), true});
        };
        actions.nativeModules.weather = WorkspaceWeatherController::create(
            weatherProvider, nullptr, [this] { return runtime.clock.wallNow(); }, runtime.runtime);
        if (!musicBusAddress().empty()) {
            const auto bus = QDBusConnection::connectToBus(QString::fromStdString(musicBusAddress()),
                                                           QStringLiteral("home-music"));
            actions.nativeModules.music = WorkspaceMusicController::create(
                std::make_shared<MprisMusicProvider>(bus, WorkspaceNativeCapabilities::platformDefault()),
                runtime.runtime);
        }
        actions.nativeModules.openUrl = [this](const QUrl& page) { opened.push_back(page.toString().toStdString()); };
        // The panel's pages, opened as the coordinator opens them.
        actions.openPage = [this](const std::string& page) {
            pagesOpened.push_back(page);
            model.setProductPage(page);
        };
        actions.nativeModules.run = [this](platform::Task<> task) {
            (void)platform::spawnDetached(runtime.runtime, std::move(task));
        };
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        clipboardHistory.attach(panel->clipboard());
        // The home as the panel shows it: the control centre at rest, its
        // expansion over, so the promotion slot draws the built-in promotion
        // (no store here) as it does in the panel.
        boundary::SurfaceRenderedMotionValue rest;
        rest.expansion = 1;
        rest.targetStage = boundary::SurfaceStage::controlCenter;
        rest.isVisible = true;
        model.renderedMotion().update(rest);
        if (withoutUser) panel->workspace()->setModuleEnabled("user", false);
        show();
    }
    ~Home() {
        view.setSource({});
        panel.reset();
    }

    void show() {
        tessory::testing::showPage(view, panel.get(), QUrl("qrc:/tessory/Views/pages/HomePage.qml"), width, height);
        tessory::testing::waitUntil([this] { return view.isExposed(); }, "the home page is shown");
        view.requestActivate();
    }
    // The home again at another size (the window keeps the size it was shown at).
    void reshow(int newWidth, int newHeight) {
        width = newWidth;
        height = newHeight;
        view.setSource({});
        pump();
        show();
        pump();
    }
    void pump() {
        for (int round = 0; round < 10; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            runtime.runUntilIdle();
            clipboardHistory.settle();
        }
    }
    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what, [this] {
            runtime.runUntilIdle();
            clipboardHistory.settle();
        });
    }
    // The cards glide to a new plan's places (0.2 s for an expansion): a
    // press, a picture or a check of the layout waits until they rest there.
    void rest(const std::string& what) {
        waitFor([this] { return tessory::testing::dashboardCardsAtRest(view.rootObject()); }, "the cards rest before " + what);
        pump();
    }
    QQuickItem* item(const QString& name) {
        QQuickItem* found = nullptr;
        waitFor([&] {
            found = findItem(view.rootObject(), name);
            return found != nullptr && found->isVisible() && found->width() > 0;
        }, "item " + name.toStdString());
        return found;
    }
    bool shows(const QString& name) {
        auto* found = findItem(view.rootObject(), name);
        return found != nullptr && found->isVisible() && found->width() > 0;
    }
    QPoint centre(QQuickItem* target) {
        return view.mapToGlobal(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void xdotool(const std::string& arguments) {
        expect(std::system(("xdotool " + arguments).c_str()) == 0, "xdotool " + arguments);
        pump();
    }
    void moveTo(QPoint at) { xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y())); }
    void click(const QString& name) {
        rest(name.toStdString() + " is pressed");
        QQuickItem* target = item(name);
        if (!target) return;
        const auto at = centre(target);
        xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    }
    void save(const std::string& name) {
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        rest(name + " is saved");
        const auto file = std::filesystem::path(folder) / (name + ".png");
        expect(view.grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
    }
    // What the home draws as it stands, laid out whole: no text cut, nothing
    // outside its card, no two cards or controls over each other, no room of
    // the canvas that no card covers, no text too faint to read.
    void audit(const std::string& picture) {
        rest(picture + " is checked");
        app::testing::LayoutAuditOptions options;
        options.picture = view.grabWindow();
        if (auto* canvas = findItem(view.rootObject(), "tessory.workspace.canvas"))
            options.holeArea = canvas->mapRectToScene(QRectF(0, 0, canvas->width(), canvas->height()));
        auto findings = app::testing::auditLayout(view.rootObject(), options);
        std::erase_if(findings, [&](const app::testing::LayoutFinding& finding) {
            if (finding.kind != app::testing::LayoutFinding::Kind::hole || !kHolesStillShown.contains(picture))
                return false;
            std::cerr << app::testing::formatFindings(picture + " (still shown)", {finding});
            return true;
        });
        expect(findings.empty(), app::testing::formatFindings(picture, findings));
    }
    QString expanded() { return panel->dashboard()->values().value("expandedModule").toString(); }
    // Scrolls every scroll area that holds the item until it is in view.
    void scrollIntoView(const QString& name) {
        auto* target = item(name);
        for (auto* area = target ? target->parentItem() : nullptr; area; area = area->parentItem()) {
            if (!area->inherits("QQuickFlickable")) continue;
            auto* content = area->property("contentItem").value<QQuickItem*>();
            if (!content) continue;
            const QRectF at = target->mapRectToItem(content, QRectF(0, 0, target->width(), target->height()));
            const double most = std::max(0.0, area->property("contentHeight").toDouble() - area->height());
            area->setProperty("contentY", std::clamp(at.bottom() + 8 - area->height(), 0.0, most));
            pump();
        }
    }
    // Scrolls the named view, and every view that scrolls it, to its end.
    void scrollToEnd(const QString& name) {
        for (auto* area = item(name); area; area = area->parentItem()) {
            if (!area->inherits("QQuickFlickable")) continue;
            const double most = std::max(0.0, area->property("contentHeight").toDouble() - area->height());
            area->setProperty("contentY", most);
            pump();
        }
    }
    // Whether the named item shows whole inside `card`, cut by no clipping
    // item above it.
    bool showsWholeIn(QQuickItem* card, const QString& name) {
        auto* target = findItem(view.rootObject(), name);
        if (!target || !card) return false;
        const QRectF box = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        QRectF shown = box;
        for (auto* above = target->parentItem(); above; above = above->parentItem()) {
            if (above->clip()) shown &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
        }
        return !box.isEmpty() && shown == box &&
               card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).contains(box);
    }
    QStringList order() { return panel->workspace()->values().value("order").toStringList(); }
    std::optional<std::vector<std::string>> stored() {
        return platform::UserDefaults(config, "tessory.mac.stable").stringArray(kOrderKey);
    }
    // Another writer of the defaults.
    void writeElsewhere(platform::UserDefaultsValue value) {
        platform::UserDefaults other(config, "tessory.mac.stable");
        other.set(kOrderKey, std::move(value));
        expect(other.synchronize(), "the other writer's value is on disk");
    }
    QString textOf(const QString& name) {
        auto* found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    platform::ManualTaskRuntime runtime;
    std::filesystem::path config;
    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<product::ProductPreferenceStore> preferences;
    std::shared_ptr<notes::testing::ScriptedNotesProvider> notesProvider;
    std::shared_ptr<WeatherStandIn> weatherProvider;
    // Outlives the panel, whose clipboard model reads it.
    app::testing::SavedClipboardHistory clipboardHistory;
    bool savedTexts = false;
    // The pages the home asked the browser to open.
    std::vector<std::string> opened;
    // The panel's pages the home asked for.
    std::vector<std::string> pagesOpened;
    PreviewSurfaceModel model;
    std::unique_ptr<PanelModel> panel;
    QQuickView view;
    int width;
    int height;
};

// The room notice's ground hides what lies under it: opaque, and around its
// words (inside its padding, clear of its rounded corners and hairline) every
// pixel is the ground's own colour, so no card's words or edges read through.
void expectNoticeHidesWhatIsUnder(Home& home, QQuickItem* notice, const std::string& where) {
    if (!notice) return expect(false, "a notice " + where);
    const QColor ground = notice->property("color").value<QColor>();
    expect(ground.alpha() == 255, "the notice's ground is opaque " + where + " (alpha " +
                                      std::to_string(ground.alpha()) + ")");
    const QImage picture = home.view.grabWindow().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = picture.devicePixelRatio();
    const QRectF box = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
    QRectF words;
    for (QQuickItem* child : notice->childItems())
        if (child->inherits("QQuickText")) words = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
    const double radius = notice->property("radius").toDouble();
    int looked = 0, mixed = 0, worst = 0;
    for (int y = static_cast<int>(std::ceil(box.top() + 1)); y < static_cast<int>(std::floor(box.bottom() - 1)); ++y) {
        for (int x = static_cast<int>(std::ceil(box.left() + radius)); x < static_cast<int>(std::floor(box.right() - radius)); ++x) {
            if (words.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5))) continue;
            const QColor seen(picture.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)));
            const int off = std::max({std::abs(seen.red() - ground.red()), std::abs(seen.green() - ground.green()),
                                      std::abs(seen.blue() - ground.blue())});
            ++looked;
            worst = std::max(worst, off);
            if (off > 1) ++mixed;
        }
    }
    expect(looked > 100 && mixed == 0, "nothing under the notice shows through its ground " + where + " (" +
                                           std::to_string(mixed) + " of " + std::to_string(looked) +
                                           " pixels off, by up to " + std::to_string(worst) + ")");
}

int driveTheRefusals(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-refusals");

    {
        // A height where the cards fit but the music detail does not: the
        // panel's own request is refused without a notice, the user's
        // click with the room notice.
        Home home(folder / "low", 760, 300);
        auto& dashboard = *home.panel->dashboard();
        home.item("tessory.workspace.card.music");
        int found = 0;
        for (int height = 200; height <= 420 && found == 0; height += 2) {
            home.reshow(760, height);
            if (dashboard.lastPlanInsufficient()) continue;
            if (!dashboard.requestExpansion("music", false)) found = height;
            else dashboard.requestExpansion("", false);
        }
        expect(found > 0, "a height with room for the cards but not for the music detail");
        home.pump();
        expect(!home.shows("tessory.workspace.insufficient-space"), "an implicit refusal shows no notice");
        expect(home.expanded().isEmpty() && !home.model.workspaceExpandedModule(), "nothing expanded");
        const QString music = home.shows("tessory.workspace.minimized.music") ? "tessory.workspace.minimized.music"
                                                                              : "tessory.workspace.music.details";
        QQuickItem* canvas = home.item("tessory.workspace.canvas");
        const double canvasHeight = canvas ? canvas->height() : -1;
        home.click(music);
        home.waitFor([&] { return home.shows("tessory.workspace.insufficient-space"); },
                     "the user's refused click shows the room notice");
        // It lies over the cards at the canvas's foot, above them, and the
        // cards keep their room.
        QQuickItem* notice = home.item("tessory.workspace.insufficient-space");
        const QRectF onCanvas = notice && canvas ? notice->mapRectToItem(canvas, notice->boundingRect()) : QRectF();
        expect(canvas && std::abs(canvas->height() - canvasHeight) < 0.5, "the canvas keeps its height under the notice");
        expect(canvas && std::abs(onCanvas.bottom() - canvas->height()) < 0.5, "the notice stands at the canvas's foot");
        expect(notice && notice->z() >= 20, "the notice is drawn over the cards");
        expectNoticeHidesWhatIsUnder(home, notice, "over the notes strip");
        expect(home.expanded().isEmpty() && !home.model.workspaceExpandedModule(), "still nothing expanded");
        // A strip of the least height still holds its title and status
        // within its padding of 4.
        if (QQuickItem* strip = home.item("tessory.workspace.card.notes");
            strip && strip->property("presentation").toString() == "compact") {
            QQuickItem* status = findItem(strip, "tessory.workspace.compact-status.notes");
            const QRectF drawn = status ? status->mapRectToItem(strip, status->boundingRect()) : QRectF();
            expect(status && status->isVisible() && drawn.bottom() <= strip->height() - 4 + 0.5,
                   "the notes strip's status ends " + std::to_string(strip->height() - drawn.bottom()) +
                       " above its bottom (" + std::to_string(strip->height()) + " high), within its padding");
        } else {
            expect(false, "the notes are a compact strip at this height");
        }
        home.save("dashboard-refused-no-room");
        home.reshow(760, found + 200);
        home.waitFor([&] { return !home.shows("tessory.workspace.insufficient-space"); },
                     "a new size takes the notice back");
    }
    {
        Home home(folder / "tall", 900, 560);
        auto& dashboard = *home.panel->dashboard();
        home.item("tessory.workspace.card.weather");

        // Rearranging: refused with the arrangement's notice, and the panel
        // keeps no expansion.
        home.panel->workspace()->toggleArrangement();
        home.pump();
        expect(!dashboard.requestExpansion("weather"), "refused while the arrangement is unlocked");
        expect(home.expanded().isEmpty() && !home.model.workspaceExpandedModule(), "the panel's value stays absent");
        expect(!dashboard.values().value("detailNeedsMoreSpace").toBool(), "no room notice for it");
        expect(home.model.productNotice() == std::optional<std::string>("Finish or cancel the module arrangement first."),
               "the arrangement says why");
        home.panel->workspace()->toggleArrangement();
        home.model.setProductNotice(std::nullopt);
        home.pump();

        // Notes work holds the workspace: from the notes detail, the
        // collapse and another card are refused with the notes' notice.
        home.click("tessory.workspace.notes.history");
        home.waitFor([&] { return home.expanded() == "notes"; }, "the notes open from their card");
        home.waitFor([&] { return !home.panel->notes()->madeController()->requiresInitialRead(); },
                     "the notes are read on their first explicit opening");
        home.panel->notes()->beginCreate();
        home.pump();
        expect(home.model.workspaceDepartureBlocked(), "a new note holds the workspace");
        expect(!dashboard.requestExpansion(""), "the collapse is refused");
        home.waitFor([&] { return home.shows("tessory.notes.notice"); }, "the notes say why the collapse is refused");
        expect(home.expanded() == "notes", "the notes stay expanded");
        const auto* controller = home.panel->notes()->madeController();
        expect(controller && controller->notice() == "请先保存或取消备忘录编辑，并处理保留的草稿，再离开工作台。",
               "the notes' own notice");
        expect(home.textOf("tessory.notes.notice") ==
                   "Save or cancel your Notes edit and handle any retained draft before leaving the workspace.",
               "shown in English, no Chinese: " + home.textOf("tessory.notes.notice").toStdString());
        expect(!dashboard.requestExpansion("weather"), "another card is refused too");
        expect(home.model.workspaceExpandedModule() == WorkspaceModule::notes, "the panel keeps the notes");
        // The editor gives way under the notice, so Save stays inside the card.
        if (auto* save = home.item("tessory.notes.save"); save) {
            auto* card = home.item("tessory.workspace.card.notes");
            const QRectF inCard = save->mapRectToItem(card, QRectF(0, 0, save->width(), save->height()));
            expect(card && inCard.bottom() <= card->height() + 0.5,
                   "Save ends inside the notes card: " + std::to_string(inCard.bottom()) + " of " +
                       std::to_string(card ? card->height() : 0));
        }
        home.save("dashboard-refused-notes");
        home.panel->notes()->cancelEdit();
        home.pump();
        home.click("tessory.workspace.collapse.notes");
        home.waitFor([&] { return home.expanded().isEmpty(); }, "once the edit is cancelled the notes collapse");
    }
    return tessory::testing::xvfbChildFailures();
}

int driveTheFilesTile(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-files-tile");
    Home home(folder, 900, 560);
    home.item("tessory.workspace.card.weather");
    // With music expanded the other cards are tiles.
    home.click(home.shows("tessory.workspace.minimized.music") ? "tessory.workspace.minimized.music"
                                                               : "tessory.workspace.music.details");
    home.waitFor([&] { return home.expanded() == "music"; }, "music expands");
    // No player on the bus: the detail says what connecting allows, with the
    // connect button under it, and draws no controls.
    auto* prompt = home.item("tessory.workspace.music.prompt");
    auto* musicDetail = home.item("tessory.workspace.music.detail");
    auto* connect = musicDetail ? findItem(musicDetail, "tessory.workspace.music.connect") : nullptr;
    expect(prompt && connect && connect->isVisible() &&
               connect->mapToScene(QPointF(0, 0)).y() > prompt->mapToScene(QPointF(0, 0)).y(),
           "the detail explains connecting above its connect button");
    auto* controls = musicDetail ? findItem(musicDetail, "tessory.workspace.music.controls") : nullptr;
    expect(!controls || !controls->isVisible(), "no controls before a player is connected");
    home.item("tessory.workspace.minimized.files");
    home.save("dashboard-music-expanded-tiles");
    home.audit("dashboard-music-expanded-tiles");
    home.click("tessory.workspace.minimized.files");
    home.waitFor([&] { return home.model.productPage() == "files"; }, "the files tile opens the files page");
    expect(home.expanded() != "files", "the files are never expanded in place");
    return tessory::testing::xvfbChildFailures();
}

// A compact clipboard tile asks for the clipboard expanded and, once that is
// accepted, opens the clipboard's page.
int driveTheClipboardTile(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-clipboard-tile");
    Home home(folder, 1024, 560);
    home.item("tessory.workspace.card.weather");
    // Another card expanded, the cards of its row give way to tiles: one
    // whose expansion leaves the clipboard a compact tile.
    bool compact = false;
    for (const char* module : {"notes", "plugins", "music", "weather", "user"}) {
        expect(home.panel->dashboard()->requestExpansion(module), std::string("the ") + module + " expand");
        home.waitFor([&] { return home.expanded() == module; }, std::string("the ") + module + " expand");
        home.rest("the tiles are looked for");
        compact = home.shows("tessory.workspace.minimized.clipboard");
        if (compact) break;
        home.panel->dashboard()->requestExpansion("");
    }
    expect(compact, "an expansion that leaves the clipboard a compact tile");
    QQuickItem* tile = home.item("tessory.workspace.minimized.clipboard");
    expect(tile && tile->isEnabled(), "the clipboard is a tile that takes a click");
    home.save("dashboard-clipboard-tile");
    home.click("tessory.workspace.minimized.clipboard");
    home.waitFor([&] { return home.model.productPage() == "clipboard"; }, "the clipboard tile opens the clipboard page");
    expect(home.pagesOpened == std::vector<std::string>{"clipboard"},
           "the page is asked for once (" + std::to_string(home.pagesOpened.size()) + " asks)");
    return tessory::testing::xvfbChildFailures();
}

// The applications card's entry row, which no home of the board draws (the
// board always takes the applications to the dock), shown alone over the
// same panel model: its add button is round, so a press at its frame's
// corner, outside the disc, does nothing, and one on the disc opens the
// picker above the dock.
int driveTheAppsEntryRow(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-apps-entry");
    Home home(folder, 1024, 560);
    // The home lays the dock out, whose add button the row's follows.
    home.item("tessory.workspace.apps.dock-add");
    const auto page = folder / "AppsEntryRow.qml";
    std::ofstream(page) << "import QtQuick\n"
                           "import \"qrc:/tessory/Views/dashboard\"\n"
                           "Rectangle {\n"
                           "    color: \"#2c2c2e\"\n"
                           "    WorkspaceAppsBody {\n"
                           "        width: 240\n"
                           "        anchors.centerIn: parent\n"
                           "        dashboardModel: panelModel.dashboard\n"
                           "    }\n"
                           "}\n";
    home.view.setSource({});
    home.pump();
    tessory::testing::showPage(home.view, home.panel.get(), QUrl::fromLocalFile(QString::fromStdString(page.string())),
                               260, 48);
    home.waitFor([&] { return home.view.isExposed(); }, "the entry row is shown");
    QQuickItem* add = home.item("tessory.workspace.apps.add");
    if (!add) return tessory::testing::xvfbChildFailures();
    home.waitFor([&] { return add->isEnabled(); }, "the row's add button takes a press");
    home.save("dashboard-apps-entry-row");
    expect(!home.model.workspaceDockPickerPresented(), "the picker is closed before");
    // The frame's corner lies 1.5 in from each edge: outside the disc.
    const QPoint corner = home.view.mapToGlobal(add->mapToScene(QPointF(1.5, 1.5)).toPoint());
    home.xdotool("mousemove " + std::to_string(corner.x()) + " " + std::to_string(corner.y()) + " click 1");
    home.pump();
    expect(!home.model.workspaceDockPickerPresented(), "a press at the frame's corner, outside the disc, does nothing");
    home.xdotool("mousemove " + std::to_string(home.centre(add).x()) + " " + std::to_string(home.centre(add).y()) +
                 " click 1");
    home.waitFor([&] { return home.model.workspaceDockPickerPresented(); }, "a press on the disc opens the picker");
    return tessory::testing::xvfbChildFailures();
}

int driveTheArrangementRecovery(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-arrangement");
    // Without the user card the weather card is the first on the board and
    // carries the notice.
    Home home(folder, 900, 560, true);
    home.item("tessory.workspace.card.weather");
    const auto before = home.order();
    expect(!findItem(home.view.rootObject(), "tessory.workspace.arrangement-notice") ||
               !findItem(home.view.rootObject(), "tessory.workspace.arrangement-notice")->isVisible(),
           "no notice while the order reads");

    // Another writer leaves a value that is no order; the dashboard coming
    // on screen again reads it.
    home.writeElsewhere(platform::UserDefaultsValue::integer(7));
    home.view.setSource({});
    home.pump();
    home.show();
    home.item("tessory.workspace.arrangement-notice");
    expect(home.panel->workspace()->values().value("notice").toString() == "排列配置无法读取，原记录已保留。",
           "the arrangement cannot read the stored order");
    // In the narrow weather card the notice and its reload read whole, and
    // the card's foot cuts none of the weather's words across: they wait
    // below, for the card's scroll.
    for (const auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        const std::string code = language == product::ProductLanguage::english ? "en" : "zh";
        home.model.setProductLanguage(language);
        home.pump();
        QQuickItem* notice = home.item("tessory.workspace.arrangement-notice");
        QQuickItem* view = notice;
        while (view && !view->inherits("QQuickFlickable")) view = view->parentItem();
        expect(view != nullptr, code + ": the notice stands in the card's scroll");
        if (!notice || !view) break;
        const auto sceneBox = [](const QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF shown = sceneBox(view);
        const QRectF rows = sceneBox(notice);
        expect(rows.top() >= shown.top() - 1 && rows.bottom() <= shown.bottom() + 1,
               code + ": the notice's rows (" + std::to_string(rows.top()) + " to " + std::to_string(rows.bottom()) +
                   ") read whole in the card's view (" + std::to_string(shown.top()) + " to " +
                   std::to_string(shown.bottom()) + ")");
        const std::function<void(QQuickItem*)> uncut = [&](QQuickItem* item) {
            if (!item->isVisible() || item->opacity() <= 0) return;
            if (item->inherits("QQuickText") && item->width() > 0 && item->height() > 0) {
                const QRectF text = sceneBox(item);
                expect(!(text.top() < shown.bottom() - 1 && text.bottom() > shown.bottom() + 1),
                       code + ": \"" + item->property("text").toString().toStdString() + "\" (" +
                           std::to_string(text.top()) + " to " + std::to_string(text.bottom()) +
                           ") is cut by the card's foot at " + std::to_string(shown.bottom()));
            }
            for (QQuickItem* child : item->childItems()) uncut(child);
        };
        uncut(home.item("tessory.workspace.card-body.weather"));
    }
    home.model.setProductLanguage(product::ProductLanguage::english);
    home.pump();
    home.save("dashboard-arrangement-notice");

    // Fixed elsewhere, "Reload arrangement" takes the new order.
    auto outside = before;
    outside.swapItemsAt(outside.indexOf("files"), outside.indexOf("clipboard"));
    std::vector<std::string> outsideTexts;
    for (const auto& module : outside) outsideTexts.push_back(module.toStdString());
    home.writeElsewhere(platform::UserDefaultsValue::stringArray(outsideTexts));
    home.click("tessory.workspace.arrangement.reload");
    home.waitFor([&] { return home.order() == outside; }, "the reload takes the order written elsewhere");
    home.waitFor([&] { return !home.shows("tessory.workspace.arrangement-notice"); }, "the notice goes");

    // And a drag works again: weather onto music.
    home.panel->workspace()->toggleArrangement();
    home.pump();
    const QPoint weather = home.centre(home.item("tessory.workspace.card.weather"));
    const QPoint music = home.centre(home.item("tessory.workspace.card.music"));
    home.item("tessory.workspace.reorder.weather");
    home.moveTo(weather);
    home.xdotool("mousedown 1");
    home.moveTo(weather + QPoint(6, 0));
    home.waitFor([&] { return home.panel->workspace()->values().value("moduleDragInFlight").toBool(); },
                 "the drag starts");
    home.moveTo(music);
    home.xdotool("mouseup 1");
    auto after = outside;
    after.swapItemsAt(after.indexOf("weather"), after.indexOf("music"));
    home.waitFor([&] { return home.order() == after; }, "the drop takes");
    std::vector<std::string> afterTexts;
    for (const auto& module : after) afterTexts.push_back(module.toStdString());
    home.waitFor([&] { return home.stored() == afterTexts; }, "and is stored");
    return tessory::testing::xvfbChildFailures();
}

// The music card's connect button reads on one line wherever it has the
// room to hold it so (it wrapped "Connect music / player" with room to
// spare).
void expectConnectButtonOnOneLine(Home& home, const std::string& where) {
    if (!home.shows("tessory.workspace.music.connect")) return;
    auto* connect = findItem(home.view.rootObject(), "tessory.workspace.music.connect");
    QQuickItem* caption = nullptr;
    for (auto* child : connect->childItems()) {
        if (child->isVisible() && child->property("lineCount").isValid()) {
            caption = child;
            break;
        }
    }
    const double room = connect->property("maximumWidth").toDouble();
    expect(caption && (connect->width() >= room - 0.5 || caption->property("lineCount").toInt() == 1),
           where + " the connect button reads on one line (" +
               (caption ? std::to_string(caption->property("lineCount").toInt()) + " lines, " +
                              std::to_string(connect->width()) + " of " + std::to_string(room)
                        : std::string("no caption")) +
               ")");
}

// The notes card on the smaller and the larger screen, in both languages:
// the quick note with its draft saved (the mark beside the save, the clear
// at the card's far side and at least 8 from them), then the notes expanded
// with a note open under the delete question, the toolbar and the browser
// held; a picture of each for people to look at.
int driveTheNotesAtBothSizes(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-notes-sizes");
    Home home(folder, 1280, 800);
    home.notesProvider->onList = [](std::int64_t) {
        return notes::WorkspaceNotesPage{{notes::testing::row("a"), notes::testing::row("b")}, 2, false, 0};
    };
    auto* notesModel = home.panel->notes();
    home.item("tessory.workspace.notes.quick-input");
    notesModel->editQuickNote(QStringLiteral("buy stamps"));
    notesModel->saveQuickNote();
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        home.model.setProductLanguage(language);
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
            home.reshow(width, height);
            const std::string name = std::string(language == product::ProductLanguage::english ? "en" : "zh") + "-" +
                                     std::to_string(width);
            home.waitFor([&] { return home.shows("tessory.workspace.notes.quick-saved"); }, name + ": the saved mark");
            home.rest(name + " quick note");
            auto* leading = home.item("tessory.workspace.notes.quick-leading");
            auto* clear = home.item("tessory.workspace.notes.quick-clear");
            auto* buttons = home.item("tessory.workspace.notes.quick-buttons");
            if (leading && clear && buttons) {
                const QRectF save = leading->mapRectToScene(QRectF(0, 0, leading->implicitWidth(), leading->height()));
                const QRectF cleared = clear->mapRectToScene(QRectF(0, 0, clear->width(), clear->height()));
                const QRectF row = buttons->mapRectToScene(QRectF(0, 0, buttons->width(), buttons->height()));
                expect(cleared.left() - save.right() >= 8 - 0.01, name + ": the clear at least 8 from the save");
                expect(std::abs(cleared.right() - row.right()) < 0.5, name + ": the clear at the far side");
            }
            home.save("dashboard-notes-quick-" + name);

            // Asked for as the card's button asks (the larger screen's window
            // runs past the virtual screen, where no pointer reaches).
            home.rest(name + " before the notes expand");
            expect(home.panel->dashboard()->requestExpansion("notes"), name + ": the notes expand");
            home.waitFor([&] { return home.expanded() == "notes"; }, name + ": the notes expanded");
            notesModel->refresh();
            home.waitFor([&] {
                const auto* notes = notesModel->madeController();
                return !notes->busy() && !notes->requiresInitialRead() && !notes->notes().empty();
            }, name + ": read");
            notesModel->open(QStringLiteral("a"));
            home.waitFor([&] { return notesModel->detail().value("hasNote").toBool(); }, name + ": a note open");
            notesModel->requestDelete();
            home.waitFor([&] { return home.shows("tessory.notes.delete-confirmation"); }, name + ": the question");
            auto* toolbar = home.item("tessory.notes.toolbar");
            auto* browser = findItem(home.view.rootObject(), "tessory.notes.browser");
            expect(toolbar && !toolbar->isEnabled() && browser && !browser->isEnabled(),
                   name + ": the question holds the toolbar and the browser");
            home.save("dashboard-notes-delete-question-" + name);
            notesModel->cancelDelete();
            home.waitFor([&] { return home.panel->dashboard()->requestExpansion(""); }, name + ": the notes collapse");
            home.waitFor([&] { return home.expanded().isEmpty(); }, name + ": collapsed");
        }
    }
    return tessory::testing::xvfbChildFailures();
}

int driveTheWeather(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-weather");
    Home home(folder, 900, 560);
    home.item("tessory.workspace.card.weather");
    expect(home.textOf("tessory.workspace.weather.placeholder-city") == "Choose city", "no city yet");
    // Without a city the card's lines stand at its top and the way to choose
    // one at its foot, the body spanning the card as the music card's does.
    {
        auto* body = home.item("tessory.workspace.weather.body");
        auto* lines = home.item("tessory.workspace.weather.placeholder-city");
        auto* choose = home.item("tessory.workspace.weather.choose-city");
        const QRectF button = choose->mapRectToItem(body, {0, 0, choose->width(), choose->height()});
        const QRectF first = lines->mapRectToItem(body, {0, 0, lines->width(), lines->height()});
        expect(first.top() < 0.5 && body->height() > first.height() + button.height() + 48 &&
                   std::abs(button.bottom() - body->height()) < 0.5,
               "the choose-city button stands at the card's foot (" + std::to_string(button.bottom()) + " of " +
                   std::to_string(body->height()) + ")");
    }
    home.click("tessory.workspace.weather.choose-city");
    home.waitFor([&] { return home.expanded() == "weather"; }, "choosing a city opens the weather detail");
    home.click("tessory.workspace.weather.city.北京");
    home.waitFor([&] { return home.weatherProvider->fetches > 0; }, "the city's weather is fetched");
    home.waitFor([&] { return home.shows("tessory.workspace.weather.current"); }, "the detail shows the snapshot");
    expect(home.textOf("tessory.workspace.weather.current") == "-1°", "-0.5 °C shows as -1°");
    expect(home.textOf("tessory.workspace.weather.chosen-city") == "Beijing", "a preset city by its English name");
    auto* chip = home.item("tessory.workspace.weather.city.北京");
    expect(chip && chip->property("label").toString() == "Beijing", "and its chip too");
    expect(home.shows("tessory.workspace.weather.day.3"), "every daily entry is listed");
    // Six hours fit the detail's width and show no bar; eight run past it,
    // and a bar under them shows where the strip stands, at its far end
    // once the strip is scrolled there.
    expect(!home.shows("tessory.workspace.weather.hours-indicator"), "six hours fit and show no bar");
    home.weatherProvider->hours = 8;
    home.panel->nativeModules()->refreshWeather();
    home.waitFor([&] { return home.shows("tessory.workspace.weather.hours-indicator"); },
                 "eight hours run past the detail and show the bar");
    if (auto* strip = findItem(home.view.rootObject(), "tessory.workspace.weather.hours")) {
        auto* bar = findItem(strip, "tessory.workspace.weather.hours-indicator");
        const double most = strip->property("contentWidth").toDouble() - strip->width();
        expect(bar && bar->x() == 0 && bar->width() < strip->width(), "the bar starts at the strip's start");
        strip->setProperty("contentX", most);
        home.pump();
        expect(bar && std::abs(bar->x() + bar->width() - strip->width()) < 0.5, "and ends at its end scrolled there");
        strip->setProperty("contentX", 0.0);
    }
    // The free location form keeps whether it is open and what was typed
    // while the detail is closed and drawn again; the city chosen through
    // it leaves the texts as they were.
    home.scrollIntoView("tessory.workspace.weather.other-locations");
    home.click("tessory.workspace.weather.other-locations");
    home.waitFor([&] { return home.shows("tessory.workspace.weather.latitude"); }, "the form opens");
    for (const auto& [field, typed] : {std::pair{"tessory.workspace.weather.name", "Pole"},
                                       std::pair{"tessory.workspace.weather.latitude", "90"},
                                       std::pair{"tessory.workspace.weather.longitude", "-180"}}) {
        home.scrollIntoView(QString::fromLatin1(field));
        home.click(QString::fromLatin1(field));
        home.xdotool(std::string("type --delay 20 -- '") + typed + "'");
    }
    home.waitFor([&] {
        auto* show = findItem(home.view.rootObject(), "tessory.workspace.weather.show-custom");
        return show && show->isEnabled();
    }, "latitude 90 and longitude -180 with a name make a city");
    home.click("tessory.workspace.collapse.weather");
    home.waitFor([&] { return home.expanded().isEmpty(); }, "the weather collapses with the form open");
    home.panel->dashboard()->requestExpansion("weather");
    home.waitFor([&] { return home.expanded() == "weather"; }, "and opens again");
    home.waitFor([&] { return home.shows("tessory.workspace.weather.latitude"); }, "the form is still open");
    expect(home.textOf("tessory.workspace.weather.name") == "Pole" &&
               home.textOf("tessory.workspace.weather.latitude") == "90" &&
               home.textOf("tessory.workspace.weather.longitude") == "-180",
           "the form keeps its texts: " + home.textOf("tessory.workspace.weather.name").toStdString() + " " +
               home.textOf("tessory.workspace.weather.latitude").toStdString() + " " +
               home.textOf("tessory.workspace.weather.longitude").toStdString());
    const auto fetchesBefore = home.weatherProvider->fetches;
    home.scrollIntoView("tessory.workspace.weather.show-custom");
    home.click("tessory.workspace.weather.show-custom");
    home.waitFor([&] { return home.weatherProvider->fetches > fetchesBefore; }, "the form's city is fetched");
    home.waitFor([&] { return home.textOf("tessory.workspace.weather.chosen-city") == "Pole"; }, "and chosen");
    expect(home.textOf("tessory.workspace.weather.latitude") == "90", "choosing leaves the form as it was");
    home.scrollIntoView("tessory.workspace.weather.city.北京");
    home.click("tessory.workspace.weather.city.北京");
    home.waitFor([&] { return home.textOf("tessory.workspace.weather.chosen-city") == "Beijing"; }, "Beijing again");
    // The form stays open for the pictures below.
    // Every weather icon is the catalogue's picture of its forecast's symbol.
    const auto expectCatalogueSymbols = [&](const std::string& where, int least) {
        int count = 0;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("tessory.workspace.weather.symbol") && item->isVisible()) {
                ++count;
                const std::string symbol = item->property("symbol").toString().toStdString();
                const auto role = boundary::symbolRole(symbol);
                expect(role && item->property("role").toString().toStdString() == platform::toRaw(*role),
                       where + ": \"" + symbol + "\" draws its catalogue picture");
            }
            for (auto* child : item->childItems()) visit(child);
        };
        visit(home.view.rootObject());
        expect(count >= least, where + ": " + std::to_string(count) + " weather icons");
    };
    expectCatalogueSymbols("the detail", 1 + 4);
    // The data credit: the service's name (no mark given), "Data source",
    // its help on hover, and the service's legal page on a click.
    home.scrollIntoView("tessory.workspace.weather.attribution");
    auto* credit = home.item("tessory.workspace.weather.attribution");
    expect(credit && credit->property("showsLabel").toBool(), "the detail's credit says what it is");
    expect(home.textOf("tessory.workspace.weather.attribution-name") == "Open-Meteo", "the service's name stands in");
    home.moveTo(home.centre(credit));
    home.waitFor([&] {
        // Every control keeps its own tip; the one shown is on the window's content.
        for (auto* tip : home.view.contentItem()->childItems()) {
            if (tip->objectName() == QLatin1String("tessory.help") && tip->isVisible() &&
                tip->property("text").toString() == "Data source")
                return true;
        }
        return false;
    }, "the credit's help shows on hover");
    home.click("tessory.workspace.weather.attribution");
    home.waitFor([&] { return !home.opened.empty(); }, "a click opens the service's page");
    expect(home.opened == std::vector<std::string>{"https://weather.example/legal"}, "the legal page, once");
    home.save("dashboard-weather-detail");
    home.click("tessory.workspace.collapse.weather");
    home.waitFor([&] { return home.expanded().isEmpty(); }, "the weather collapses");
    expect(home.textOf("tessory.workspace.weather.summary") == "-1°", "the card shows -1° too");
    expectCatalogueSymbols("the card", 1);
    home.save("dashboard-weather-card");
    home.audit("dashboard-weather-card");

    // With the service's mark on this machine, the mark stands for its name;
    // the detail in both languages on both screens.
    // The mark as a service draws one: its name, light on a clear ground
    // (a plain block of colour would stand in the card as a box with no name).
    QImage picture(160, 34, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font;
        font.setBold(true);
        // As large as the picture holds the whole name.
        for (int size = 24; size > 8; --size) {
            font.setPixelSize(size);
            if (QFontMetrics(font).horizontalAdvance(QStringLiteral("Open-Meteo")) <= picture.width() - 4) break;
        }
        painter.setFont(font);
        painter.setPen(QColor(235, 240, 250));
        painter.drawText(picture.rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Open-Meteo"));
    }
    const auto markFile = folder / "mark.png";
    expect(picture.save(QString::fromStdString(markFile.string())), "a mark on this machine");
    home.weatherProvider->mark = QUrl::fromLocalFile(QString::fromStdString(markFile.string())).toString().toStdString();
    home.panel->nativeModules()->refreshWeather();
    home.waitFor([&] {
        auto* mark = findItem(home.view.rootObject(), "tessory.workspace.weather.attribution-mark");
        return mark && mark->isVisible() && mark->width() == 80 && mark->height() == 17;
    }, "the card draws the mark in its 80 by 17 slot");
    expect(!home.shows("tessory.workspace.weather.attribution-name"), "and not the name");
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        home.model.setProductLanguage(language);
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
            home.reshow(width, height);
            if (home.expanded() != "weather") home.panel->dashboard()->requestExpansion("weather");
            home.waitFor([&] { return home.shows("tessory.workspace.weather.attribution-mark"); },
                         "the detail's mark");
            const std::string name = std::string("dashboard-weather-detail-") +
                                     (language == product::ProductLanguage::english ? "en" : "zh") + "-" +
                                     std::to_string(width);
            expectConnectButtonOnOneLine(home, name);
            home.save(name);
            // One scroll in the card: the card's body scrolls through the
            // detail, which does not scroll inside it.
            auto* card = findItem(home.view.rootObject(), "tessory.workspace.card.weather");
            for (const auto& finding : app::testing::auditLayout(card, {})) {
                expect(finding.kind != app::testing::LayoutFinding::Kind::nestedScroll,
                       name + ": " + finding.item.toStdString() + " " + finding.detail.toStdString());
            }
            auto* detail = findItem(home.view.rootObject(), "tessory.workspace.weather.detail");
            auto* body = detail ? detail->parentItem() : nullptr;
            while (body && !body->inherits("QQuickFlickable")) body = body->parentItem();
            // At rest the card's view over the detail takes the room the card
            // gives it: it stops short of it only where its foot would cut the
            // block under it, never leaving a block's room blank under the cities.
            if (body && card && detail) {
                body->setProperty("contentY", body->property("originY"));
                std::string told;
                const auto fillsItsRoom = [&] {
                    const double room = card->property("bodyHeight").toReal();
                    const QVariantList blocks = detail->property("lineBlocks").toList();
                    const double offset =
                        detail->mapToItem(body->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
                    bool footCuts = false;
                    for (qsizetype at = 0; at + 1 < blocks.size(); at += 2) {
                        const double top = offset + blocks[at].toDouble(), bottom = offset + blocks[at + 1].toDouble();
                        if (top < room - 0.5 && bottom > room + 0.5) footCuts = true;
                    }
                    told = "the view ends at " + std::to_string(body->height()) + " in its room of " +
                           std::to_string(room) + (footCuts ? ", its foot there cutting a block" : "");
                    return footCuts || body->height() >= room - 0.5;
                };
                const bool fills = home.waitFor(fillsItsRoom, "the view over the detail takes its room");
                expect(fills, name + ": at rest " + told);
            }
            // At the detail's true end its last line stands whole in the card:
            // the detail's height holds it.
            home.scrollToEnd("tessory.workspace.weather.detail");
            expect(body && body->property("atYEnd").toBool(), name + ": the card's body is at the detail's end");
            expect(home.shows("tessory.workspace.weather.cached"), name + ": the detail ends on the cached line");
            for (const char* line : {"tessory.workspace.weather.attribution", "tessory.workspace.weather.cached",
                                     "tessory.workspace.weather.notice"}) {
                if (!home.shows(line)) continue;
                expect(home.waitFor([&] { return home.showsWholeIn(card, line); }, std::string(line) + " shows whole"),
                       name + ": at the end " + line + " lies whole in the view");
            }
            // And the view's top stands above a line, not across one: every
            // text of the detail lies whole below the top or whole above it.
            if (body) {
                std::function<void(QQuickItem*)> visitLines = [&](QQuickItem* item) {
                    if (!item->isVisible()) return;
                    if (item->inherits("QQuickText") && item->height() > 0) {
                        const QRectF box = item->mapRectToItem(body, QRectF(0, 0, item->width(), item->height()));
                        expect(box.top() >= -0.5 || box.bottom() <= 0.5,
                               name + ": at the end the view's top cuts \"" + item->property("text").toString().toStdString() +
                                   "\" across (" + std::to_string(box.top()) + " to " + std::to_string(box.bottom()) + ")");
                    }
                    for (auto* child : item->childItems()) visitLines(child);
                };
                visitLines(detail);
            }
            home.save(name + "-end");
        }
    }
    return tessory::testing::xvfbChildFailures();
}

// With the notes expanded the weather is a compact tile: under its
// button it carries the data credit, the service's mark alone (no "Data
// source"), a link of its own that a click or a screen reader's press opens,
// at the tile's foot inside its padding and clear of the status; laid out
// whole in both languages on both screens.
int driveTheWeatherTile(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-weather-tile");
    QAccessible::setActive(true);
    Home home(folder, 1280, 800);
    home.panel->nativeModules()->selectCity(QStringLiteral("上海"), 31.2304, 121.4737);
    home.waitFor([&] { return home.weatherProvider->fetches > 0; }, "the city's weather is fetched");
    home.waitFor([&] { return home.shows("tessory.workspace.weather.summary"); }, "the card shows the snapshot");
    auto& dashboard = *home.panel->dashboard();
    const auto tile = [&home]() -> QQuickItem* {
        auto* card = findItem(home.view.rootObject(), "tessory.workspace.card.weather");
        return card && card->property("presentation").toString() == "compact" &&
                       home.shows("tessory.workspace.minimized.weather")
                   ? card
                   : nullptr;
    };
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        home.model.setProductLanguage(language);
        const bool english = language == product::ProductLanguage::english;
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
            const std::string name = std::string("dashboard-weather-tile-") + (english ? "en" : "zh") + "-" +
                                     std::to_string(width);
            // The screen's width, at the highest home (from 400 down) where the
            // notes expanded leave the weather a compact tile.
            QString expanded;
            int found = 0;
            for (int tried = std::min(height, 400); tried >= 240 && expanded.isEmpty(); tried -= 20) {
                home.reshow(width, tried);
                if (!dashboard.requestExpansion("notes")) continue;
                home.rest("the notes expansion");
                if (tile()) {
                    expanded = QStringLiteral("notes");
                    found = tried;
                }
            }
            expect(!expanded.isEmpty(), name + ": the notes expanded leave the weather a compact tile");
            QQuickItem* card = tile();
            if (!card) continue;
            auto* credit = findItem(card, "tessory.workspace.weather.attribution");
            auto* button = findItem(card, "tessory.workspace.minimized.weather");
            auto* status = findItem(card, "tessory.workspace.compact-status.weather");
            expect(credit && credit->isVisible() && credit->width() > 0,
                   name + ": the tile carries the credit (the home " + std::to_string(found) + " high, " +
                       expanded.toStdString() + " expanded)");
            if (!credit || !button || !status) continue;
            expect(!credit->property("showsLabel").toBool(), name + ": the mark alone, without \"Data source\"");
            expect(home.textOf("tessory.workspace.weather.attribution-name") == "Open-Meteo",
                   name + ": the service's name stands in for its mark");
            const QRectF box = credit->mapRectToItem(card, QRectF(0, 0, credit->width(), credit->height()));
            const QRectF said = status->mapRectToItem(card, QRectF(0, 0, status->width(), status->height()));
            const QRectF pressed = button->mapRectToItem(card, QRectF(0, 0, button->width(), button->height()));
            expect(std::abs(box.left() - 6) < 0.5 && std::abs(box.bottom() - (card->height() - 4)) < 0.5 &&
                       box.height() >= 17 - 0.5 && box.right() <= card->width() - 6 + 0.5,
                   name + ": the credit at the tile's foot inside its padding (" + std::to_string(box.left()) + ", " +
                       std::to_string(box.bottom()) + " of " + std::to_string(card->height()) + ")");
            expect(said.bottom() <= box.top() + 0.5, name + ": the status ends above the credit");
            expect(pressed.bottom() <= box.top() - 2 + 0.5, name + ": the tile's button ends 2 above the credit");
            // A link of its own, named by the service and what it is.
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(credit);
            expect(element && element->role() == QAccessible::Link &&
                       element->text(QAccessible::Name) ==
                           QStringLiteral("Open-Meteo · ") + (english ? "Data source" : "数据来源") &&
                       element->actionInterface() &&
                       element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                   name + ": the credit is a link with its name and a press action (" +
                       (element ? std::to_string(static_cast<int>(element->role())) + " \"" +
                                      element->text(QAccessible::Name).toStdString() + "\" " +
                                      (element->actionInterface()
                                           ? element->actionInterface()->actionNames().join(",").toStdString()
                                           : std::string("no actions"))
                                : std::string("no element")) +
                       ")");
            home.save(name);
            home.audit(name);
            const auto before = home.opened.size();
            if (element && element->actionInterface())
                element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            home.pump();
            expect(home.opened.size() == before + 1 && home.opened.back() == "https://weather.example/legal",
                   name + ": a screen reader's press opens the service's page");
            home.click("tessory.workspace.weather.attribution");
            home.waitFor([&] { return home.opened.size() == before + 2; }, name + ": a click opens it too");
            expect(home.expanded() == expanded, name + ": the click on the credit leaves the tile's expansion alone");
            expect(dashboard.requestExpansion(""), name + ": the expansion closes");
        }
    }
    return tessory::testing::xvfbChildFailures();
}

// The home at a narrow, a middle and the screen's full width: every planned
// card lies inside the dashboard and no two overlap, with the weather
// snapshot, its tile status and every detail view drawn at the middle width.
int driveTheWidths(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-widths");
    Home home(folder, 760, 560);
    home.panel->nativeModules()->selectCity(QStringLiteral("上海"), 31.2304, 121.4737);
    home.pump();
    for (const int width : {760, 1024, 1280}) {
        home.reshow(width, 560);
        home.item("tessory.workspace.card.weather");
        auto* board = findItem(home.view.rootObject(), "tessory.workspace.canvas");
        std::vector<QRectF> frames;
        for (auto* item : board ? board->childItems() : QList<QQuickItem*>{}) {
            if (!item->objectName().startsWith("tessory.workspace.card.") || !item->isVisible()) continue;
            const QRectF frame(item->x(), item->y(), item->width(), item->height());
            expect(frame.left() >= -0.5 && frame.right() <= board->width() + 0.5 && frame.bottom() <= board->height() + 0.5,
                   "at " + std::to_string(width) + " " + item->objectName().toStdString() + " lies inside the canvas");
            for (const auto& other : frames) {
                expect(!frame.adjusted(0.5, 0.5, -0.5, -0.5).intersects(other),
                       "at " + std::to_string(width) + " " + item->objectName().toStdString() + " overlaps no card");
            }
            frames.push_back(frame);
        }
        expect(frames.size() >= 5, "at " + std::to_string(width) + " the cards are drawn");
        // The music card's controls stand at the foot of its text column:
        // beside the browsing buttons at its trailing end in a wide column,
        // centred over them in a narrower one (once the card is laid out).
        std::string misplaced;
        const auto musicControlsPlaced = [&] {
            auto* row = findItem(home.view.rootObject(), "tessory.workspace.music.row");
            auto* controls = row ? findItem(row, "tessory.workspace.music.card-controls") : nullptr;
            auto* actions = row ? findItem(row, "tessory.workspace.music.playback-actions") : nullptr;
            auto* browsing = row ? findItem(row, "tessory.workspace.music.details") : nullptr;
            // A tile (the card reduced) has no controls of its own.
            if (!row || !row->isVisible()) return true;
            if (!controls || !actions || !browsing) {
                misplaced = "are drawn";
                return false;
            }
            const auto layout = row->property("layout").toMap();
            const QRectF foot = controls->mapRectToItem(row, {0, 0, controls->width(), controls->height()});
            const QRectF play = actions->mapRectToItem(row, {0, 0, actions->width(), actions->height()});
            const QRectF entries = browsing->mapRectToItem(row, {0, 0, browsing->width(), browsing->height()});
            const double column = layout.value("columnWidth").toDouble();
            const double left = layout.value("artworkSide").toDouble() + 10;
            if (foot.bottom() < row->height() - 0.5) {
                misplaced = "stand at the column's foot";
                return false;
            }
            if (layout.value("controlsInOneRow").toBool()) {
                misplaced = "end the row beside the browsing buttons (" + std::to_string(play.left()) + "-" +
                            std::to_string(play.right()) + " of " + std::to_string(left + column) + ", entries " +
                            std::to_string(entries.left()) + "-" + std::to_string(entries.right()) + ", at " +
                            std::to_string(play.center().y()) + " and " + std::to_string(entries.center().y()) + ")";
                return std::abs(play.right() - (left + column)) < 0.5 && entries.right() + 4 <= play.left() + 0.5 &&
                       std::abs(play.center().y() - entries.center().y()) < 1;
            }
            misplaced = "stand centred over the browsing buttons";
            return std::abs(play.center().x() - (left + column / 2)) < 0.5 && play.bottom() <= entries.top() + 0.5 &&
                   std::abs(entries.center().x() - (left + column / 2)) < 1;
        };
        if (!home.waitFor(musicControlsPlaced, "the music card's controls are laid out"))
            expect(false, "at " + std::to_string(width) + " the music card's controls " + misplaced);
        expectConnectButtonOnOneLine(home, "at " + std::to_string(width));
        // Today's high and low break, where the card is too narrow for one
        // line, only between the two: no line starts with a bare value ("-3°"
        // stood alone under "High 4°  Low"). The lines are laid out as the
        // card lays them out: the same text, font and width.
        {
            auto* highLow = home.item("tessory.workspace.weather.high-low");
            const QString text = highLow ? highLow->property("text").toString() : QString();
            QTextLayout layout(text, highLow ? highLow->property("font").value<QFont>() : QFont());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            std::string lines;
            bool bareValue = false;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(highLow ? highLow->width() : 0);
                const QString shown = text.mid(line.textStart(), line.textLength());
                lines += "[" + shown.toStdString() + "]";
                const QChar first = shown.isEmpty() ? QChar() : shown.front();
                bareValue = bareValue || first.isDigit() || first == u'-' || first == u'\u2014';
            }
            layout.endLayout();
            expect(highLow && !text.isEmpty() && !bareValue,
                   "at " + std::to_string(width) + " the high and low keep each value with its word: " + lines);
        }
        home.save("dashboard-home-" + std::to_string(width));
        home.audit("dashboard-home-" + std::to_string(width));
    }
    home.reshow(1024, 560);
    for (const char* module : {"user", "music", "weather", "notes", "files", "clipboard", "plugins"}) {
        expect(home.panel->dashboard()->requestExpansion(module), std::string("the ") + module + " detail opens");
        home.pump();
        home.item(QStringLiteral("tessory.workspace.card.") + module);
        home.save(std::string("dashboard-detail-") + module);
        home.audit(std::string("dashboard-detail-") + module);
        if (std::string_view(module) == "user") {
            // Expanded, the user card holds its profile in the summary's
            // place, without a profile button it could not press; its body is
            // the module's least of 620, through which the card scrolls.
            const auto drawn = [&](const QString& name) { return findItem(home.view.rootObject(), name); };
            const auto shown = [&](const QString& name) {
                QQuickItem* found = drawn(name);
                return found && found->isVisible() && found->opacity() > 0.5;
            };
            expect(home.waitFor([&] { return shown(QStringLiteral("tessory.user.profile-detail")); },
                                "the expanded user card shows its profile"),
                   "the expanded user card shows its profile");
            QQuickItem* summary = drawn(QStringLiteral("tessory.workspace.user.summary"));
            expect(summary && summary->opacity() < 0.5 && !summary->isEnabled(),
                   "the expanded user card's summary and its profile button give way");
            QQuickItem* body = drawn(QStringLiteral("tessory.workspace.card-body.user"));
            expect(body && body->height() >= 620 - 0.5, "the expanded user card's body is at least 620 high");
            QQuickItem* cue = drawn(QStringLiteral("tessory.workspace.card-cue.user"));
            expect(cue && cue->isVisible(), "the expanded user card scrolls through its least height");
            continue;
        }
        if (std::string_view(module) != "clipboard") continue;
        // The expanded clipboard lists the saved texts: more than one line.
        expect(home.savedTexts, "the clipboard history saved its texts");
        app::testing::LayoutAuditOptions options;
        options.bodyName = QStringLiteral("tessory.workspace.card-body.clipboard");
        options.expectsBody = true;
        bool thin = false;
        for (const auto& finding : app::testing::auditLayout(home.item(options.bodyName), options))
            thin = thin || finding.kind == app::testing::LayoutFinding::Kind::thinBody;
        expect(!thin, "the expanded clipboard lists the saved texts");
    }
    expect(home.panel->dashboard()->requestExpansion(""), "the detail closes");
    home.click("tessory.workspace.apps.dock-add");
    home.item("tessory.workspace.apps.dock-picker");
    home.save("dashboard-detail-apps-picker");
    home.audit("dashboard-detail-apps-picker");
    return tessory::testing::xvfbChildFailures();
}

// The plugins on the home's board (the accounts off): the unified ChatGPT
// card, whose list is the plugins' logos alone at the normal presentation
// with no show-all of its own, expanded or not; the plugins expand as their
// tile asks, and then the card's header holds their collapse, the way back
// (not the list's); the list never shows all in place.
int driveThePluginsOnTheBoard(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-plugins");
    Home home(folder, 1024, 560);
    auto& dashboard = *home.panel->dashboard();
    const auto gridOf = [&home]() -> QQuickItem* {
        auto* card = findItem(home.view.rootObject(), "tessory.workspace.card.plugins");
        auto* unified = card ? findItem(card, "tessory.workspace.chatgpt.card") : nullptr;
        return unified ? findItem(unified, "tessory.workspace.plugin-catalog") : nullptr;
    };
    const auto logosAlone = [](QQuickItem* grid) {
        return grid && grid->property("iconsOnly").toBool() && grid->property("form").toString() == "iconsOnly" &&
               grid->property("presentation").toString() == "normal" && !grid->property("showAllAvailable").toBool() &&
               !grid->property("showsAll").toBool();
    };
    home.item("tessory.workspace.card.plugins");
    home.waitFor([&] { return gridOf() != nullptr; }, "the unified card lists the plugins");
    expect(logosAlone(gridOf()), "the plugins card lists their logos alone, with no show-all");
    expect(home.shows("tessory.workspace.plugin-open"), "the plugins' heading stands in the card's header");
    expect(!home.shows("tessory.workspace.collapse.plugins"), "no collapse while nothing is expanded");
    expect(dashboard.presentDetail("plugins"), "the plugins' tile asks for them expanded");
    home.waitFor([&] { return home.expanded() == "plugins"; }, "the plugins card expands");
    expect(home.model.workspaceExpandedModule() == WorkspaceModule::plugins, "the panel holds the plugins expanded");
    home.pump();
    home.waitFor([&] { return gridOf() != nullptr && home.shows("tessory.workspace.collapse.plugins"); },
                 "the expanded card's header holds the plugins' collapse");
    expect(logosAlone(gridOf()), "the expanded card's list is the logos alone");
    expect(!home.shows("tessory.market.all-entries.back"), "the card's collapse is the way back, not the list's");
    home.save("dashboard-plugins-expanded");
    home.click("tessory.workspace.collapse.plugins");
    home.waitFor([&] { return home.expanded().isEmpty(); }, "the collapse ends the expansion");
    expect(home.model.workspaceExpandedModule() == std::nullopt, "the panel holds nothing expanded");
    home.pump();
    expect(logosAlone(gridOf()), "the list never showed all in place");
    return tessory::testing::xvfbChildFailures();
}

// While an update installs the home's clipboard and files cards take no
// input, the files card does not light up under a drag, and the files and
// plugins actions do nothing; once it ends they work again.
int driveTheInstallingUpdate(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-installing");
    Home home(folder, 1024, 560);
    QQuickItem* clipboard = home.item("tessory.clipboard.home.preview");
    QQuickItem* files = home.item("tessory.workspace.files");
    if (!clipboard || !files) return tessory::testing::xvfbChildFailures();
    expect(clipboard->isEnabled() && files->isEnabled(), "both cards take input before");
    home.model.setUpdateInstallationLocked(true);
    home.pump();
    expect(!clipboard->isEnabled(), "the saved texts take no click while the update installs");
    expect(!files->isEnabled(), "the files card takes no input while the update installs");
    expect(!home.panel->files()->hovering(), "no drop target lights up");
    home.panel->dashboard()->presentDetail("files");
    home.pump();
    expect(home.model.productPage() == "home", "the files page stays closed");
    home.save("dashboard-update-installing");
    home.model.setUpdateInstallationLocked(false);
    home.pump();
    expect(clipboard->isEnabled() && files->isEnabled(), "both cards take input again");
    return tessory::testing::xvfbChildFailures();
}

// The expansion in force keeps its detail when the home grows too low to
// enlarge its card (the plan then gives it a smaller frame): the card draws
// its detail in that frame, never a tile in its place.
int driveTheShrunkExpansion(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-shrunk-expansion");
    Home home(folder / "shrunk", 900, 560);
    auto& dashboard = *home.panel->dashboard();
    home.item("tessory.workspace.card.weather");
    expect(dashboard.requestExpansion("weather"), "the weather detail opens");
    home.item("tessory.workspace.weather.detail");
    int found = 0;
    for (int height = 540; height >= 160 && found == 0; height -= 10) {
        home.reshow(900, height);
        if (home.expanded() != "weather") break;
        if (dashboard.lastPlanInsufficient()) found = height;
    }
    expect(found > 0, "a height too low for the weather detail while it stays in force");
    expect(home.expanded() == "weather", "the weather stays the expansion in force");
    home.rest("the check of the shrunk expansion");
    expect(!home.shows("tessory.workspace.minimized.weather"), "its card is no tile");
    expect(home.shows("tessory.workspace.weather.detail"), "its card draws the detail");
    return tessory::testing::xvfbChildFailures();
}

// The plugins expanded on the board, in a home grown too low for their
// expanded frame while they stay the expansion in force: still the unified
// card, its header holding their collapse, never their tile.
int driveTheShrunkPlugins(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("dashboard-shrunk-plugins");
    Home home(folder / "shrunk-plugins", 460, 560);
    auto& dashboard = *home.panel->dashboard();
    home.item("tessory.workspace.card.plugins");
    expect(dashboard.requestExpansion("plugins"), "the plugins expand");
    const auto presentation = [&home] {
        auto* card = findItem(home.view.rootObject(), "tessory.workspace.card.plugins");
        return card ? card->property("presentation").toString() : QString();
    };
    QString reduced;
    for (int height = 540; height >= 120 && reduced.isEmpty(); height -= 10) {
        home.reshow(460, height);
        if (home.expanded() != "plugins") break;
        if (presentation() == "compact" || presentation() == "icon") reduced = presentation();
    }
    expect(!reduced.isEmpty(), "a height at which the plugins in force are planned compact or as an icon");
    expect(home.expanded() == "plugins", "the plugins stay the expansion in force");
    home.rest("the check of the shrunk plugins");
    expect(!home.shows("tessory.workspace.minimized.plugins"), "their card is no tile");
    auto* card = findItem(home.view.rootObject(), "tessory.workspace.card.plugins");
    auto* unified = card ? findItem(card, "tessory.workspace.chatgpt.card") : nullptr;
    expect(unified && unified->isVisible(), "their card is the unified card");
    expect(home.shows("tessory.workspace.collapse.plugins"), "whose header holds their collapse");
    // Too low for their expanded frame: the room notice says so over the
    // cards' foot, where the unified card's last line lies under it.
    expect(home.shows("tessory.workspace.insufficient-space"), "the room notice is shown");
    expectNoticeHidesWhatIsUnder(home, findItem(home.view.rootObject(), "tessory.workspace.insufficient-space"),
                                 "over the unified card");
    home.save("dashboard-plugins-shrunk-" + reduced.toStdString());
    return tessory::testing::xvfbChildFailures();
}

class DashboardExpansionXvfbTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    }
};

// Drives the home in a child under its own X server, with a session bus of
// its own that has no media player on it.
::testing::AssertionResult homeUnderXvfb(int (*drive)(const std::filesystem::path&), const std::filesystem::path& folder) {
    tessory::testing::application::PrivateSessionBus bus;
    std::filesystem::create_directories(folder / "bus");
    if (auto started = bus.start(folder / "bus"); !started) return started;
    musicBusAddress() = bus.address();
    const bool passed = underXvfb(drive, folder);
    musicBusAddress().clear();
    return passed ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
}

TEST_F(DashboardExpansionXvfbTests, EachRefusalLeavesTheExpansionAndSaysWhyWhereItShould) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-refusals", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheRefusals, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, AFilesTileOpensTheFilesPage) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-files", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheFilesTile, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, AnAcceptedClipboardTileOpensTheClipboardPage) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-clipboard-tile", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheClipboardTile, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, TheAppsEntryRowsAddButtonTakesAPressOnItsDiscAlone) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-apps-entry", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheAppsEntryRow, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, AnOrderWrittenElsewhereShowsItsNoticeIsReloadedAndDragsWorkAgain) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-order", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheArrangementRecovery, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, BelowZeroHalvesRoundAwayFromZero) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-weather", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheWeather, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, TheNotesCardStandsWholeOnBothScreens) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-notes-sizes",
                                                      tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheNotesAtBothSizes, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, TheCompactWeatherTileCarriesTheDataCreditAsALinkOfItsOwn) {
    // In a run of its own: it reads the credit's accessible interface, which
    // Qt Quick no longer gives once an earlier test's application has ended.
    tessory::app::testing::inAFreshRun([] {
        const tessory::testing::TemporaryDirectory folder("tessory-dashboard-weather-tile",
                                                          tessory::testing::Backing::privateChain);
        EXPECT_TRUE(homeUnderXvfb(driveTheWeatherTile, folder.path())) << "see the failures above";
    });
}

TEST_F(DashboardExpansionXvfbTests, TheHomeLaysItsCardsOutAtANarrowAMiddleAndAFullWidth) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-widths", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheWidths, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, ThePluginsOnTheBoardAreTheUnifiedCardsLogosAndCollapseFromItsHeader) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-plugins", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveThePluginsOnTheBoard, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, AnExpansionTheHomeCanNoLongerEnlargeStillDrawsItsDetail) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-shrunk", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheShrunkExpansion, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, ThePluginsInForceStayTheUnifiedCardInAFrameTheHomeCanNoLongerEnlarge) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-shrunk-plugins", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheShrunkPlugins, folder.path())) << "see the failures above";
}

TEST_F(DashboardExpansionXvfbTests, AnInstallingUpdateHoldsTheClipboardAndFilesCards) {
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-installing", tessory::testing::Backing::privateChain);
    EXPECT_TRUE(homeUnderXvfb(driveTheInstallingUpdate, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
