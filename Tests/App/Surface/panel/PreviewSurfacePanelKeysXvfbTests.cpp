// The keyboard as a user presses it: under a virtual X server of its own,
// xdotool holds a key down on the real panel window while the pointer leaves
// the open panel (it stays open until the key goes up), and presses Escape
// twice on a settings sub-page (a level back each time, the panel staying
// open). The GUI runs in a child process.

#include "App/Surface/support/RealPanel.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/model/PanelModel.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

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

bool runXdotool(const QStringList& steps) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), steps);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

int driveTheKeys(const fs::path& folder) {
    for (const char* name : {"home", "cache", "config", "data"}) fs::create_directories(folder / name);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    int argc = 1;
    char name[] = "keys";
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
    // The panel takes the keyboard as a click on it would give it.
    coordinator.request(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                        boundary::SurfaceMotionPreference::reduceMotion,
                        boundary::PreviewSurfaceInteractionOrigin::assistiveActivation);
    waitUntil([&] { return window->isActive(); }, "the panel has the keyboard");
    world.displays.mouse = {640, 795};
    world.scheduler.advance(100ms);

    // A key held while the pointer leaves: the panel stays until it goes up.
    expect(runXdotool({"keydown", "a"}), "xdotool held a key");
    waitUntil([&] { return window->hasActiveKeyPress(); }, "the held key is recorded");
    world.displays.mouse = {640, 40};
    world.scheduler.advance(600ms);
    expect(model.state().stage == SurfaceStage::controlCenter, "a held key keeps the panel open");
    expect(runXdotool({"keyup", "a"}), "xdotool released the key");
    waitUntil([&] { return !window->hasActiveKeyPress(); }, "the release is recorded");
    world.scheduler.advance(600ms);
    expect(model.state().stage == SurfaceStage::presence, "released, the exit collapses the panel");

    // Escape a level at a time, the panel staying open.
    world.displays.mouse = {640, 795};
    coordinator.openProductPage("moduleSettings");
    world.scheduler.advance(1s);
    waitUntil([&] { return window->isActive(); }, "the page has the keyboard");
    expect(runXdotool({"key", "Escape"}), "xdotool pressed Escape");
    waitUntil([&] { return model.productPage() == "settings"; }, "Escape leaves the sub-page for the settings");
    expect(runXdotool({"key", "Escape"}), "xdotool pressed Escape again");
    waitUntil([&] { return model.productPage() == "home"; }, "then the settings for the home");
    expect(model.state().stage == SurfaceStage::controlCenter, "and the panel stays open");

    coordinator.closePanel();
    panelModel.reset();
    return tessory::testing::xvfbChildFailures();
}

TEST(PreviewSurfacePanelKeysXvfbTests, AHeldKeyKeepsThePanelOpenAndEscapeGoesBackALevelAtATime) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-panel-keys");
    EXPECT_TRUE(tessory::testing::underXvfb(driveTheKeys, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
