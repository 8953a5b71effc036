/*
 * Answers what() from the error's case alone, so the schema version never appears.
 */
#include "TessoryFoundation/seats/AccountSeatRegistryError.hpp"

namespace tessory::foundation {

const char* AccountSeatRegistryError::what() const noexcept {
    return platform::rawText(errorCase(), "AccountSeatRegistryError");
}

} // namespace tessory::foundation
