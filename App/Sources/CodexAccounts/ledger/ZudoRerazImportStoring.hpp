#pragma once
// Where the import ledger lives: pending imports (one per account import,
// authorization update or recovery in flight) and deletion intents (one per
// account deletion in progress).
//
// Every operation is synchronous and throws ZudoRerazError(secureStorage) for a
// store that cannot be used as stored, unless stated otherwise; an error of
// the canonical writer, a platform::CancellationError and whatever `validate`
// throws pass on unchanged. Two pending imports are equal when their canonical
// bytes are.
//
//   load              every stored pending import, in no promised order
//   save              stores a record under its id, replacing one stored there
//   remove(id)        removes a record; a missing one is success
//   remove(record, validate)
//                     removes the stored record with that id only when it
//                     equals `record`, after `validate` has passed
//   remove(record, expectingInventory, validate)
//                     as above, and only while no deletion intent is stored and
//                     the stored records are exactly `expectingInventory`
//   deletionIntents   every stored intent, in no promised order
//   beginDeletion     stores a valid intent whose id is not stored yet
//   finishDeletion    removes an intent; a missing one is success
//
// The removals check `cancellation` before they read and again after
// `validate`, so a cancelled caller never removes anything.

#include "CodexAccounts/ledger/ZudoRerazDeletionIntent.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include <algorithm>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tessory::app {

class ZudoRerazImportStoring {
public:
    using Validate = std::function<void()>;

    virtual ~ZudoRerazImportStoring() = default;

    virtual std::vector<ZudoRerazPendingImport> load() = 0;
    virtual void save(const ZudoRerazPendingImport& record) = 0;
    virtual void remove(const platform::Uuid& id) = 0;
    virtual void remove(const ZudoRerazPendingImport& record, const Validate& validate,
                        std::stop_token cancellation = {}) = 0;
    virtual void remove(const ZudoRerazPendingImport& record,
                        const std::vector<ZudoRerazPendingImport>& expectingInventory, const Validate& validate,
                        std::stop_token cancellation = {}) = 0;
    virtual std::vector<ZudoRerazDeletionIntent> deletionIntents() = 0;
    virtual void beginDeletion(const ZudoRerazDeletionIntent& intent) = 0;
    virtual void finishDeletion(const platform::Uuid& id) = 0;
};

namespace ledger {

// The records in the order of their identifier texts, each with its text;
// records of one identifier keep their order among themselves (as the records
// generation sorts them). `of` gives a list element's pending import.
template <class Record, class Of>
std::vector<std::pair<std::string, const Record*>> byIdentifierText(const std::vector<Record>& records, Of of) {
    std::vector<std::pair<std::string, const Record*>> sorted;
    sorted.reserve(records.size());
    for (const auto& record : records) sorted.emplace_back(of(record).id.uuidString(), &record);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    return sorted;
}

inline std::vector<std::pair<std::string, const ZudoRerazPendingImport*>>
byIdentifierText(const std::vector<ZudoRerazPendingImport>& records) {
    return byIdentifierText(
        records, [](const ZudoRerazPendingImport& record) -> const auto& { return record; });
}

// Whether two lists hold the same records, each sorted by identifier text
// (equal canonical bytes of the sorted lists; false when one cannot be written).
bool sameInventory(std::vector<ZudoRerazPendingImport> stored, std::vector<ZudoRerazPendingImport> expected) noexcept;

// Throws platform::CancellationError when stop was requested.
void checkCancellation(const std::stop_token& cancellation);

} // namespace ledger

} // namespace tessory::app
