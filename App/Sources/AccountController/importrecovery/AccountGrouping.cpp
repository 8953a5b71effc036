#include "AccountController/importrecovery/AccountGrouping.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/LedgerAccount.hpp"

#include <algorithm>

namespace tessory::app {

std::vector<ZudoRerazAccount> primaryGroups(const ZudoRerazPendingImport& record) {
    std::vector<ZudoRerazAccount> groups{record.candidate};
    if (record.received) groups.push_back(*record.received);
    if (const auto& update = record.authorizationUpdate) {
        groups.push_back(update->old);
        groups.push_back(update->expectedCurrent);
        groups.push_back(update->next);
        for (const auto& edge : update->qualifications) {
            groups.push_back(edge.candidate);
            groups.push_back(edge.received);
        }
    }
    if (const auto& recovery = record.recovery430) {
        groups.push_back(recovery->expected);
        groups.push_back(recovery->proposed);
    }
    return groups;
}

std::vector<ZudoRerazAccount> ownedGroups(const ZudoRerazPendingImport& record) {
    auto groups = primaryGroups(record);
    if (record.recovery430 && record.recovery430->retainedHostGroup)
        groups.push_back(*record.recovery430->retainedHostGroup);
    return groups;
}

bool ownedAlias(const ZudoRerazAccount& a, const ZudoRerazAccount& b) noexcept {
    if (a.queueBindingID && a.queueBindingID == b.queueBindingID) return true;
    if (a.desktopOwnershipBindingID && a.desktopOwnershipBindingID == b.queueBindingID) return true;
    if (b.desktopOwnershipBindingID && b.desktopOwnershipBindingID == a.queueBindingID) return true;
    if (a.desktopOwnershipBindingID && a.desktopOwnershipBindingID == b.desktopOwnershipBindingID) return true;
    return a.refreshToken == b.refreshToken;
}

std::string ownedDependencyDigest(const ZudoRerazPendingImport& record) {
    if (!record.recovery430 || record.recovery430->mode != ZudoRerazRecovery430::Mode::localOAuthOwnedRebind)
        return ZudoRerazProtectedValue::digest(record);
    auto copy = record;
    copy.recovery430->localRefreshRevokedAt.reset();
    return ZudoRerazProtectedValue::digest(copy);
}

std::string recordsGeneration(const std::vector<ZudoRerazPendingImport>& records,
                              const std::optional<platform::Uuid>& excluding) {
    std::vector<std::pair<std::string, const ZudoRerazPendingImport*>> kept;
    kept.reserve(records.size());
    for (const auto& record : records)
        if (!excluding || record.id != *excluding) kept.emplace_back(record.id.uuidString(), &record);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<ZudoRerazPendingImport> sorted;
    sorted.reserve(kept.size());
    for (const auto& entry : kept) sorted.push_back(*entry.second);
    return ZudoRerazProtectedValue::digest(sorted);
}

std::string candidateSeatID(const storage::DesktopLoginCandidate& candidate) {
    return ledger::seatIdentifier(candidate.accountID, candidate.userID);
}

} // namespace tessory::app
