// The panel window hands file drags to the coordinator's drag host, never to
// the views: a drag the host takes is answered with a copy and opens the
// tray, one it refuses is ignored, and leaving ends it. Runs the real window
// on the offscreen platform in a child, so the test process holds no
// application object.

#include "App/Surface/support/SurfaceFakes.hpp"
#include "Surface/model/PanelModel.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

int dragInWindow() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    int argc = 1;
    char name[] = "drag";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    int failures = 0;
    const auto expect = [&failures](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };

    testing::CoordinatorWorld world;
    std::unique_ptr<PanelModel> panelModel;
    PreviewSurfacePanel* window = nullptr;
    world.displays.records = {testing::FakeDisplays::screen(1, 0, 1280, 800)};
    PreviewPanelCoordinator::Dependencies dependencies;
    dependencies.scheduler = &world.scheduler;
    dependencies.displays = &world.displays;
    dependencies.makePanel = [&](PreviewPanelCoordinator& coordinator) {
        auto made = std::make_unique<PreviewSurfacePanel>(coordinator, *panelModel);
        window = made.get();
        return made;
    };
    PreviewPanelCoordinator coordinator(std::move(dependencies));
    panelModel = std::make_unique<PanelModel>(coordinator.surfaceModel(), PanelModel::Actions{});
    coordinator.prepareInitialSurface();
    coordinator.request(boundary::SurfaceRequest::showPresence(), boundary::SurfaceMotionPreference::reduceMotion,
                        boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
    world.scheduler.advance(1s);
    expect(window != nullptr, "the panel exists");
    if (window == nullptr) return 1;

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
        QCoreApplication::sendEvent(window, &event);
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
    QCoreApplication::sendEvent(window, &leave);
    expect(!host.active(), "leaving ends the drag");
    expect(coordinator.surfaceModel().contentMode() == SurfaceContentMode::nook, "the content comes back");
    // As the application ends: the panel closed, then the panel model, before
    // the coordinator and the surface model it owns.
    coordinator.closePanel();
    panelModel.reset();
    return failures == 0 ? 0 : 1;
}

TEST(PreviewSurfacePanelDragTests, TheWindowHandsFileDragsToTheHost) {
    EXPECT_EXIT(std::exit(dragInWindow()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app
