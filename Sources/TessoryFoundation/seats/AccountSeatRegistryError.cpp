#include "TessoryFoundation/seats/AccountSeatRegistryError.hpp"

namespace tessory::foundation {

const char* AccountSeatRegistryError::what() const noexcept {
    return platform::rawText(case_, "AccountSeatRegistryError");
}

} // namespace tessory::foundation
