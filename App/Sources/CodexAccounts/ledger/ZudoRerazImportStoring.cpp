#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include <algorithm>

namespace tessory::app::ledger {

namespace {

void sortByIdentifierText(std::vector<ZudoRerazPendingImport>& records) {
    std::sort(records.begin(), records.end(),
              [](const auto& left, const auto& right) { return left.id.uuidString() < right.id.uuidString(); });
}

std::string listBytes(const std::vector<ZudoRerazPendingImport>& records) {
    auto list = nlohmann::json::array();
    for (const auto& record : records) list.push_back(record.toJson());
    return canonicalText(list);
}

} // namespace

bool sameInventory(std::vector<ZudoRerazPendingImport> stored, std::vector<ZudoRerazPendingImport> expected) noexcept {
    try {
        sortByIdentifierText(stored);
        sortByIdentifierText(expected);
        return listBytes(stored) == listBytes(expected);
    } catch (...) {
        return false;
    }
}

void checkCancellation(const std::stop_token& cancellation) {
    if (cancellation.stop_requested()) throw platform::CancellationError();
}

} // namespace tessory::app::ledger
