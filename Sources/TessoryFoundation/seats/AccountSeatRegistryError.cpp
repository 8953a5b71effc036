#include "TessoryFoundation/seats/AccountSeatRegistryError.hpp"

namespace tessory::foundation {

const char* AccountSeatRegistryError::what() const noexcept {
    switch (case_) {
    case Case::unsupportedSchemaVersion: return "unsupportedSchemaVersion";
    case Case::invalidLabel: return "invalidLabel";
    case Case::invalidState: return "invalidState";
    case Case::invalidTimestamp: return "invalidTimestamp";
    case Case::invalidRevision: return "invalidRevision";
    case Case::capacityExceeded: return "capacityExceeded";
    case Case::duplicateSeatConflict: return "duplicateSeatConflict";
    case Case::duplicateRootReference: return "duplicateRootReference";
    case Case::unknownSeat: return "unknownSeat";
    case Case::retiredSeat: return "retiredSeat";
    case Case::taskAlreadyBound: return "taskAlreadyBound";
    case Case::corruptSnapshot: return "corruptSnapshot";
    case Case::wrongRoot: return "wrongRoot";
    case Case::recoveryConfirmationRequired: return "recoveryConfirmationRequired";
    }
    return "AccountSeatRegistryError";
}

} // namespace tessory::foundation
