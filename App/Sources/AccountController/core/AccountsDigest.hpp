#pragma once
// The one proof digest of a set of saved accounts: the protected digest of
// the accounts ordered by seat (ascending, ties kept in the given order).
// Settlements take it at their start and compare it at every step, and
// stored inventories keep it, so its bytes never change.
//
// Pure; any thread.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"

#include <string>
#include <vector>

namespace tessory::app {

std::string seatSortedAccountsDigest(std::vector<ZudoRerazAccount> accounts);

} // namespace tessory::app
