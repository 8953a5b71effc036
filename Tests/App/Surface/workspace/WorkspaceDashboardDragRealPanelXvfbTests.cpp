// A card drag in the real panel window: under a virtual X server of its own,
// the coordinator opens the control centre on the home page, the arrangement
// is unlocked, and xdotool drags the weather card onto the music card. The
// panel's own window (its root moved by the window's origin, its event
// handling, its hover rules) lets the drag start, keeps the panel open while it
// runs, and the drop lands in the defaults. The GUI runs in a child process.

#include "App/Surface/support/DashboardCardsAtRest.hpp"
#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"

#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using tessory::testing::expect;
using tessory::testing::findItem;

int driveTheRealPanel(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("panel-drag");

    const auto config = folder / "config";
    testing::RealPanelSession session(testing::preferencesIn(config));
    const auto pump = [&] {
        for (int round = 0; round < 10; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            session.advance();
        }
    };
    if (!session.showHome()) return 1;

    const auto card = [&](const char* module) -> QQuickItem* {
        QQuickItem* found = nullptr;
        session.waitFor(
            [&] {
                found = findItem(session.window->contentItem(), QStringLiteral("tessory.workspace.card.") + module);
                return found && found->isVisible() && found->width() > 0;
            },
            std::string("the card of ") + module);
        return found;
    };
    const auto centre = [&](const char* module) {
        QQuickItem* item = card(module);
        return item
            ? session.window->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint())
            : QPoint();
    };
    const auto xdotool = [&](const std::string& arguments) {
        expect(std::system(("xdotool " + arguments).c_str()) == 0, "xdotool " + arguments);
    };
    // Each pointer step returns once the panel's window has its event.
    tessory::testing::MouseDeliveries mouse(*session.window);
    const auto advance = [&] { session.advance(); };
    const auto moveTo = [&](QPoint at) { mouse.moveTo(at, "the panel", advance); };
    const auto press = [&] { mouse.press(1, "the panel", advance); };
    const auto release = [&] { mouse.release(1, "the panel", advance); };
    auto& workspace = *session.panelModel->workspace();
    const auto order = [&] { return workspace.values().value("order").toStringList(); };

    // A card's centre once the home holds still: the panel may still be
    // laying it out (a busy machine plans it more than once, and unlocking
    // the arrangement takes the promotion's slot away), so the centre counts
    // only once two frames drawn after it was read still show it there.
    const auto settledCentre = [&](const char* module) {
        QPoint seen(-1, -1);
        int framesSince = 0;
        const auto counting = QObject::connect(session.window, &QQuickWindow::frameSwapped, [&] { ++framesSince; });
        session.waitFor(
            [&] {
                QQuickItem* item =
                    findItem(session.window->contentItem(), QStringLiteral("tessory.workspace.card.") + module);
                if (!item || !item->isVisible() || item->width() <= 0) {
                    seen = QPoint(-1, -1);
                    return false;
                }
                const QPoint now = session.window->mapToGlobal(
                    item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
                if (now != seen) {
                    seen = now;
                    framesSince = 0;
                }
                if (framesSince >= 2) return true;
                session.window->update();
                return false;
            },
            std::string("the card of ") + module + " holds still");
        QObject::disconnect(counting);
        return seen;
    };

    const auto before = order();
    moveTo(centre("weather"));
    workspace.toggleArrangement();
    pump();
    expect(workspace.values().value("arrangementUnlocked").toBool(), "the arrangement is unlocked");
    session.waitFor(
        [&] { return findItem(session.window->contentItem(), "tessory.workspace.reorder.weather") != nullptr; },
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
    session.waitFor([&] { return order() != before; }, "the order is previewed");
    xdotool("key Escape");
    session.waitFor([&] { return order() == before; }, "Escape shows the earlier order");
    release();
    session.waitFor([&] { return !workspace.values().value("moduleDragInFlight").toBool(); },
                    "the cancelled drag ended");
    // The cards glide back to the earlier order; the next press waits for
    // the weather card to rest there, as a person would.
    session.waitFor([&] { return tessory::testing::dashboardCardsAtRest(session.window->contentItem()); },
                    "the cards rest after the cancel");
    const QPoint weatherAgain = settledCentre("weather");
    moveTo(weatherAgain);

    press();
    // The drag begins once the pointer has gone past the start distance; on
    // a loaded machine the X server may hand a step over as fewer moves, so
    // the pointer goes on a few pixels at a time until the drag has begun.
    const auto dragging = [&] { return workspace.values().value("moduleDragInFlight").toBool(); };
    for (int step = 1; step <= 4 && !dragging(); ++step) {
        moveTo(weatherAgain + QPoint(6 * step, 0));
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (!dragging() && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            session.advance();
        }
    }
    session.waitFor(dragging, "the drag starts in the panel's window");
    expect(session.coordinator.surfaceModel().workspaceHoverExitTransactionInFlight(), "the drag holds the panel open");
    moveTo(music);
    release();
    auto after = before;
    after.swapItemsAt(before.indexOf("weather"), before.indexOf("music"));
    session.waitFor([&] { return !workspace.values().value("moduleDragInFlight").toBool(); }, "the drag ended");
    session.waitFor([&] { return order() == after; }, "the drop shows weather after music");
    std::vector<std::string> expected;
    for (const auto& module : after) expected.push_back(module.toStdString());
    expect(platform::UserDefaults(config, "tessory.mac.stable").stringArray("dev2.workspace.moduleOrder.v1") == expected,
           "the defaults hold the new order");
    expect(session.coordinator.surfaceModel().state().stage == boundary::SurfaceStage::controlCenter,
           "the panel stayed open through the drag");
    return tessory::testing::xvfbChildFailures();
}

TEST(WorkspaceDashboardDragRealPanelXvfbTests, ACardIsDraggedInThePanelsOwnWindow) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheRealPanel, "tessory-panel-drag", {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
