#include "Surface/projections/AppStorageBootstrapCoordinator.hpp"

namespace tessory::app {

AppStorageBootstrapCoordinator::AppStorageBootstrapCoordinator(
    std::shared_ptr<const foundation::StorageBootstrapPlanning> planner,
    std::shared_ptr<const AppStorageRuntimePrivateRootResolving> rootResolver)
    : planner_(std::move(planner)), rootResolver_(std::move(rootResolver)) {}

AppStorageBootstrapStages
AppStorageBootstrapCoordinator::projectStages(const std::vector<foundation::StorageBootstrapAction>& actions,
                                              foundation::StorageBootstrapState state,
                                              AppStorageRuntimePrivateRootAvailability rootAvailability) {
    using State = foundation::StorageBootstrapState;
    using Consent = AppStorageConsentPlanState;
    using Lease = AppStorageLeasePlanState;
    using Persistence = AppStoragePersistencePlanState;
    using Confirmation = AppStorageConfirmationPlanState;
    const AppStorageBootstrapStages stopped{Consent::unavailable, Lease::unavailable, Persistence::unavailable,
                                            Confirmation::none};
    if (rootAvailability == AppStorageRuntimePrivateRootAvailability::unavailable && state != State::unconfigured) {
        return stopped;
    }
    if (state == State::futureUnsupported || state == State::unavailable) return stopped;
    if (state == State::blocked)
        return {Consent::blocked, Lease::unavailable, Persistence::unavailable, Confirmation::none};

    for (const auto& action : actions) {
        if (action.as<foundation::StorageBootstrapAction::None>()) continue;
        if (action.as<foundation::StorageBootstrapAction::RequestConsent>()) {
            return {Consent::required, Lease::notPlanned, Persistence::notPlanned, Confirmation::none};
        }
        if (action.as<foundation::StorageBootstrapAction::ConfirmationRequired>()) {
            return {Consent::granted, Lease::writerLeaseRequiredAfterConfirmation,
                    Persistence::revisionCASRequiredAfterConfirmation, Confirmation::explicitUserApprovalRequired};
        }
        if (action.as<foundation::StorageBootstrapAction::ReadHealth>()) {
            return {Consent::notRequired, Lease::readPermitRequired, Persistence::readOnlyHealth, Confirmation::none};
        }
        return {Consent::granted, Lease::writerLeaseRequired, Persistence::revisionCASRequired, Confirmation::none};
    }
    if (state == State::migrationRequired || state == State::recoveryRequired) {
        return {Consent::unavailable, Lease::notPlanned, Persistence::notPlanned, Confirmation::none};
    }
    return {Consent::notRequired, Lease::notPlanned, Persistence::notPlanned, Confirmation::none};
}

AppStorageBootstrapCoordinationPlan
AppStorageBootstrapCoordinator::plan(const AppStorageBootstrapCoordinatorInput& input) const {
    auto facts = input.facts;
    auto ownership = AppStorageOwnershipPlanState::unconfigured;
    auto availability = AppStorageRuntimePrivateRootAvailability::unavailable;
    if (facts.rootReference) {
        ownership = AppStorageOwnershipPlanState::recognized;
        availability = rootResolver_->resolveAvailability(*facts.rootReference);
        if (availability == AppStorageRuntimePrivateRootAvailability::unavailable) {
            facts.condition = foundation::StorageObservedCondition::unavailable;
        }
    }
    const auto planned = planner_->plan(facts, input.intent);
    const auto stages = projectStages(planned.actions, planned.state, availability);
    return {foundation::StorageBootstrapProjection(planned),
            ownership,
            stages.consent,
            availability,
            stages.lease,
            stages.persistence,
            stages.confirmation,
            input.hasExpectedRevision,
            false};
}

} // namespace tessory::app
