/*
 * Turns a list of health facts into one snapshot in a fixed sequence: index by source and refuse
 * conflicts, put the facts in source order, judge freshness, take the worst state, then lower that
 * state where freshness or provenance demands it. Two maps hold the work in progress, one fact per
 * source and one requirement per key. The snapshot constructor does the final ordering and
 * checking.
 */
#include "TessoryFoundation/health/FoundationOperationalHealthReducer.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace tessory::foundation {

namespace {

using HealthReducerError = FoundationOperationalHealthError;
using HealthReducerState = FoundationOperationalHealthState;
using Freshness = FoundationOperationalFreshness;
using Provenance = FoundationOperationalProvenance;

// Walks the facts in source order; the first fact that decides unknown or
// stale ends the walk, so the outcome of mixed facts depends on that order.
Freshness aggregateFreshness(const std::vector<const FoundationOperationalHealthFact*>& facts, FoundationDate now,
                             const FoundationOperationalFreshnessPolicy& policy) {
    // No facts gives unknown here and unavailable as the state in the caller.
    if (facts.empty()) return Freshness::unknown;
    Freshness result = Freshness::fresh;
    for (const auto* fact : facts) {
        // A missing time or one later than now gives no usable age, so the whole result is
        // unknown.
        if (!fact->observedAt() || *fact->observedAt() > now) return Freshness::unknown;
        const double ageSeconds = (millisecondsSince1970(now) - millisecondsSince1970(*fact->observedAt())) / 1000.0;
        // Both limits are exclusive. With freshFor 60 and staleAfter 300, an age of 60 is fresh,
        // 61 and 300 are aging, and 301 is stale. Aging does not end the walk, since a later fact
        // may still be stale or unknown.
        if (ageSeconds > policy.staleAfter()) return Freshness::stale;
        if (ageSeconds > policy.freshFor()) result = Freshness::aging;
    }
    return result;
}

bool isUnvouchedProvenance(Provenance provenance) {
    return provenance == Provenance::packageLocal || provenance == Provenance::synthetic;
}

} // namespace

FoundationOperationalHealthSnapshot
reduceOperationalHealthFacts(const std::vector<FoundationOperationalHealthFact>& facts, FoundationDate now,
                             const FoundationOperationalFreshnessPolicy& freshnessPolicy) {
    std::map<FoundationOperationalSourceKind, const FoundationOperationalHealthFact*> factsBySource;
    std::map<std::string, FoundationRecoveryRequirement> requirementsByKey;
    for (const auto& fact : facts) {
        // emplace keeps the first entry, so a second fact for the same source is compared with the
        // stored one and passes only if equal. The map holds pointers into facts, which must stay
        // unchanged during the call.
        const auto [stored, inserted] = factsBySource.emplace(fact.sourceKind(), &fact);
        if (!inserted && !(*stored->second == fact)) throw HealthReducerError(HealthReducerError::Case::conflictingFact);
        if (const auto& requirement = fact.requirement()) {
            const auto [kept, added] = requirementsByKey.emplace(requirement->stableKey().rawValue(), *requirement);
            if (!added && !(kept->second == *requirement)) throw HealthReducerError(HealthReducerError::Case::conflictingRequirement);
        }
    }

    std::vector<const FoundationOperationalHealthFact*> distinct;
    distinct.reserve(factsBySource.size());
    for (const auto& entry : factsBySource) distinct.push_back(entry.second);
    // The map iterates by enum value, which need not match source order. The order matters to the
    // freshness walk and to which source the added requirement names.
    std::stable_sort(distinct.begin(), distinct.end(), [](const auto* left, const auto* right) {
        return precedesInSourceOrder(left->sourceKind(), right->sourceKind());
    });

    const Freshness freshness = aggregateFreshness(distinct, now, freshnessPolicy);

    HealthReducerState state = HealthReducerState::unavailable;
    if (!distinct.empty()) {
        state = distinct.front()->state();
        for (const auto* fact : distinct) {
            if (operationalHealthSeverity(fact->state()) > operationalHealthSeverity(state)) state = fact->state();
        }
    }
    // These steps depend on their order: only a result still healthy after both freshness rules
    // reaches the provenance test. A degraded state with unknown freshness stays degraded, and
    // aging lowers nothing.
    if ((state == HealthReducerState::healthy || state == HealthReducerState::degraded) && freshness == Freshness::stale) state = HealthReducerState::stale;
    if (state == HealthReducerState::healthy && freshness == Freshness::unknown) state = HealthReducerState::unavailable;
    if (state == HealthReducerState::healthy) {
        const auto unvouched = std::find_if(distinct.begin(), distinct.end(),
                                            [](const auto* fact) { return isUnvouchedProvenance(fact->provenance()); });
        if (unvouched != distinct.end()) {
            auto key = IdempotencyKey::validating(kHostCapabilityDeferredRequirementKey);
            // Replaces a requirement that a fact already supplied under this key. The source named
            // is the first one in source order with package-local or synthetic provenance.
            requirementsByKey.insert_or_assign(
                key.rawValue(),
                FoundationRecoveryRequirement(key, FoundationRecoveryRequirementKind::hostCapabilityDeferred,
                                              FoundationRecoveryDisposition::hostDeferred, (*unvouched)->sourceKind()));
            state = HealthReducerState::degraded;
        }
    }

    std::vector<FoundationOperationalSourceKind> sourceKinds;
    std::vector<Provenance> provenance;
    for (const auto* fact : distinct) {
        sourceKinds.push_back(fact->sourceKind());
        // Several sources may share a provenance, but the snapshot refuses repeats, so they are
        // removed here.
        if (std::find(provenance.begin(), provenance.end(), fact->provenance()) == provenance.end()) {
            provenance.push_back(fact->provenance());
        }
    }
    std::vector<FoundationRecoveryRequirement> requirements;
    requirements.reserve(requirementsByKey.size());
    for (auto& entry : requirementsByKey) requirements.push_back(std::move(entry.second));

    return FoundationOperationalHealthSnapshot(now, state, freshness, std::move(sourceKinds), std::move(provenance),
                                               std::move(requirements));
}

} // namespace tessory::foundation
