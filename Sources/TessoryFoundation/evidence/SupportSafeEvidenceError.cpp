/*
 * Turns each error case into fixed text; the results are string literals, so the pointer stays
 * valid after the error is gone.
 */
#include "TessoryFoundation/evidence/SupportSafeEvidenceError.hpp"

namespace tessory::foundation {

const char* SupportSafeEvidenceError::what() const noexcept {
    switch (errorCase()) {
    case Case::unsafeValue: return "unsafeValue";
    case Case::invalidBounds: return "invalidBounds";
    case Case::conflictingDuplicate: return "conflictingDuplicate";
    case Case::provenanceEscalation: return "provenanceEscalation";
    case Case::executablePlanRejected: return "executablePlanRejected";
    case Case::corruptExport: return "corruptExport";
    case Case::futureUnsupported: return "futureUnsupported";
    case Case::migrationUnsupported: return "migrationUnsupported";
    }
    // Reached only with a value outside the enumeration, since each named case returns above.
    return "SupportSafeEvidenceError";
}

} // namespace tessory::foundation
