// The keyboard as a user presses it: under a virtual X server of its own,
// xdotool holds a key down on the real panel window while the pointer leaves
// the open panel (it stays open until the key goes up), and presses Escape
// twice on a settings sub-page (a level back each time, the panel staying
// open). The GUI runs in a child process.

#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using boundary::SurfaceStage;
using tessory::testing::expect;
using tessory::testing::runXdotool;
using tessory::testing::waitUntil;

int driveTheKeys(const std::filesystem::path& folder) {
    return testing::driveTheControlCenter(folder, "keys", [](testing::RealPanelSession& session) {
        auto& model = session.model();
        auto& world = session.world;
        // The panel takes the keyboard as a click on it would give it.
        session.coordinator.request(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                                    boundary::SurfaceMotionPreference::reduceMotion,
                                    boundary::PreviewSurfaceInteractionOrigin::assistiveActivation);
        waitUntil([&] { return session.window->isActive(); }, "the panel has the keyboard");
        world.displays.mouse = {640, 795};
        world.scheduler.advance(100ms);

        // A key held while the pointer leaves: the panel stays until it goes up.
        expect(runXdotool({"keydown", "a"}), "xdotool held a key");
        waitUntil([&] { return session.window->hasActiveKeyPress(); }, "the held key is recorded");
        world.displays.mouse = {640, 40};
        world.scheduler.advance(600ms);
        expect(model.state().stage == SurfaceStage::controlCenter, "a held key keeps the panel open");
        expect(runXdotool({"keyup", "a"}), "xdotool released the key");
        waitUntil([&] { return !session.window->hasActiveKeyPress(); }, "the release is recorded");
        world.scheduler.advance(600ms);
        expect(model.state().stage == SurfaceStage::presence, "released, the exit collapses the panel");

        // Escape a level at a time, the panel staying open.
        world.displays.mouse = {640, 795};
        session.coordinator.openProductPage("moduleSettings");
        world.scheduler.advance(1s);
        waitUntil([&] { return session.window->isActive(); }, "the page has the keyboard");
        expect(runXdotool({"key", "Escape"}), "xdotool pressed Escape");
        waitUntil([&] { return model.productPage() == "settings"; }, "Escape leaves the sub-page for the settings");
        expect(runXdotool({"key", "Escape"}), "xdotool pressed Escape again");
        waitUntil([&] { return model.productPage() == "home"; }, "then the settings for the home");
        expect(model.state().stage == SurfaceStage::controlCenter, "and the panel stays open");
    });
}

TEST(PreviewSurfacePanelKeysXvfbTests, AHeldKeyKeepsThePanelOpenAndEscapeGoesBackALevelAtATime) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheKeys, "tessory-panel-keys", {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
