#include "AccountController/updategate/ImportCancellation.hpp"

namespace tessory::app {

void markRecordsCancelled(ImportLedgerFields& ledger, const std::vector<CancelledRecordWrite>& writes,
                          const CancelledRecordPersistence& persistence) {
    for (const auto& write : writes) {
        const auto found = ledger.pendingImports.find(write.id);
        if (found == ledger.pendingImports.end()) continue;
        // A copy: a write that fails leaves memory as the last write left it.
        ZudoRerazPendingImport record = found->second;
        record.cancelled = true;
        try {
            if (write.throughRecovery) {
                ledger.revoked430Operations.insert(write.id);
                persistence.persistRecovery430(record);
            } else {
                persistence.persistImport(record);
            }
        } catch (...) {
            // The record keeps its previous durable form; the stop goes on.
        }
    }
}

} // namespace tessory::app
