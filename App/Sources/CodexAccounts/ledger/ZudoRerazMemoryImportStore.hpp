#pragma once
// The import ledger in memory, for tests and for a controller that was handed
// an account store of its own. Records are lost when the process ends.
//
// It applies none of the keychain store's count and size limits and never asks
// for a supported version; beginDeletion still requires a valid intent. The
// removals compare the stored record (and the inventory) before `validate` and
// again after it, so a change made during `validate` stops the removal.
// Not thread-safe: calls must not overlap.

#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"

#include <map>

namespace tessory::app {

class ZudoRerazMemoryImportStore final : public ZudoRerazImportStoring {
public:
    std::vector<ZudoRerazPendingImport> load() override;
    void save(const ZudoRerazPendingImport& record) override;
    void remove(const platform::Uuid& id) override;
    void remove(const ZudoRerazPendingImport& record, const Validate& validate,
                std::stop_token cancellation = {}) override;
    void remove(const ZudoRerazPendingImport& record, const std::vector<ZudoRerazPendingImport>& expectingInventory,
                const Validate& validate, std::stop_token cancellation = {}) override;
    std::vector<ZudoRerazDeletionIntent> deletionIntents() override;
    void beginDeletion(const ZudoRerazDeletionIntent& intent) override;
    void finishDeletion(const platform::Uuid& id) override;

private:
    bool storedEquals(const ZudoRerazPendingImport& record) const;
    bool inventoryMatches(const std::vector<ZudoRerazPendingImport>& expected) const;

    std::map<platform::Uuid, ZudoRerazPendingImport> records_;
    std::map<platform::Uuid, ZudoRerazDeletionIntent> deleting_;
};

} // namespace tessory::app
