#pragma once
// The one error of the operational-health family (facts, freshness policy,
// snapshot, reducer, projection). Cases carry no payload; what() is the case
// name and never holds data from a fact or document.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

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

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::FoundationOperationalHealthErrorCase> {
    static constexpr std::array<std::pair<foundation::FoundationOperationalHealthErrorCase, std::string_view>, 9>
        entries{{
            {foundation::FoundationOperationalHealthErrorCase::sourceMismatch, "sourceMismatch"},
            {foundation::FoundationOperationalHealthErrorCase::invalidFreshnessPolicy, "invalidFreshnessPolicy"},
            {foundation::FoundationOperationalHealthErrorCase::invalidProjectionBound, "invalidProjectionBound"},
            {foundation::FoundationOperationalHealthErrorCase::conflictingFact, "conflictingFact"},
            {foundation::FoundationOperationalHealthErrorCase::conflictingRequirement, "conflictingRequirement"},
            {foundation::FoundationOperationalHealthErrorCase::executablePlanRejected, "executablePlanRejected"},
            {foundation::FoundationOperationalHealthErrorCase::corruptSnapshot, "corruptSnapshot"},
            {foundation::FoundationOperationalHealthErrorCase::futureUnsupported, "futureUnsupported"},
            {foundation::FoundationOperationalHealthErrorCase::migrationUnsupported, "migrationUnsupported"},
        }};
};

} // namespace tessory::platform

namespace tessory::foundation {

class FoundationOperationalHealthError : public platform::CaseError<FoundationOperationalHealthErrorCase> {
public:
    using Case = FoundationOperationalHealthErrorCase;
    using CaseError::CaseError;
};

} // namespace tessory::foundation
