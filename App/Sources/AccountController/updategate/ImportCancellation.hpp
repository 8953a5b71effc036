#pragma once
// Marks the ledger records of a stopped add, import or switch as cancelled and
// writes them, so that credentials the service already returned survive the
// stop and the task that owns them sees the stop in its record.
//
// Each record is written through the caller's guarded write: a record with a
// "430" recovery through the recovery write (its operation joins the revoked
// ones first, whatever the write's outcome), any other through the ledger
// write. The in-memory ledger changes only as those writes change it. A write
// that fails is dropped and the next record is written; the stop never fails.
//
// Main thread only, like the controller.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/updategate/CancelDecisions.hpp"

#include <functional>
#include <vector>

namespace tessory::app {

struct CancelledRecordPersistence {
    // The guarded write of a record with a recovery, without a diagnostic mutation.
    std::function<void(ZudoRerazPendingImport&)> persistRecovery430;
    // The guarded write of a ledger record.
    std::function<void(const ZudoRerazPendingImport&)> persistImport;
};

void markRecordsCancelled(ImportLedgerFields& ledger, const std::vector<CancelledRecordWrite>& writes,
                          const CancelledRecordPersistence& persistence);

} // namespace tessory::app
