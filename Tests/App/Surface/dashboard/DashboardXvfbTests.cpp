// The dashboard's home as the user sees it: under a virtual X server of its
// own, HomePage.qml (the dashboard home) is shown over a real panel model; every module's
// card is drawn, and xdotool expands the weather card through its show-all button and
// collapses it again. The GUI runs in a child process, so the test process
// never holds an application object. With TESSORY_SHELL_SCREENSHOTS set, the
// home and the expanded cards are saved there as PNG files in both languages.

#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "App/Surface/support/DashboardCardsAtRest.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::underXvfb;
using tessory::testing::onPath;

using namespace std::chrono_literals;

struct HomeStart {
    explicit HomeStart(const std::filesystem::path& folder)
        : notesProvider(std::make_shared<notes::testing::ScriptedNotesProvider>()),
          model(boundary::PreviewSurfaceState::initial(), nullptr, nullptr) {
        // The notes as the application makes them, over a stand-in of the
        // notes service and a quick-note store of the test's own: the card
        // then shows its field's placeholder and its save button.
        PanelModel::Actions actions;
        actions.notes.makeController = [this, notesFolder = folder / "notes"] {
            return notes::WorkspaceNotesController::create(
                {runtime.runtime, notesProvider, storage::QuickNoteStore(notesFolder), true});
        };
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        // The home as the panel shows it: the control centre at rest, so the
        // promotion slot draws the built-in promotion as it does there.
        boundary::SurfaceRenderedMotionValue rest;
        rest.expansion = 1;
        rest.targetStage = boundary::SurfaceStage::controlCenter;
        rest.isVisible = true;
        model.renderedMotion().update(rest);
        tessory::testing::showPage(view, panel.get(), QUrl("qrc:/tessory/Views/pages/HomePage.qml"), 900, 560);
        waitFor([this] { return view.isExposed(); }, "the home page is shown");
    }
    ~HomeStart() {
        view.setSource({});
        panel.reset();
    }

    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        // The notes' reads and writes run as they come.
        return tessory::testing::waitUntil(condition, what, [this] { runtime.runUntilIdle(); });
    }

    QQuickItem* item(const QString& name) {
        QQuickItem* found = nullptr;
        waitFor([&] {
            found = findItem(view.rootObject(), name);
            return found != nullptr && found->isVisible() && found->width() > 0;
        }, "item " + name.toStdString());
        return found;
    }

    void click(const QString& name) {
        QQuickItem* target = item(name);
        if (!target) return;
        QCoreApplication::processEvents();
        const QPointF point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        const QPoint global = view.mapToGlobal(point.toPoint());
        const std::string command =
            "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click 1";
        expect(std::system(command.c_str()) == 0, "xdotool ran for " + name.toStdString());
    }

    void save(const std::string& name) {
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            model.setProductLanguage(language);
            panel->dashboard()->setShown(true);
            rest(name + " is saved");
            for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto suffix = language == product::ProductLanguage::english ? "-en" : "-zh";
            const auto file = std::filesystem::path(folder) / (name + suffix + ".png");
            expect(view.grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
        }
        model.setProductLanguage(product::ProductLanguage::english);
    }

    QString textOf(const QString& name) {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    QString expanded() { return panel->dashboard()->values().value("expandedModule").toString(); }
    // Once no card glides to its new place any more (a new expansion moves
    // the cards for 0.2 s).
    void rest(const std::string& what) {
        waitFor([&] { return tessory::testing::dashboardCardsAtRest(view.rootObject()); }, what);
    }

    platform::ManualTaskRuntime runtime;
    std::shared_ptr<notes::testing::ScriptedNotesProvider> notesProvider;
    PreviewSurfaceModel model;
    std::unique_ptr<PanelModel> panel;
    QQuickView view;
};

