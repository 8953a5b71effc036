#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreError.hpp"

#include <string>

namespace tessory::storage {

std::string_view toString(ClipboardHistoryStoreError::Code code) noexcept {
    using Code = ClipboardHistoryStoreError::Code;
    switch (code) {
    case Code::unavailable: return "unavailable";
    case Code::unsafePath: return "unsafePath";
    case Code::incompatibleSchema: return "incompatibleSchema";
    case Code::capacity: return "capacity";
    case Code::missingItem: return "missingItem";
    case Code::integrity: return "integrity";
    case Code::keyUnavailable: return "keyUnavailable";
    case Code::expired: return "expired";
    }
    return "unknown";
}

ClipboardHistoryStoreError::ClipboardHistoryStoreError(Code code)
    : std::runtime_error("clipboard history: " + std::string(toString(code))), code_(code) {}

} // namespace tessory::storage
