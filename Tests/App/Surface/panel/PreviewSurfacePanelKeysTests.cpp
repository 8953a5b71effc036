// The panel window's own handling of the keyboard and the mouse, on the
// real window (offscreen platform, in a child): a key held while the panel
// has the keyboard holds a pointer exit until it is released; Escape leaves a
// page a level at a time before any view sees it; Space acts only on the
// focused expand control, and never with a modifier.

#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"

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
    const tessory::testing::ChildGuiApplication application("keys");
    KeysChild child;

    testing::RealPanelSession session;
    auto& model = session.model();
    auto& world = session.world;
    if (!session.openPresence()) return 1;

    // Space: only for the focused expand control, plain.
    sendKey(*session.window, QEvent::KeyPress, Qt::Key_Space);
    sendKey(*session.window, QEvent::KeyRelease, Qt::Key_Space);
    child.expect(model.state().stage == SurfaceStage::presence, "Space without a focused control does nothing");
    session.coordinator.setFocusedShellControl(boundary::SurfaceFocusTarget::expand);
    sendKey(*session.window, QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier);
    sendKey(*session.window, QEvent::KeyRelease, Qt::Key_Space, Qt::ShiftModifier);
    child.expect(model.state().stage == SurfaceStage::presence, "Shift-Space does nothing");
    sendKey(*session.window, QEvent::KeyPress, Qt::Key_Space);
    sendKey(*session.window, QEvent::KeyRelease, Qt::Key_Space);
    world.scheduler.advance(1s);
    child.expect(model.state().stage == SurfaceStage::controlCenter, "Space on the expand control expands");

    session.coordinator.openProductPage("moduleSettings");
    world.scheduler.advance(1s);
    child.expect(model.productPage() == "moduleSettings", "the module settings are open");

    // Escape, a level at a time: the sub-page to the settings, then home.
    sendKey(*session.window, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9);
    sendKey(*session.window, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 9);
    child.expect(model.productPage() == "settings", "Escape leaves the sub-page for the settings: " + model.productPage());
    sendKey(*session.window, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9);
    sendKey(*session.window, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 9);
    child.expect(model.productPage() == "home", "then the settings for the home: " + model.productPage());
    child.expect(model.state().stage == SurfaceStage::controlCenter, "and the panel stays open");

    // A key held while the panel has the keyboard holds a pointer exit; the
    // offscreen window is active once asked.
    session.window->requestActivate();
    QCoreApplication::processEvents();
    child.expect(session.window->isActive(), "the panel has the keyboard");
    world.displays.mouse = {640, 795};
    world.scheduler.advance(100ms);
    sendKey(*session.window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38);
    child.expect(session.window->hasActiveKeyPress(), "the key counts as held");
    world.displays.mouse = {640, 40};
    world.scheduler.advance(1s);
    child.expect(model.state().stage == SurfaceStage::controlCenter, "a held key keeps the panel open");
    sendKey(*session.window, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38);
    world.scheduler.advance(1s);
    child.expect(model.state().stage == SurfaceStage::presence, "released, the exit collapses it");
    return child.failures == 0 ? 0 : 1;
}

TEST(PreviewSurfacePanelKeysTests, TheWindowRunsEscapeSpaceAndTheHeldKeyRecord) {
    EXPECT_EXIT(std::exit(keysInWindow()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app
