#include "TessoryFoundation/store/StoreCoordinationError.hpp"

namespace tessory::foundation {

const char* StoreCoordinationError::what() const noexcept {
    switch (case_) {
    case Case::ioFailure: return "ioFailure";
    case Case::invalidRoot: return "invalidRoot";
    case Case::invalidDuration: return "invalidDuration";
    case Case::invalidLockFile: return "invalidLockFile";
    case Case::symbolicLinkRejected: return "symbolicLinkRejected";
    case Case::writerConflict: return "writerConflict";
    case Case::wrongRoot: return "wrongRoot";
    case Case::wrongOwner: return "wrongOwner";
    case Case::wrongLease: return "wrongLease";
    case Case::staleGeneration: return "staleGeneration";
    case Case::expired: return "expired";
    case Case::released: return "released";
    case Case::replayRejected: return "replayRejected";
    }
    return "StoreCoordinationError";
}

} // namespace tessory::foundation
