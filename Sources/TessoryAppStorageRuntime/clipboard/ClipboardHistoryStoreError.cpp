#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreError.hpp"

#include <string>

namespace tessory::storage {

ClipboardHistoryStoreError::ClipboardHistoryStoreError(Case code)
    : CaseError(code, "clipboard history: " + std::string(toString(code))) {}

} // namespace tessory::storage
