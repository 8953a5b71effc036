#include "AccountController/restore/LedgerAtStart.hpp"

#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

namespace tessory::app {

namespace {

bool ledgerUnreadable(std::optional<std::string>& notice) {
    notice = std::string(kLedgerUnreadableNotice);
    return false;
}

} // namespace

bool loadPendingImportLedger(ZudoRerazImportStoring& importStore, const LedgerOwnership& ownership,
                             ImportLedgerFields& ledger, CachedCLIImportFields& cachedImport,
                             std::optional<std::string>& notice, const LedgerLoadChecks& checks) {
    if (ledger.pendingImportsLoaded) {
        if (cachedImport.cachedFailureRemoval) return false;
        return !cachedImport.cachedFailureMaintenanceRunning;
    }

    std::optional<std::map<platform::Uuid, ZudoRerazPendingImport>> admitted;
    try {
        admitted = admittedLedger(importStore.load(), ownership);
        if (!admitted) return ledgerUnreadable(notice);
        std::vector<ZudoRerazPendingImport> records;
        records.reserve(admitted->size());
        for (const auto& [id, record] : *admitted) records.push_back(record);
        checks.validateLocalOwnedGraphInventory(records);
    } catch (...) {
        return ledgerUnreadable(notice);
    }

    // Installed before the relationship check, which reads the installed
    // records; a failure leaves them but keeps the ledger unloaded, so the
    // next call reads the store again.
    ledger.pendingImports = std::move(*admitted);
    try {
        checks.validateProtectedRelationships();
    } catch (...) {
        return ledgerUnreadable(notice);
    }

    if (holdsCachedCLIImport(ledger.pendingImports)) cachedImport.cachedCLIImportHeld = true;
    ledger.pendingImportsLoaded = true;
    cachedImport.cachedFailureMaintenanceNeeded = true;
    return true;
}

void finishRecordedDeletions(ZudoRerazImportStoring& importStore, const LedgerOwnership& ownership,
                             bool deletionInProgress,
                             const std::function<void(const ZudoRerazDeletionIntent&)>& finishAccountDeletion) {
    const auto intents = importStore.deletionIntents();
    if (!deletionIntentsAdmissible(intents, ownership)) throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
    if (deletionInProgress) throw ZudoRerazError(ZudoRerazError::Case::cancelled);
    for (const auto& intent : intents) finishAccountDeletion(intent);
}

} // namespace tessory::app
