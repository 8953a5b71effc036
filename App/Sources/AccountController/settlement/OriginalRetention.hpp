#pragma once
// The controller's side of settling a current-access hand-off that stopped
// while writing, by keeping the original login: the scope check every step
// repeats, the test of which other records still depend on the hand-off's
// protection record, and the three steps the switcher calls (authorize,
// finalize the receipt, verify the receipt).
//
// Guarantees:
// - every refusal is DesktopSwitchError: conflict for a failed check,
//   recoveryRequired when there is neither a protection record nor the
//   switcher's history record of the hand-off;
// - the only effect is the removal of the protection record from the import
//   store and then from `pendingImports`; a failed removal keeps both;
// - errors of the stores and the services pass unchanged.
// The caller moves the review's checkpoint around each step.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

// What the settle read before it asked the switcher.
struct OriginalRetentionScope {
    const std::string& namespace_;
    const storage::DesktopReplacementOperation& operation;
    // Digest of the stored accounts sorted by seat.
    const std::string& accountsDigest;
    const std::optional<ZudoRerazPendingImport>& protection;
    const std::vector<ZudoRerazPendingImport>& protectedRecords;
    // The stopped hand-off's host descriptor.
    const std::string& descriptor;
};

struct OriginalRetentionServices {
    ZudoRerazAccountStoring& store;
    ZudoRerazImportStoring& importStore;
    std::string replacementOwner;
    std::string updateNamespace;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    // The records' generation with nothing excluded.
    std::function<std::string(const std::vector<ZudoRerazPendingImport>&)> recordsGeneration;
    // The recovery-record validation with no admission and no pointer write.
    std::function<void(const ZudoRerazPendingImport&)> validateRecovery430;
};

struct OriginalRetentionFields {
    bool enabled = false;
    const UpdateGateFields& updateGate;
    ImportLedgerFields& ledger;
    const std::map<SeatID, ZudoRerazAccount>& accounts;
};

// Whether `record` still depends on the protection record `protectionID`, or
// holds an authorization update that is not settled.
bool retentionRecordDependsOn(const ZudoRerazPendingImport& record, const platform::Uuid& protectionID);

// The scope check: the review holds and nothing was begun that conflicts, the
// namespace, the erased identifiers, the deletion intents and the stored
// accounts are unchanged.
void validateRetentionScope(const OriginalRetentionServices& services, const OriginalRetentionFields& fields,
                            const OriginalRetentionScope& scope);

// The three steps; each runs the scope check first.
void authorizeOriginalRetention(const OriginalRetentionServices& services, const OriginalRetentionFields& fields,
                                const OriginalRetentionScope& scope, const storage::DesktopAccountUpdateSource& source,
                                const storage::DesktopLoginGrant& original, const storage::DesktopLoginGrant& target,
                                bool historyFound);
void finalizeOriginalRetentionReceipt(const OriginalRetentionServices& services, OriginalRetentionFields fields,
                                      const OriginalRetentionScope& scope);
void verifyOriginalRetentionReceipt(const OriginalRetentionServices& services, const OriginalRetentionFields& fields,
                                    const OriginalRetentionScope& scope);

} // namespace tessory::app
