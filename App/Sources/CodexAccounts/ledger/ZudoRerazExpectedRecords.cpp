#include "CodexAccounts/ledger/ZudoRerazExpectedRecords.hpp"

#include "CodexAccounts/ledger/ZudoRerazRecordVerdicts.hpp"

#include <algorithm>

namespace tessory::app {

ZudoRerazExpectedRecords::ZudoRerazExpectedRecords(const std::vector<ZudoRerazPendingImport>& records) {
    for (const auto& record : records) add(record);
}

ZudoRerazExpectedRecords::ZudoRerazExpectedRecords(const std::map<platform::Uuid, ZudoRerazPendingImport>& records) {
    for (const auto& [id, record] : records) add(record);
}

void ZudoRerazExpectedRecords::add(const ZudoRerazPendingImport& record) {
    std::optional<std::string> bytes;
    try {
        bytes = record.canonicalBytes();
    } catch (...) {
        // A record that cannot be written equals nothing stored.
    }
    if (bytes) {
        add(record, std::move(*bytes));
    } else {
        entries_.insert_or_assign(record.id, std::nullopt);
    }
}

void ZudoRerazExpectedRecords::add(const ZudoRerazPendingImport& record, std::string bytes) {
    const auto [position, inserted] = entries_.try_emplace(record.id, Entry{&record, std::move(bytes)});
    // Two records under one identifier: neither is the expected one.
    if (!inserted) position->second.reset();
}

const ZudoRerazExpectedRecords::Entry* ZudoRerazExpectedRecords::find(const platform::Uuid& id) const {
    const auto found = entries_.find(id);
    return found == entries_.end() || !found->second ? nullptr : &*found->second;
}

bool ZudoRerazExpectedRecords::supported(const Entry& entry) const {
    return verdicts_ ? verdicts_->supported(*entry.record, entry.bytes) : entry.record->supportedVersion();
}

std::vector<ZudoRerazStoredRecord> loadExpecting(ZudoRerazImportStoring& store,
                                                 const ZudoRerazExpectedRecords& expected) {
    if (auto* loader = dynamic_cast<ZudoRerazExpectingLoader*>(&store)) return loader->loadExpecting(expected);
    std::vector<ZudoRerazStoredRecord> stored;
    for (auto& record : store.load()) stored.push_back({nullptr, std::move(record)});
    return stored;
}

void removeExpecting(ZudoRerazImportStoring& store, const ZudoRerazPendingImport& record,
                     const std::vector<ZudoRerazPendingImport>& expectingInventory,
                     const ZudoRerazExpectedRecords& expected, const ZudoRerazImportStoring::Validate& validate,
                     std::stop_token cancellation) {
    if (auto* loader = dynamic_cast<ZudoRerazExpectingLoader*>(&store)) {
        loader->removeExpecting(record, expectingInventory, expected, validate, std::move(cancellation));
    } else {
        store.remove(record, expectingInventory, validate, std::move(cancellation));
    }
}

namespace ledger {

bool sameInventory(const std::vector<ZudoRerazStoredRecord>& stored,
                   const std::vector<ZudoRerazPendingImport>& expected,
                   const ZudoRerazExpectedRecords& expectedBytes) noexcept {
    // Compared record by record, as sameInventory of two record lists.
    try {
        if (stored.size() != expected.size()) return false;
        const auto left = byIdentifierText(
            stored, [](const ZudoRerazStoredRecord& loaded) -> const auto& { return loaded.record(); });
        const auto right = byIdentifierText(
            expected, [](const ZudoRerazPendingImport& record) -> const auto& { return record; });
        for (std::size_t index = 0; index < left.size(); ++index) {
            if (left[index].first != right[index].first) return false;
        }
        for (std::size_t index = 0; index < left.size(); ++index) {
            const auto& loaded = *left[index].second;
            const auto& wanted = *right[index].second;
            const auto* entry = expectedBytes.find(wanted.id);
            const bool known = entry && entry->record == &wanted;
            // Loaded as expected: its bytes are those of the one expected record of its identifier.
            if (known && loaded.expected == entry) continue;
            if (loaded.record().canonicalBytes() != (known ? entry->bytes : wanted.canonicalBytes())) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ledger

} // namespace tessory::app
