/*
 * Gives a coordination error its what() text from the case alone, leaving out the code.
 */
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

namespace tessory::foundation {

const char* StoreCoordinationError::what() const noexcept {
    return platform::rawText(errorCase(), "StoreCoordinationError");
}

} // namespace tessory::foundation
