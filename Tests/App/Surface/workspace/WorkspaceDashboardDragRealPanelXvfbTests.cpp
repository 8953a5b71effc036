// A card drag in the real panel window: under a virtual X server of its own,
// the coordinator opens the control centre on the home page, the arrangement
// is unlocked, and xdotool drags the weather card onto the music card. The
// panel's own window (its root moved by the window's origin, its event
// handling, its hover rules) lets the drag start, keeps the panel open while it
// runs, and the drop lands in the defaults. The GUI runs in a child process.

#include "App/Surface/support/RealPanel.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/model/PanelModel.hpp"
#include "Surface/model/WorkspaceModel.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::onPath;

int driveTheRealPanel(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "panel-drag";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();

    const auto config = folder / "config";
    auto preferences = std::make_shared<product::ProductPreferenceStore>(
        std::make_shared<platform::UserDefaults>(config, "tessory.mac.stable"));
    testing::CoordinatorWorld world;
    std::unique_ptr<PanelModel> panelModel;
    PreviewSurfacePanel* window = nullptr;
    auto dependencies = testing::realPanelDependencies(world, panelModel, window);
    dependencies.preferences = preferences;
    PreviewPanelCoordinator coordinator(std::move(dependencies));
    PanelModel::Actions actions;
    actions.settings.preferences = preferences;
    panelModel = std::make_unique<PanelModel>(coordinator.surfaceModel(), std::move(actions));

    const auto pump = [&] {
        for (int round = 0; round < 10; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            world.executor.runUntilIdle();
            world.scheduler.advance(20ms);
        }
    };
    const auto waitFor = [&](const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what, [&] {
            world.executor.runUntilIdle();
            world.scheduler.advance(20ms);
        });
    };
    if (!testing::openControlCenter(world, coordinator, window)) {
        expect(false, "the panel exists");
        return 1;
    }
    waitFor([&] { return window->isExposed(); }, "the panel is shown");
    coordinator.openProductPage("home");
    world.scheduler.advance(1s);

    const auto card = [&](const char* module) -> QQuickItem* {
        QQuickItem* found = nullptr;
        waitFor([&] {
            found = findItem(window->contentItem(), QStringLiteral("tessory.workspace.card.") + module);
            return found && found->isVisible() && found->width() > 0;
        }, std::string("the card of ") + module);
        return found;
    };
    const auto centre = [&](const char* module) {
        QQuickItem* item = card(module);
        return item ? window->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint())
                    : QPoint();
    };
    const auto xdotool = [&](const std::string& arguments) {
        expect(std::system(("xdotool " + arguments).c_str()) == 0, "xdotool " + arguments);
    };
    // Each pointer step returns once the panel's window has its event.
    tessory::testing::MouseDeliveries mouse(*window);
    const auto advance = [&] {
        world.executor.runUntilIdle();
        world.scheduler.advance(20ms);
    };
    const auto moveTo = [&](QPoint at) { mouse.moveTo(at, "the panel", advance); };
    const auto press = [&] { mouse.press(1, "the panel", advance); };
    const auto release = [&] { mouse.release(1, "the panel", advance); };
    auto& workspace = *panelModel->workspace();
    const auto order = [&] { return workspace.values().value("order").toStringList(); };

    // A card's centre once the home holds still: the panel may still be
    // laying it out (a busy machine plans it more than once, and unlocking
    // the arrangement takes the promotion's slot away), so the centre counts
    // only once two frames drawn after it was read still show it there.
    const auto settledCentre = [&](const char* module) {
        QPoint seen(-1, -1);
        int framesSince = 0;
        const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++framesSince; });
        waitFor([&] {
            QQuickItem* item = findItem(window->contentItem(), QStringLiteral("tessory.workspace.card.") + module);
            if (!item || !item->isVisible() || item->width() <= 0) {
                seen = QPoint(-1, -1);
                return false;
            }
            const QPoint now =
                window->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
            if (now != seen) {
                seen = now;
                framesSince = 0;
            }
            if (framesSince >= 2) return true;
            window->update();
            return false;
        }, std::string("the card of ") + module + " holds still");
        QObject::disconnect(counting);
        return seen;
    };

    const auto before = order();
    moveTo(centre("weather"));
    workspace.toggleArrangement();
    pump();
    expect(workspace.values().value("arrangementUnlocked").toBool(), "the arrangement is unlocked");
    waitFor([&] { return findItem(window->contentItem(), "tessory.workspace.reorder.weather") != nullptr; },
            "the weather card's drag surface");
    const QPoint weather = settledCentre("weather");
    const QPoint music = settledCentre("music");
    moveTo(weather);

    // Escape reaches the drag in the panel's window and cancels it. The X
    // server hands xdotool's events over in its own time: each effect is
    // waited for, not read at once.
    press();
    moveTo(weather + QPoint(6, 0));
    moveTo(music);
    waitFor([&] { return order() != before; }, "the order is previewed");
    xdotool("key Escape");
    waitFor([&] { return order() == before; }, "Escape shows the earlier order");
    release();
    waitFor([&] { return !workspace.values().value("moduleDragInFlight").toBool(); }, "the cancelled drag ended");
    moveTo(weather);

    press();
    moveTo(weather + QPoint(6, 0));
    waitFor([&] { return workspace.values().value("moduleDragInFlight").toBool(); },
            "the drag starts in the panel's window");
    expect(coordinator.surfaceModel().workspaceHoverExitTransactionInFlight(), "the drag holds the panel open");
    moveTo(music);
    release();
    auto after = before;
    after.swapItemsAt(before.indexOf("weather"), before.indexOf("music"));
    waitFor([&] { return !workspace.values().value("moduleDragInFlight").toBool(); }, "the drag ended");
    waitFor([&] { return order() == after; }, "the drop shows weather after music");
    std::vector<std::string> expected;
    for (const auto& module : after) expected.push_back(module.toStdString());
    expect(platform::UserDefaults(config, "tessory.mac.stable").stringArray("dev2.workspace.moduleOrder.v1") == expected,
           "the defaults hold the new order");
    expect(coordinator.surfaceModel().state().stage == boundary::SurfaceStage::controlCenter,
           "the panel stayed open through the drag");
    // The panel model reads the coordinator's surface model as it goes, so
    // it goes first, with the panel closed.
    coordinator.closePanel();
    panelModel.reset();
    return tessory::testing::xvfbChildFailures();
}

TEST(WorkspaceDashboardDragRealPanelXvfbTests, ACardIsDraggedInThePanelsOwnWindow) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-panel-drag");
    EXPECT_TRUE(tessory::testing::underXvfb(driveTheRealPanel, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
