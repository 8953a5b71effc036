// Switching the feature off: queued card refreshes are dropped and counted,
// waiting clicks and the read schedule are forgotten, the running refresh is
// cancelled but keeps its handle, and a discovery that began a cached import
// of the command line's login keeps its attempt.

#include "AccountController/enablement/DisabledWorkReset.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;
using Phase = app::ZudoRerazSurfaceState::Phase;

// Fills the controller's field groups by hand, resets them through one scope and reads the outcome
// from the same fields. A manual runtime drives the tasks, and a running refresh or discovery is
// played by a task that sleeps for an hour, far longer than a test lets pass. Such a task is
// therefore still waiting when the reset cancels it, and it ends when the runtime is run again.
platform::Task<> waitLong() { co_await platform::sleepFor(std::chrono::hours(1)); }

struct ResetController {
    // Declared first and so destroyed last, after the task handles held in the field groups below.
    platform::ManualTaskRuntime rt;
    app::ZudoRerazSurfaceState state;
    app::ScheduledReadFields scheduledReads;
    app::DesktopFields desktop;
    app::OperationFields operations;
    app::DiscoveryFields discovery;
    app::CachedCLIImportFields cachedCLIImport;
    app::BindingReadHealthFields bindingHealth;
    app::SavedAccountFields saved;

    app::ControllerTask running() {
        auto task = platform::spawnDetached(rt.runtime, waitLong());
        // Brings the task as far as its sleep, so the cancel meets one that has started and is
        // waiting.
        rt.runUntilIdle();
        return task;
    }

    std::size_t reset() {
        return app::resetWorkOnDisable(app::DisabledWorkScope{
            .state = state,
            .scheduledReads = scheduledReads,
            .desktop = desktop,
            .operations = operations,
            .discovery = discovery,
            .cachedCLIImport = cachedCLIImport,
            .bindingHealth = bindingHealth,
            .saved = saved,
        });
    }
};

// Each field checked below first gets a value other than its reset one, so a field the reset
// passed over would show.
TEST(ResetWorkOnDisable, DropsQueuedWorkAndTheReadStateAndCancelsTheRefresh) {
    ResetController c;
    const auto now = c.rt.clock.wallNow();
    c.scheduledReads.pendingCardRefreshes = {app::CardRefreshIntent{"a", 1, std::nullopt, "primary"},
                                             app::CardRefreshIntent{"b", 2, std::nullopt, "primary"}};
    c.scheduledReads.workspaceReadRetryDeadlines = {{"a", now}};
    c.scheduledReads.workspaceWakeReadPending = true;
    c.scheduledReads.nextPeriodicPoolRead = now;
    c.scheduledReads.nextWorkspaceReadAttempt = now;
    c.desktop.queuedDesktopClick = app::DesktopClick{platform::Uuid::random(), "a", std::nullopt, "primary", 3};
    c.state.manualSwitchTargetSeatID = "a";
    c.state.verifiedSeatIDs = {"a"};
    c.state.healthyBindingSeatIDs = {"a"};
    c.state.connectionFailedSeatIDs = {"b"};
    c.state.hasDiscoveredLocalLogin = true;
    c.bindingHealth.healthyBindingSubjects["a"] = app::BindingReadSubject{"primary", 1, std::nullopt, "w"};
    c.bindingHealth.connectionFailureSubjects["b"] = app::BindingReadSubject{"primary", 2, std::nullopt, "w"};
    c.saved.membershipObservations["a"] = app::MembershipObservation{};
    c.operations.refreshTask = c.running();

    // Counts the two card refreshes alone; the queued desktop click is dropped too but not
    // counted.
    EXPECT_EQ(c.reset(), 2u);

    EXPECT_TRUE(c.scheduledReads.pendingCardRefreshes.empty());
    EXPECT_FALSE(c.desktop.queuedDesktopClick);
    EXPECT_FALSE(c.state.manualSwitchTargetSeatID);
    ASSERT_TRUE(c.operations.refreshTask);
    EXPECT_TRUE(c.operations.refreshTask->isCancelled());
    EXPECT_FALSE(c.state.hasDiscoveredLocalLogin);
    EXPECT_TRUE(c.state.verifiedSeatIDs.empty());
    EXPECT_TRUE(c.state.healthyBindingSeatIDs.empty());
    EXPECT_TRUE(c.state.connectionFailedSeatIDs.empty());
    EXPECT_TRUE(c.bindingHealth.healthyBindingSubjects.empty());
    EXPECT_TRUE(c.bindingHealth.connectionFailureSubjects.empty());
    EXPECT_TRUE(c.scheduledReads.workspaceReadRetryDeadlines.empty());
    EXPECT_FALSE(c.scheduledReads.workspaceWakeReadPending);
    EXPECT_FALSE(c.scheduledReads.nextPeriodicPoolRead);
    // This date is not an optional, so the distant past takes the place of "none": it holds back
    // no later read.
    EXPECT_EQ(c.scheduledReads.nextWorkspaceReadAttempt, app::kDistantPast);
    EXPECT_TRUE(c.saved.membershipObservations.empty());

    // Cancelling only asks the task to stop. It finishes once the runtime runs again, and the kept
    // handle is what shows it.
    c.rt.runUntilIdle();
    EXPECT_TRUE(c.operations.refreshTask->isFinished());
}

// The attempt survives exactly when an import context is stored under it, whether or not a
// discovery runs; the handle survives only if both are there. The phase goes from refreshing to
// idle only when a discovery was running, so a refresh without one keeps its phase, and switching
// is left alone.
TEST(ResetWorkOnDisable, ADiscoveryKeepsItsAttemptOnlyWhenItBeganACachedImport) {
    struct Case {
        std::string name;
        bool discoveryRunning;
        bool cachedImportOfAttempt;
        Phase phase;
        bool attemptKept;
        bool handleKept;
        Phase phaseAfter;
    };
    const std::vector<Case> cases = {
        {"running discovery, no import", true, false, Phase::refreshing, false, false, Phase::idle},
        {"running discovery with its import", true, true, Phase::refreshing, true, true, Phase::idle},
        {"discovery while switching keeps the phase", true, false, Phase::switching, false, false, Phase::switching},
        {"no discovery leaves a refresh's phase", false, false, Phase::refreshing, false, false, Phase::refreshing},
        {"no discovery, import of the attempt", false, true, Phase::idle, true, false, Phase::idle},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ResetController c;
        c.state.phase = testCase.phase;
        const platform::Uuid attempt = c.discovery.discoveryAttempt;
        if (testCase.cachedImportOfAttempt) c.cachedCLIImport.cachedCLIImportContexts[attempt] = {};
        if (testCase.discoveryRunning) c.operations.discoveryTask = c.running();
        // Copied before the reset, which may clear the controller's own handle; the copy still
        // tells whether the task was cancelled.
        const auto handle = c.operations.discoveryTask;
        // Set in every case, as the candidate is dropped even when the attempt is kept.
        c.discovery.discoveryCandidate = storage::DesktopLoginCandidate{};

        c.reset();

        EXPECT_EQ(c.discovery.discoveryAttempt == attempt, testCase.attemptKept);
        EXPECT_EQ(c.operations.discoveryTask.has_value(), testCase.handleKept);
        if (handle) {
            EXPECT_TRUE(handle->isCancelled());
        }
        EXPECT_FALSE(c.discovery.discoveryCandidate);
        EXPECT_EQ(c.state.phase, testCase.phaseAfter);
    }
}

} // namespace
} // namespace tessory::testing
