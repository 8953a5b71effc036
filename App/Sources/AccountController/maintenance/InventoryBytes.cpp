#include "AccountController/maintenance/InventoryBytes.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

// The records in the order of their identifier texts (stable, as the records
// generation sorts them), each with its text.
std::vector<std::pair<std::string, const ZudoRerazPendingImport*>>
byIdentifierText(const std::vector<ZudoRerazPendingImport>& records) {
    std::vector<std::pair<std::string, const ZudoRerazPendingImport*>> sorted;
    sorted.reserve(records.size());
    for (const auto& record : records) sorted.emplace_back(record.id.uuidString(), &record);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    return sorted;
}

} // namespace

InventoryBytes::InventoryBytes(const std::vector<ZudoRerazPendingImport>& records) {
    auto sorted = byIdentifierText(records);
    entries_.reserve(sorted.size());
    for (auto& [text, record] : sorted) entries_.emplace_back(std::move(text), ZudoRerazProtectedValue::bytes(*record));
}

bool InventoryBytes::matches(const std::vector<ZudoRerazPendingImport>& records,
                             const std::optional<platform::Uuid>& leftOut) const {
    const std::string leftOutText = leftOut ? leftOut->uuidString() : std::string();
    std::vector<const std::pair<std::string, std::string>*> expected;
    expected.reserve(entries_.size());
    for (const auto& entry : entries_)
        if (!leftOut || entry.first != leftOutText) expected.push_back(&entry);
    const auto sorted = byIdentifierText(records);
    if (sorted.size() != expected.size()) return false;
    for (std::size_t index = 0; index < sorted.size(); ++index)
        if (sorted[index].first != expected[index]->first) return false;
    for (std::size_t index = 0; index < sorted.size(); ++index)
        if (ZudoRerazProtectedValue::bytes(*sorted[index].second) != expected[index]->second) return false;
    return true;
}

bool InventoryBytes::matches(const std::vector<ZudoRerazStoredRecord>& stored,
                             const std::optional<platform::Uuid>& leftOut) const {
    const std::string leftOutText = leftOut ? leftOut->uuidString() : std::string();
    std::vector<const std::pair<std::string, std::string>*> expected;
    expected.reserve(entries_.size());
    for (const auto& entry : entries_)
        if (!leftOut || entry.first != leftOutText) expected.push_back(&entry);
    std::vector<std::pair<std::string, const ZudoRerazStoredRecord*>> sorted;
    sorted.reserve(stored.size());
    for (const auto& record : stored) sorted.emplace_back(record.record.id.uuidString(), &record);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    if (sorted.size() != expected.size()) return false;
    for (std::size_t index = 0; index < sorted.size(); ++index)
        if (sorted[index].first != expected[index]->first) return false;
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        // Loaded as expected: its stored bytes were this inventory's bytes of its identifier.
        if (sorted[index].second->asExpected) continue;
        if (ZudoRerazProtectedValue::bytes(sorted[index].second->record) != expected[index]->second) return false;
    }
    return true;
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
