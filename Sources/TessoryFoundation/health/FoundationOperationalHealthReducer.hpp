#pragma once
// Folds the health facts of the durable sources into one snapshot: exact
// duplicates are dropped, two different facts for one source or two different
// requirements under one key are refused, the worst state wins, freshness is
// judged over all facts against the policy and the clock's one reading, and a
// healthy result that rests on package-local or synthetic evidence is lowered
// to degraded with the requirement "foundation-health:host-capability-deferred".
//
// Pure: reads its clock once per call and touches nothing else. The reducer is
// an immutable value; reduce may run on any thread the clock allows.

#include "TessoryFoundation/health/FoundationOperationalFreshnessPolicy.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthClock.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthFact.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthSnapshot.hpp"

#include <string_view>
#include <vector>

namespace tessory::foundation {

// The key of the requirement the reducer adds for unvouched healthy evidence.
inline constexpr std::string_view kHostCapabilityDeferredRequirementKey = "foundation-health:host-capability-deferred";

// One reduction at the given time. Throws FoundationOperationalHealthError
// (conflictingFact, conflictingRequirement; the first conflict in input order)
// or the snapshot's own errors unchanged.
FoundationOperationalHealthSnapshot
reduceOperationalHealthFacts(const std::vector<FoundationOperationalHealthFact>& facts, FoundationDate now,
                             const FoundationOperationalFreshnessPolicy& freshnessPolicy);

template <FoundationOperationalHealthClockType Clock>
class FoundationOperationalHealthReducer {
public:
    // Checks nothing: the policy validated itself when it was made.
    FoundationOperationalHealthReducer(Clock clock, FoundationOperationalFreshnessPolicy freshnessPolicy)
        : clock_(std::move(clock)), freshnessPolicy_(freshnessPolicy) {}

    const Clock& clock() const noexcept { return clock_; }
    const FoundationOperationalFreshnessPolicy& freshnessPolicy() const noexcept { return freshnessPolicy_; }

    FoundationOperationalHealthSnapshot reduce(const std::vector<FoundationOperationalHealthFact>& facts) const {
        return reduceOperationalHealthFacts(facts, FoundationDate(clock_.now()), freshnessPolicy_);
    }

private:
    Clock clock_;
    FoundationOperationalFreshnessPolicy freshnessPolicy_;
};

} // namespace tessory::foundation
