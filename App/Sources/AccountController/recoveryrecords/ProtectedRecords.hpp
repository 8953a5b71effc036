#pragma once
// The views of the import ledger and the saved accounts that decisions about
// owned refresh grants rely on: the durable record set proven byte-identical
// to the controller's memory and consistent as an owned-family graph, the
// saved accounts proven identical to memory, and the references a new
// recovery record pins.
//
// Guarantees: every refusal is ZudoRerazError(secureStorage); errors of the
// stores' loads and of the canonical writer pass through unchanged. Nothing
// here writes: a refusal leaves the stores and memory as they were. Every call
// reads the store; memory is encoded again unless the caller hands in the
// bytes it wrote of memory already; no index is kept between calls. A stored
// record whose bytes are exactly memory's canonical bytes of it is not
// decoded (the keychain ledger answers it with memory's copy); any other
// stored bytes are decoded and compared by their canonical bytes.
// Record sets are bounded (128), so the scans are plain nested ones; each
// record's dependency digest is computed at most once per call.
//
// Main thread only; synchronous. An answer holds for the caller's current
// turn; a caller that suspends afterwards asks again.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "CodexAccounts/ledger/ZudoRerazExpectedRecords.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

inline constexpr std::size_t kMaximumProtectedRecords = 128;

// Whose owned families the inventory accepts, and how a record is pinned.
struct OwnedGraphIdentity {
    std::string replacementOwner;
    std::string updateNamespace;
    // The record's dependency digest (its revocation date left out).
    std::function<std::string(const ZudoRerazPendingImport&)> dependencyDigest;
};

// Refuses a record set over the limit, with a repeated identifier, or whose
// owned roots and refresh chains are inconsistent (see the checks in the
// source). A set without owned records passes.
void validateLocalOwnedGraphInventory(const OwnedGraphIdentity& identity,
                                      const std::vector<ZudoRerazPendingImport>& records);
void validateLocalOwnedGraphInventory(const OwnedGraphIdentity& identity,
                                      const std::vector<const ZudoRerazPendingImport*>& records);

struct ProtectedRecordScope {
    ZudoRerazImportStoring& importStore;
    const ImportLedgerFields& ledger;
    // A cached-failure removal runs.
    bool cachedFailureRemovalInProgress = false;
    OwnedGraphIdentity graph;
    // Memory's records with their canonical bytes, when the caller wrote them
    // already; nothing: written here. Requires: made from exactly
    // `ledger.pendingImports`, whose records were not written since.
    const ZudoRerazExpectedRecords* memoryBytes = nullptr;
};

// The stored records, in store order, once they are exactly the in-memory
// ledger (same count, same identifiers, equal canonical bytes), none is known
// to be nondurable, no cached-failure removal runs, and the graph passes.
std::vector<ZudoRerazPendingImport> protectedPendingRecords(const ProtectedRecordScope& scope);

// The same read with no copy made: in store order, memory's record that each
// stored record was proven equal to, with the canonical bytes it was proven
// by (those of `memoryBytes`). Requires: scope.memoryBytes. Valid while those
// bytes live and memory's records are not written.
std::vector<ZudoRerazRecordBytes> protectedPendingRecordBytes(const ProtectedRecordScope& scope);

// The saved accounts of the store, in store order, once they are exactly the
// reference catalog: `recoveredSnapshot` when given, else `accounts`. A stored
// account that differs from its reference passes only when it is byte-equal
// to `writtenGroup` of the same seat (an unfinished operation's write). A
// store that reports unreadable items differs from every reference.
std::vector<ZudoRerazAccount>
validatedOwnedCatalog(ZudoRerazAccountStoring& store, const std::map<SeatID, ZudoRerazAccount>& accounts,
                      const std::optional<ZudoRerazAccount>& writtenGroup,
                      const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot);

struct RecoveryReferenceRules {
    // The record's authorization update is proven settled.
    std::function<bool(const ZudoRerazPendingImport&)> updateSettlementIsProven;
    std::function<std::string(const ZudoRerazPendingImport&)> dependencyDigest;
};

// Of `records` (the protected set), those other than `excluding` whose groups
// hold an account of one of `accounts`' seats or byte-identical refresh token,
// by identifier text, with their dependency digests. A record whose update is
// proven settled holds only the update's old account; others their leased groups.
std::map<std::string, std::string> recoveryReferences430(const RecoveryReferenceRules& rules,
                                                         const std::vector<ZudoRerazPendingImport>& records,
                                                         const std::vector<ZudoRerazAccount>& accounts,
                                                         const std::optional<platform::Uuid>& excluding);

} // namespace tessory::app
