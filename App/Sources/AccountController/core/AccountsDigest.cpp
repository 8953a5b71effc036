#include "AccountController/core/AccountsDigest.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"

#include <algorithm>
#include <utility>

namespace tessory::app {

std::string seatSortedAccountsDigest(std::vector<ZudoRerazAccount> accounts) {
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(accounts.size());
    for (std::size_t index = 0; index < accounts.size(); ++index) order.emplace_back(accounts[index].seatID(), index);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<ZudoRerazAccount> sorted;
    sorted.reserve(accounts.size());
    for (const auto& [seat, index] : order) sorted.push_back(std::move(accounts[index]));
    return ZudoRerazProtectedValue::digest(sorted);
}

} // namespace tessory::app
