// A press while the panel's window shrinks to its outline, as a user makes
// it: under a virtual X server of its own, the open control centre collapses
// to the strip, whose outline is drawn at once while the window keeps the
// open frame until the outline rests (the test's scheduler holds it there as
// long as it likes). xdotool presses the strip during that wait, then presses
// it once more just before the window shrinks, the server placing that press
// against the open frame and the panel reading it only after the shrink; both
// must reach the strip drawn under the pointer. And the screen between the
// server's move of the window and the panel's next frame still shows the
// strip where it is drawn. The GUI runs in a child process.

#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"

#include <QMouseEvent>
#include <QStringList>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using boundary::SurfaceStage;
using tessory::testing::expect;
using tessory::testing::runXdotool;
using tessory::testing::waitUntil;

std::string text(const QRect& rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
        std::to_string(rect.height());
}

// Counts the left releases the panel's window is handed.
class Releases final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ++count;
        return false;
    }
};

// The screen's colours in `rect` as the X server holds them now, read on a
// connection of its own (the root's 24 bits of each 32-bit pixel: the fourth
// byte is no colour of the screen).
std::vector<std::uint8_t> screenPixels(const QRect& rect) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::vector<std::uint8_t> pixels;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto* reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(rect.x()),
                          static_cast<std::int16_t>(rect.y()), static_cast<std::uint16_t>(rect.width()),
                          static_cast<std::uint16_t>(rect.height()), ~0u),
            nullptr);
        if (reply != nullptr) {
            const auto* data = xcb_get_image_data(reply);
            const int length = xcb_get_image_data_length(reply);
            for (int at = 0; at < length; ++at)
                if (at % 4 != 3) pixels.push_back(data[at]);
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return pixels;
}

// Every request the panel's Qt connection holds has been carried out by the
// server, without the panel handling an event or drawing a frame.
void serverCaughtUp() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    expect(x11 != nullptr, "the panel runs on X");
    if (x11 == nullptr) return;
    std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
}

int pressWhileTheWindowShrinks(const std::filesystem::path& folder) {
    return testing::driveTheControlCenter(folder, "shrink", [](testing::RealPanelSession& session) {
        auto& coordinator = session.coordinator;
        auto& world = session.world;
        auto& model = session.model();
        PreviewSurfacePanel& window = *session.window;
        Releases releases;
        window.installEventFilter(&releases);
        const auto outlineMoving = [&] { return window.property("outlineMoving").toBool(); };

        // Two frames drawn from now: what changed is on the screen.
        const auto drawnAgain = [&] {
            int frames = 0;
            const auto counting = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
            waitUntil([&] {
                window.update();
                return frames >= 2;
            }, "two frames drawn");
            QObject::disconnect(counting);
        };
        // The control centre open and at rest: its window holds the open
        // contour and nothing is on its way.
        const auto openAtRest = [&] {
            coordinator.request(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                                boundary::SurfaceMotionPreference::reduceMotion,
                                boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
            world.scheduler.advance(1s);
            world.executor.runAll();
            waitUntil([&] { return window.isExposed() && !outlineMoving(); }, "the open panel at rest");
            drawnAgain();
            return window.geometry();
        };
        // Collapsed to the strip: its outline drawn, the window still the
        // open one; where the strip's centre is on the screen.
        const auto collapsed = [&](const QRect& open) {
            coordinator.request(boundary::SurfaceRequest::request(SurfaceStage::presence),
                                boundary::SurfaceMotionPreference::reduceMotion,
                                boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
            world.executor.runAll();
            expect(model.state().stage == SurfaceStage::presence, "collapsed to the strip");
            expect(window.geometry() == open, "the window waits with the open frame: " + text(window.geometry()));
            expect(outlineMoving(), "the outline is on its way");
            drawnAgain();
            const QRect strip = window.mask().boundingRect();
            expect(!strip.isEmpty() && strip.width() < open.width() / 2, "the window's shape is the strip: " + text(strip));
            return strip.translated(window.geometry().topLeft());
        };
        // A click ends once the panel has its release.
        const auto released = [&](int before) {
            waitUntil([&] { return releases.count > before; }, "the panel has the release");
        };
        const auto opened = [&] { return model.state().stage != SurfaceStage::presence; };

        // During the wait: the press lands on the strip and opens the panel.
        QRect open = openAtRest();
        QRect strip = collapsed(open);
        QPoint centre = strip.center();
        int before = releases.count;
        expect(runXdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}),
               "xdotool clicked the strip");
        released(before);
        expect(opened(), "a click on the strip while the window waits to shrink opens the panel");

        // Pressed just before the shrink: the server has placed the press
        // against the open frame (xdotool ends once the server carried it
        // out), and the panel reads it after the window took the strip's.
        open = openAtRest();
        strip = collapsed(open);
        centre = strip.center();
        expect(runXdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "mousedown", "1"}),
               "xdotool pressed on the strip");
        world.scheduler.advance(1s);
        expect(window.geometry() != open && !outlineMoving(), "the window shrank to the strip: " + text(window.geometry()));
        before = releases.count;
        expect(runXdotool({"mouseup", "1"}), "xdotool released");
        released(before);
        expect(opened(), "a press read after the shrink still lands on the strip drawn under it and opens the panel");

        // Between the server's move of the window and the panel's next
        // frame, the screen shows the strip where it was drawn.
        open = openAtRest();
        // The pointer away from the strip, so that it stays as it is drawn.
        expect(runXdotool({"mousemove", "0", "0"}), "xdotool moved the pointer away");
        strip = collapsed(open);
        const auto drawn = screenPixels(strip);
        world.scheduler.advance(1s);
        expect(window.geometry() != open, "the window shrank: " + text(window.geometry()));
        serverCaughtUp();
        const auto moved = screenPixels(strip);
        expect(!drawn.empty() && moved == drawn, "the strip stays where it is drawn while the window moves");
        drawnAgain();
        expect(screenPixels(strip) == drawn, "and the next frame draws it there again");
    });
}

TEST(PreviewSurfacePanelShrinkXvfbTests, APressWhileTheWindowShrinksReachesTheStripDrawnUnderIt) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(pressWhileTheWindowShrinks, "tessory-panel-shrink", {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
