#include "TessoryAppStorageRuntime/protected/PersistenceProtectionError.hpp"

#include <string>

namespace tessory::storage {

PersistenceProtectionError::PersistenceProtectionError(Code code)
    : std::runtime_error("persistence protection: " + std::string(toString(code))), code_(code) {}

} // namespace tessory::storage
