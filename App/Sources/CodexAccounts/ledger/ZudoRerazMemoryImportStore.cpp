/*
 * Keeps pending imports and deletion intents in two maps keyed by identifier and hands out copies.
 * The removal with an inventory is the plain compared removal with a second inventory check added
 * to the caller's `validate`. No lock is involved: `validate` may call back into this store, and
 * comparing again afterwards is what catches such a change.
 */
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"

#include "CodexAccounts/ledger/LedgerAccount.hpp"

namespace tessory::app {

std::vector<ZudoRerazPendingImport> ZudoRerazMemoryImportStore::load() {
    std::vector<ZudoRerazPendingImport> records;
    records.reserve(records_.size());
    for (const auto& [id, record] : records_) records.push_back(record);
    return records;
}

void ZudoRerazMemoryImportStore::save(const ZudoRerazPendingImport& record) {
    records_.insert_or_assign(record.id, record);
}

void ZudoRerazMemoryImportStore::remove(const platform::Uuid& id) { records_.erase(id); }

bool ZudoRerazMemoryImportStore::storedEquals(const ZudoRerazPendingImport& record) const {
    const auto found = records_.find(record.id);
    // A missing record counts as unequal, and so does one that sameRecord cannot write.
    return found != records_.end() && sameRecord(found->second, record);
}

bool ZudoRerazMemoryImportStore::inventoryMatches(const std::vector<ZudoRerazPendingImport>& expected) const {
    // A single deletion in progress makes the inventory count as not matching, whatever the
    // records are.
    if (!deleting_.empty()) return false;
    std::vector<ZudoRerazPendingImport> stored;
    for (const auto& [id, record] : records_) stored.push_back(record);
    return ledger::sameInventory(std::move(stored), expected);
}

void ZudoRerazMemoryImportStore::remove(const ZudoRerazPendingImport& record, const Validate& validate,
                                        std::stop_token cancellation) {
    ledger::checkCancellation(cancellation);
    if (!storedEquals(record)) ledger::failSecureStorage();
    validate();
    ledger::checkCancellation(cancellation);
    // If `validate` saved this record again with another phase, the bytes now differ and the newer
    // record stays.
    if (!storedEquals(record)) ledger::failSecureStorage();
    records_.erase(record.id);
}

void ZudoRerazMemoryImportStore::remove(const ZudoRerazPendingImport& record,
                                        const std::vector<ZudoRerazPendingImport>& expectingInventory,
                                        const Validate& validate, std::stop_token cancellation) {
    if (!inventoryMatches(expectingInventory)) ledger::failSecureStorage();
    remove(
        record,
        [&] {
            // Runs as the inner removal's validation step: the caller's check, then the inventory
            // again, then the inner cancellation check and record comparison, then the erase.
            validate();
            if (!inventoryMatches(expectingInventory)) ledger::failSecureStorage();
        },
        std::move(cancellation));
}

std::vector<ZudoRerazDeletionIntent> ZudoRerazMemoryImportStore::deletionIntents() {
    std::vector<ZudoRerazDeletionIntent> intents;
    intents.reserve(deleting_.size());
    for (const auto& [id, intent] : deleting_) intents.push_back(intent);
    return intents;
}

void ZudoRerazMemoryImportStore::beginDeletion(const ZudoRerazDeletionIntent& intent) {
    // A repeated identifier is refused here, since emplace would otherwise leave the old intent in
    // place without a word.
    if (!intent.valid() || deleting_.contains(intent.id)) ledger::failSecureStorage();
    deleting_.emplace(intent.id, intent);
}

void ZudoRerazMemoryImportStore::finishDeletion(const platform::Uuid& id) { deleting_.erase(id); }

} // namespace tessory::app
