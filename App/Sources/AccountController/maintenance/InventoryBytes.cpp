#include "AccountController/maintenance/InventoryBytes.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using ledger::byIdentifierText;

const ZudoRerazPendingImport& itself(const ZudoRerazPendingImport& record) { return record; }
const ZudoRerazPendingImport& recordOf(const ZudoRerazStoredRecord& stored) { return stored.record(); }
const ZudoRerazPendingImport& provenRecord(const ZudoRerazRecordBytes& proven) { return *proven.record; }

// What a record's bytes are compared as.
struct Bytes {
    // The inventory's own bytes of the identifier: nothing to compare.
    bool asPlanned = false;
    // Bytes at hand; nothing (and not as planned): written from the record.
    const std::string* known = nullptr;
};

} // namespace

InventoryBytes::InventoryBytes(const std::vector<ZudoRerazPendingImport>& records) {
    auto sorted = byIdentifierText(records, itself);
    entries_.reserve(sorted.size());
    for (auto& [text, record] : sorted) entries_.emplace_back(std::move(text), ZudoRerazProtectedValue::bytes(*record));
}

InventoryBytes::InventoryBytes(const std::vector<ZudoRerazRecordBytes>& records) {
    auto sorted = byIdentifierText(records, provenRecord);
    entries_.reserve(sorted.size());
    for (auto& [text, proven] : sorted) entries_.emplace_back(std::move(text), *proven->bytes);
}

std::vector<const std::pair<std::string, std::string>*>
InventoryBytes::entriesWithout(const std::optional<platform::Uuid>& leftOut) const {
    const std::string leftOutText = leftOut ? leftOut->uuidString() : std::string();
    std::vector<const std::pair<std::string, std::string>*> expected;
    expected.reserve(entries_.size());
    for (const auto& entry : entries_)
        if (!leftOut || entry.first != leftOutText) expected.push_back(&entry);
    return expected;
}

template <typename Record, typename Pending, typename BytesOf>
bool InventoryBytes::matchesSorted(const std::vector<Record>& records, const std::optional<platform::Uuid>& leftOut,
                                   Pending pending, BytesOf bytesOf) const {
    const auto expected = entriesWithout(leftOut);
    const auto sorted = byIdentifierText(records, pending);
    if (sorted.size() != expected.size()) return false;
    for (std::size_t index = 0; index < sorted.size(); ++index)
        if (sorted[index].first != expected[index]->first) return false;
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        const Bytes bytes = bytesOf(*sorted[index].second);
        if (bytes.asPlanned) continue;
        if (bytes.known) {
            if (*bytes.known != expected[index]->second) return false;
        } else if (ZudoRerazProtectedValue::bytes(pending(*sorted[index].second)) != expected[index]->second) {
            return false;
        }
    }
    return true;
}

bool InventoryBytes::matches(const std::vector<ZudoRerazPendingImport>& records,
                             const std::optional<platform::Uuid>& leftOut) const {
    return matchesSorted(records, leftOut, itself, [](const ZudoRerazPendingImport&) { return Bytes{}; });
}

bool InventoryBytes::matches(const std::vector<ZudoRerazRecordBytes>& records,
                             const std::optional<platform::Uuid>& leftOut) const {
    return matchesSorted(records, leftOut, provenRecord, [](const ZudoRerazRecordBytes& proven) {
        return Bytes{false, proven.bytes};
    });
}

bool InventoryBytes::matches(const std::vector<ZudoRerazStoredRecord>& stored,
                             const std::optional<platform::Uuid>& leftOut) const {
    // A record loaded as expected had this inventory's bytes of its identifier.
    return matchesSorted(stored, leftOut, recordOf, [](const ZudoRerazStoredRecord& record) {
        return Bytes{record.asExpected(), nullptr};
    });
}

ZudoRerazExpectedRecords InventoryBytes::expected(const std::vector<ZudoRerazPendingImport>& records,
                                                  const std::optional<platform::Uuid>& leftOut) const {
    ZudoRerazExpectedRecords answer;
    for (const auto& record : records) {
        if (leftOut == record.id) continue;
        if (const auto* known = entry(record.id.uuidString())) answer.add(record, known->second);
    }
    return answer;
}

const std::pair<std::string, std::string>* InventoryBytes::entry(const std::string& text) const {
    const auto [first, last] =
        std::equal_range(entries_.begin(), entries_.end(), std::pair<std::string, std::string>{text, {}},
                         [](const auto& left, const auto& right) { return left.first < right.first; });
    return std::distance(first, last) == 1 ? &*first : nullptr;
}

InventoryBytes InventoryBytes::without(const platform::Uuid& excluded) const {
    const std::string text = excluded.uuidString();
    InventoryBytes rest;
    rest.entries_.reserve(entries_.size());
    for (const auto& entry : entries_)
        if (entry.first != text) rest.entries_.push_back(entry);
    return rest;
}

std::string InventoryBytes::generation() const {
    // The canonical writer writes a list as its elements' bytes, comma-separated, in brackets.
    platform::Sha256Stream stream;
    stream.update(platform::asBytes(std::string_view("[")));
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (index > 0) stream.update(platform::asBytes(std::string_view(",")));
        stream.update(platform::asBytes(entries_[index].second));
    }
    stream.update(platform::asBytes(std::string_view("]")));
    return platform::hexLower(stream.finish());
}

std::optional<std::string> InventoryBytes::digest(const platform::Uuid& id) const {
    const auto* known = entry(id.uuidString());
    if (!known) return std::nullopt;
    return platform::sha256Hex(known->second);
}

} // namespace tessory::app
