/*
 * Builds the error's message from a fixed prefix and the case's raw name.
 */
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"

#include <string>

namespace tessory::storage {

DiagnosticStorageError::DiagnosticStorageError(Case code)
    : CaseError(code, "diagnostics storage: " + std::string(toString(code))) {}

} // namespace tessory::storage
