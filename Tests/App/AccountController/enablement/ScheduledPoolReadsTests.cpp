// The read timer on a manual clock and scheduler: when it fires, how an
// admitted tick moves the next regular read, how the fire date follows the
// workspace grid and a wake, and that stopping it ends the ticks.

#include "AccountController/enablement/EnablementDecisions.hpp"
#include "AccountController/enablement/ScheduledPoolReads.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;
using app::ScheduledReadFields;

// The part of the controller the timer works on: its read fields, a card
// that has never been read, and a refresh that records when it ran and, like
// the controller's, notes the admission and clears the wake read.
class ReadTimerTest : public ::testing::Test {
protected:
    ReadTimerTest() {
        state.loaded = true;
        boundary::CodexAccountFacts never;
        never.id = "a";
        state.accounts = {never};
        hooks.now = [this] { return rt.clock.wallNow(); };
        hooks.deadline = [this](platform::WallTime periodic, platform::WallTime now) {
            std::optional<double> since;
            if (fields.lastPoolRefreshAdmission) since = uptimeSeconds() - *fields.lastPoolRefreshAdmission;
            const app::WorkspaceReadConditions conditions{
                .workspaceAccountGridVisible = fields.workspaceAccountGridVisible,
                .enabled = true,
                .state = state,
                .workspaceWakeReadPending = fields.workspaceWakeReadPending,
                .workspaceReadRetryDeadlines = fields.workspaceReadRetryDeadlines,
                .secondsSinceLastPoolAdmission = since,
                .nextWorkspaceReadAttempt = fields.nextWorkspaceReadAttempt,
            };
            return app::workspacePoolReadDeadline(conditions, periodic, now);
        };
        hooks.refresh = [this] {
            refreshes.push_back(rt.clock.wallNow());
            fields.lastPoolRefreshAdmission = uptimeSeconds();
            fields.workspaceWakeReadPending = false;
        };
    }

    double uptimeSeconds() const { return std::chrono::duration<double>(rt.clock.uptime()).count(); }

    void start() {
        app::startPoolReadTimer(fields, rt.scheduler, rt.clock.wallNow(), [this] { tick(); });
        app::scheduleVisibleWorkspaceRead(fields, rt.clock, hooks);
    }
    void tick() { app::runScheduledPoolRead(fields, rt.clock, hooks); }
    void aim() { app::scheduleVisibleWorkspaceRead(fields, rt.clock, hooks); }
    std::optional<platform::WallTime> fireDate() const {
        return app::poolReadTimerFireDate(fields, rt.clock, rt.clock.wallNow());
    }

    platform::ManualTaskRuntime rt;
    app::ZudoRerazSurfaceState state;
    ScheduledReadFields fields;
    app::PoolReadHooks hooks;
    std::vector<platform::WallTime> refreshes;
};

TEST_F(ReadTimerTest, WithTheGridHiddenTheTimerReadsEverySixtySeconds) {
    const auto enabledAt = rt.clock.wallNow();
    start();
    EXPECT_EQ(fields.nextPeriodicPoolRead, enabledAt + 60s);
    EXPECT_EQ(fireDate(), enabledAt + 60s);

    rt.scheduler.advance(59s);
    EXPECT_TRUE(refreshes.empty());
    rt.scheduler.advance(1s);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], enabledAt + 60s);
    EXPECT_EQ(fields.nextPeriodicPoolRead, enabledAt + 120s);
    EXPECT_EQ(fields.nextWorkspaceReadAttempt, enabledAt + 75s);
    EXPECT_EQ(fireDate(), enabledAt + 120s);

    rt.scheduler.advance(60s);
    EXPECT_EQ(refreshes.size(), 2u);
}

TEST_F(ReadTimerTest, StartingTwiceKeepsOneTimer) {
    start();
    const auto first = fields.nextPeriodicPoolRead;
    rt.scheduler.advance(10s);
    EXPECT_FALSE(app::startPoolReadTimer(fields, rt.scheduler, rt.clock.wallNow(), [this] { tick(); }));
    EXPECT_EQ(fields.nextPeriodicPoolRead, first);
    EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 1u);
}

TEST_F(ReadTimerTest, TheGridBecomingVisibleBringsTheFireDateForwardAndTheSpacingHoldsTheNextOne) {
    start();
    rt.scheduler.advance(60s); // the first regular read, at t = 60 s
    ASSERT_EQ(refreshes.size(), 1u);
    const auto firstRead = refreshes[0];

    rt.scheduler.advance(5s);
    fields.workspaceAccountGridVisible = true;
    aim();
    // The card was never read, but one pool read per 60 s: the grid waits until t = 120 s,
    // which is also the regular date.
    EXPECT_EQ(fireDate(), firstRead + 60s);

    fields.workspaceReadRetryDeadlines["a"] = rt.clock.wallNow() + 3s;
    aim();
    // A retry date comes forward, but not within 15 s of the admitted tick.
    EXPECT_EQ(fireDate(), firstRead + 15s);
    rt.scheduler.advance(10s);
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_EQ(refreshes[1], firstRead + 15s);
    EXPECT_EQ(fields.nextPeriodicPoolRead, firstRead + 75s);
}

TEST_F(ReadTimerTest, AWakeReadFiresAtOnceWhileTheGridIsVisible) {
    start();
    fields.workspaceAccountGridVisible = true;
    state.healthyBindingSeatIDs = {"a"};
    state.accounts[0].quotaObservedAt = platform::SwiftDate::fromSystemTime(
        std::chrono::time_point_cast<platform::SystemTime::duration>(rt.clock.wallNow()));
    aim();
    const auto enabledAt = rt.clock.wallNow();
    EXPECT_EQ(fireDate(), enabledAt + 60s);

    rt.scheduler.advance(20s);
    fields.workspaceWakeReadPending = true;
    aim();
    EXPECT_EQ(fireDate(), rt.clock.wallNow());
    rt.scheduler.runDue();
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], enabledAt + 20s);
    EXPECT_FALSE(fields.workspaceWakeReadPending);
    // The timer repeats from the moved date: the next regular read is 60 s after the wake read.
    EXPECT_EQ(fireDate(), enabledAt + 80s);
}

TEST_F(ReadTimerTest, ATimerDateThatPassedDuringSleepFiresAtTheWake) {
    start();
    const auto enabledAt = rt.clock.wallNow();
    rt.scheduler.advance(30s);
    rt.scheduler.sleep(10min);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], enabledAt + 30s + 10min);
}

TEST_F(ReadTimerTest, ATickWithoutARegularDateOnlyReaims) {
    start();
    fields.nextPeriodicPoolRead.reset();
    rt.scheduler.advance(5min);
    EXPECT_TRUE(refreshes.empty());
}

TEST_F(ReadTimerTest, StoppingTheTimerEndsTheTicksAndTheAiming) {
    start();
    app::stopPoolReadTimer(fields);
    EXPECT_FALSE(fields.refreshTimer);
    EXPECT_EQ(fireDate(), std::nullopt);
    EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 0u);
    fields.workspaceWakeReadPending = true;
    aim();
    rt.scheduler.advance(10min);
    EXPECT_TRUE(refreshes.empty());

    // The next start makes a new timer.
    EXPECT_TRUE(app::startPoolReadTimer(fields, rt.scheduler, rt.clock.wallNow(), [this] { tick(); }));
    EXPECT_EQ(rt.scheduler.scheduledTimerCount(), 1u);
}

} // namespace
} // namespace tessory::testing
