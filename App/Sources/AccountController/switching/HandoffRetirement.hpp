#pragma once
// Which finished access-handoff records may leave the import ledger once a
// switch was acknowledged. Every switch leaves one such record; kept, they
// fill the ledger (it refuses a 129th record) and every later checkpoint
// reads and digests them all.
//
// A handoff is finished when its record is this owner's and namespace's,
// validates, reached `active`, and is neither cancelled, marked for pool
// removal, in use nor known to be nondurable. The handoff just acknowledged
// (`kept`) stays: the host's journal and the synced-host checks name it.
// Whether anything still needs a finished handoff is the legacy receipts'
// dependency rule (`receiptDependsOn`), with one reading of history: a
// finished handoff that references another only recorded what the ledger
// held when it was made, so that reference is dropped from it (it is
// rewritten) instead of keeping the older record. A record is rewritten only
// while nothing else references it, as its digest changes; otherwise what
// it references stays too.
//
// Pure; never throws; any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/restore/RestoreDecisions.hpp"

#include <set>
#include <vector>

namespace tessory::app {

struct HandoffRetirementFacts {
    LedgerOwnership ownership;
    platform::Uuid kept;
    // Records that must not move: in use, nondurable, erased or revoked
    // (`kept` among them counts as finished all the same).
    std::set<platform::Uuid> busy;
};

struct HandoffRetirement {
    // Survivors without their references to retired records, to be stored
    // before any removal, in ledger order.
    std::vector<ZudoRerazPendingImport> rewritten;
    // The records to remove, in ledger order.
    std::vector<platform::Uuid> retired;
};

bool finishedHandoff(const ZudoRerazPendingImport& record, const LedgerOwnership& ownership);

HandoffRetirement handoffRetirement(const std::vector<ZudoRerazPendingImport>& records,
                                    const std::vector<ZudoRerazAccount>& saved, const HandoffRetirementFacts& facts);

} // namespace tessory::app
