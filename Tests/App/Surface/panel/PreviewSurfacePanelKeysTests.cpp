// The panel window's own handling of the keyboard and the mouse, on the
// real window (offscreen platform, in a child): a key held while the panel
// has the keyboard holds a pointer exit until it is released; Escape leaves a
// page a level at a time before any view sees it; Space acts only on the
// focused expand control, and never with a modifier.

#include "App/Surface/support/RealPanel.hpp"
#include "Surface/model/PanelModel.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using boundary::SurfaceStage;

struct KeysChild {
    int failures = 0;
    void expect(bool holds, const std::string& what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what.c_str());
            ++failures;
        }
    }
};

void sendKey(QWindow& window, QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         quint32 scanCode = 9) {
    QKeyEvent event(type, code, modifiers, scanCode, 0, 0);
    QCoreApplication::sendEvent(&window, &event);
}

int keysInWindow() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    int argc = 1;
    char name[] = "keys";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    KeysChild child;

    testing::CoordinatorWorld world;
    std::unique_ptr<PanelModel> panelModel;
    PreviewSurfacePanel* window = nullptr;
    PreviewPanelCoordinator coordinator(testing::realPanelDependencies(world, panelModel, window));
    panelModel = std::make_unique<PanelModel>(coordinator.surfaceModel(), PanelModel::Actions{});
    auto& model = coordinator.surfaceModel();
    coordinator.prepareInitialSurface();
    coordinator.request(boundary::SurfaceRequest::showPresence(), boundary::SurfaceMotionPreference::reduceMotion,
                        boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
    world.scheduler.advance(1s);
    if (window == nullptr) return 1;

    // Space: only for the focused expand control, plain.
    sendKey(*window, QEvent::KeyPress, Qt::Key_Space);
    sendKey(*window, QEvent::KeyRelease, Qt::Key_Space);
    child.expect(model.state().stage == SurfaceStage::presence, "Space without a focused control does nothing");
    coordinator.setFocusedShellControl(boundary::SurfaceFocusTarget::expand);
    sendKey(*window, QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier);
    sendKey(*window, QEvent::KeyRelease, Qt::Key_Space, Qt::ShiftModifier);
    child.expect(model.state().stage == SurfaceStage::presence, "Shift-Space does nothing");
    sendKey(*window, QEvent::KeyPress, Qt::Key_Space);
    sendKey(*window, QEvent::KeyRelease, Qt::Key_Space);
    world.scheduler.advance(1s);
    child.expect(model.state().stage == SurfaceStage::controlCenter, "Space on the expand control expands");

    coordinator.openProductPage("moduleSettings");
    world.scheduler.advance(1s);
    child.expect(model.productPage() == "moduleSettings", "the module settings are open");

    // Escape, a level at a time: the sub-page to the settings, then home.
    sendKey(*window, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9);
    sendKey(*window, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 9);
    child.expect(model.productPage() == "settings", "Escape leaves the sub-page for the settings: " + model.productPage());
    sendKey(*window, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9);
    sendKey(*window, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 9);
    child.expect(model.productPage() == "home", "then the settings for the home: " + model.productPage());
    child.expect(model.state().stage == SurfaceStage::controlCenter, "and the panel stays open");

    // A key held while the panel has the keyboard holds a pointer exit; the
    // offscreen window is active once asked.
    window->requestActivate();
    QCoreApplication::processEvents();
    child.expect(window->isActive(), "the panel has the keyboard");
    world.displays.mouse = {640, 795};
    world.scheduler.advance(100ms);
    sendKey(*window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38);
    child.expect(window->hasActiveKeyPress(), "the key counts as held");
    world.displays.mouse = {640, 40};
    world.scheduler.advance(1s);
    child.expect(model.state().stage == SurfaceStage::controlCenter, "a held key keeps the panel open");
    sendKey(*window, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38);
    world.scheduler.advance(1s);
    child.expect(model.state().stage == SurfaceStage::presence, "released, the exit collapses it");

    coordinator.closePanel();
    panelModel.reset();
    return child.failures == 0 ? 0 : 1;
}

TEST(PreviewSurfacePanelKeysTests, TheWindowRunsEscapeSpaceAndTheHeldKeyRecord) {
    EXPECT_EXIT(std::exit(keysInWindow()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app
