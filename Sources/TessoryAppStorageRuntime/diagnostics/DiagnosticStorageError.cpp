#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"

#include <string>

namespace tessory::storage {

std::string_view toString(DiagnosticStorageError::Code code) noexcept {
    using Code = DiagnosticStorageError::Code;
    switch (code) {
    case Code::unavailable: return "unavailable";
    case Code::busy: return "busy";
    case Code::unsafe: return "unsafe";
    case Code::capacity: return "capacity";
    case Code::invalidSegment: return "invalidSegment";
    case Code::cancelled: return "cancelled";
    case Code::io: return "io";
    case Code::timedOut: return "timedOut";
    }
    return "unknown";
}

DiagnosticStorageError::DiagnosticStorageError(Code code)
    : std::runtime_error("diagnostics storage: " + std::string(toString(code))), code_(code) {}

} // namespace tessory::storage
