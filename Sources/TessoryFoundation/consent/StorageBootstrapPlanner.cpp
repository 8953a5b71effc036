/*
 * Picks the next bootstrap step by passing the facts through a fixed order of checks: health
 * intent, missing root, unusable condition, matching consent request, consent state. Each check
 * returns early, so a later one relies on what the earlier ones ruled out. What gets through has a
 * root, a granted request for the intent's own purpose and a condition of healthy,
 * migrationRequired or recoveryRequired; planGranted chooses from there. Small helpers wrap each
 * answer as a plan with a single action, None included.
 */
#include "TessoryFoundation/consent/StorageBootstrapPlanner.hpp"

namespace tessory::foundation {

namespace {

using StorageBootstrapPlannerState = StorageBootstrapState;
using Condition = StorageObservedCondition;
using Intent = StorageBootstrapIntent;
using Action = StorageBootstrapAction;

StorageBootstrapPlan single(StorageBootstrapPlannerState state, Action action) { return {state, {std::move(action)}}; }
StorageBootstrapPlan nothing(StorageBootstrapPlannerState state) { return single(state, {Action::None{}}); }

StorageBootstrapPlan askConsent(StorageConsentPurpose purpose) {
    return single(StorageBootstrapPlannerState::needsConsent, {Action::RequestConsent{purpose, StorageConsentPolicy::minimumScopes(purpose)}});
}

// Folds notObserved and unavailable into one state, since neither tells anything usable about the
// root; a value outside the enumeration lands there too.
StorageBootstrapPlannerState stateOf(Condition condition) {
    switch (condition) {
    case Condition::healthy: return StorageBootstrapPlannerState::ready;
    case Condition::migrationRequired: return StorageBootstrapPlannerState::migrationRequired;
    case Condition::recoveryRequired: return StorageBootstrapPlannerState::recoveryRequired;
    case Condition::futureUnsupported: return StorageBootstrapPlannerState::futureUnsupported;
    case Condition::notObserved:
    case Condition::unavailable: return StorageBootstrapPlannerState::unavailable;
    }
    return StorageBootstrapPlannerState::unavailable;
}

StorageBootstrapPlan confirm(StorageBootstrapPlannerState state, StorageConfirmationAction action, const StorageRootReference& root,
                             const StorageConsentRequest& request, std::optional<StorageRootOwnership> target) {
    // Building the plan throws when action and target do not fit, for example a configure intent
    // with an empty owner, since createRoot needs a target. The given state is then dropped for
    // blocked, and the exception does not reach the caller.
    try {
        return single(
            state, {Action::ConfirmationRequired{StorageConfirmationPlan(action, root, request.requestID(), target)}});
    } catch (...) {
        return nothing(StorageBootstrapPlannerState::blocked);
    }
}

// Only a grant is left: the table of intents against the three conditions
// that let a granted consent act.
StorageBootstrapPlan planGranted(const Intent& intent, Condition condition, const StorageRootReference& root,
                                 const StorageConsentRequest& request) {
    // The answer when consent is granted but the intent does not fit the condition: write on a
    // root that needs migration gives migrationRequired with None, migrate on a healthy root gives
    // ready with None.
    const StorageBootstrapPlannerState conditionState = stateOf(condition);
    switch (intent.kind) {
    case Intent::Kind::configure:
        // The state stays needsConsent even though consent is granted; only the action,
        // ConfirmationRequired instead of RequestConsent, tells the two stages apart. Configure,
        // changeOwnership and reset do not look at the condition.
        return confirm(StorageBootstrapPlannerState::needsConsent, StorageConfirmationAction::createRoot, root, request, intent.owner);
    case Intent::Kind::changeOwnership:
        return confirm(StorageBootstrapPlannerState::needsConsent, StorageConfirmationAction::changeOwnership, root, request, intent.owner);
    case Intent::Kind::reset:
        // Reset keeps the ownership, and a target passed with it would make the confirmation plan
        // throw.
        return confirm(StorageBootstrapPlannerState::needsConsent, StorageConfirmationAction::reset, root, request, std::nullopt);
    case Intent::Kind::write:
        // Write is the one granted intent that proceeds without a confirmation.
        if (condition == Condition::healthy) return single(StorageBootstrapPlannerState::ready, {Action::AllowWrite{}});
        return nothing(conditionState);
    case Intent::Kind::migrate:
        if (condition == Condition::migrationRequired) {
            return confirm(StorageBootstrapPlannerState::migrationRequired, StorageConfirmationAction::migrate, root, request, std::nullopt);
        }
        return nothing(conditionState);
    case Intent::Kind::recover:
        if (condition == Condition::recoveryRequired) {
            return confirm(StorageBootstrapPlannerState::recoveryRequired, StorageConfirmationAction::recoverBackup, root, request,
                           std::nullopt);
        }
        return nothing(conditionState);
    case Intent::Kind::health: break;
    }
    return nothing(StorageBootstrapPlannerState::blocked);
}

} // namespace

StorageObservedCondition storageObservedCondition(const PersistenceLoadDecision& loadDecision) {
    switch (loadDecision.kind) {
    case PersistenceLoadDecision::Kind::requiresMigration: return Condition::migrationRequired;
    case PersistenceLoadDecision::Kind::futureUnsupported: return Condition::futureUnsupported;
    case PersistenceLoadDecision::Kind::supported: return Condition::healthy;
    case PersistenceLoadDecision::Kind::recoveryRequired: return Condition::recoveryRequired;
    }
    // An unknown decision kind counts as recoveryRequired, so it cannot open the way to a write.
    return Condition::recoveryRequired;
}

StorageConsentPurpose StorageBootstrapIntent::purpose() const {
    switch (kind) {
    case Kind::health: return StorageConsentPurpose::readHealth;
    case Kind::configure: return StorageConsentPurpose::configureRoot;
    case Kind::write: return StorageConsentPurpose::writeRecords;
    case Kind::migrate: return StorageConsentPurpose::migrateRecords;
    case Kind::recover: return StorageConsentPurpose::recoverBackup;
    case Kind::reset: return StorageConsentPurpose::resetStorage;
    case Kind::changeOwnership: return StorageConsentPurpose::changeOwnership;
    }
    return StorageConsentPurpose::readHealth;
}

StorageBootstrapPlan StorageBootstrapPlanner::plan(const StorageBootstrapFacts& facts,
                                                   const StorageBootstrapIntent& intent) const {
    // Health comes first because it needs no consent: even an unavailable root gets ReadHealth, as
    // long as a root is set.
    if (intent.kind == Intent::Kind::health) {
        if (!facts.rootReference) return nothing(StorageBootstrapPlannerState::unconfigured);
        return single(stateOf(facts.condition), {Action::ReadHealth{}});
    }
    if (!facts.rootReference) {
        // Without a root, configure gets no further than this request, whatever consent the facts
        // hold, because a createRoot confirmation has to name a root.
        if (intent.kind == Intent::Kind::configure) return askConsent(StorageConsentPurpose::configureRoot);
        return nothing(StorageBootstrapPlannerState::blocked);
    }
    // Tested before consent, so the user is not asked to approve work on a root whose condition is
    // unknown.
    if (facts.condition == Condition::notObserved || facts.condition == Condition::unavailable) {
        return nothing(StorageBootstrapPlannerState::unavailable);
    }
    if (facts.condition == Condition::futureUnsupported) return nothing(StorageBootstrapPlannerState::futureUnsupported);

    const auto& request = facts.consentRequest;
    // The whole root reference is compared, not just its ID. A granted request for writeRecords
    // does not match a reset intent, whose purpose is resetStorage, so that intent asks for its
    // own consent.
    const bool matches =
        request && request->rootReference() == *facts.rootReference && request->purpose() == intent.purpose();
    if (!matches || !facts.consentState || *facts.consentState == StorageConsentState::requested) {
        return askConsent(intent.purpose());
    }
    // A matching request in any state other than requested or granted stops here without asking
    // again.
    if (*facts.consentState != StorageConsentState::granted) return nothing(StorageBootstrapPlannerState::blocked);
    return planGranted(intent, facts.condition, *facts.rootReference, *request);
}

} // namespace tessory::foundation
