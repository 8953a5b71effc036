// The panel window hands file drags to the coordinator's drag host, never to
// the views: a drag the host takes is answered with a copy and opens the
// tray, one it refuses is ignored, and leaving ends it. The window covers
// only the strip at rest and only the open contour once open, with the views'
// root and every point it hands on in the envelope's coordinates. Runs the
// real window on the offscreen platform in a child, so the test process
// holds no application object.

#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/panel/SurfacePanelWindowFit.hpp"
#include "Surface/panel/SurfaceQtDisplays.hpp"

#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

int dragInWindow() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    const tessory::testing::ChildGuiApplication application("drag");
    int failures = 0;
    const auto expect = [&failures](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };

    testing::RealPanelSession session;
    auto& coordinator = session.coordinator;
    const bool made = session.openPresence();
    expect(made, "the panel exists");
    if (!made) return 1;

    // Only drags of files that end in ".take" are taken, anywhere on the panel.
    auto& host = coordinator.fileDragHost();
    host.canReceiveFiles = [] { return true; };
    host.containsDragLocation = [](double, double) { return true; };
    host.acceptsDrag = [](const SurfaceFileDragHost::Paths& paths) {
        return paths.size() == 1 && paths.front().ends_with(".take");
    };
    host.dropTarget = [](const SurfaceFileDragHost::Paths&, double, double) {
        return std::optional(WorkspaceNativeFileDropTarget::files());
    };

    const auto drag = [&](const char* path, QEvent::Type type) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromUtf8(path))});
        QDragEnterEvent enter(QPoint(640, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QDragMoveEvent move(QPoint(640, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QDropEvent& event = type == QEvent::DragEnter ? static_cast<QDropEvent&>(enter) : move;
        QCoreApplication::sendEvent(session.window, &event);
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    };

    expect(!drag("/home/u/notes.txt", QEvent::DragEnter), "a drag the host refuses is ignored");
    expect(!host.active(), "a refused drag never starts");
    expect(drag("/home/u/report.take", QEvent::DragEnter), "a drag the host takes is answered with a copy");
    expect(host.active(), "the drag started");
    expect(coordinator.fileDragHoldsSurface(), "the coordinator holds the surface for the drag");
    expect(coordinator.surfaceModel().contentMode() == SurfaceContentMode::tray, "the tray shows");
    expect(drag("/home/u/report.take", QEvent::DragMove), "moving keeps the copy");
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(session.window, &leave);
    expect(!host.active(), "leaving ends the drag");
    expect(coordinator.surfaceModel().contentMode() == SurfaceContentMode::nook, "the content comes back");
    return failures == 0 ? 0 : 1;
}

int windowCoversWhatShows() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    const tessory::testing::ChildGuiApplication application("fit");
    int failures = 0;
    const auto expect = [&failures](bool holds, const std::string& what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what.c_str());
            ++failures;
        }
    };
    const auto text = [](const QRect& rect) {
        return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
               std::to_string(rect.height());
    };

    testing::RealPanelSession session;
    auto& coordinator = session.coordinator;
    auto& world = session.world;
    const bool made = session.openPresence();
    if (!made) return 1;
    // The shrink waits for the contour to rest.
    const auto settle = [&] {
        world.scheduler.advance(1s);
        world.executor.runAll();
    };
    settle();

    const QRect envelope = SurfaceQtCoordinateSpace::current().toQt(session.window->frame()).toAlignedRect();
    const QRect atRest = session.window->geometry();
    expect(envelope.contains(atRest), "the window lies in the envelope: " + text(atRest) + " in " + text(envelope));
    expect(atRest.width() < envelope.width() / 2 && atRest.height() < envelope.height() / 2,
           "at rest the window covers the strip only: " + text(atRest) + " of " + text(envelope));
    expect(atRest.top() == envelope.top(), "it hangs from the envelope's top edge");
    auto* root = session.window->rootObject();
    expect(root != nullptr && root->size() == QSizeF(envelope.size()), "the views keep the envelope's size");
    expect(root != nullptr && root->position() == -QPointF(atRest.topLeft() - envelope.topLeft()),
           "shifted so that nothing moves on screen");
    expect(session.window->maskBounds() == QSizeF(envelope.size()), "the contour is laid out on the envelope");

    // A press at the strip's centre, in the window's own coordinates, is on
    // the contour once it is carried into the envelope's.
    const QPointF centre(envelope.width() / 2.0 - (atRest.left() - envelope.left()), 8);
    QMouseEvent press(QEvent::MouseButtonPress, centre, session.window->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(session.window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, session.window->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(session.window, &release);
    expect(coordinator.surfaceModel().state().stage != boundary::SurfaceStage::presence,
           "the click on the strip's centre is admitted and opens the surface");

    const auto currentEnvelope = [&] {
        return SurfaceQtCoordinateSpace::current().toQt(session.window->frame()).toAlignedRect();
    };
    coordinator.request(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                        boundary::SurfaceMotionPreference::reduceMotion,
                        boundary::PreviewSurfaceInteractionOrigin::assistiveActivation);
    world.scheduler.advance(1s);
    settle();
    // Open, the window covers the open contour with its margin, not the
    // envelope: the contour is all that is drawn and takes input.
    const QRect open = session.window->geometry();
    const QRect shape = session.window->mask().boundingRect();
    constexpr int margin = SurfacePanelWindowFit::kMargin;
    expect(open.width() > atRest.width() && open.height() > atRest.height(),
           "open, the window grew with the contour: " + text(open) + " from " + text(atRest));
    expect(currentEnvelope().contains(open) && open.height() < currentEnvelope().height() * 3 / 4,
           "and not the envelope: " + text(open) + " of " + text(currentEnvelope()));
    expect(QRect(QPoint(0, 0), open.size()).contains(shape) && open.height() <= shape.bottom() + 1 + margin + 1,
           "the open contour and its margin: " + text(shape) + " in " + text(open));
    expect(root != nullptr && root->position() == -QPointF(open.topLeft() - currentEnvelope().topLeft()),
           "the views stay where the envelope puts them");
    // What a reader of the window (a screen test's probe) asks before it
    // trusts a point on the panel to stay where it is.
    const auto outlineMoving = [&] { return session.window->property("outlineMoving").toBool(); };
    expect(!outlineMoving(), "an open contour at rest with its window is no outline on its way");
    // Its engine makes the expanded content between the panel's frames, and
    // finishes it with the event loop alone (the page's type comes from the
    // engine's loading thread).
    expect(dynamic_cast<SurfaceFrameIncubation*>(session.window->engine()->incubationController()) != nullptr,
           "the panel's engine incubates between its frames");
    const auto homeShown = [&] {
        return root != nullptr && root->findChild<QQuickItem*>(QStringLiteral("tessory.workspace.home")) != nullptr &&
            session.window->engine()->incubationController()->incubatingObjectCount() == 0;
    };
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !homeShown() && std::chrono::steady_clock::now() < deadline;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    expect(homeShown(), "the home page is made");

    coordinator.request(boundary::SurfaceRequest::request(boundary::SurfaceStage::presence),
                        boundary::SurfaceMotionPreference::reduceMotion,
                        boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
    world.executor.runAll();
    expect(coordinator.surfaceModel().state().stage == boundary::SurfaceStage::presence, "back at the strip");
    expect(session.window->geometry() == open, "collapsing keeps the window until the contour rests");
    // The strip is drawn at once, but the window is still to shrink: a click
    // the display server places against the open frame would reach the views
    // after the shrink, as far off as the window's edge moved.
    expect(outlineMoving(), "the outline is on its way while the window waits to shrink to the strip");
    settle();
    expect(session.window->geometry() == atRest, "then it covers the strip again: " + text(session.window->geometry()));
    expect(!outlineMoving(), "and the outline is at rest");
    return failures == 0 ? 0 : 1;
}

TEST(PreviewSurfacePanelDragTests, TheWindowCoversTheStripAtRestAndTheOpenContourOnceOpen) {
    EXPECT_EXIT(std::exit(windowCoversWhatShows()), ::testing::ExitedWithCode(0), "");
}

TEST(PreviewSurfacePanelDragTests, TheWindowHandsFileDragsToTheHost) {
    EXPECT_EXIT(std::exit(dragInWindow()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app
