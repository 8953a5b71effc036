#include "AccountController/handoff/ReplacementHandoffCompletion.hpp"

#include "AccountController/handoff/PreferenceTransaction.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using storage::DesktopSwitchError;
using ErrorCode = DesktopSwitchError::Case;

[[noreturn]] void fail(ErrorCode code) { throw DesktopSwitchError(code); }

std::optional<ZudoRerazPendingImport> recordWithID(const std::vector<ZudoRerazPendingImport>& records,
                                                   const platform::Uuid& id) {
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const auto& record) { return record.id == id; });
    if (found == records.end()) return std::nullopt;
    return *found;
}

} // namespace

bool expectedSnapshotFitsHandoff(const storage::DesktopReplacementSnapshot& expected,
                                 const storage::DesktopReplacementOperation& operation,
                                 const ReplacementHandoff& handoff) {
    return expected.operation == operation && expected.stage == storage::DesktopReplacementSnapshot::Stage::launched &&
        expected.qualifiedGrantDigest == handoff.qualifiedGrantDigest;
}

bool receiptAgreesWithProtectedRecord(const std::optional<ZudoRerazPendingImport>& record,
                                      const std::optional<ZudoRerazPendingImport>& receipt) noexcept {
    if (!record || !receipt) return !record && !receipt;
    return sameRecord(*record, *receipt);
}

bool replacementAcknowledgementAuthorized(const storage::DesktopReplacementSnapshot& snapshot,
                                          const ReplacementAcknowledgementExpectation& expectation) {
    if (snapshot.operation != expectation.operation) return false;
    if (snapshot.qualifiedGrantDigest != expectation.proofDigest) return false;
    if (!expectation.requireLaunched) return true;
    if (snapshot.stage != storage::DesktopReplacementSnapshot::Stage::launched) return false;
    return !expectation.expected || snapshot == *expectation.expected;
}

void completeReplacementHandoff(const ReplacementCompletionServices& services, ReplacementCompletionFields fields,
                                const ReplacementCompletionRequest& request) {
    const auto& operation = request.operation;
    auto& bridge = services.desktop;
    auto& ledger = fields.ledger;

    // A recovery record in flight must finish through the replacement first.
    for (const auto& [id, pending] : ledger.pendingImports)
        if (pending.recovery430) fail(ErrorCode::replacementRequired);

    const ReplacementHandoff handoff = services.replacementHandoffProof(operation);

    if (const auto& expected = request.expectedLaunchedSnapshot) {
        if (!expectedSnapshotFitsHandoff(*expected, operation, handoff)) fail(ErrorCode::conflict);
        bridge.ensureExclusiveHostMutation();
        if (bridge.replacementSnapshot() != *expected) fail(ErrorCode::conflict);
    }

    if (!services.synchronizePreferences()) fail(ErrorCode::storage);

    const auto receipt = services.qualifiedReceipt(operation, handoff);
    const std::string namespaceAtStart = services.updateNamespace();
    const bool requireLaunched = request.terminalReview || !bridge.hasRecovery();

    const auto protectedRecords = services.protectedPendingRecords();
    if (!receiptAgreesWithProtectedRecord(recordWithID(protectedRecords, operation.id), receipt))
        fail(ErrorCode::conflict);

    bridge.ensureExclusiveHostMutation();
    bridge.acknowledgeHeldReplacement(
        operation, handoff.qualifiedGrantDigest, [&](const storage::DesktopReplacementSnapshot& snapshot) {
            std::optional<ReplacementHandoff> proof;
            try {
                proof = services.replacementHandoffProof(operation);
            } catch (const DesktopSwitchError&) {
                fail(ErrorCode::conflict);
            }
            const ReplacementAcknowledgementExpectation expectation{operation, proof->qualifiedGrantDigest,
                                                                    requireLaunched, request.expectedLaunchedSnapshot};
            if (!replacementAcknowledgementAuthorized(snapshot, expectation)) fail(ErrorCode::conflict);
        });

    if (bridge.hasRecovery()) fail(ErrorCode::conflict);
    if (services.updateNamespace() != namespaceAtStart) fail(ErrorCode::conflict);
    if (!services.importStore.deletionIntents().empty()) fail(ErrorCode::conflict);

    if (receipt) {
        services.importStore.remove(*receipt, protectedRecords, [&] {
            const bool reviewHolds = !request.terminalReview || fields.updateGate.reviewingUpdateAccountRecovery;
            const auto inMemory = ledger.pendingImports.find(receipt->id);
            const bool memoryAgrees = inMemory != ledger.pendingImports.end() && sameRecord(inMemory->second, *receipt);
            if (!reviewHolds || fields.updateGate.updateInstallationLocked || ledger.deletionInProgress ||
                !memoryAgrees)
                fail(ErrorCode::conflict);
        });
        ledger.pendingImports.erase(receipt->id);
        ledger.nondurableImports.erase(receipt->id);
    }

    if (recordWithID(services.protectedPendingRecords(), operation.id)) fail(ErrorCode::conflict);
    if (bridge.hasRecovery() || ledger.pendingImports.contains(operation.id)) fail(ErrorCode::replacementRequired);

    clearReplacementMarkers(services, fields);
}

void clearReplacementMarkers(const ReplacementCompletionServices& services, ReplacementCompletionFields fields) {
    const std::vector<PreferenceChange> removals{{std::string(kPendingSeatKey), std::nullopt},
                                                 {std::string(kPendingBindingKey), std::nullopt},
                                                 {std::string(kRetiringSeatsKey), std::nullopt},
                                                 {std::string(kReplacementOperationKey), std::nullopt}};
    const auto kept = commitPreferenceChanges(services.preferences, removals, services.synchronizePreferences);

    const auto& pendingSeat = kept.front().previous;
    const std::string* seatText = pendingSeat ? pendingSeat->asString() : nullptr;
    fields.state.desktopPendingSeatID = seatText ? std::optional<SeatID>(*seatText) : std::nullopt;
    if (fields.desktop.explicitDesktopRecoveryNeedsProof && !services.desktop.hasRecovery()) {
        fields.desktop.explicitDesktopRecoveryNeedsProof = false;
        fields.state.desktopRecoveryAvailable = false;
    }
}

bool settleOrdinaryDesktopOutcome(
    ChatGPTDesktopBridging& desktop, const platform::UserDefaults& preferences, bool refreshPresence,
    ZudoRerazSurfaceState& state,
    const std::function<void(storage::DesktopAccountSwitcher::RecoveryOutcome,
                             const std::optional<storage::DesktopOrdinaryFinalizationSnapshot>&)>&
        completeDesktopHandoff) {
    using Outcome = storage::DesktopAccountSwitcher::RecoveryOutcome;
    // A replacement in flight is completed by its own path.
    if (preferences.data(kReplacementOperationKey)) return false;

    const auto refresh = [&] {
        if (refreshPresence) state.desktopRecoveryAvailable = desktop.hasRecovery();
    };
    bool completed = false;
    try {
        desktop.ensureExclusiveHostMutation();
        const auto snapshot = desktop.ordinaryFinalizationWitness();
        if (snapshot && !snapshot->nativeJournalPresent) {
            completeDesktopHandoff(snapshot->witness.restored() ? Outcome::restored : Outcome::completed, snapshot);
            completed = true;
        } else {
            desktop.ensureExclusiveHostMutation();
            if (const auto outcome = desktop.settledOutcome()) {
                completeDesktopHandoff(*outcome, snapshot);
                completed = true;
            }
        }
    } catch (...) {
        refresh();
        throw;
    }
    refresh();
    return completed;
}

} // namespace tessory::app
