#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include <algorithm>

namespace tessory::app::ledger {

namespace {

// The records in the order of their identifier texts, each with its text.
std::vector<std::pair<std::string, const ZudoRerazPendingImport*>>
byIdentifierText(const std::vector<ZudoRerazPendingImport>& records) {
    std::vector<std::pair<std::string, const ZudoRerazPendingImport*>> sorted;
    sorted.reserve(records.size());
    for (const auto& record : records) sorted.emplace_back(record.id.uuidString(), &record);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    return sorted;
}

} // namespace

bool sameInventory(std::vector<ZudoRerazPendingImport> stored, std::vector<ZudoRerazPendingImport> expected) noexcept {
    // A list's canonical bytes are its records' bytes between brackets and
    // commas, so two sorted lists have equal bytes exactly when their records
    // have, pairwise; no tree of either list is built.
    try {
        if (stored.size() != expected.size()) return false;
        const auto left = byIdentifierText(stored);
        const auto right = byIdentifierText(expected);
        for (std::size_t index = 0; index < left.size(); ++index) {
            if (left[index].first != right[index].first) return false;
        }
        for (std::size_t index = 0; index < left.size(); ++index) {
            if (left[index].second->canonicalBytes() != right[index].second->canonicalBytes()) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void checkCancellation(const std::stop_token& cancellation) {
    if (cancellation.stop_requested()) throw platform::CancellationError();
}

} // namespace tessory::app::ledger
