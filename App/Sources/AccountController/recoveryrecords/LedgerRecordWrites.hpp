#pragma once
// The controller's checked writes of import-ledger records: the plain
// publication of a record (persistImport), and the guarded write of a record
// carrying a recovery (persistRecovery430), which merges what the stored and
// in-memory copies already know, refuses identity changes and illegal stage
// moves, and proves the write by reading the store back.
//
// Guarantees:
// - A record naming the seat of a pending deletion (in its primary groups or
//   as a retained host group) is refused with ZudoRerazError(cancelled); every
//   other refusal is ZudoRerazError(secureStorage) or, for a recovery whose
//   stored copy disagrees or whose move is not allowed, cancelled.
// - A refusal before publication changes nothing: no publication, no
//   callback, no store write.
// - Publication happens before the store write: a failed write leaves the
//   record in `pendingImports` with its id in `nondurableImports` and throws
//   secureStorage (the store's own error is not passed on). A successful
//   write clears the mark.
// - persistRecovery430 returns only after the store was read back holding
//   exactly the written record; any failure from the write on leaves the id
//   in `nondurableImports`. A revocation, once stored or known in memory,
//   survives every later write. A failed write is never retried here.
// - Errors of the store's deletionIntents() and load() pass through.
//
// Main thread only; synchronous, nothing suspends, so no other controller
// work sees a record published without its callback having run.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tessory::app {

class ZudoRerazImportStoring;
struct RefreshDiagnosticMutation;

struct LedgerWriteScope {
    ZudoRerazImportStoring& importStore;
    ImportLedgerFields& ledger;
    // Set on every publication; the cached-failure maintenance reads it.
    bool& cachedFailureMaintenanceNeeded;
    std::string replacementOwner;
    std::string updateNamespace;
    // The accounts a record names.
    std::function<std::vector<ZudoRerazAccount>(const ZudoRerazPendingImport&)> primaryGroups;
};

// Checks, publishes, calls `onPublicationAttempt` once, then stores `record`.
void persistImport(const LedgerWriteScope& scope, const ZudoRerazPendingImport& record,
                   const std::function<void()>& onPublicationAttempt = {});

// persistImport, then proves by a read-back that the store holds exactly
// `record`. With a mutation, each publication attempt starts a token and a
// proven write confirms the last one; a failed attempt's token stays pending.
void persistAndReadBack(const LedgerWriteScope& scope, const ZudoRerazPendingImport& record,
                        RefreshDiagnosticMutation* diagnosticMutation);

// The guarded write of a record carrying a recovery. `record` is changed in
// place: on success it is what was stored; on failure it may hold merged
// fields already, and nothing is known to be stored.
void persistRecovery430(const LedgerWriteScope& scope, ZudoRerazPendingImport& record,
                        RefreshDiagnosticMutation* diagnosticMutation);

} // namespace tessory::app
