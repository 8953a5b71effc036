#include "App/AccountController/support/SavedAccountFixtures.hpp"

#include "App/AccountController/support/RuntimeFixture.hpp"

#include <string>

namespace tessory::testing {

TestLogin savedLogin(int number) {
    const std::string n = std::to_string(number);
    TestLogin login;
    login.accountID = "acct-" + n + "-workspace";
    login.userID = "user-" + n + "-person";
    login.email = "person" + n + "@example.com";
    login.name = "Person " + n;
    login.subject = "auth0|person-" + n;
    login.refreshToken = "rt_" + n + "_0123456789abcdefREFRESH";
    login.expiry = std::chrono::duration<double>(RuntimeFixture::kStart + std::chrono::days(30)).count();
    return login;
}

app::ZudoRerazAccount savedAccount(int number) {
    auto account = savedLogin(number).account();
    account.plan = "plus";
    return account;
}

std::vector<app::ZudoRerazAccount> savedAccounts(int count) {
    std::vector<app::ZudoRerazAccount> accounts;
    for (int number = 1; number <= count; ++number) accounts.push_back(savedAccount(number));
    return accounts;
}

app::ZudoRerazAccount rotatedAccount(int number, int rotation) {
    auto login = savedLogin(number);
    login.refreshToken = "rt_" + std::to_string(number) + "_rotated_" + std::to_string(rotation);
    login.expiry += 3600.0 * rotation;
    auto account = login.account();
    account.plan = "plus";
    return account;
}

namespace {

std::optional<platform::Uuid> bindingOf(int number) {
    const std::string n = std::to_string(number);
    return platform::Uuid::parse("00000000-0000-4000-8000-" + std::string(12 - n.size(), '0') + n);
}

} // namespace

app::ZudoRerazAccount boundAccount(int number) {
    auto account = savedAccount(number);
    account.queueBindingID = bindingOf(number);
    return account;
}

app::ZudoRerazAccount boundRotated(int number, int rotation) {
    auto account = rotatedAccount(number, rotation);
    account.queueBindingID = bindingOf(number);
    return account;
}

app::ZudoRerazUsage plusUsage(const TestLogin& login, double usedPercent, double resetAt) {
    app::ZudoRerazUsage usage;
    usage.account_id = login.accountID;
    usage.user_id = login.userID;
    usage.plan_type = "plus";
    app::ZudoRerazUsage::Window window;
    window.used_percent = usedPercent;
    window.reset_at = resetAt;
    window.limit_window_seconds = 18000;
    window.validForDisplay = true;
    app::ZudoRerazUsage::Limits limits;
    limits.primary_window = window;
    limits.allowed = true;
    usage.rate_limit = limits;
    return usage;
}

} // namespace tessory::testing
