#include "AccountController/jsonimport/ImportRecoveryRun.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"

namespace tessory::app {

ImportRecoveryPath importRecoveryPath(const ZudoRerazPendingImport& selected) {
    if (selected.recovery430 && selected.recovery430->mode == ZudoRerazRecovery430::Mode::localOwnedRefresh) {
        return ImportRecoveryPath::ownProtection;
    }
    return ImportRecoveryPath::restoringRecord;
}

ZudoRerazAccount preparedReceivedAccount(const ZudoRerazAccount& received) {
    auto prepared = received;
    prepared.requiresGrantVerification = true;
    prepared.desktopOwnershipBindingID.reset();
    return prepared;
}

void checkRestoringAccount(const ZudoRerazPendingImport& selected, const ZudoRerazAccount& prepared,
                           std::size_t pendingCount) {
    if (pendingCount >= kMaximumPendingImports || !prepared.queueBindingID ||
        prepared.seatID() != selected.candidate.seatID()) {
        throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
    }
}

ZudoRerazPendingImport makeRestoringRecord(const ZudoRerazPendingImport& selected, const ZudoRerazAccount& prepared,
                                           const platform::Uuid& id, const ImportRecordContext& context,
                                           ledger::TextMap references) {
    auto record = makeImportRecord(prepared, id, context, std::move(references));
    record.candidate = selected.candidate;
    auto& recovery = *record.recovery430;
    recovery.mode = ZudoRerazRecovery430::Mode::receivedRecovery;
    recovery.expected = selected.candidate;
    recovery.expectedAbsent = false;
    return record;
}

storage::DiagnosticOutcome importRecoveryOutcome(const ImportRecoveryTally& tally) {
    using Outcome = storage::DiagnosticOutcome;
    if (tally.unknown) return Outcome::unknown;
    if (tally.partial) return Outcome::partial;
    if (tally.identifiers > 0 && tally.restored == tally.identifiers) return Outcome::succeeded;
    if (tally.restored > 0) return Outcome::partial;
    if (tally.stopped || tally.cancelled) return Outcome::cancelled;
    if (tally.attempted > 0) return Outcome::failed;
    return Outcome::skipped;
}

} // namespace tessory::app
