// The real panel window covered and losing the keyboard, under a virtual X
// server of its own: xdotool unmaps the panel (the server stops exposing it:
// covered) and the surface is no longer visible, maps it again and it is;
// while the own account's sign-in waits for its code, another window taking
// the keyboard collapses the control centre to the strip. The GUI runs in a
// child process.

#include "App/Surface/support/RealPanel.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/model/PanelModel.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using boundary::SurfaceStage;
using tessory::testing::expect;
using tessory::testing::onPath;
using tessory::testing::waitUntil;
namespace fs = std::filesystem;

bool runOcclusionXdotool(const QStringList& steps) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), steps);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

int coverAndUncover(const fs::path& folder) {
    for (const char* name : {"home", "cache", "config", "data"}) fs::create_directories(folder / name);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    int argc = 1;
    char name[] = "occlusion";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();

    testing::CoordinatorWorld world;
    std::unique_ptr<PanelModel> panelModel;
    PreviewSurfacePanel* window = nullptr;
    PreviewPanelCoordinator coordinator(testing::realPanelDependencies(world, panelModel, window));
    panelModel = std::make_unique<PanelModel>(coordinator.surfaceModel(), PanelModel::Actions{});
    auto& model = coordinator.surfaceModel();
    if (!testing::openControlCenter(world, coordinator, window)) {
        expect(false, "the panel exists");
        return 1;
    }
    waitUntil([&] { return window->isExposed(); }, "the panel is shown");
    waitUntil([&] { return model.productSurfaceVisible(); }, "the surface is visible");
    const auto id = QString::number(window->winId());

    expect(runOcclusionXdotool({"windowunmap", "--sync", id}), "xdotool unmapped the panel");
    waitUntil([&] { return !model.productSurfaceVisible(); }, "a covered panel is not visible");
    expect(model.state().stage == SurfaceStage::controlCenter, "covering changes no stage");
    expect(runOcclusionXdotool({"windowmap", "--sync", id}), "xdotool mapped the panel again");
    waitUntil([&] { return model.productSurfaceVisible(); }, "exposed again, it is visible");

    // The own sign-in waits for its code on the open profile; the panel has
    // the keyboard, then another window takes it.
    model.updateWorkspaceFacts([](auto& facts) { facts.userProfilePresented = true; });
    UserAccountStateFacts state;
    state.present = true;
    state.phase = UserAccountPhase::awaitingCode;
    model.setUserAccountState(state);
    coordinator.request(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                        boundary::SurfaceMotionPreference::reduceMotion,
                        boundary::PreviewSurfaceInteractionOrigin::assistiveActivation);
    waitUntil([&] { return window->isActive(); }, "the panel has the keyboard");
    QWindow other;
    other.setGeometry(100, 300, 200, 120);
    other.show();
    other.requestActivate();
    waitUntil(
        [&] {
            world.scheduler.advance(50ms);
            return model.state().stage == SurfaceStage::presence;
        },
        "losing the keyboard during the sign-in collapses the panel");

    coordinator.closePanel();
    panelModel.reset();
    return tessory::testing::xvfbChildFailures();
}

TEST(PreviewSurfacePanelOcclusionXvfbTests, ACoveredPanelIsNotVisibleAndLosingTheKeyboardDuringTheSignInCollapsesIt) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-panel-occlusion");
    EXPECT_TRUE(tessory::testing::underXvfb(coverAndUncover, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
