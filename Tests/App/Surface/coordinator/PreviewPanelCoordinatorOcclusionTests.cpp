// The panel covered and uncovered, and the panel losing the keyboard: a
// covered panel is not visible (its pointer sampling stops) and comes back
// when exposed; with the notch hidden a report takes the surface away. Losing
// the keyboard collapses the control centre only while the own account's
// sign-in waits, and the pointer left where it was does not reopen it.

#include "App/Surface/support/CoordinatorTest.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

class PreviewPanelCoordinatorOcclusionTests : public testing::CoordinatorTest {
protected:
    // The profile on the home page with the own account's sign-in in `phase`.
    void signInOnTheProfile(UserAccountPhase phase) {
        model().updateWorkspaceFacts([](auto& facts) { facts.userProfilePresented = true; });
        UserAccountStateFacts state;
        state.present = true;
        state.phase = phase;
        model().setUserAccountState(state);
    }
};

TEST_F(PreviewPanelCoordinatorOcclusionTests, ACoveredPanelIsNotVisibleUntilItIsExposedAgain) {
    openControlCenter();
    ASSERT_TRUE(model().productSurfaceVisible());
    ASSERT_TRUE(coordinator->pointerSamplingRunning());

    coordinator->windowDidChangeOcclusionState(false);
    EXPECT_FALSE(model().productSurfaceVisible());
    EXPECT_FALSE(coordinator->pointerSamplingRunning()) << "a covered panel samples no pointer";
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter) << "covering changes no stage";

    coordinator->windowDidChangeOcclusionState(true);
    EXPECT_TRUE(model().productSurfaceVisible());
    EXPECT_TRUE(coordinator->pointerSamplingRunning());

    // A hidden panel is not made visible by an exposure report.
    panel->visible = false;
    coordinator->windowDidChangeOcclusionState(true);
    EXPECT_FALSE(model().productSurfaceVisible());
}

TEST_F(PreviewPanelCoordinatorOcclusionTests, WithTheNotchHiddenAReportTakesTheSurfaceAway) {
    openControlCenter();
    model().setProductNotchVisible(false);
    panel->visible = true; // as a late report finds it
    coordinator->windowDidChangeOcclusionState(true);
    EXPECT_FALSE(model().productSurfaceVisible());
    EXPECT_FALSE(panel->visible);
}

TEST_F(PreviewPanelCoordinatorOcclusionTests, LosingTheKeyboardCollapsesOnlyWhileTheOwnSignInWaits) {
    struct Case {
        const char* name;
        bool profile;
        UserAccountPhase phase;
        bool quitShown;
        SurfaceStage after;
    };
    const Case cases[] = {
        {"waiting for the code", true, UserAccountPhase::awaitingCode, false, SurfaceStage::presence},
        {"verifying", true, UserAccountPhase::verifying, false, SurfaceStage::presence},
        {"signed in", true, UserAccountPhase::signedIn, false, SurfaceStage::controlCenter},
        {"signed out", true, UserAccountPhase::signedOut, false, SurfaceStage::controlCenter},
        {"profile closed", false, UserAccountPhase::awaitingCode, false, SurfaceStage::controlCenter},
        {"quit asked", true, UserAccountPhase::awaitingCode, true, SurfaceStage::controlCenter},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        makeCoordinator();
        openControlCenter();
        if (entry.profile) {
            signInOnTheProfile(entry.phase);
        } else {
            UserAccountStateFacts state;
            state.present = true;
            state.phase = entry.phase;
            model().setUserAccountState(state);
        }
        if (entry.quitShown) coordinator->requestUserQuit();
        coordinator->windowDidResignKey();
        scheduler.advance(1s);
        EXPECT_EQ(model().state().stage, entry.after);
    }
}

TEST_F(PreviewPanelCoordinatorOcclusionTests, APointerLeftWhereItWasDoesNotReopenThePassivelyCollapsedStrip) {
    openControlCenter();
    signInOnTheProfile(UserAccountPhase::awaitingCode);
    coordinator->windowDidResignKey();
    scheduler.advance(1s);
    ASSERT_EQ(model().state().stage, SurfaceStage::presence);

    coordinator->pointerHoverChanged(true);
    scheduler.advance(1s);
    EXPECT_EQ(model().state().stage, SurfaceStage::presence) << "the pointer has not moved";

    displays.mouse = {kOnTheStrip.x + 3, kOnTheStrip.y};
    coordinator->pointerHoverChanged(true);
    scheduler.advance(1s);
    EXPECT_NE(model().state().stage, SurfaceStage::presence) << "a moved pointer opens it as before";
}

} // namespace
} // namespace tessory::app
