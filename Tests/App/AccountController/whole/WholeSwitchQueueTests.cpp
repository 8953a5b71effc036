// The click queue of the desktop switch through the whole controller: a click
// on another account while a switch runs is replayed when that switch ends,
// only while the click is at most 60 s of uptime old, and only while it is
// still the queued click (its nonce), so a replay that comes after newer
// clicks leaves them alone.

#include "App/AccountController/whole/WholeTestSupport.hpp"
#include "AccountController/switching/SwitchClickDecisions.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;
using Phase = app::ZudoRerazSurfaceState::Phase;

// Four saved accounts; a switch waits in the desktop's qualification until
// the test lets it go (or it is cancelled).
struct SwitchQueue {
    SwitchQueue() {
        harness.seedAccounts(accounts);
        controller = startController(harness);
        harness.desktop->holds.prepareAccessQualification = true;
    }
    // The switches still waiting end (cancelled), and nothing of theirs
    // outlives the test.
    ~SwitchQueue() {
        harness.desktop->holds.prepareAccessQualification = false;
        for (int round = 0; round < 100 && harness.desktop->preparations.pendingCount() > 0; ++round) {
            harness.desktop->preparations.failWith(platform::CancellationError());
            harness.drain();
        }
        harness.drain();
    }

    std::string seat(std::size_t index) const { return accounts[index].seatID(); }
    std::size_t switchesStarted() const {
        const auto log = harness.desktop->callLog();
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), "beginAccessSwitchQualification"));
    }
    // A switch to the first account runs; the second is clicked meanwhile,
    // which queues it and cancels the running switch.
    void clickDuringASwitch() {
        controller->switchDesktopAccount(seat(0));
        harness.drain();
        ASSERT_EQ(controller->state().phase, Phase::switching);
        ASSERT_EQ(switchesStarted(), 1u);
        controller->switchDesktopAccount(seat(1));
        ASSERT_EQ(controller->state().notice, std::optional<std::string>(app::kSelectionQueuedNotice));
        ASSERT_EQ(controller->state().manualSwitchTargetSeatID, std::optional<std::string>(seat(1)));
    }

    std::vector<app::ZudoRerazAccount> accounts = savedAccounts(4);
    ControllerHarness harness;
    std::shared_ptr<app::ZudoRerazAccountController> controller;
};

TEST(WholeSwitchQueueTests, AQueuedClickIsReplayedOnlyWithinSixtySecondsOfUptime) {
    struct Case {
        const char* name;
        std::function<void(platform::ManualClock&)> meanwhile;
        bool replayed;
    };
    const Case cases[] = {
        {"at once", [](platform::ManualClock&) {}, true},
        {"59 s later", [](platform::ManualClock& clock) { clock.advance(59s); }, true},
        {"60 s later", [](platform::ManualClock& clock) { clock.advance(60s); }, true},
        {"61 s later", [](platform::ManualClock& clock) { clock.advance(61s); }, false},
        {"the calendar moved two minutes, uptime did not",
         [](platform::ManualClock& clock) { clock.setWall(clock.wallNow() + 120s); }, true},
        {"two minutes asleep", [](platform::ManualClock& clock) { clock.sleep(120s); }, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SwitchQueue queue;
        queue.clickDuringASwitch();
        // Time passes before the cancelled switch has ended.
        testCase.meanwhile(queue.harness.runtime.clock);
        queue.harness.drain();

        const auto& state = queue.controller->state();
        if (testCase.replayed) {
            EXPECT_EQ(queue.switchesStarted(), 2u);
            EXPECT_EQ(state.phase, Phase::switching);
            EXPECT_EQ(state.manualSwitchTargetSeatID, std::optional<std::string>(queue.seat(1)));
        } else {
            EXPECT_EQ(queue.switchesStarted(), 1u);
            EXPECT_EQ(state.phase, Phase::idle);
            EXPECT_EQ(state.notice, std::optional<std::string>(app::kQueuedClickChangedNotice));
        }
    }
}

// The switch ends and its replay of the queued click is on its way when the
// user clicks a third account, which starts a switch of its own, and then a
// fourth, which is queued behind it. The late replay is no longer the queued
// click: it leaves the fourth queued, and that one is replayed in its turn.
TEST(WholeSwitchQueueTests, AReplayOvertakenByNewerClicksLeavesTheNewestQueued) {
    SwitchQueue queue;
    queue.clickDuringASwitch();
    auto& executor = queue.harness.runtime.executor;
    for (int step = 0; step < 10'000 && queue.controller->state().phase == Phase::switching; ++step) {
        ASSERT_TRUE(executor.runOne());
    }
    ASSERT_EQ(queue.controller->state().phase, Phase::idle);
    ASSERT_EQ(queue.switchesStarted(), 1u);

    queue.controller->switchDesktopAccount(queue.seat(2)); // starts at once: no switch runs
    ASSERT_EQ(queue.controller->state().phase, Phase::switching);
    queue.controller->switchDesktopAccount(queue.seat(3)); // queued behind it
    ASSERT_EQ(queue.controller->state().notice, std::optional<std::string>(app::kSelectionQueuedNotice));
    queue.harness.drain();

    const auto& state = queue.controller->state();
    EXPECT_EQ(queue.switchesStarted(), 3u); // the first, the third and the fourth account's
    EXPECT_EQ(state.phase, Phase::switching);
    EXPECT_EQ(state.manualSwitchTargetSeatID, std::optional<std::string>(queue.seat(3)));
    EXPECT_NE(state.notice, std::optional<std::string>(app::kQueuedClickChangedNotice));
    EXPECT_EQ(queue.harness.desktop->preparations.pendingCount(), 1u);
}

// Clicks on a second and then a third account during one switch leave only
// the third queued: it is replayed once, the second never.
TEST(WholeSwitchQueueTests, OfTwoClicksDuringASwitchOnlyTheNewerIsReplayedOnce) {
    SwitchQueue queue;
    queue.clickDuringASwitch();
    queue.controller->switchDesktopAccount(queue.seat(2));
    queue.harness.drain();
    queue.harness.drain();

    const auto& state = queue.controller->state();
    EXPECT_EQ(queue.switchesStarted(), 2u);
    EXPECT_EQ(state.phase, Phase::switching);
    EXPECT_EQ(state.manualSwitchTargetSeatID, std::optional<std::string>(queue.seat(2)));
    EXPECT_EQ(queue.harness.desktop->preparations.pendingCount(), 1u);
}

} // namespace
} // namespace tessory::testing
