// The storage bootstrap plan: the stage table over every planner state and
// first action, the unreachable root correcting the facts, and the start-up
// projection over the real planner.

#include "Surface/projections/StorageBootstrapSurfaceAdapter.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using foundation::StorageBootstrapAction;
using foundation::StorageBootstrapState;
using Consent = AppStorageConsentPlanState;
using Lease = AppStorageLeasePlanState;
using Persistence = AppStoragePersistencePlanState;
using Confirmation = AppStorageConfirmationPlanState;
using Root = AppStorageRuntimePrivateRootAvailability;

// Each call builds an equal reference, so the confirmation plan and the coordinator's input name
// the same root without sharing an object.
foundation::StorageRootReference appRoot() {
    return foundation::StorageRootReference(
        foundation::DomainID<foundation::StorageRootReferenceDomain>("app-managed-final-storage-v1"),
        foundation::StorageRootOwnership::appManaged, std::nullopt);
}

// None is a real entry in an action list, not an empty list. The stage table has to step over it
// to reach the first action that asks for something.
StorageBootstrapAction none() { return {StorageBootstrapAction::None{}}; }
StorageBootstrapAction readHealth() { return {StorageBootstrapAction::ReadHealth{}}; }
StorageBootstrapAction allowWrite() { return {StorageBootstrapAction::AllowWrite{}}; }
// The scopes are worked out from the same purpose that is put in the request, so the two cannot
// disagree.
StorageBootstrapAction askConsent() {
    const auto purpose = foundation::StorageConsentPurpose::writeRecords;
    return {StorageBootstrapAction::RequestConsent{purpose, foundation::StorageConsentPolicy::minimumScopes(purpose)}};
}
StorageBootstrapAction confirm() {
    return {StorageBootstrapAction::ConfirmationRequired{foundation::StorageConfirmationPlan(
        foundation::StorageConfirmationAction::migrate, appRoot(),
        foundation::DomainID<foundation::ConsentRequestDomain>("req-1"), std::nullopt)}};
}

// The order of precedence is what these rows pin: root and state can settle the stages before any
// action is looked at, and the state is used again as a fallback when no action remains.
TEST(AppStorageBootstrapCoordinatorTests, StagesFollowTheFirstMatchingRow) {
    // Stopped and idle are easy to confuse. Stopped marks the stages unavailable, while idle says
    // that nothing is required or planned; neither asks for confirmation.
    const AppStorageBootstrapStages stopped{Consent::unavailable, Lease::unavailable, Persistence::unavailable,
                                            Confirmation::none};
    const AppStorageBootstrapStages idle{Consent::notRequired, Lease::notPlanned, Persistence::notPlanned,
                                         Confirmation::none};
    // In the first row a ready plan that allows writing is stopped by the root alone; with a
    // reachable root the same actions give writerLeaseRequired. An unconfigured plan is exempt and
    // stays idle. Likewise the blocked row carries an allowWrite action that has no effect,
    // because the state is decided first.
    const struct {
        const char* name;
        // Order matters here. For none, readHealth, allowWrite the first is skipped and readHealth
        // decides, giving readPermitRequired. With allowWrite ahead of readHealth the result is
        // writerLeaseRequired, so a later action neither raises nor lowers the stages.
        std::vector<StorageBootstrapAction> actions;
        // With no action left to decide, the state still shows: ready and needsConsent fall back
        // to idle, while migrationRequired and recoveryRequired report consent as unavailable with
        // the lease and persistence not planned.
        StorageBootstrapState state;
        Root root;
        AppStorageBootstrapStages expected;
    } cases[] = {
        {"unreachable root stops a ready plan",
         {allowWrite()},
         StorageBootstrapState::ready,
         Root::unavailable,
         stopped},
        {"unreachable root leaves an unconfigured one",
         {},
         StorageBootstrapState::unconfigured,
         Root::unavailable,
         idle},
        {"future format", {readHealth()}, StorageBootstrapState::futureUnsupported, Root::available, stopped},
        {"unavailable state", {readHealth()}, StorageBootstrapState::unavailable, Root::available, stopped},
        {"blocked",
         {allowWrite()},
         StorageBootstrapState::blocked,
         Root::available,
         {Consent::blocked, Lease::unavailable, Persistence::unavailable, Confirmation::none}},
        {"consent asked",
         {none(), askConsent()},
         StorageBootstrapState::needsConsent,
         Root::available,
         {Consent::required, Lease::notPlanned, Persistence::notPlanned, Confirmation::none}},
        {"confirmation",
         {confirm()},
         StorageBootstrapState::migrationRequired,
         Root::available,
         {Consent::granted, Lease::writerLeaseRequiredAfterConfirmation,
          Persistence::revisionCASRequiredAfterConfirmation, Confirmation::explicitUserApprovalRequired}},
        {"only the first real action counts",
         {none(), readHealth(), allowWrite()},
         StorageBootstrapState::ready,
         Root::available,
         {Consent::notRequired, Lease::readPermitRequired, Persistence::readOnlyHealth, Confirmation::none}},
        {"write allowed",
         {allowWrite(), readHealth()},
         StorageBootstrapState::ready,
         Root::available,
         {Consent::granted, Lease::writerLeaseRequired, Persistence::revisionCASRequired, Confirmation::none}},
        {"consent needed but no action", {}, StorageBootstrapState::needsConsent, Root::available, idle},
        {"ready with only none", {none()}, StorageBootstrapState::ready, Root::available, idle},
        {"migration without action",
         {none()},
         StorageBootstrapState::migrationRequired,
         Root::available,
         {Consent::unavailable, Lease::notPlanned, Persistence::notPlanned, Confirmation::none}},
        {"recovery without action",
         {},
         StorageBootstrapState::recoveryRequired,
         Root::available,
         {Consent::unavailable, Lease::notPlanned, Persistence::notPlanned, Confirmation::none}},
    };
    for (const auto& entry : cases) {
        // All four stages are compared as one value, so a row also fails when a stage it is not
        // mainly about changes.
        EXPECT_EQ(AppStorageBootstrapCoordinator::projectStages(entry.actions, entry.state, entry.root), entry.expected)
            << entry.name;
    }
}

