/*
 * Builds the exception message from a fixed prefix and the case name, such as "persistence
 * protection: keyRequired".
 */
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionError.hpp"

#include <string>

namespace tessory::storage {

PersistenceProtectionError::PersistenceProtectionError(Case code)
    : CaseError(code, "persistence protection: " + std::string(toString(code))) {}

} // namespace tessory::storage