int driveTheHome(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "dashboard-home";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    HomeStart start(folder);
    expect(start.panel->dashboard()->values().value("shown").toBool(), "the dashboard says it is shown");

    // Every module of the board has its card (the accounts only with their
    // plug-in, which takes the plugins in); the applications have the dock.
    // Only the notes carry a heading row (16 high, under the card's padding
    // of 10); the others have no title row, their actions lying over the
    // body's top-trailing corner; the files' and clipboard's content starts
    // 18 under the body's top; the plugins are the unified card's panel,
    // with their heading.
    const auto within = [&](const QString& child, const QString& module) {
        QQuickItem* card = findItem(start.view.rootObject(), "tessory.workspace.card." + module);
        QQuickItem* found = card ? findItem(card, child) : nullptr;
        return found && found->isVisible() ? found->mapRectToItem(card, found->boundingRect()) : QRectF();
    };
    for (const char* module : {"user", "music", "weather", "notes", "files", "clipboard", "plugins"}) {
        const QString raw = QString::fromLatin1(module);
        QQuickItem* card = start.item("tessory.workspace.card." + raw);
        expect(card != nullptr && card->height() > 0, std::string("the card of ") + module + " is drawn");
        // A tile (too little room for the card) draws its own title.
        if (!card || card->property("presentation").toString() != "normal") continue;
        const QRectF heading = within("tessory.workspace.heading." + raw, raw);
        if (raw == "notes") {
            expect(heading.height() == 16 && heading.top() == 10, "the notes' heading row, 16 high at 10");
            expect(start.textOf("tessory.workspace.title.notes") == "Notes", "the heading reads Notes");
            const QRectF copy = within("tessory.workspace.notes.quick-copy", raw);
            expect(copy.isValid() && copy.right() <= card->width() - 12 + 0.5 && copy.top() >= 10,
                   "the quick copy ends the heading row");
            // The quick note's empty field says what it is for, and its save
            // button stands under it beside the clear.
            expect(start.textOf("tessory.workspace.notes.quick-placeholder") == "Jot something down…",
                   "the empty quick note shows its placeholder");
            QQuickItem* save = start.item("tessory.workspace.notes.quick-save");
            expect(save && save->property("label").toString() == "Save to Notes" &&
                       !within("tessory.workspace.notes.quick-save", raw).isNull(),
                   "the quick note's save button is drawn in the card");
        } else {
            expect(heading.isNull(), std::string("no heading row on ") + module);
            expect(within("tessory.workspace.title." + raw, raw).isNull(), std::string("no title on ") + module);
        }
    }
    for (const char* module : {"weather", "files", "clipboard"}) {
        const QString raw = QString::fromLatin1(module);
        QQuickItem* card = start.item("tessory.workspace.card." + raw);
        if (!card || card->property("presentation").toString() != "normal") continue;
        const QRectF showAll = within("tessory.workspace." + raw + ".show-all", raw);
        expect(showAll.isValid() && std::abs(showAll.top() - 10) < 0.5 &&
                   std::abs(showAll.right() - (card->width() - 12)) < 0.5,
               std::string("the show-all of ") + module + " lies in the body's top-trailing corner");
    }
    for (const char* module : {"files", "clipboard"}) {
        const QString raw = QString::fromLatin1(module);
        QQuickItem* card = start.item("tessory.workspace.card." + raw);
        if (!card || card->property("presentation").toString() != "normal") continue;
        const QRectF body = within("tessory.workspace.card-body." + raw, raw);
        expect(std::abs(body.top() - 28) < 0.5, std::string("the content of ") + module + " starts 18 under the body's top");
    }
    expect(start.item("tessory.workspace.plugin-open") != nullptr, "the plugins' panel has its heading");

    expect(start.item("tessory.workspace.apps.dock") != nullptr, "the applications' dock is drawn");
    // An empty clipboard's way to its page is its list's one entry: at the
    // top of the tile, which fills the card, centred across it.
    if (QQuickItem* open = start.item("tessory.clipboard.home.open")) {
        QQuickItem* tile = findItem(start.view.rootObject(), "tessory.clipboard.home.preview");
        const QRectF way = open->mapRectToScene(open->boundingRect());
        const QRectF whole = tile ? tile->mapRectToScene(tile->boundingRect()) : QRectF();
        expect(tile && std::abs(way.top() - whole.top()) < 1 && std::abs(way.center().x() - whole.center().x()) < 1,
               "the empty clipboard's way stands at the top of its tile, centred across it (" +
                   std::to_string(way.top()) + "," + std::to_string(way.center().x()) + " in " +
                   std::to_string(whole.top()) + "," + std::to_string(whole.center().x()) + ")");
    }
    start.save("dashboard-home");
    start.click("tessory.workspace.weather.show-all");
    start.waitFor([&] { return start.expanded() == "weather"; }, "the weather card expands");
    start.rest("the cards rest at the expansion");
    QQuickItem* collapse = start.item("tessory.workspace.collapse.weather");
    expect(collapse != nullptr, "the expanded card offers its collapse button");
    expect(findItem(start.view.rootObject(), "tessory.workspace.weather.show-all") == nullptr ||
               !findItem(start.view.rootObject(), "tessory.workspace.weather.show-all")->isVisible(),
           "the expanded card no longer offers show-all");
    QQuickItem* card = start.item("tessory.workspace.card.weather");
    expect(card && card->property("presentation").toString() == "expanded", "the card is drawn expanded");
    // Expanded, the actions stand in a row of their own, 18 high, at the
    // trailing edge; the body starts under it.
    const QRectF collapseFrame = within("tessory.workspace.collapse.weather", "weather");
    expect(std::abs(collapseFrame.center().y() - 19) < 0.5 && std::abs(collapseFrame.right() - (card->width() - 12)) < 0.5,
           "the collapse ends the action row");
    expect(std::abs(within("tessory.workspace.card-body.weather", "weather").top() - 34) < 0.5,
           "the expanded body starts under the action row");
    // The detail is at least the module's least of 420, through which the
    // card scrolls.
    if (QQuickItem* detail = start.item("tessory.workspace.weather.detail"); detail && card) {
        expect(detail->height() >= 420 - 0.5,
               "the weather detail is at least 420 high (" + std::to_string(detail->height()) + ")");
    }

    start.save("dashboard-weather-expanded");
    start.click("tessory.workspace.collapse.weather");
    start.waitFor([&] { return start.expanded().isEmpty(); }, "the weather card collapses");
    start.rest("the cards rest after the collapse");
    expect(start.item("tessory.workspace.weather.show-all") != nullptr, "show-all is back");

    // Each card of the board expands into its detail and collapses again.
    for (const char* module : {"user", "music", "weather", "notes", "files", "clipboard", "plugins"}) {
        const QString raw = QString::fromLatin1(module);
        expect(start.panel->dashboard()->requestExpansion(raw), std::string("the card of ") + module + " expands");
        QQuickItem* expandedCard = start.item("tessory.workspace.card." + raw);
        start.waitFor([&] { return expandedCard = findItem(start.view.rootObject(), "tessory.workspace.card." + raw),
                                   expandedCard && expandedCard->property("presentation").toString() == "expanded"; },
                      std::string("the card of ") + module + " is drawn expanded");
        start.rest(std::string("the cards rest beside ") + module);
        expect(start.item("tessory.workspace.collapse." + raw) != nullptr, std::string("collapse for ") + module);
        if (raw == "weather") expect(start.item("tessory.workspace.weather.detail") != nullptr, "the weather detail");
        if (raw == "music") {
            expect(start.item("tessory.workspace.music.detail") != nullptr, "the music detail");
            // No player connected yet: the detail says what connecting
            // allows and offers it, never an empty card.
            expect(!start.textOf("tessory.workspace.music.prompt").isEmpty(), "the music detail's prompt");
            expect(start.item("tessory.workspace.music.connect") != nullptr, "the music detail's connect button");
            start.save("dashboard-music-expanded");
        }
        if (raw == "notes") start.save("dashboard-notes-expanded");
        // A tile beside the expanded card: its glyph and title padded 6 at
        // the side and 4 at the top, its status on one line under them.
        for (const char* other : {"user", "music", "weather", "notes", "files", "clipboard", "plugins"}) {
            const QString name = QString::fromLatin1(other);
            QQuickItem* tile = findItem(start.view.rootObject(), "tessory.workspace.card." + name);
            if (!tile || tile->property("presentation").toString() != "compact") continue;
            const QRectF row = within("tessory.workspace.tile-row." + name, name);
            expect(row.isValid() && std::abs(row.left() - 6) < 0.5 && std::abs(row.top() - 4) < 0.5,
                   std::string("the tile of ") + other + " is padded 6 and 4");
            QQuickItem* status = findItem(tile, "tessory.workspace.compact-status." + name);
            expect(!status || !status->isVisible() || status->property("lineCount").toInt() <= 1,
                   std::string("the status of ") + other + " takes one line");
            if (status && status->isVisible()) {
                const double bottom = status->mapRectToItem(tile, status->boundingRect()).bottom();
                expect(bottom <= tile->height() - 4 + 0.5, std::string("the status of ") + other + " ends " +
                                                                std::to_string(tile->height() - bottom) +
                                                                " above the tile's bottom, within its padding of 4");
            }
        }
        expect(start.panel->dashboard()->requestExpansion(""), std::string("the card of ") + module + " collapses");
        start.rest(std::string("the cards rest after ") + module);
    }

    // The dock's add button opens the picker over the catalogue.
    start.click("tessory.workspace.apps.dock-add");
    expect(start.item("tessory.workspace.apps.search") != nullptr, "the picker offers its search");
    // The picker stands over the cards' room, as high as its header and
    // detail within 12 less than that room (at most 350), 4 above the dock:
    // no taller, so it reaches over no card with nothing of its own there,
    // but for its top edge, which never crosses a card's title row (the
    // top 30 of the card): it then stands 4 above that card.
    if (QQuickItem* picker = start.item("tessory.workspace.apps.dock-picker")) {
        QQuickItem* dashboard = findItem(start.view.rootObject(), "tessory.workspace.dashboard");
        QQuickItem* dock = findItem(start.view.rootObject(), "tessory.workspace.apps.dock");
        QQuickItem* detail = findItem(picker, "tessory.workspace.apps.detail");
        const double room = dashboard && dock ? dashboard->height() - dock->height() - 8 - 7 : 0;
        const double content = detail ? 14 + 32 + 12 + detail->implicitHeight() + 14 : 0;
        const double most = std::min(std::max(room - 12, 0.0), 350.0);
        const double shown = picker->height();
        const double top = picker->mapRectToScene(picker->boundingRect()).top();
        std::vector<std::pair<std::string, double>> cardTops;
        for (const char* module : {"user", "music", "weather", "notes", "files", "clipboard", "plugins", "accounts"}) {
            QQuickItem* card = findItem(start.view.rootObject(), "tessory.workspace.card." + QString::fromLatin1(module));
            if (card && card->isVisible() && card->height() > 0)
                cardTops.emplace_back(module, card->mapRectToScene(card->boundingRect()).top());
        }
        expect(cardTops.size() >= 4, "the cards under the picker are found");
        bool overAGap = false;
        for (const auto& [module, cardTop] : cardTops) {
            expect(top <= cardTop + 0.5 || top >= cardTop + 30 - 0.5,
                   "the picker's top edge (" + std::to_string(top) + ") stands clear of the titles of " + module +
                       " (its top at " + std::to_string(cardTop) + ")");
            overAGap = overAGap || std::abs(top - (cardTop - 4)) < 0.5;
        }
        expect(dashboard && dock && detail && shown <= most + 0.5 &&
                   (std::abs(shown - std::min(content, most)) < 0.5 || (overAGap && shown > content)),
               "the picker is as high as its content within 12 less than the cards' room, at most 350, or reaches "
               "4 above a row of cards (" + std::to_string(shown) + ", content " + std::to_string(content) + ")");
        const QRectF below = dock ? dock->mapRectToScene(dock->boundingRect()) : QRectF();
        expect(std::abs(picker->mapRectToScene(picker->boundingRect()).bottom() - (below.top() - 4)) < 0.5,
               "the picker stands 4 above the dock");
    }
    start.save("dashboard-dock-picker");

    // A home too short for any card is not an empty one: the empty prompt
    // waits for a board without modules and without the dock.
    const auto prompt = [&] {
        QQuickItem* found = findItem(start.view.rootObject(), "tessory.workspace.empty");
        return found != nullptr && found->isVisible();
    };
    start.panel->workspace()->setModuleEnabled(QStringLiteral("apps"), false); // no dock under the cards
    start.view.resize(900, 30);
    start.waitFor([&] { return start.panel->dashboard()->lastPlanInsufficient(); },
                  "the short home has no room for its cards");
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    expect(!prompt(), "a short home does not ask for modules");
    start.view.resize(900, 560);
    for (const char* module : {"user", "music", "weather", "notes", "apps", "files", "clipboard", "plugins"}) {
        start.panel->workspace()->setModuleEnabled(QString::fromLatin1(module), false);
    }
    start.waitFor(prompt, "the home without modules asks for them");
    expect(start.item("tessory.workspace.manage-modules") != nullptr, "the prompt offers the module settings");
    // The prompt follows the language it is read in, also when that changes
    // while it is shown.
    const struct {
        product::ProductLanguage language;
        const char* prompt;
        const char* button;
    } prompts[] = {
        {product::ProductLanguage::simplifiedChinese, "请到设置启用模块", "管理模块"},
        {product::ProductLanguage::english, "Enable modules in Settings", "Manage modules"},
    };
    for (const auto& row : prompts) {
        start.model.setProductLanguage(row.language);
        for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QQuickItem* empty = start.item("tessory.workspace.empty");
        QString shown;
        if (empty) {
            for (QQuickItem* child : empty->childItems())
                if (child->property("text").isValid() && !child->property("text").toString().isEmpty())
                    shown = child->property("text").toString();
        }
        expect(shown == QString::fromUtf8(row.prompt), "the empty prompt reads " + std::string(row.prompt) +
                                                           " (" + shown.toStdString() + ")");
        QQuickItem* manage = start.item("tessory.workspace.manage-modules");
        expect(manage && manage->property("label").toString() == QString::fromUtf8(row.button),
               "the module settings button reads " + std::string(row.button));
    }
    start.save("dashboard-empty");
    return tessory::testing::xvfbChildFailures();
}


TEST(DashboardXvfbTests, EveryModulesCardIsDrawnAndOneExpandsAndCollapses) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-home");
    EXPECT_TRUE(underXvfb(driveTheHome, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
