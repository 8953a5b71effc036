#include "TessoryFoundation/health/FoundationOperationalHealthError.hpp"

namespace tessory::foundation {

const char* FoundationOperationalHealthError::what() const noexcept {
    switch (errorCase()) {
    case Case::sourceMismatch: return "sourceMismatch";
    case Case::invalidFreshnessPolicy: return "invalidFreshnessPolicy";
    case Case::invalidProjectionBound: return "invalidProjectionBound";
    case Case::conflictingFact: return "conflictingFact";
    case Case::conflictingRequirement: return "conflictingRequirement";
    case Case::executablePlanRejected: return "executablePlanRejected";
    case Case::corruptSnapshot: return "corruptSnapshot";
    case Case::futureUnsupported: return "futureUnsupported";
    case Case::migrationUnsupported: return "migrationUnsupported";
    }
    return "FoundationOperationalHealthError";
}

} // namespace tessory::foundation
