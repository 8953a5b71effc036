#pragma once
// Finding and pressing the real panel's items as a user does, with the
// pointer through xdotool, while a task runtime of the test's own (the one
// its controllers run on) is run dry beside the panel's world at each round
// of a wait.

#include "App/Surface/support/DashboardCardsAtRest.hpp"
#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <QQuickItem>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace tessory::app::testing {

struct RealPanelPointer {
    RealPanelSession& session;
    platform::ManualTaskRuntime& runtime;

    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what, [this] {
            runtime.runUntilIdle();
            session.advance();
        });
    }

    // The item once it is visible, enabled and laid out; null (a failure
    // noted) when it never is.
    QQuickItem* shown(const char* name) {
        QQuickItem* found = nullptr;
        waitFor(
            [&] {
                found = tessory::testing::findItem(session.window->contentItem(), QString::fromLatin1(name));
                return found && found->isVisible() && found->isEnabled() && found->width() > 0;
            },
            name);
        return found;
    }

    // A click at the item's centre once the cards rest (a card still moving
    // would take the press for the place it is leaving).
    void click(QQuickItem* item) {
        waitFor([&] { return tessory::testing::dashboardCardsAtRest(session.window->contentItem()); },
                "the cards rest before a press");
        // And the item itself: a row of a list that has just appeared may still slide into its place,
        // and on a loaded machine the press reaches the window after it moved on.
        QRectF last;
        auto since = std::chrono::steady_clock::now();
        waitFor(
            [&] {
                const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                if (now != last) {
                    last = now;
                    since = std::chrono::steady_clock::now();
                }
                // Three frames of the panel without a move.
                return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(50);
            },
            "the item rests before a press");
        const QPoint at =
            session.window->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        tessory::testing::expect(std::system(("xdotool mousemove " + std::to_string(at.x()) + " " +
                                              std::to_string(at.y()) + " click 1")
                                                 .c_str()) == 0,
                                 "xdotool pressed at the item");
    }
};

} // namespace tessory::app::testing
