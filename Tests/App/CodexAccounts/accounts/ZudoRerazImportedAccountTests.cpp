#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportedAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace tessory::app {
namespace {

using Case = ZudoRerazJSONImportErrorCase;
using testing::TestLogin;
using Json = nlohmann::json;

const platform::WallTime kImportedAccountNow{std::chrono::seconds(1'750'000'000)};

std::optional<Case> importError(const std::string& text) {
    try {
        ZudoRerazImportedAccount::importedAccount(text, kImportedAccountNow);
        return std::nullopt;
    } catch (const ZudoRerazJSONImportError& error) {
        return error.errorCase();
    }
}

TEST(ZudoRerazImportedAccountTests, ReadsTheCredentialFile) {
    const TestLogin login;
    const auto account = ZudoRerazImportedAccount::importedAccount(login.authFile().dump(), kImportedAccountNow);
    EXPECT_EQ(account.accountID, login.accountID);
    EXPECT_EQ(account.userID, login.userID);
    EXPECT_EQ(account.refreshAt.unixSeconds(), login.expiry - 300);
    EXPECT_FALSE(account.plan);
    ASSERT_TRUE(account.sourceLastRefreshAt);
    // 2025-01-02T03:04:05.678Z
    EXPECT_NEAR(account.sourceLastRefreshAt->unixSeconds(), 1735787045.678, 1e-6);

    // The same tokens given directly, and wrapped four times, give the same account.
    Json direct = login.authFile()["tokens"];
    direct["last_refresh"] = "2025-01-02T03:04:05.678Z";
    EXPECT_TRUE(ZudoRerazProtectedValue::same(ZudoRerazImportedAccount::importedAccount(direct.dump(), kImportedAccountNow), account));
    Json wrapped = login.authFile();
    for (int level = 0; level < 4; ++level) wrapped = Json{{"data", wrapped}};
    EXPECT_TRUE(
        ZudoRerazProtectedValue::same(ZudoRerazImportedAccount::importedAccount(wrapped.dump(), kImportedAccountNow), account));
    EXPECT_EQ(importError(Json{{"data", wrapped}}.dump()), Case::unsupported);
    EXPECT_TRUE(ZudoRerazProtectedValue::same(
        ZudoRerazImportedAccount::importedAccount(Json::array({login.authFile()}).dump(), kImportedAccountNow), account));
}

TEST(ZudoRerazImportedAccountTests, RefusalTable) {
    const TestLogin login;
    struct Row {
        const char* name;
        std::function<void(Json&)> change;
        std::optional<Case> expected;
    };
    const Row rows[] = {
        {"last_refresh without time", [](Json& f) { f["last_refresh"] = "2025-01-02"; }, Case::wrongType},
        {"last_refresh a number", [](Json& f) { f["last_refresh"] = 5; }, Case::wrongType},
        {"last_refresh null", [](Json& f) { f["last_refresh"] = nullptr; }, std::nullopt},
        {"last_refresh with an offset", [](Json& f) { f["last_refresh"] = "2025-01-02T05:04:05+02:00"; }, std::nullopt},
        {"tokens and a top-level access token", [&](Json& f) { f["access_token"] = login.accessToken(); },
         Case::unsupported},
        {"provenance beside tokens",
         [](Json& f) {
             f["oauth_provenance"] = {{"issuer", "https://auth.openai.com"}, {"client_id", "x"}};
         },
         Case::unsupported},
        {"provenance of another client",
         [](Json& f) {
             f["tokens"]["oauth_provenance"] = {{"issuer", "https://auth.openai.com"}, {"client_id", "x"}};
         },
         Case::unsupported},
        {"provenance without client_id",
         [](Json& f) {
             f["tokens"]["oauth_provenance"] = {{"issuer", "https://auth.openai.com"}};
         },
         Case::wrongType},
        {"supported provenance",
         [](Json& f) {
             f["tokens"]["oauth_provenance"] = {{"issuer", "https://auth.openai.com/"},
                                                {"client_id", ZudoRerazTokenClaims::kClientID}};
         },
         std::nullopt},
        {"both spellings equal", [&](Json& f) { f["tokens"]["idToken"] = login.idToken(); }, std::nullopt},
        {"both spellings differ", [](Json& f) { f["tokens"]["idToken"] = "other.token.here"; }, Case::invalidIdentity},
        {"id_token a number", [](Json& f) { f["tokens"]["id_token"] = 5; }, Case::wrongType},
        {"refresh token with a space", [](Json& f) { f["tokens"]["refresh_token"] = "rt abc"; }, Case::missingTokens},
        {"refresh token with a line break", [](Json& f) { f["tokens"]["refresh_token"] = "rt\nabc"; },
         Case::missingTokens},
        {"access token of 32,769 bytes", [](Json& f) { f["tokens"]["access_token"] = std::string(32'769, 'a'); },
         Case::missingTokens},
        {"no refresh token", [](Json& f) { f["tokens"].erase("refresh_token"); }, Case::missingTokens},
        {"top-level account_id of another account", [](Json& f) { f["account_id"] = "acct-other"; },
         Case::invalidIdentity},
        {"top-level account_id null", [](Json& f) { f["account_id"] = nullptr; }, Case::invalidIdentity},
        {"user id in the token object disagrees", [](Json& f) { f["tokens"]["user_id"] = "someone"; },
         Case::invalidIdentity},
        {"auth_mode ChatGPT", [](Json& f) { f["auth_mode"] = "ChatGPT"; }, Case::unsupported},
        {"an API key", [](Json& f) { f["OPENAI_API_KEY"] = "sk-x"; }, Case::unsupported},
        {"login owner of 1,025 bytes", [](Json& f) { f["tokens"]["login_owner_id"] = std::string(1025, 'o'); },
         Case::wrongType},
        {"empty login owner", [](Json& f) { f["tokens"]["login_owner_id"] = ""; }, Case::wrongType},
        {"login owner of 1,024 bytes", [](Json& f) { f["tokens"]["login_owner_id"] = std::string(1024, 'o'); },
         std::nullopt},
        {"two wrappers at one level",
         [](Json& f) {
             f = Json{{"auth", f}, {"data", f}};
         },
         Case::unsupported},
        {"accounts holding two",
         [](Json& f) {
             f = Json{{"accounts", Json::array({f, f})}};
         },
         Case::unsupported},
        {"a root list of two",
         [](Json& f) {
             f = Json::array({f, f});
         },
         Case::unsupported},
        {"same instant, two forms",
         [](Json& f) {
             f["last_refresh"] = "2025-01-02T03:04:05Z";
             f = Json{{"data", f}, {"last_refresh", "2025-01-02T03:04:05.000Z"}};
         },
         std::nullopt},
        {"different instants",
         [](Json& f) {
             f = Json{{"data", f}, {"last_refresh", "2025-01-02T03:04:06Z"}};
         },
         Case::wrongType},
    };
    for (const auto& row : rows) {
        Json file = login.authFile();
        row.change(file);
        EXPECT_EQ(importError(file.dump()), row.expected) << row.name;
    }
    EXPECT_EQ(importError(R"({"tokens":{},"tokens":{}})"), Case::duplicateKey);
    EXPECT_EQ(importError("{"), Case::invalidJSON);
    EXPECT_EQ(importError(std::string(262'145, ' ')), Case::tooLarge);

    auto owned = login.authFile();
    owned["tokens"]["login_owner_id"] = std::string(1024, 'o');
    EXPECT_EQ(ZudoRerazImportedAccount::importedAccount(owned.dump(), kImportedAccountNow).loginOwnerID, std::string(1024, 'o'));
}

TEST(ZudoRerazImportedAccountTests, RefreshedLoginsKeepTheirIdentity) {
    const TestLogin login;
    const auto account = login.account();
    EXPECT_NO_THROW(ZudoRerazImportedAccount::validateImportIdentity(account, account));
    auto owner = account;
    owner.loginOwnerID = "owner";
    EXPECT_THROW(ZudoRerazImportedAccount::validateImportIdentity(owner, account), ZudoRerazError);
    TestLogin other = login;
    other.userID = "user-other";
    auto moved = account;
    moved.idToken = other.idToken();
    EXPECT_THROW(ZudoRerazImportedAccount::validateImportIdentity(moved, account), ZudoRerazError);
}

TEST(ZudoRerazImportedAccountTests, TokenResponseReading) {
    struct Row {
        const char* json;
        std::vector<std::string> fields;
        bool latestKnown;
        bool malformed;
    };
    const Row rows[] = {
        {R"({"access_token":"a.b.c"})", {"access_token"}, true, false},
        {R"({"refresh_token":null})", {"refresh_token"}, false, true},
        {R"({"refresh_token":"rt"})", {"refresh_token"}, true, false},
        {R"({"id_token":5})", {"id_token"}, true, true},
        {R"({"access_token":"","refresh_token":"r t"})", {"access_token", "refresh_token"}, false, true},
        {"{}", {}, true, false},
    };
    for (const auto& row : rows) {
        const auto response = ZudoRerazImportTokenResponse::fromJson(Json::parse(row.json));
        EXPECT_EQ(response.returnedFields, row.fields) << row.json;
        EXPECT_EQ(response.latestRefreshKnown, row.latestKnown) << row.json;
        EXPECT_EQ(response.malformed, row.malformed) << row.json;
    }
    EXPECT_THROW(ZudoRerazImportTokenResponse::fromJson(Json::array()), std::invalid_argument);
}

TEST(ZudoRerazImportedAccountTests, EveryImportErrorHasItsOwnText) {
    std::set<std::string_view> texts;
    for (const auto errorCase : platform::allCases<ZudoRerazJSONImportErrorCase>()) {
        texts.insert(ZudoRerazJSONImportError(errorCase).message());
    }
    EXPECT_EQ(texts.size(), 16u);
    const auto tooLarge = ZudoRerazJSONImportError(Case::tooLarge).message();
    EXPECT_NE(tooLarge.find("256 KB"), std::string_view::npos);
    EXPECT_NE(tooLarge.find("1 MB"), std::string_view::npos);
    const auto tooDeep = ZudoRerazJSONImportError(Case::tooDeep).message();
    EXPECT_NE(tooDeep.find("16"), std::string_view::npos);
    EXPECT_NE(tooDeep.find("4"), std::string_view::npos);
}

} // namespace
} // namespace tessory::app
