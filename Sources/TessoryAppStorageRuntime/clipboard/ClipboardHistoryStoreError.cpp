#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreError.hpp"

#include <string>

namespace tessory::storage {

ClipboardHistoryStoreError::ClipboardHistoryStoreError(Code code)
    : std::runtime_error("clipboard history: " + std::string(toString(code))), code_(code) {}

} // namespace tessory::storage
