// The per-seat workflow: the three admitted actions, the gates, the window,
// duplicates and conflicts, cancel, expire and the capped projection.

#include "BindingTestSupport.hpp"

namespace tessory::binding::testing {
namespace {

using Supervisor = ChatGPTAccountBindingWorkflowSupervisor;
using Action = ChatGPTAccountBindingWorkflowAction;
using WorkflowError = ChatGPTAccountBindingWorkflowError;

const fs::path kSeatRoot = "/seats/seat-a";

// Seats made here share the root reference and path, so the seat ID is all that tells their
// workflows apart.
ChatGPTAccountSeatHostProfile profile(const std::string& seat = "seat-a") { return profileFor(seat, "root-a", kSeatRoot); }
ChatGPTAccountBindingPlan manualPlan() { return Admission::plan(ChatGPTAccountBindingRequest::manual, std::nullopt); }
// The same request leads to adoption when a snapshot of the current login is at hand and to the
// manual fallback when it is missing, as in the next helper.
ChatGPTAccountBindingPlan adoptionPlan() {
    return Admission::plan(ChatGPTAccountBindingRequest::currentChatGPTLogin, canonicalSnapshot(at(0), at(0)));
}
ChatGPTAccountBindingPlan fallbackPlan() {
    return Admission::plan(ChatGPTAccountBindingRequest::currentChatGPTLogin, std::nullopt);
}

// Gives nullopt when no workflow error was raised, which makes a comparison with a named case
// fail.
std::optional<WorkflowError::Case> workflowErrorOf(const std::function<void()>& attempt) {
    const auto error = errorOf<WorkflowError>(attempt);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

// The fallback ends in manual authorization but still requires the source account to be read,
// because it began as a request for the current login.
TEST(WorkflowSupervisorTests, EachAdmittedPlanStartsItsAction) {
    const struct {
        ChatGPTAccountBindingPlan plan;
        Action action;
        bool sourceRead;
    } cases[] = {
        {manualPlan(), Action::awaitManualAuthorizationConfirmation, false},
        {adoptionPlan(), Action::awaitCurrentLoginAdoptionConfirmation, true},
        {fallbackPlan(), Action::fallbackToManualAuthorization, true},
    };
    for (const auto& c : cases) {
        // All rows use the same seat, so a shared supervisor would see the second plan as a
        // conflict with the first.
        Supervisor supervisor;
        const auto plan = supervisor.prepare(profile(), c.plan, at(0), 300);
        EXPECT_EQ(plan.action, c.action);
        EXPECT_EQ(plan.mode, c.plan.mode);
        EXPECT_EQ(plan.sourceAccountReadRequired, c.sourceRead);
        EXPECT_EQ(plan.currentLoginRecognized, c.plan.currentLoginRecognized);
        EXPECT_TRUE(plan.workflowActive && plan.explicitConfirmationRequired && plan.destinationAccountReadRequired &&
                    plan.readOnly && plan.liveAdapterDeferred);
        EXPECT_FALSE(plan.credentialOperationAllowed || plan.willExecute);
        // The lifetime is given in seconds while at() counts milliseconds, so 300 seconds from 0
        // end at 300'000.
        EXPECT_EQ(plan.validUntil, at(300'000));
    }
    EXPECT_EQ(platform::toRaw(Action::fallbackToManualAuthorization), "fallback_to_manual_authorization");
    // Parsing takes the raw values and not the spelling of the enumerator, so the capitalised name
    // gives nothing.
    EXPECT_FALSE(platform::fromRaw<Action>("Duplicate"));
}

// Profile, plan and lifetime are checked before anything is stored. The first row breaks both
// profile and plan and must report the profile, which fixes their order.
TEST(WorkflowSupervisorTests, GatesRefuseAnythingButTheIsolatedDeferredSetUp) {
    auto imported = profile();
    imported.projection.existingCredentialsImported = true;
    // Each altered plan starts as an admitted one and has a single flag turned, so the gate must
    // check that flag.
    auto recognisedManual = manualPlan();
    recognisedManual.currentLoginRecognized = true;
    auto executing = adoptionPlan();
    executing.willExecute = true;
    auto live = fallbackPlan();
    live.liveAdapterDeferred = false;
    // The lifetime must be above 0 and at most 300. NaN compares false with both bounds, so a
    // check that looked for values outside the range would let it pass. 1e-30 is positive, but
    // added to the start it yields the same instant, and the window would have no length.
    const struct {
        const char* name;
        ChatGPTAccountSeatHostProfile profile;
        ChatGPTAccountBindingPlan plan;
        double lifetime;
        WorkflowError::Case expected;
    } cases[] = {
        {"imported credentials, before the plan", imported, executing, 300, WorkflowError::Case::invalidProfile},
        {"manual plan with a recognised login", profile(), recognisedManual, 300, WorkflowError::Case::invalidAdmissionPlan},
        {"plan that executes", profile(), executing, 300, WorkflowError::Case::invalidAdmissionPlan},
        {"plan with a live adapter", profile(), live, 300, WorkflowError::Case::invalidAdmissionPlan},
        {"lifetime above 300", profile(), manualPlan(), 300.000001, WorkflowError::Case::invalidTimeout},
        {"lifetime 0", profile(), manualPlan(), 0, WorkflowError::Case::invalidTimeout},
        {"negative lifetime", profile(), manualPlan(), -1, WorkflowError::Case::invalidTimeout},
        {"not a number", profile(), manualPlan(), std::nan(""), WorkflowError::Case::invalidTimeout},
        {"too small to move the end", profile(), manualPlan(), 1e-30, WorkflowError::Case::invalidTimeout},
    };
    for (const auto& c : cases) {
        Supervisor supervisor;
        EXPECT_EQ(workflowErrorOf([&] { supervisor.prepare(c.profile, c.plan, at(0), c.lifetime); }), c.expected)
            << c.name;
        // A refused prepare must leave no workflow behind, or the seat would be blocked by
        // something that was never admitted.
        EXPECT_EQ(supervisor.projection().activeWorkflowCount, 0) << c.name;
    }
}

TEST(WorkflowSupervisorTests, OneWorkflowPerSeatWithinItsClosedWindow) {
    Supervisor supervisor;
    const auto first = supervisor.prepare(profile(), manualPlan(), at(0), 300);
    // At the last instant of the window the same plan is still a duplicate. The original times
    // come back, so repeating with a lifetime of 10 neither extends the window to 310'000 nor
    // shortens it.
    const auto repeated = supervisor.prepare(profile(), manualPlan(), at(300'000), 10);
    EXPECT_EQ(repeated.action, Action::duplicate);
    EXPECT_EQ(repeated.preparedAt, first.preparedAt);
    EXPECT_EQ(repeated.validUntil, first.validUntil);
    EXPECT_EQ(workflowErrorOf([&] { supervisor.prepare(profile(), manualPlan(), at(10), 301); }),
              WorkflowError::Case::invalidTimeout)
        << "the lifetime is checked before the duplicate";
    // Within the window a different plan for the seat is refused and does not replace the first
    // one.
    EXPECT_EQ(workflowErrorOf([&] { supervisor.prepare(profile(), fallbackPlan(), at(10), 300); }),
              WorkflowError::Case::activeWorkflowConflict);
    // One millisecond before the stored preparation the clock must have gone back, and this is
    // reported even though the plan is the same.
    EXPECT_EQ(workflowErrorOf([&] { supervisor.prepare(profile(), manualPlan(), at(-1), 300); }),
              WorkflowError::Case::clockRollback);
    EXPECT_EQ(supervisor.prepare(profile("seat-b"), fallbackPlan(), at(10), 300).action,
              Action::fallbackToManualAuthorization);
    // One millisecond past the end the old workflow no longer counts, so prepare replaces it with
    // a different plan without a call to expire.
    const auto replaced = supervisor.prepare(profile(), fallbackPlan(), at(300'001), 300);
    EXPECT_EQ(replaced.action, Action::fallbackToManualAuthorization);
    EXPECT_EQ(replaced.preparedAt, at(300'001));
    // Two workflows, none manual and two for the current login: a fallback is counted by the
    // request it came from, not by the manual step it leads to.
    EXPECT_EQ(supervisor.projection(), (ChatGPTAccountBindingWorkflowProjection{2, 0, 2, false, false, true}));
}

TEST(WorkflowSupervisorTests, CancelAndExpireRemoveTheSeatsWorkflow) {
    Supervisor supervisor;
    EXPECT_EQ(workflowErrorOf([&] { supervisor.cancel(profile(), at(0)); }), WorkflowError::Case::workflowNotFound);
    EXPECT_EQ(workflowErrorOf([&] { supervisor.expire(profile(), at(0)); }), WorkflowError::Case::workflowNotFound);
    supervisor.prepare(profile(), adoptionPlan(), at(1000), 300);
    // Prepared at 1000 with 300 seconds, the window runs up to and including 301'000, so expiry is
    // possible from 301'001 on.
    EXPECT_EQ(workflowErrorOf([&] { supervisor.expire(profile(), at(301'000)); }), WorkflowError::Case::invalidTimeout)
        << "the end instant is still inside";
    // This refusal and the one before keep the workflow in place, otherwise the expiry that
    // follows would find nothing.
    EXPECT_EQ(workflowErrorOf([&] { supervisor.cancel(profile(), at(999)); }), WorkflowError::Case::clockRollback);
    const auto expired = supervisor.expire(profile(), at(301'001));
    EXPECT_EQ(expired.action, Action::expired);
    EXPECT_FALSE(expired.workflowActive);
    EXPECT_TRUE(expired.currentLoginRecognized);
    EXPECT_EQ(expired.preparedAt, at(1000));

    // Starts earlier than the expiry just made and is accepted: with the workflow removed, no
    // earlier time is left to compare the clock with.
    supervisor.prepare(profile(), manualPlan(), at(0), 300);
    // Cancelling has no upper limit in time; here it comes 600 seconds after the window's end and
    // still reports cancelled, not expired.
    const auto cancelled = supervisor.cancel(profile(), at(900'000));
    EXPECT_EQ(cancelled.action, Action::cancelled);
    EXPECT_FALSE(cancelled.workflowActive);
    EXPECT_EQ(supervisor.projection().activeWorkflowCount, 0);
}

// All 70 seats are accepted, so the cap isn't a limit on how many workflows may exist. It applies
// to the numbers shown, to the total and the manual count alike.
TEST(WorkflowSupervisorTests, TheProjectionCountsEveryStoredWorkflowCappedAt64) {
    Supervisor supervisor;
    for (int index = 0; index < 70; ++index) supervisor.prepare(profile("seat-" + std::to_string(index)), manualPlan(), at(0), 1);
    EXPECT_EQ(supervisor.projection(), (ChatGPTAccountBindingWorkflowProjection{64, 64, 0, false, false, true}));
    EXPECT_EQ(foundation::canonicalText(supervisor.projection().toJson()),
              R"({"activeWorkflowCount":64,"credentialOperationAllowed":false,"currentLoginWorkflowCount":0,)"
              R"("liveAdapterDeferred":true,"manualWorkflowCount":64,"willExecute":false})");
    // Dates are written as whole milliseconds, so the two in this text differ by 300'000 for a
    // lifetime of 300 seconds.
    const auto plan = Supervisor().prepare(profile(), manualPlan(), at(0), 300);
    EXPECT_EQ(foundation::canonicalText(plan.toJson()),
              R"({"action":"await_manual_authorization_confirmation","credentialOperationAllowed":false,)"
              R"("currentLoginRecognized":false,"destinationAccountReadRequired":true,)"
              R"("explicitConfirmationRequired":true,"liveAdapterDeferred":true,)"
              R"("mode":"manual_official_authorization","preparedAt":3000000000,"readOnly":true,)"
              R"("sourceAccountReadRequired":false,"validUntil":3000300000,"willExecute":false,"workflowActive":true})");
}

} // namespace
} // namespace tessory::binding::testing
