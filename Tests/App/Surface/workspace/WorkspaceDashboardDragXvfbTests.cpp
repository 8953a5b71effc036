// A card drag on the dashboard as the user makes it: under a virtual X server
// of its own, the home page is shown over a real panel model whose defaults
// live in a private folder, the arrangement is unlocked, and xdotool drags the
// weather card over the music card. The two change places on screen and in
// the stored defaults; a press moved less than the threshold starts no drag;
// Escape, or a release outside the window, ends a drag without storing
// anything. The GUI runs in a child process, so the test process never holds
// an application object.

#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::onPath;
using tessory::testing::underXvfb;

constexpr std::string_view kOrderKey = "dev2.workspace.moduleOrder.v1";

struct DragStart {
    explicit DragStart(const std::filesystem::path& folder)
        : config(folder / "config"), defaults(std::make_shared<platform::UserDefaults>(config, "tessory.mac.stable")),
          preferences(std::make_shared<product::ProductPreferenceStore>(defaults)),
          model(boundary::PreviewSurfaceState::initial(), preferences, nullptr) {
        PanelModel::Actions actions;
        actions.settings.preferences = preferences;
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        tessory::testing::showPage(view, panel.get(), QUrl("qrc:/tessory/Views/pages/HomePage.qml"), 900, 560);
        tessory::testing::waitUntil([this] { return view.isExposed(); }, "the home page is shown");
        view.requestActivate();
    }
    ~DragStart() {
        view.setSource({});
        panel.reset();
    }

