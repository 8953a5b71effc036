#pragma once
// A prepared statement of the clipboard database, finalized when it goes
// away. Internal to ClipboardHistoryStore.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreError.hpp"

#include <sqlite3.h>

namespace tessory::storage {

class ClipboardHistoryStatement {
public:
    // The whole text is prepared (length -1). No connection or a failed
    // prepare is unavailable.
    ClipboardHistoryStatement(sqlite3* database, const char* sql) {
        if (database == nullptr || sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr) != SQLITE_OK ||
            statement_ == nullptr) {
            sqlite3_finalize(statement_);
            throw ClipboardHistoryStoreError(ClipboardHistoryStoreError::Case::unavailable);
        }
    }
    ~ClipboardHistoryStatement() { sqlite3_finalize(statement_); }
    ClipboardHistoryStatement(const ClipboardHistoryStatement&) = delete;
    ClipboardHistoryStatement& operator=(const ClipboardHistoryStatement&) = delete;

    sqlite3_stmt* get() const noexcept { return statement_; }
    int step() noexcept { return sqlite3_step(statement_); }

private:
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace tessory::storage
