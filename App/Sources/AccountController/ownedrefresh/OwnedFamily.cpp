#include "AccountController/ownedrefresh/OwnedFamily.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"

#include <algorithm>

namespace tessory::app {

using Mode = ZudoRerazRecovery430::Mode;

bool isOwnedRoot(const ZudoRerazPendingImport& record) noexcept {
    return record.recovery430 && record.recovery430->mode == Mode::localOAuthOwnedRebind;
}

bool isOwnedRefresh(const ZudoRerazPendingImport& record) noexcept {
    return record.recovery430 && record.recovery430->mode == Mode::localOwnedRefresh;
}

bool isOwnedRecord(const ZudoRerazPendingImport& record) noexcept {
    return isOwnedRoot(record) || isOwnedRefresh(record);
}

std::vector<const ZudoRerazPendingImport*> familyMembers(const std::vector<ZudoRerazPendingImport>& records,
                                                         const ZudoRerazPendingImport& root) {
    std::vector<const ZudoRerazPendingImport*> members;
    for (const auto& record : records) {
        if (!isOwnedRefresh(record)) continue;
        const auto& source = record.recovery430->localOwnedRefreshSource;
        if (source && source->rootID == root.id) members.push_back(&record);
    }
    return members;
}

std::vector<ZudoRerazAccount> familyAccounts(const ZudoRerazPendingImport& root,
                                             const std::vector<const ZudoRerazPendingImport*>& members) {
    auto accounts = ownedGroups(root);
    for (const auto* member : members) {
        auto groups = ownedGroups(*member);
        accounts.insert(accounts.end(), std::make_move_iterator(groups.begin()), std::make_move_iterator(groups.end()));
    }
    return accounts;
}

bool aliasesAny(const ZudoRerazAccount& account, const std::vector<ZudoRerazAccount>& accounts) noexcept {
    return std::any_of(accounts.begin(), accounts.end(),
                       [&](const ZudoRerazAccount& other) { return ownedAlias(account, other); });
}

bool anyAliases(const std::vector<ZudoRerazAccount>& left, const std::vector<ZudoRerazAccount>& right) noexcept {
    return std::any_of(left.begin(), left.end(),
                       [&](const ZudoRerazAccount& account) { return aliasesAny(account, right); });
}

} // namespace tessory::app
