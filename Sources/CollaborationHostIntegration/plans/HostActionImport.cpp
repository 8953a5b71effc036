/*
 * Turns a plan into bytes with a digest, and turns received bytes back into a plan. Both
 * directions use HostActionCanonicalJSON, and both importAction and registerPlan consult
 * HostActionValidator. Importing does not touch the ledger, so a caller that wants each key
 * admitted once must also call registerPlan.
 */
#include "CollaborationHostIntegration/plans/HostActionImport.hpp"

#include "CollaborationHostIntegration/plans/HostActionSafety.hpp"

#include <algorithm>

namespace tessory::collaboration {

namespace {

using Issue = HostActionValidationIssue;
using Failure = HostActionImportFailure;

bool has(const std::vector<Issue>& issues, Issue issue) { return std::ranges::find(issues, issue) != issues.end(); }

} // namespace

HostActionEnvelope HostActionEnvelope::wrap(const HostActionPlan& plan, HostTime issuedAt) {
    auto data = HostActionCanonicalJSON::encode(plan);
    // Hashed before data is moved from below. The digest covers the plan's bytes only, not
    // issuedAt.
    auto digest = HostActionCanonicalJSON::sha256Hex(data);
    return {std::move(data), std::move(digest), issuedAt};
}

platform::Expected<HostActionPlan, HostActionImportFailure>
HostActionEnvelope::importAction(std::string_view data, std::string_view expectedDigest,
                                 const HostTargetSnapshot& expectedTarget, HostTime now) {
    // The digest first: bytes that are not the ones expected are looked at no further.
    if (HostActionCanonicalJSON::sha256Hex(data) != expectedDigest) return platform::unexpected(Failure::digestMismatch);
    HostActionPlan plan;
    try {
        plan = HostActionCanonicalJSON::decodePlan(data);
    } catch (const HostActionDecodingError&) {
        return platform::unexpected(Failure::malformed);
    }
    // Decoding accepts any text as the version, so it is compared here.
    if (plan.schemaVersion != HostActionPlan::currentSchemaVersion)
        return platform::unexpected(Failure::unsupportedSchemaVersion);
    // The expiry instant itself is already too late.
    if (now >= plan.expiresAt) return platform::unexpected(Failure::expired);
    if (expectedTarget != plan.target) return platform::unexpected(Failure::targetDrift);
    const auto issues = HostActionValidator::validate(plan, expectedTarget, now);
    if (issues.empty()) return plan;
    // The validator can report several issues but one failure is returned, so the order decides:
    // expiry together with drift gives expired.
    if (has(issues, Issue::expired)) return platform::unexpected(Failure::expired);
    if (has(issues, Issue::targetDrift)) return platform::unexpected(Failure::targetDrift);
    if (has(issues, Issue::unsupportedSchemaVersion)) return platform::unexpected(Failure::unsupportedSchemaVersion);
    return platform::unexpected(Failure::validationFailed);
}

std::optional<HostActionImportFailure> HostActionImportMemoryLedger::registerPlan(const HostActionPlan& plan,
                                                                                  const HostTargetSnapshot& expectedTarget,
                                                                                  HostTime now) {
    // Every issue becomes the same failure here, and the key stays unused, so a corrected plan may
    // still register it.
    if (!HostActionValidator::validate(plan, expectedTarget, now).empty()) return Failure::validationFailed;
    // The insertion is also the test: second is false when the key was already present, and the
    // set is then unchanged.
    if (!seenIdempotencyKeys.insert(plan.idempotencyKey).second) return Failure::duplicateIdempotency;
    return std::nullopt;
}

} // namespace tessory::collaboration
