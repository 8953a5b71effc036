#pragma once
// The owned refresh families of a ledger: which records are owned roots and
// owned refresh records, which records make up one family, and the accounts a
// family holds. Pure functions over the records; they read no controller
// state, change nothing and never throw (but for allocation).
//
// A family is one owned root (a record whose recovery is an owned rebind) and
// every owned refresh record whose source names that root. Pointers returned
// point into the given list and live as long as it does.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include <vector>

namespace tessory::app {

bool isOwnedRoot(const ZudoRerazPendingImport& record) noexcept;
bool isOwnedRefresh(const ZudoRerazPendingImport& record) noexcept;
// An owned root or an owned refresh record.
bool isOwnedRecord(const ZudoRerazPendingImport& record) noexcept;

// The owned refresh records whose source names `root` as their root, in record order.
std::vector<const ZudoRerazPendingImport*> familyMembers(const std::vector<ZudoRerazPendingImport>& records,
                                                         const ZudoRerazPendingImport& root);

// The owned groups of the root and of every member, in that order.
std::vector<ZudoRerazAccount> familyAccounts(const ZudoRerazPendingImport& root,
                                             const std::vector<const ZudoRerazPendingImport*>& members);

// Whether `account` aliases some account of `accounts` (the owned-alias rule).
bool aliasesAny(const ZudoRerazAccount& account, const std::vector<ZudoRerazAccount>& accounts) noexcept;
bool anyAliases(const std::vector<ZudoRerazAccount>& left, const std::vector<ZudoRerazAccount>& right) noexcept;

} // namespace tessory::app