// Answers a fixed plan and keeps the facts it was asked with.
class RecordingPlanner final : public foundation::StorageBootstrapPlanning {
public:
    explicit RecordingPlanner(foundation::StorageBootstrapPlan answer) : answer_(std::move(answer)) {}
    foundation::StorageBootstrapPlan plan(const foundation::StorageBootstrapFacts& facts,
                                          const foundation::StorageBootstrapIntent&) const override {
        // The facts are stored as a copy, so they can be checked after the coordinator's call has
        // returned and its own facts are gone.
        seen.push_back(facts);
        return answer_;
    }
    // The planning interface declares plan as const, so the record must be mutable to be written
    // from it.
    mutable std::vector<foundation::StorageBootstrapFacts> seen;

private:
    foundation::StorageBootstrapPlan answer_;
};

// Counts its calls as well as answering, because for an input without a root the rule is that the
// resolver is not asked at all; the answer alone could not show that.
class CountingResolver final : public AppStorageRuntimePrivateRootResolving {
public:
    explicit CountingResolver(Root answer) : answer_(answer) {}
    Root resolveAvailability(const foundation::StorageRootReference&) const override {
        ++asked;
        return answer_;
    }
    mutable int asked = 0;

private:
    Root answer_;
};

TEST(AppStorageBootstrapCoordinatorTests, TheResolverCorrectsTheFactsOnlyForANamedUnreachableRoot) {
    // In the row without a root the resolver would say available, yet the plan reports the root as
    // unavailable and the planner still sees healthy. Having no root is therefore not treated as
    // an observed failure. Only a named root that cannot be reached turns the condition to
    // unavailable.
    const struct {
        const char* name;
        bool namesRoot;
        Root resolverAnswer;
        int expectedAsks;
        foundation::StorageObservedCondition plannerSees;
        AppStorageOwnershipPlanState ownership;
        Root availability;
    } cases[] = {
        {"no root", false, Root::available, 0, foundation::StorageObservedCondition::healthy,
         AppStorageOwnershipPlanState::unconfigured, Root::unavailable},
        {"reachable root", true, Root::available, 1, foundation::StorageObservedCondition::healthy,
         AppStorageOwnershipPlanState::recognized, Root::available},
        {"unreachable root", true, Root::unavailable, 1, foundation::StorageObservedCondition::unavailable,
         AppStorageOwnershipPlanState::recognized, Root::unavailable},
    };
    for (const auto& entry : cases) {
        // The revision flag is run both ways against each row to show that it is carried into the
        // plan unchanged, whatever the root's state.
        for (const bool expected : {false, true}) {
            // The test keeps its own shared pointers to the planner and resolver so it can inspect
            // them after the call. Both are made anew on each pass; otherwise the counts would add
            // up across rows.
            auto planner = std::make_shared<RecordingPlanner>(
                foundation::StorageBootstrapPlan{StorageBootstrapState::ready, {readHealth()}});
            auto resolver = std::make_shared<CountingResolver>(entry.resolverAnswer);
            const AppStorageBootstrapCoordinator coordinator(planner, resolver);
            AppStorageBootstrapCoordinatorInput input;
            if (entry.namesRoot) input.facts.rootReference = appRoot();
            // The input always claims healthy, so an unavailable condition seen by the planner can
            // only have been put there by the coordinator.
            input.facts.condition = foundation::StorageObservedCondition::healthy;
            input.hasExpectedRevision = expected;
            const auto plan = coordinator.plan(input);
            EXPECT_EQ(resolver->asked, entry.expectedAsks) << entry.name;
            // Stops the test unless the planner was asked exactly once, which also makes the
            // seen[0] reads below valid.
            ASSERT_EQ(planner->seen.size(), 1u) << entry.name;
            EXPECT_EQ(planner->seen[0].condition, entry.plannerSees) << entry.name;
            // The correction touches the condition only. The planner still receives the root's
            // reference, even for a root that cannot be reached, and ownership stays recognized.
            EXPECT_EQ(planner->seen[0].rootReference, input.facts.rootReference) << entry.name;
            EXPECT_EQ(plan.ownership, entry.ownership) << entry.name;
            EXPECT_EQ(plan.rootAvailability, entry.availability) << entry.name;
            EXPECT_EQ(plan.hasExpectedRevision, expected) << entry.name;
            // The planner answers ready in each row, and still the plan does not announce that it
            // will execute.
            EXPECT_FALSE(plan.willExecute) << entry.name;
            EXPECT_EQ(plan.foundation.state, StorageBootstrapState::ready) << entry.name;
        }
    }
}

