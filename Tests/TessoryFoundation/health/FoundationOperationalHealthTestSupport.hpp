/*
 * Lets the health tests state facts and requirements in a line each. It holds only aliases and an
 * inline function, so several test sources can include it without duplicate definitions.
 */
#pragma once
// The health vocabulary under the short names the health tests use, and a
// recovery requirement builder.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthFact.hpp"
#include "TessoryFoundation/health/FoundationRecoveryRequirement.hpp"

#include <string>

namespace tessory::foundation::testing::health {

using Error = FoundationOperationalHealthError;
using Source = FoundationOperationalSourceKind;
using Provenance = FoundationOperationalProvenance;
using Kind = FoundationRecoveryRequirementKind;
using State = FoundationOperationalHealthState;
using Freshness = FoundationOperationalFreshness;
using Fact = FoundationOperationalHealthFact;

// The disposition is always requiresRecovery; tests vary key, kind and source. The key goes
// through IdempotencyKey::validating, so it has to be one that check accepts.
inline FoundationRecoveryRequirement requirement(const std::string& key, Kind kind,
                                                 Source source = Source::durableLedger) {
    return FoundationRecoveryRequirement(IdempotencyKey::validating(key), kind,
                                         FoundationRecoveryDisposition::requiresRecovery, source);
}

} // namespace tessory::foundation::testing::health
