#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"

#include <string>

namespace tessory::storage {

DiagnosticStorageError::DiagnosticStorageError(Code code)
    : std::runtime_error("diagnostics storage: " + std::string(toString(code))), code_(code) {}

} // namespace tessory::storage
