#pragma once
// Tokens and accounts for the Codex account tests: unsigned JSON Web Tokens
// with the claims a test chooses, and a consistent login (ID, access and
// refresh token for one workspace and user) in the shapes the readers accept.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace tessory::testing {

// header.payload.signature, each base64url without padding; the signature is not real.
inline std::string makeToken(const nlohmann::json& payload) {
    const std::string header = R"({"alg":"RS256","typ":"JWT"})";
    return platform::base64UrlEncode(platform::asBytes(header)) + "." +
        platform::base64UrlEncode(platform::asBytes(platform::canonicalJson(payload))) + ".c2lnbmF0dXJl";
}

struct TestLogin {
    std::string accountID = "acct-7f3a";
    std::string userID = "user-91bc";
    std::string email = "ada@example.com";
    std::string name = "Ada Lovelace";
    double expiry = 1'700'000'000;
    std::string refreshToken = "rt_0123456789abcdefREFRESH";
    std::string subject = "auth0|ada";

    nlohmann::json authClaims() const {
        return {{"chatgpt_account_id", accountID}, {"chatgpt_user_id", userID}, {"chatgpt_plan_type", "plus"}};
    }
    nlohmann::json idClaims() const {
        return {{"iss", std::string(app::ZudoRerazTokenClaims::kIssuerIdentifier)},
                {"sub", subject},
                {"aud", nlohmann::json::array({std::string(app::ZudoRerazTokenClaims::kClientID)})},
                {"email", email},
                {"name", name},
                {std::string(app::ZudoRerazTokenClaims::kAuthClaimsName), authClaims()}};
    }
    nlohmann::json accessClaims() const {
        return {{"exp", expiry}, {std::string(app::ZudoRerazTokenClaims::kAuthClaimsName), authClaims()}};
    }
    std::string idToken() const { return makeToken(idClaims()); }
    std::string accessToken() const { return makeToken(accessClaims()); }

    app::ZudoRerazAccount account() const {
        app::ZudoRerazAccount account;
        account.accountID = accountID;
        account.userID = userID;
        account.name = name;
        account.accessToken = accessToken();
        account.refreshToken = refreshToken;
        account.idToken = idToken();
        account.refreshAt = app::ZudoRerazTokenClaims::refreshDate(account.accessToken);
        return account;
    }

    // The Codex command line's credential file for this login.
    nlohmann::json authFile() const {
        return {{"OPENAI_API_KEY", nullptr},
                {"auth_mode", "chatgpt"},
                {"last_refresh", "2025-01-02T03:04:05.678Z"},
                {"tokens",
                 {{"id_token", idToken()},
                  {"access_token", accessToken()},
                  {"refresh_token", refreshToken},
                  {"account_id", accountID}}}};
    }
};

} // namespace tessory::testing
