#pragma once
// The one error of the operational-health family (facts, freshness policy,
// snapshot, reducer, projection). Cases carry no payload; what() is the case
// name and never holds data from a fact or document.

#include "TessoryPlatform/base/CaseError.hpp"

#include <exception>
#include <ostream>

namespace tessory::foundation {

enum class FoundationOperationalHealthErrorCase {
    sourceMismatch,
    invalidFreshnessPolicy,
    invalidProjectionBound,
    conflictingFact,
    conflictingRequirement,
    executablePlanRejected,
    corruptSnapshot,
    futureUnsupported,
    migrationUnsupported,
};

class FoundationOperationalHealthError : public platform::CaseError<FoundationOperationalHealthErrorCase> {
public:
    using Case = FoundationOperationalHealthErrorCase;
    using CaseError::CaseError;
    const char* what() const noexcept override;
};

} // namespace tessory::foundation
