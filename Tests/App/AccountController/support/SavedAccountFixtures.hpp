#pragma once
// Saved accounts for the controller's tests: the n-th one (n >= 1) has its
// own workspace, user, e-mail, name and refresh token, so its own seat, with
// real-shaped tokens (App/CodexAccounts/CodexAccountsTestSupport.hpp) whose
// access token expires 30 days after RuntimeFixture::kStart.

#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"

#include <vector>

namespace tessory::testing {

TestLogin savedLogin(int number);
app::ZudoRerazAccount savedAccount(int number);
// Accounts 1 to count.
std::vector<app::ZudoRerazAccount> savedAccounts(int count);
// The same seat as savedAccount(number) with new tokens (a refresh's answer).
app::ZudoRerazAccount rotatedAccount(int number, int rotation = 1);
// savedAccount(number) bound to an account queue of its own (a grant
// rotation needs a binding): binding 00000000-0000-4000-8000-<number, 12 digits>.
app::ZudoRerazAccount boundAccount(int number);
// rotatedAccount(number, rotation) under boundAccount(number)'s binding.
app::ZudoRerazAccount boundRotated(int number, int rotation = 1);
// A "plus" reading of the login's account that may be shown: its five-hour
// window used_percent used and reset at reset_at (seconds since the epoch).
app::ZudoRerazUsage plusUsage(const TestLogin& login, double usedPercent, double resetAt);

} // namespace tessory::testing
