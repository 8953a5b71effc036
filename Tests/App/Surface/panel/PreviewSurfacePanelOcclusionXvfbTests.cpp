// The real panel window covered and losing the keyboard, under a virtual X
// server of its own: xdotool unmaps the panel (the server stops exposing it:
// covered) and the surface is no longer visible, maps it again and it is;
// while the own account's sign-in waits for its code, another window taking
// the keyboard collapses the control centre to the strip. The GUI runs in a
// child process.

#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"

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
using tessory::testing::runXdotool;
using tessory::testing::waitUntil;

int coverAndUncover(const std::filesystem::path& folder) {
    return testing::driveTheControlCenter(folder, "occlusion", [](testing::RealPanelSession& session) {
        auto& model = session.model();
        waitUntil([&] { return model.productSurfaceVisible(); }, "the surface is visible");
        const auto id = QString::number(session.window->winId());

        expect(runXdotool({"windowunmap", "--sync", id}), "xdotool unmapped the panel");
        waitUntil([&] { return !model.productSurfaceVisible(); }, "a covered panel is not visible");
        expect(model.state().stage == SurfaceStage::controlCenter, "covering changes no stage");
        expect(runXdotool({"windowmap", "--sync", id}), "xdotool mapped the panel again");
        waitUntil([&] { return model.productSurfaceVisible(); }, "exposed again, it is visible");

        // The own sign-in waits for its code on the open profile; the panel has
        // the keyboard, then another window takes it.
        model.updateWorkspaceFacts([](auto& facts) { facts.userProfilePresented = true; });
        UserAccountStateFacts state;
        state.present = true;
        state.phase = UserAccountPhase::awaitingCode;
        model.setUserAccountState(state);
        session.coordinator.request(boundary::SurfaceRequest::request(SurfaceStage::controlCenter),
                                    boundary::SurfaceMotionPreference::reduceMotion,
                                    boundary::PreviewSurfaceInteractionOrigin::assistiveActivation);
        waitUntil([&] { return session.window->isActive(); }, "the panel has the keyboard");
        QWindow other;
        other.setGeometry(100, 300, 200, 120);
        other.show();
        other.requestActivate();
        waitUntil(
            [&] {
                session.world.scheduler.advance(50ms);
                return model.state().stage == SurfaceStage::presence;
            },
            "losing the keyboard during the sign-in collapses the panel");
    });
}

TEST(PreviewSurfacePanelOcclusionXvfbTests, ACoveredPanelIsNotVisibleAndLosingTheKeyboardDuringTheSignInCollapsesIt) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(coverAndUncover, "tessory-panel-occlusion", {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
