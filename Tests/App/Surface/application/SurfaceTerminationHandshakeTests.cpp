// The termination handshake as the application wires it, over the real
// coordinator and panel model on the manual clock: a workspace that refuses,
// a diagnostics seal that is slow or never ends, and every way of asking
// again. The application is answered exactly once, at the latest 0.5 s after
// sealing began.

#include "App/Surface/support/CoordinatorTest.hpp"
#include "Surface/application/SurfaceTerminationWiring.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/SchedulerManual.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using Reply = ApplicationTermination::Reply;
using testing::FakeDisplays;
using testing::FakePanel;

class SurfaceTerminationHandshakeTests : public testing::CoordinatorTest {
protected:
    std::unique_ptr<ApplicationTermination> termination;
    std::vector<std::string> steps;
    std::function<void()> sealCompletion;
    int replies = 0;

    void SetUp() override {
        CoordinatorTest::SetUp();
        SurfaceTerminationSeal seal;
        seal.recordSealingEvent = [this] { steps.push_back("sealing"); };
        // Slow: the session finishes only when the test says so.
        seal.finishDiagnostics = [this](std::function<void()> completion) {
            steps.push_back("finish diagnostics");
            sealCompletion = std::move(completion);
        };
        termination = std::make_unique<ApplicationTermination>(
            surfaceTerminationDependencies(*coordinator, scheduler, std::move(seal), [this] {
                steps.push_back("reply");
                ++replies;
            }));
        launch();
    }
};

TEST_F(SurfaceTerminationHandshakeTests, WorkspaceVetoShowsHomeAndLeavesTheApplicationRunning) {
    coordinator->setProductNotchVisible(false);
    model().updateWorkspaceFacts([](auto& facts) { facts.moduleDragInFlight = true; });
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateCancel);
    // The notch is back and home is open, with reduced motion (settled within the call).
    EXPECT_TRUE(model().productNotchVisible());
    EXPECT_EQ(model().state().stage, SurfaceStage::controlCenter);
    EXPECT_FALSE(coordinator->frameTimerRunning());
    EXPECT_EQ(model().productPage(), "home");
    EXPECT_TRUE(model().productNotice()) << "the user is told what holds the workspace";
    EXPECT_FALSE(coordinator->surfaceInteractionStopped());
    EXPECT_FALSE(termination->prepared());
    scheduler.advance(5s);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(replies, 0);

    // Once the drag ends, the same way in terminates.
    model().updateWorkspaceFacts([](auto& facts) { facts.moduleDragInFlight = false; });
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    EXPECT_TRUE(coordinator->surfaceInteractionStopped());
    EXPECT_EQ(steps, (std::vector<std::string>{"sealing", "finish diagnostics"}));
}

TEST_F(SurfaceTerminationHandshakeTests, SlowSealIsCutOffAtTheDeadlineAndRepliesOnce) {
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(steps, (std::vector<std::string>{"sealing", "finish diagnostics"}));
    // Asking again (SIGTERM after the menu, the session's end) starts nothing new.
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    scheduler.advance(499ms);
    EXPECT_EQ(replies, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(replies, 1);
    // The seal finishing late, from another thread's completion, changes nothing.
    ASSERT_TRUE(sealCompletion);
    sealCompletion();
    executor.runAll();
    scheduler.advance(5s);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"sealing", "finish diagnostics", "reply"}));
}

TEST_F(SurfaceTerminationHandshakeTests, SealWithinTheDeadlineRepliesOnItsCompletion) {
    termination->shouldTerminate();
    scheduler.advance(200ms);
    sealCompletion();
    EXPECT_EQ(replies, 0) << "carried to the main executor first";
    executor.runAll();
    EXPECT_EQ(replies, 1);
    scheduler.advance(1s);
    EXPECT_EQ(replies, 1);
    // Requests after the reply change nothing either.
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    scheduler.advance(1s);
    EXPECT_EQ(replies, 1);
}

TEST_F(SurfaceTerminationHandshakeTests, ConfirmedInPanelQuitEntersTheSameHandshake) {
    coordinator->onConfirmedUserQuit = [this] { termination->shouldTerminate(); };
    coordinator->requestUserQuit();
    EXPECT_TRUE(steps.empty());
    coordinator->confirmUserQuit();
    EXPECT_EQ(steps, (std::vector<std::string>{"sealing", "finish diagnostics"}));
    scheduler.advance(500ms);
    EXPECT_EQ(replies, 1);
}

TEST_F(SurfaceTerminationHandshakeTests, EveryWayOfQuittingCommitsTheOneQuitConfirmation) {
    using State = UserQuitConfirmation::State;
    struct Case {
        const char* name;
        bool cardOpen; // the in-panel card was asked for before the system's quit
        bool refused; // the workspace holds the quit
        State expected;
    };
    const Case cases[] = {
        {"a signal with no card", false, false, State::committed},
        {"a signal while the card asks", true, false, State::committed},
        {"a refused signal with no card", false, true, State::inactive},
        {"a refused signal while the card asks", true, true, State::confirming},
    };
    for (const auto& testCase : cases) {
        termination.reset();
        coordinator.reset();
        SetUp();
        if (testCase.cardOpen) {
            coordinator->requestUserQuit();
            ASSERT_EQ(model().userQuitConfirmation().state, State::confirming) << testCase.name;
        }
        if (testCase.refused) {
            model().updateWorkspaceFacts([](auto& facts) { facts.moduleDragInFlight = true; });
        }
        termination->shouldTerminate();
        EXPECT_EQ(model().userQuitConfirmation().state, testCase.expected) << testCase.name;
        // A click on the card's quit changes nothing once committed.
        coordinator->confirmUserQuit();
        EXPECT_EQ(model().userQuitConfirmation().state, testCase.expected) << testCase.name;
    }
}

} // namespace
} // namespace tessory::app
