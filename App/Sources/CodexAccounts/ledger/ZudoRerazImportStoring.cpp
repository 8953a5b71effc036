#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::app::ledger {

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
