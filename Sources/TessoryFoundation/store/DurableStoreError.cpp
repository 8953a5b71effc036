#include "TessoryFoundation/store/DurableStoreError.hpp"

namespace tessory::foundation {

const char* DurableStoreError::what() const noexcept {
    switch (case_) {
    case Case::revisionConflict: return "revisionConflict";
    case Case::ioFailure: return "ioFailure";
    case Case::invalidRoot: return "invalidRoot";
    case Case::pathEscapesRoot: return "pathEscapesRoot";
    case Case::symbolicLinkRejected: return "symbolicLinkRejected";
    case Case::notFound: return "notFound";
    case Case::invalidRevisionTransition: return "invalidRevisionTransition";
    case Case::integrityMismatch: return "integrityMismatch";
    case Case::recoveryRequired: return "recoveryRequired";
    case Case::backupUnavailable: return "backupUnavailable";
    case Case::backupInvalid: return "backupInvalid";
    case Case::encodingFailure: return "encodingFailure";
    case Case::simulatedFailure: return "simulatedFailure";
    }
    return "DurableStoreError";
}

} // namespace tessory::foundation
