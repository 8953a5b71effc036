// The one gate over the conflicting account operations: which state holds
// back which operation, that the two store questions come after every flag,
// and which of the four tasks count as another task.

#include "AccountController/gate/OperationGate.hpp"

#include "AccountController/core/ControllerFields.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tessory::testing {
namespace {

using app::GatedOperation;
using app::GateFacts;

TEST(BrowserSignInStart, EachFlagRefusesAndTheDesktopIsAskedLast) {
    struct Case {
        const char* name;
        void (*change)(GateFacts&);
        bool recovery;
        bool admitted;
        bool desktopAsked;
    };
    const Case cases[] = {
        {"open", [](GateFacts&) {}, false, true, true},
        {"configuration selection", [](auto& g) { g.configurationSelectionPresented = true; }, false, false, false},
        {"update installing", [](auto& g) { g.updateInstallationLocked = true; }, false, false, false},
        {"disabled", [](auto& g) { g.enabled = false; }, false, false, false},
        {"not restored", [](auto& g) { g.restored = false; }, false, false, false},
        {"switch recovery pending", [](GateFacts&) {}, true, false, true},
        {"another task runs", [](auto& g) { g.taskRunning = true; }, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        GateFacts gate{.enabled = true, .restored = true};
        gate.desktopHasRecovery = [&] {
            asked = true;
            return c.recovery;
        };
        c.change(gate);
        EXPECT_EQ(app::operationAdmitted(GatedOperation::signIn, gate), c.admitted);
        EXPECT_EQ(asked, c.desktopAsked);
    }
}

TEST(RebindEntry, EveryConditionBlocksTheStart) {
    const GateFacts open{.enabled = true, .restored = true, .phaseIsIdle = true};
    EXPECT_TRUE(app::operationAdmitted(GatedOperation::rebind, open));
    using Edit = std::function<void(GateFacts&)>;
    const std::pair<const char*, Edit> rows[] = {
        {"disabled", [](auto& g) { g.enabled = false; }},
        {"not restored", [](auto& g) { g.restored = false; }},
        {"busy", [](auto& g) { g.phaseIsIdle = false; }},
        {"launching", [](auto& g) { g.appLaunchInProgress = true; }},
        {"reviewing", [](auto& g) { g.reviewingAccountRecovery = true; }},
        {"import form", [](auto& g) { g.importFormPresented = true; }},
        {"configuration selection", [](auto& g) { g.configurationSelectionPresented = true; }},
        {"update lock", [](auto& g) { g.updateInstallationLocked = true; }},
        {"deletion", [](auto& g) { g.deletionInProgress = true; }},
        {"unresolved rebind", [](auto& g) { g.unresolvedRebind = [] { return true; }; }},
        {"switch recovery", [](auto& g) { g.desktopHasRecovery = [] { return true; }; }},
        {"a task", [](auto& g) { g.taskRunning = true; }},
    };
    for (const auto& [name, edit] : rows) {
        auto gate = open;
        edit(gate);
        EXPECT_FALSE(app::operationAdmitted(GatedOperation::rebind, gate)) << name;
    }
}

TEST(AuthorizationUpdateGate, AnyWorkInProgressRefusesTheStart) {
    const GateFacts idle{.enabled = true, .restored = true, .phaseIsIdle = true};
    EXPECT_TRUE(app::operationAdmitted(GatedOperation::authorizationUpdate, idle));
    const std::pair<const char*, void (*)(GateFacts&)> refusals[] = {
        {"disabled", [](auto& g) { g.enabled = false; }},
        {"not restored", [](auto& g) { g.restored = false; }},
        {"update lease held", [](auto& g) { g.updateInstallationLocked = true; }},
        {"phase not idle", [](auto& g) { g.phaseIsIdle = false; }},
        {"launching the desktop", [](auto& g) { g.appLaunchInProgress = true; }},
        {"reviewing recovery", [](auto& g) { g.reviewingAccountRecovery = true; }},
        {"a task running", [](auto& g) { g.taskRunning = true; }},
    };
    for (const auto& [name, arrange] : refusals) {
        auto gate = idle;
        arrange(gate);
        EXPECT_FALSE(app::operationAdmitted(GatedOperation::authorizationUpdate, gate)) << name;
    }
}

TEST(DesktopOpenNotices, TheGateRefusesWhileAnyOtherWorkRuns) {
    const GateFacts open{.enabled = true, .phaseIsIdle = true};
    EXPECT_TRUE(app::operationAdmitted(GatedOperation::desktopOpen, open));
    const std::vector<GateFacts> refused{
        {.enabled = false, .phaseIsIdle = true},
        {.enabled = true, .updateInstallationLocked = true, .phaseIsIdle = true},
        {.enabled = true, .configurationSelectionPresented = true, .phaseIsIdle = true},
        {.enabled = true, .importFormPresented = true, .phaseIsIdle = true},
        {.enabled = true, .phaseIsIdle = false},
        {.enabled = true, .phaseIsIdle = true, .appLaunchInProgress = true},
        {.enabled = true, .phaseIsIdle = true, .reviewingAccountRecovery = true},
        {.enabled = true, .phaseIsIdle = true, .taskRunning = true},
    };
    for (std::size_t index = 0; index < refused.size(); ++index)
        EXPECT_FALSE(app::operationAdmitted(GatedOperation::desktopOpen, refused[index])) << "gate " << index;
}

// Each operation against each single change from facts that admit every
// operation: the change refuses exactly the operations listed.
TEST(OperationGate, EachStateRefusesTheOperationsItConflictsWith) {
    using O = GatedOperation;
    const GateFacts open{.enabled = true,
                         .restored = true,
                         .pendingImportsLoaded = true,
                         .phaseIsIdle = true,
                         .reviewingUpdateAccountRecovery = true};
    const std::vector<O> every{O::signIn,          O::authorizationUpdate, O::rebind,
                               O::rebindReconcile, O::desktopOpen,         O::ordinarySettlement,
                               O::importRecovery,  O::localRebindRecovery, O::writingSettlement};
    for (const auto operation : every)
        EXPECT_TRUE(app::operationAdmitted(operation, open)) << static_cast<int>(operation);

    struct Row {
        const char* name;
        std::function<void(GateFacts&)> change;
        std::vector<O> refused;
    };
    const Row rows[] = {
        {"disabled",
         [](auto& g) { g.enabled = false; },
         {O::signIn, O::authorizationUpdate, O::rebind, O::rebindReconcile, O::desktopOpen, O::ordinarySettlement,
          O::importRecovery, O::localRebindRecovery}},
        {"not restored",
         [](auto& g) { g.restored = false; },
         {O::signIn, O::authorizationUpdate, O::rebind, O::rebindReconcile, O::ordinarySettlement, O::importRecovery}},
        {"imports not loaded", [](auto& g) { g.pendingImportsLoaded = false; }, {O::importRecovery}},
        {"update installing",
         [](auto& g) { g.updateInstallationLocked = true; },
         {O::signIn, O::authorizationUpdate, O::rebind, O::desktopOpen, O::ordinarySettlement, O::importRecovery,
          O::localRebindRecovery, O::writingSettlement}},
        {"configuration selection",
         [](auto& g) { g.configurationSelectionPresented = true; },
         {O::signIn, O::rebind, O::desktopOpen, O::ordinarySettlement, O::importRecovery}},
        {"import form",
         [](auto& g) { g.importFormPresented = true; },
         {O::rebind, O::desktopOpen, O::ordinarySettlement, O::importRecovery}},
        {"not idle",
         [](auto& g) { g.phaseIsIdle = false; },
         {O::authorizationUpdate, O::rebind, O::rebindReconcile, O::desktopOpen, O::importRecovery}},
        {"launching",
         [](auto& g) { g.appLaunchInProgress = true; },
         {O::authorizationUpdate, O::rebind, O::rebindReconcile, O::desktopOpen, O::importRecovery}},
        {"reviewing",
         [](auto& g) { g.reviewingAccountRecovery = true; },
         {O::authorizationUpdate, O::rebind, O::rebindReconcile, O::desktopOpen, O::importRecovery}},
        {"no update review", [](auto& g) { g.reviewingUpdateAccountRecovery = false; }, {O::writingSettlement}},
        {"deleting",
         [](auto& g) { g.deletionInProgress = true; },
         {O::rebind, O::ordinarySettlement, O::localRebindRecovery}},
        {"unresolved rebind", [](auto& g) { g.unresolvedRebind = [] { return true; }; }, {O::rebind}},
        {"switch recovery", [](auto& g) { g.desktopHasRecovery = [] { return true; }; }, {O::signIn, O::rebind}},
        {"a task",
         [](auto& g) { g.taskRunning = true; },
         {O::signIn, O::authorizationUpdate, O::rebind, O::rebindReconcile, O::desktopOpen, O::ordinarySettlement,
          O::importRecovery}},
    };
    for (const auto& row : rows) {
        auto facts = open;
        row.change(facts);
        for (const auto operation : every) {
            const bool refused = std::find(row.refused.begin(), row.refused.end(), operation) != row.refused.end();
            EXPECT_EQ(app::operationAdmitted(operation, facts), !refused)
                << row.name << ", operation " << static_cast<int>(operation);
        }
    }
}

TEST(OperationGate, TheQuestionsBeyondTheFlagsAreAskedInTheirPlace) {
    int desktopAsked = 0;
    int rebindAsked = 0;
    GateFacts facts{.enabled = true, .restored = true, .phaseIsIdle = true, .deletionInProgress = true};
    facts.unresolvedRebind = [&] { return ++rebindAsked, false; };
    facts.desktopHasRecovery = [&] { return ++desktopAsked, false; };
    // A rebind asks the switcher before any flag, the unresolved rebind after them.
    EXPECT_FALSE(app::operationAdmitted(GatedOperation::rebind, facts));
    EXPECT_EQ(desktopAsked, 1);
    EXPECT_EQ(rebindAsked, 0);
    facts.deletionInProgress = false;
    EXPECT_TRUE(app::operationAdmitted(GatedOperation::rebind, facts));
    EXPECT_EQ(desktopAsked, 2);
    EXPECT_EQ(rebindAsked, 1);
    // A sign-in asks the switcher only once every flag admits it.
    facts.enabled = false;
    EXPECT_FALSE(app::operationAdmitted(GatedOperation::signIn, facts));
    EXPECT_EQ(desktopAsked, 2);
}

TEST(OperationGate, ReadsTheFieldGroupsItWasBuiltOver) {
    app::ControllerFields fields;
    bool recovery = false;
    const app::OperationGate gate({.publication = fields.publication,
                                   .saved = fields.saved,
                                   .ledger = fields.ledger,
                                   .operations = fields.operations,
                                   .updateGate = fields.updateGate,
                                   .desktopHasRecovery = [&] { return recovery; },
                                   .unresolvedRebind = {}});
    EXPECT_FALSE(gate.admits(GatedOperation::signIn));
    fields.publication.enabled = true;
    fields.saved.restored = true;
    EXPECT_TRUE(gate.admits(GatedOperation::signIn));
    recovery = true;
    EXPECT_FALSE(gate.admits(GatedOperation::signIn));
    recovery = false;
    fields.operations.discoveryTask = platform::DetachedTask();
    EXPECT_TRUE(gate.anyTaskRunning());
    EXPECT_FALSE(gate.admits(GatedOperation::signIn));
    fields.ledger.pendingImportsLoaded = true;
    fields.publication.state.phase = app::ZudoRerazSurfaceState::Phase::switching;
    EXPECT_FALSE(gate.facts().phaseIsIdle);
    EXPECT_FALSE(gate.admits(GatedOperation::importRecovery));
}

TEST(RunningTasks, AnotherTaskIsAnyOfTheFourButTheCallersOwn) {
    using T = app::AccountTask;
    const std::vector<T> tasks{T::signIn, T::refresh, T::desktop, T::discovery};
    app::OperationFields none;
    EXPECT_FALSE(app::RunningTasks(none).any());
    for (const auto runningTask : tasks) {
        app::OperationFields operations;
        switch (runningTask) {
        case T::signIn: operations.authTask = platform::DetachedTask(); break;
        case T::refresh: operations.refreshTask = platform::DetachedTask(); break;
        case T::desktop: operations.desktopTask = platform::DetachedTask(); break;
        case T::discovery: operations.discoveryTask = platform::DetachedTask(); break;
        }
        const app::RunningTasks running(operations);
        EXPECT_TRUE(running.any());
        for (const auto other : tasks) {
            EXPECT_EQ(running.running(other), other == runningTask);
            EXPECT_EQ(running.anyBeside(other), other != runningTask);
        }
    }
}

} // namespace
} // namespace tessory::testing
