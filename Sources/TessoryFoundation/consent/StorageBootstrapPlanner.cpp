#include "TessoryFoundation/consent/StorageBootstrapPlanner.hpp"

namespace tessory::foundation {

namespace {

using State = StorageBootstrapState;
using Condition = StorageObservedCondition;
using Intent = StorageBootstrapIntent;
using Action = StorageBootstrapAction;

StorageBootstrapPlan single(State state, Action action) { return {state, {std::move(action)}}; }
StorageBootstrapPlan nothing(State state) { return single(state, {Action::None{}}); }

StorageBootstrapPlan askConsent(StorageConsentPurpose purpose) {
    return single(State::needsConsent, {Action::RequestConsent{purpose, StorageConsentPolicy::minimumScopes(purpose)}});
}

State stateOf(Condition condition) {
    switch (condition) {
    case Condition::healthy: return State::ready;
    case Condition::migrationRequired: return State::migrationRequired;
    case Condition::recoveryRequired: return State::recoveryRequired;
    case Condition::futureUnsupported: return State::futureUnsupported;
    case Condition::notObserved:
    case Condition::unavailable: return State::unavailable;
    }
    return State::unavailable;
}

StorageBootstrapPlan confirm(State state, StorageConfirmationAction action, const StorageRootReference& root,
                             const StorageConsentRequest& request, std::optional<StorageRootOwnership> target) {
    try {
        return single(
            state, {Action::ConfirmationRequired{StorageConfirmationPlan(action, root, request.requestID(), target)}});
    } catch (...) {
        return nothing(State::blocked);
    }
}

// Only a grant is left: the table of intents against the three conditions
// that let a granted consent act.
StorageBootstrapPlan planGranted(const Intent& intent, Condition condition, const StorageRootReference& root,
                                 const StorageConsentRequest& request) {
    const State conditionState = stateOf(condition);
    switch (intent.kind) {
    case Intent::Kind::configure:
        return confirm(State::needsConsent, StorageConfirmationAction::createRoot, root, request, intent.owner);
    case Intent::Kind::changeOwnership:
        return confirm(State::needsConsent, StorageConfirmationAction::changeOwnership, root, request, intent.owner);
    case Intent::Kind::reset:
        return confirm(State::needsConsent, StorageConfirmationAction::reset, root, request, std::nullopt);
    case Intent::Kind::write:
        if (condition == Condition::healthy) return single(State::ready, {Action::AllowWrite{}});
        return nothing(conditionState);
    case Intent::Kind::migrate:
        if (condition == Condition::migrationRequired) {
            return confirm(State::migrationRequired, StorageConfirmationAction::migrate, root, request, std::nullopt);
        }
        return nothing(conditionState);
    case Intent::Kind::recover:
        if (condition == Condition::recoveryRequired) {
            return confirm(State::recoveryRequired, StorageConfirmationAction::recoverBackup, root, request,
                           std::nullopt);
        }
        return nothing(conditionState);
    case Intent::Kind::health: break;
    }
    return nothing(State::blocked);
}

} // namespace

StorageObservedCondition storageObservedCondition(const PersistenceLoadDecision& loadDecision) {
    switch (loadDecision.kind) {
    case PersistenceLoadDecision::Kind::requiresMigration: return Condition::migrationRequired;
    case PersistenceLoadDecision::Kind::futureUnsupported: return Condition::futureUnsupported;
    case PersistenceLoadDecision::Kind::supported: return Condition::healthy;
    case PersistenceLoadDecision::Kind::recoveryRequired: return Condition::recoveryRequired;
    }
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
    if (intent.kind == Intent::Kind::health) {
        if (!facts.rootReference) return nothing(State::unconfigured);
        return single(stateOf(facts.condition), {Action::ReadHealth{}});
    }
    if (!facts.rootReference) {
        if (intent.kind == Intent::Kind::configure) return askConsent(StorageConsentPurpose::configureRoot);
        return nothing(State::blocked);
    }
    if (facts.condition == Condition::notObserved || facts.condition == Condition::unavailable) {
        return nothing(State::unavailable);
    }
    if (facts.condition == Condition::futureUnsupported) return nothing(State::futureUnsupported);

    const auto& request = facts.consentRequest;
    const bool matches =
        request && request->rootReference() == *facts.rootReference && request->purpose() == intent.purpose();
    if (!matches || !facts.consentState || *facts.consentState == StorageConsentState::requested) {
        return askConsent(intent.purpose());
    }
    if (*facts.consentState != StorageConsentState::granted) return nothing(State::blocked);
    return planGranted(intent, facts.condition, *facts.rootReference, *request);
}

} // namespace tessory::foundation
