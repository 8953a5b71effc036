/*
 * Words the history store's errors and tells a full disk from other failures.
 */
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreError.hpp"

#include <cerrno>
#include <sqlite3.h>

#include <string>

namespace tessory::storage {

ClipboardHistoryStoreError::ClipboardHistoryStoreError(Case code)
    : CaseError(code, "clipboard history: " + std::string(toString(code))) {}

bool clipboardHistoryDiskFull(int sqliteResult, int systemError) noexcept {
    // The mask keeps SQLite's primary code: 778, a failed write, gives 10, so errno decides; a
    // spent quota counts too.
    return (sqliteResult & 0xff) == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT;
}

} // namespace tessory::storage