    QQuickItem* item(const QString& name) {
        QQuickItem* found = nullptr;
        tessory::testing::waitUntil([&] {
            found = findItem(view.rootObject(), name);
            return found != nullptr && found->isVisible() && found->width() > 0;
        }, "item " + name.toStdString());
        return found;
    }
    // The centre of a card on the screen.
    QPoint centre(const QString& module) {
        QQuickItem* card = item("tessory.workspace.card." + module);
        if (!card) return {};
        return view.mapToGlobal(card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
    }
    QPointF place(const QString& module) {
        QQuickItem* card = item("tessory.workspace.card." + module);
        return card ? card->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
    }
    // Each returns once the view has the event: what the step did, or that
    // it did nothing, is then there to check.
    void xdotool(const std::string& arguments) {
        expect(std::system(("xdotool " + arguments).c_str()) == 0, "xdotool " + arguments);
    }
    void moveTo(QPoint at) { mouse.moveTo(at, "the home page"); }
    void press() { mouse.press(1, "the home page"); }
    void release() { mouse.release(1, "the home page"); }
    // With TESSORY_SHELL_SCREENSHOTS set, the view as it is now.
    void save(const std::string& name) {
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        for (int round = 0; round < 10; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto file = std::filesystem::path(folder) / (name + ".png");
        expect(view.grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
    }
    // How a card last went to its place: its glide's milliseconds and
    // whether it eased out (-1: no such card).
    std::pair<int, bool> glide(const QString& module) {
        QQuickItem* card = findItem(view.rootObject(), "tessory.workspace.card." + module);
        if (!card) return {-1, false};
        const auto motion = card->property("lastGlide").toMap();
        return {motion.value("milliseconds").toInt(), motion.value("easesOut").toBool()};
    }
    QStringList order() { return panel->workspace()->values().value("order").toStringList(); }
    bool dragging() { return panel->workspace()->values().value("moduleDragInFlight").toBool(); }
    // What another reader of the defaults finds.
    std::optional<std::vector<std::string>> stored() {
        return platform::UserDefaults(config, "tessory.mac.stable").stringArray(kOrderKey);
    }

    std::filesystem::path config;
    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<product::ProductPreferenceStore> preferences;
    PreviewSurfaceModel model;
    std::unique_ptr<PanelModel> panel;
    QQuickView view;
    tessory::testing::MouseDeliveries mouse{view};
};

QStringList swapped(QStringList order, const QString& a, const QString& b) {
    const auto i = order.indexOf(a);
    const auto j = order.indexOf(b);
    if (i >= 0 && j >= 0) order.swapItemsAt(i, j);
    return order;
}

std::vector<std::string> texts(const QStringList& list) {
    std::vector<std::string> out;
    for (const auto& text : list) out.push_back(text.toStdString());
    return out;
}

int driveTheDrag(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "dashboard-drag";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    DragStart start(folder);
    const auto before = start.order();
    expect(before.indexOf("weather") + 1 == before.indexOf("music"), "the weather card comes right before music");
    expect(!start.stored(), "nothing is stored yet");

    // Locked: no card carries a drag surface.
    start.item("tessory.workspace.card.weather");
    expect(findItem(start.view.rootObject(), "tessory.workspace.reorder.weather") == nullptr,
           "no drag surface while the arrangement is locked");
    start.panel->workspace()->toggleArrangement();
    expect(start.panel->workspace()->values().value("arrangementUnlocked").toBool(), "the arrangement is unlocked");
    expect(start.item("tessory.workspace.reorder.weather") != nullptr, "the weather card carries its drag surface");
    expect(findItem(start.view.rootObject(), "tessory.workspace.reorder.user") == nullptr,
           "the user card never carries one");

    const QPoint weather = start.centre("weather");
    const QPoint music = start.centre("music");
    const QPointF weatherPlace = start.place("weather");
    const QPointF musicPlace = start.place("music");
    expect(weatherPlace.x() < musicPlace.x() && weatherPlace.y() == musicPlace.y(), "weather is drawn left of music");

    // A press moved less than 3 points is no drag and stores nothing.
    start.moveTo(weather);
    start.press();
    start.moveTo(weather + QPoint(2, 0));
    expect(!start.dragging(), "2 points do not start a drag");
    start.release();
    expect(start.order() == before && !start.stored(), "a short press changes nothing");

    // Escape during a drag shows the earlier order at once and stores nothing.
    start.moveTo(weather);
    start.press();
    start.moveTo(weather + QPoint(6, 0));
    tessory::testing::waitUntil([&] { return start.dragging(); }, "6 points start the drag");
    expect(start.model.workspaceHoverExitTransactionInFlight(), "the pointer leaving does not collapse the panel mid-drag");
    start.moveTo(music);
    tessory::testing::waitUntil([&] { return start.order() == swapped(before, "weather", "music"); },
                       "over the music card the order is previewed");
    // The card the new order moves glides there (180 ms, in and out); the
    // dragged one follows the pointer unanimated.
    expect(start.glide("music") == std::pair{180, false}, "the music card glides to its new place");
    expect(start.glide("weather").first == 0, "the dragged card follows the pointer unanimated");
    start.xdotool("key Escape");
    tessory::testing::waitUntil([&] { return start.order() == before; }, "Escape shows the earlier order");
    start.release();
    tessory::testing::waitUntil([&] { return !start.dragging(); }, "the cancelled drag ends");
    expect(start.order() == before && !start.stored(), "the cancelled drag stored nothing");
    expect(!start.model.workspaceHoverExitTransactionInFlight(), "the ended drag no longer holds the panel open");

    // A release outside the window restores the order and stores nothing.
    start.moveTo(weather);
    start.press();
    start.moveTo(weather + QPoint(6, 0));
    start.moveTo(music);
    tessory::testing::waitUntil([&] { return start.order() == swapped(before, "weather", "music"); }, "the order is previewed again");
    start.moveTo(QPoint(music.x(), 760));
    start.release();
    tessory::testing::waitUntil([&] { return !start.dragging(); }, "the drag released outside ends");
    expect(start.order() == before && !start.stored(), "a drop outside stored nothing");

    // The drop on the music card: both change places on screen and in the defaults.
    start.moveTo(weather);
    start.press();
    start.moveTo(weather + QPoint(6, 0));
    expect(start.item("tessory.workspace.drop-placeholder") != nullptr, "the dragged card's place is marked");
    start.moveTo(music + QPoint(-40, 30));
    // The dragged card floats on its shadow; the others have none.
    expect(start.item("tessory.workspace.drag-shadow.weather") != nullptr, "the dragged card casts its shadow");
    if (auto* other = tessory::testing::findItem(start.view.rootObject(), "tessory.workspace.drag-shadow.music"))
        expect(!other->isVisible(), "a card left in place casts no drag shadow");
    start.save("dashboard-drag-en");
    start.moveTo(music);
    start.release();
    const auto after = swapped(before, "weather", "music");
    tessory::testing::waitUntil([&] { return !start.dragging(); }, "the drag ended");
    // The dropped card goes from under the pointer to its place eased out.
    expect(start.glide("weather") == std::pair{180, true}, "the dropped card glides to its place");
    tessory::testing::waitUntil(
        [&] {
            auto* shadow = findItem(start.view.rootObject(), "tessory.workspace.drag-shadow.weather");
            return shadow == nullptr || !shadow->isVisible();
        },
        "the dropped card lands without its shadow");
    tessory::testing::waitUntil([&] { return start.order() == after; }, "the order shows weather after music");
    tessory::testing::waitUntil([&] { return start.stored() == texts(after); }, "the defaults hold the new order");
    // The music card (the wider) starts where weather started; weather follows it.
    const bool changedPlaces = tessory::testing::waitUntil(
        [&] {
            return start.place("music") == weatherPlace && start.place("weather").y() == musicPlace.y() &&
                   start.place("weather").x() > start.place("music").x();
        },
        "the two cards changed places on screen");
    if (!changedPlaces)
        std::fprintf(stderr, "weather (%g, %g) was (%g, %g); music (%g, %g) was (%g, %g)\n", start.place("weather").x(),
                     start.place("weather").y(), weatherPlace.x(), weatherPlace.y(), start.place("music").x(),
                     start.place("music").y(), musicPlace.x(), musicPlace.y());
    return tessory::testing::xvfbChildFailures();
}

TEST(WorkspaceDashboardDragXvfbTests, ADragReordersTwoCardsAndEveryOtherEndStoresNothing) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-dashboard-drag");
    EXPECT_TRUE(underXvfb(driveTheDrag, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