TEST(AppStorageBootstrapCoordinatorTests, TheStartUpProjectionIsAnUnconfiguredProductionPlan) {
    // No facts are passed in, so the result rests on the adapter's defaults. It agrees with the
    // row without a root above: ownership is unconfigured and the root unavailable, although
    // nothing has failed.
    const auto projection = StorageBootstrapSurfaceAdapter::projection();
    EXPECT_EQ(projection.evidenceKind, StorageBootstrapSurfaceEvidenceKind::production);
    EXPECT_EQ(projection.coordination.foundation.state, StorageBootstrapState::unconfigured);
    EXPECT_EQ(projection.coordination.foundation.title, "未配置");
    EXPECT_EQ(projection.coordination.foundation.detail, "尚未设置本地存储");
    EXPECT_FALSE(projection.coordination.foundation.requiresConfirmation);
    EXPECT_EQ(projection.coordination.ownership, AppStorageOwnershipPlanState::unconfigured);
    EXPECT_EQ(projection.coordination.rootAvailability, Root::unavailable);
    EXPECT_FALSE(projection.coordination.willExecute);
    EXPECT_FALSE(projection.coordination.hasExpectedRevision);
    // The raw text is pinned separately because the start-up projection is of the production kind
    // and never shows the preview value.
    EXPECT_EQ(platform::toRaw(StorageBootstrapSurfaceEvidenceKind::previewFixture), "previewFixture");
}

TEST(AppStorageBootstrapCoordinatorTests, TheStartSelectsNoPreviewAndGetsTheProductionPlan) {
    EXPECT_EQ(PreviewStorageBootstrapLaunchSelection::resolve({}), std::nullopt);
    EXPECT_EQ(PreviewStorageBootstrapLaunchSelection::resolve({"tessory", "--preview"}), std::nullopt);
    // Compares whole projections, so passing the empty selection has to give the same plan as
    // passing no selection, in each compared field.
    EXPECT_EQ(StorageBootstrapSurfaceAdapter::projection(PreviewStorageBootstrapLaunchSelection::resolve({})),
              StorageBootstrapSurfaceAdapter::projection());
}

} // namespace
} // namespace tessory::app
