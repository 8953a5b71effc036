#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopCLIObservationGrant.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tessory::storage {
namespace {

using DesktopLoginGrantCode = DesktopSwitchError::Case;
using namespace storage::testing;

const platform::WallTime kNow{std::chrono::seconds(1'754'500'000)};
constexpr double kNowSeconds = 1'754'500'000;

platform::Bytes bytesOf(const nlohmann::json& value) { return platform::toBytes(value.dump()); }
platform::Bytes bytesOf(const std::string& text) { return platform::toBytes(text); }
platform::Bytes bytesOf(const char* text) { return platform::toBytes(text); }

ChatGptLogin freshLogin() {
    ChatGptLogin login;
    login.expiry = kNowSeconds + 3600;
    return login;
}

// No error text may carry any part of a token.
void expectNoTokenIn(const std::string& message, const nlohmann::json& auth) {
    for (const auto* key : {"id_token", "access_token", "refresh_token"}) {
        const auto& token = auth["tokens"][key].get_ref<const std::string&>();
        EXPECT_EQ(message.find(token.substr(0, 12)), std::string::npos) << message;
    }
}

TEST(DesktopLoginGrantTests, ReadsTheCommandLinesChatGptLogin) {
    const auto auth = chatgptAuthJson(freshLogin());
    const auto grant = DesktopLoginGrant::decodeAuth(bytesOf(auth));
    EXPECT_EQ(grant.accountID, "acct-0001");
    EXPECT_EQ(grant.userID, "user-AAAA");
    EXPECT_EQ(grant.refreshToken, "rt_fake-refresh-token-0001");
    EXPECT_FALSE(grant.oauthProvenance);
    grant.validate(kNow, true, true, false);

    std::ostringstream text;
    text << grant;
    EXPECT_EQ(text.str(), "DesktopLoginGrant(redacted)");
}

TEST(DesktopLoginGrantTests, WrittenBytesHaveTheCommandLinesKeyOrderAndReadBackEqual) {
    const auto grant = DesktopLoginGrant::decodeAuth(bytesOf(chatgptAuthJson(freshLogin())));
    const auto written = platform::toString(grant.authData(kNow, true));
    EXPECT_TRUE(written.starts_with(
        R"({"auth_mode":"chatgpt","last_refresh":"2025-08-06T17:06:40Z","OPENAI_API_KEY":null,"tokens":{"access_token":")"))
        << written;
    EXPECT_EQ(written.find(' '), std::string::npos);
    EXPECT_EQ(DesktopLoginGrant::decodeAuth(platform::toBytes(written)), grant);
}

TEST(DesktopLoginGrantTests, ExpiryWithinThirtySecondsIsExpired) {
    for (const auto& [offset, expired] : std::vector<std::pair<double, bool>>{{30, true}, {31, false}, {-5, true}}) {
        SCOPED_TRACE(offset);
        auto login = freshLogin();
        login.expiry = kNowSeconds + offset;
        const auto grant = DesktopLoginGrant::decodeAuth(bytesOf(chatgptAuthJson(login)));
        grant.validate(kNow, false, true, false); // usable access not required
        if (expired) {
            EXPECT_EQ(switchErrorOf([&] { grant.validate(kNow, true, true, false); }), DesktopLoginGrantCode::expiredGrant);
        } else {
            EXPECT_NO_THROW(grant.validate(kNow, true, true, false));
        }
    }
}

TEST(DesktopLoginGrantTests, CodecRefusalsAreAllInvalidGrant) {
    struct Case {
        std::string name;
        std::function<void(nlohmann::json&)> change;
    };
    const std::vector<Case> cases{
        {"other mode", [](auto& auth) { auth["auth_mode"] = "apikey"; }},
        {"top-level owner", [](auto& auth) { auth["login_owner_id"] = "owner"; }},
        {"top-level provenance", [](auto& auth) { auth["oauth_provenance"] = nullptr; }},
        {"no tokens", [](auto& auth) { auth.erase("tokens"); }},
        {"empty access", [](auto& auth) { auth["tokens"]["access_token"] = ""; }},
        {"empty account", [](auto& auth) { auth["tokens"]["account_id"] = ""; }},
        {"id token two dots", [](auto& auth) { auth["tokens"]["id_token"] = "a..c"; }},
        {"id token four pieces", [](auto& auth) { auth["tokens"]["id_token"] = "a.b.c.d"; }},
        {"empty owner", [](auto& auth) { auth["tokens"]["login_owner_id"] = ""; }},
        {"owner too long", [](auto& auth) { auth["tokens"]["login_owner_id"] = std::string(1025, 'o'); }},
        {"foreign client",
         [](auto& auth) {
             auth["tokens"]["oauth_provenance"] = {{"issuer", "https://auth.openai.com"}, {"client_id", "app_other"}};
         }},
        {"other workspace in id token",
         [](auto& auth) {
             auth["tokens"]["id_token"] = makeJwt(chatgptClaims("acct-9999", "user-AAAA", kNowSeconds + 3600));
         }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto auth = chatgptAuthJson(freshLogin());
        entry.change(auth);
        try {
            DesktopLoginGrant::decodeAuth(bytesOf(auth));
            ADD_FAILURE() << "decoded";
        } catch (const DesktopSwitchError& error) {
            EXPECT_EQ(error.errorCase(), DesktopLoginGrantCode::invalidGrant);
            expectNoTokenIn(error.what(), chatgptAuthJson(freshLogin()));
        }
    }
    EXPECT_EQ(switchErrorOf([] { DesktopLoginGrant::decodeAuth(bytesOf(std::string("{not json"))); }),
              DesktopLoginGrantCode::invalidGrant);
    EXPECT_EQ(switchErrorOf([] { DesktopLoginGrant::decodeAuth(bytesOf(std::string("{}"))); }), DesktopLoginGrantCode::invalidGrant);
}

TEST(DesktopLoginGrantTests, TellsTheCommandLinesAPIKeyLoginApart) {
    ChatGptLogin login;
    login.expiry = 1'754'500'000 + 3600;
    const struct {
        const char* what;
        std::string bytes;
        bool apiKey;
    } cases[] = {
        {"the command line's API-key login", apiKeyAuthJson(), true},
        {"a key beside tokens", R"({"OPENAI_API_KEY":"sk-x","tokens":{}})", true},
        {"a ChatGPT login", chatgptAuthJson(login).dump(2), false},
        {"an empty key", R"({"OPENAI_API_KEY":""})", false},
        {"a key that is no text", R"({"OPENAI_API_KEY":7})", false},
        {"not JSON", "sk-plain", false},
        {"a list", R"(["OPENAI_API_KEY"])", false},
        {"a duplicate key", R"({"OPENAI_API_KEY":"sk-x","OPENAI_API_KEY":"sk-y"})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopLoginGrant::isAPIKeyLogin(platform::toBytes(c.bytes)), c.apiKey) << c.what;
}

TEST(DesktopLoginGrantTests, OwnerProvenanceAndDigests) {
    auto auth = chatgptAuthJson(freshLogin());
    auth["auth_mode"] = 7; // not a string: accepted
    auth["tokens"]["login_owner_id"] = nullptr;
    auth["tokens"]["oauth_provenance"] = {{"issuer", "https://auth.openai.com//"},
                                          {"client_id", std::string(DesktopOAuthProvenance::kCodexClientID)}};
    auto grant = DesktopLoginGrant::decodeAuth(bytesOf(auth));
    EXPECT_FALSE(grant.loginOwnerID);
    ASSERT_TRUE(grant.oauthProvenance);
    EXPECT_TRUE(grant.oauthProvenance->isSupported());

    auto owned = grant;
    owned.loginOwnerID = "tessory.mac.stable";
    EXPECT_NE(owned, grant);
    EXPECT_NE(owned.replacementDigest(), grant.replacementDigest());

    auto shifted = grant;
    shifted.accountID = "ab";
    shifted.userID = "c";
    auto other = grant;
    other.accountID = "a";
    other.userID = "bc";
    EXPECT_NE(shifted.replacementDigest(), other.replacementDigest());

    for (const auto& client : std::vector<std::string>{"app_é", "app\tx", std::string(256, 'c')}) {
        EXPECT_FALSE((DesktopOAuthProvenance{"https://auth.openai.com", client}.allowsDisplay()));
    }
    auth["tokens"]["oauth_provenance"]["client_id"] = "app_future";
    EXPECT_EQ(switchErrorOf([&] { DesktopLoginGrant::decodeAuth(bytesOf(auth), true, false); }), DesktopLoginGrantCode::invalidGrant);
    EXPECT_NO_THROW(DesktopLoginGrant::decodeAuth(bytesOf(auth), false, false));
}

TEST(DesktopLoginGrantTests, GoldenBytesOfTheCredentialFile) {
    auto grant = DesktopLoginGrant::decodeAuth(bytesOf(chatgptAuthJson(freshLogin())));
    const std::string tokens = R"("access_token":")" + grant.accessToken +
        R"(","account_id":"acct-0001","id_token":")" + grant.idToken + R"(")";
    const std::string head = R"({"auth_mode":"chatgpt","last_refresh":"2025-08-06T17:06:40Z","OPENAI_API_KEY":null,)";
    // Whole seconds, the fraction of `now` dropped.
    const auto now = kNow + std::chrono::milliseconds(999);

    EXPECT_EQ(platform::toString(grant.authData(now, true)),
              head + R"("tokens":{)" + tokens + R"(,"refresh_token":"rt_fake-refresh-token-0001"}})");

    grant.oauthProvenance =
        DesktopOAuthProvenance{"https://auth.openai.com/", std::string(DesktopOAuthProvenance::kCodexClientID)};
    grant.loginOwnerID = "tessory/owner/é";
    EXPECT_EQ(
        platform::toString(grant.authData(now, true)),
        head + R"("tokens":{)" + tokens +
            R"(,"login_owner_id":"tessory\/owner\/é","oauth_provenance":{"client_id":"app_EMoamEEZ73f0CkXaXp7hrann","issuer":"https:\/\/auth.openai.com\/"},"refresh_token":"rt_fake-refresh-token-0001"}})");
    EXPECT_EQ(DesktopLoginGrant::decodeAuth(grant.authData(now, true)), grant);

    // Without provenance and owner "tokens" has exactly the four keys.
    grant.oauthProvenance.reset();
    grant.loginOwnerID.reset();
    const auto parsed = nlohmann::json::parse(platform::toString(grant.authData(now, true)));
    EXPECT_EQ(parsed["tokens"].size(), 4u);
}

TEST(DesktopLoginGrantTests, JsonCodedFormRoundTripsAndChecksNothing) {
    auto grant = DesktopLoginGrant::decodeAuth(bytesOf(chatgptAuthJson(freshLogin())));
    auto encoded = grant.encodeJson();
    EXPECT_EQ(encoded.size(), 5u); // no key for the absent optionals
    EXPECT_EQ(DesktopLoginGrant::decodeJson(encoded), grant);

    grant.oauthProvenance = DesktopOAuthProvenance{"https://elsewhere", "x"};
    grant.loginOwnerID = "";
    encoded = grant.encodeJson();
    EXPECT_EQ(encoded["oauthProvenance"], (nlohmann::json{{"issuer", "https://elsewhere"}, {"client_id", "x"}}));
    EXPECT_EQ(DesktopLoginGrant::decodeJson(encoded), grant); // no validation on decoding

    encoded["oauthProvenance"] = nullptr;
    encoded["loginOwnerID"] = nullptr;
    const auto nulls = DesktopLoginGrant::decodeJson(encoded);
    EXPECT_FALSE(nulls.oauthProvenance);
    EXPECT_FALSE(nulls.loginOwnerID);
    for (const auto* key : {"accountID", "userID", "accessToken", "refreshToken", "idToken"}) {
        auto missing = grant.encodeJson();
        missing.erase(key);
        EXPECT_THROW(DesktopLoginGrant::decodeJson(missing), platform::JsonReadError) << key;
    }
}

// What the Codex command line writes: pretty-printed, its own key order, extra
// keys, a null API key, a refresh time with a fraction.
TEST(DesktopLoginGrantTests, AcceptsTheShapesTheCommandLineWrites) {
    const auto login = chatgptAuthJson(freshLogin());
    const std::string id = login["tokens"]["id_token"];
    const std::string access = login["tokens"]["access_token"];
    const std::vector<std::string> shapes{
        "{\n  \"OPENAI_API_KEY\": null,\n  \"tokens\": {\n    \"id_token\": \"" + id + "\",\n    \"access_token\": \"" +
            access +
            "\",\n    \"refresh_token\": \"rt_fake-refresh-token-0001\",\n    \"account_id\": \"acct-0001\"\n  },\n  "
            "\"last_refresh\": \"2025-08-06T16:41:36.232376Z\"\n}\n",
        R"({"last_refresh":"2025-08-06T16:41:36.2Z","tokens":{"account_id":"acct-0001","refresh_token":"rt_fake-refresh-token-0001","access_token":")" +
            access + R"(","id_token":")" + id + R"("},"auth_mode":"chatgpt","OPENAI_API_KEY":null})",
        R"({"OPENAI_API_KEY":null,"auth_mode":"chatgpt","future":{"x":[1,2]},"tokens":{"id_token":")" + id +
            R"(","access_token":")" + access +
            R"(","refresh_token":"rt_fake-refresh-token-0001","account_id":"acct-0001","extra":true}})",
        "\t{ \"tokens\" : { \"id_token\" : \"" + id + "\" , \"access_token\" : \"" + access +
            "\" , \"refresh_token\" : \"rt_fake-refresh-token-0001\" , \"account_id\" : \"acct-0001\" } }\r\n",
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.substr(0, 60));
        const auto grant = DesktopLoginGrant::decodeAuth(bytesOf(shape));
        EXPECT_EQ(grant.accountID, "acct-0001");
        EXPECT_EQ(grant.userID, "user-AAAA");
        EXPECT_EQ(grant.accessToken, access);
    }
}

TEST(DesktopLoginGrantTests, EachReadingRuleRefuses) {
    struct Case {
        std::string name;
        std::function<void(nlohmann::json&)> change;
    };
    const std::vector<Case> cases{
        {"root an array", [](auto& auth) { auth = nlohmann::json::array(); }},
        {"tokens not an object", [](auto& auth) { auth["tokens"] = nlohmann::json::array(); }},
        {"no refresh token", [](auto& auth) { auth["tokens"].erase("refresh_token"); }},
        {"empty refresh token", [](auto& auth) { auth["tokens"]["refresh_token"] = ""; }},
        {"access token a number", [](auto& auth) { auth["tokens"]["access_token"] = 5; }},
        {"no id token", [](auto& auth) { auth["tokens"].erase("id_token"); }},
        {"account a number", [](auto& auth) { auth["tokens"]["account_id"] = 1; }},
        {"id token without auth claims",
         [](auto& auth) {
             auth["tokens"]["id_token"] = makeJwt({{"sub", "x"}});
         }},
        {"id token without user",
         [](auto& auth) {
             auth["tokens"]["id_token"] =
                 makeJwt({{"https://api.openai.com/auth", {{"chatgpt_account_id", "acct-0001"}}}});
         }},
        {"id token with empty user",
         [](auto& auth) { auth["tokens"]["id_token"] = makeJwt(chatgptClaims("acct-0001", "", kNowSeconds)); }},
        {"id token payload not base64", [](auto& auth) { auth["tokens"]["id_token"] = "a.@@@@.c"; }},
        {"id token payload of 4n+1 characters", [](auto& auth) { auth["tokens"]["id_token"] = "a.abcde.c"; }},
        {"provenance a text", [](auto& auth) { auth["tokens"]["oauth_provenance"] = "auth.openai.com"; }},
        {"provenance without client",
         [](auto& auth) {
             auth["tokens"]["oauth_provenance"] = {{"issuer", "https://auth.openai.com"}};
         }},
        {"owner a number", [](auto& auth) { auth["tokens"]["login_owner_id"] = 3; }},
        {"duplicate key", [](auto&) {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto auth = chatgptAuthJson(freshLogin());
        entry.change(auth);
        std::string text = auth.dump();
        // A parser that kept the last member would accept this file.
        if (entry.name == "duplicate key") text = R"({"tokens":{},)" + text.substr(1);
        EXPECT_EQ(switchErrorOf([&] { DesktopLoginGrant::decodeAuth(bytesOf(text)); }), DesktopLoginGrantCode::invalidGrant);
    }
}

TEST(DesktopLoginGrantTests, ClaimsOfPaddedPayloadsAndUserFallback) {
    // Middle pieces of every length modulo 4 that base64 can produce.
    for (int extra = 0; extra < 3; ++extra) {
        nlohmann::json payload{{"k", std::string(static_cast<std::size_t>(extra), 'p')}};
        EXPECT_TRUE(DesktopLoginGrant::claims(makeJwt(payload))) << extra;
    }
    EXPECT_FALSE(
        DesktopLoginGrant::claims("a." + platform::base64UrlEncode(platform::asBytes(std::string("[1]"))) + ".c"));

    auto claims = chatgptClaims("acct-0001", "user-AAAA", kNowSeconds + 3600);
    claims["https://api.openai.com/auth"]["chatgpt_user_id"] = 42;
    auto auth = chatgptAuthJson(freshLogin());
    auth["tokens"]["id_token"] = makeJwt(claims);
    EXPECT_EQ(DesktopLoginGrant::decodeAuth(bytesOf(auth)).userID, "user-AAAA"); // "user_id" taken

    // An access token whose "exp" is missing, a text or not finite is never valid.
    auto grant = DesktopLoginGrant::decodeAuth(bytesOf(chatgptAuthJson(freshLogin())));
    for (const nlohmann::json& expiry : {nlohmann::json(), nlohmann::json("1754503600")}) {
        auto accessClaims = chatgptClaims("acct-0001", "user-AAAA", std::nullopt);
        if (!expiry.is_null()) accessClaims["exp"] = expiry;
        grant.accessToken = makeJwt(accessClaims);
        EXPECT_EQ(switchErrorOf([&] { grant.validate(kNow, false, true, false); }), DesktopLoginGrantCode::invalidGrant);
    }
    grant.accessToken = "a." + platform::base64UrlEncode(platform::asBytes(std::string(R"({"exp":1e999})"))) + ".c";
    EXPECT_EQ(switchErrorOf([&] { grant.validate(kNow, false, true, false); }), DesktopLoginGrantCode::invalidGrant);
}

TEST(DesktopLoginGrantTests, SelectedWorkspaceOnlyWhenAllowedAndNamedByTheAccessToken) {
    auto login = freshLogin();
    login.account = "ws-2";
    login.idWorkspace = "ws-1";
    login.accessWorkspace = "ws-2";
    const auto auth = bytesOf(chatgptAuthJson(login));
    EXPECT_EQ(switchErrorOf([&] { DesktopLoginGrant::decodeAuth(auth, true, false); }), DesktopLoginGrantCode::invalidGrant);
    const auto grant = DesktopLoginGrant::decodeAuth(auth, true, true);
    EXPECT_EQ(grant.accountID, "ws-2");
    EXPECT_EQ(switchErrorOf([&] { grant.validate(kNow, true, true, false); }), DesktopLoginGrantCode::invalidGrant);
    EXPECT_NO_THROW(grant.validate(kNow, true, true, true));
    EXPECT_EQ(DesktopLoginGrant::decodeAuth(grant.authData(kNow, true, true), true, true), grant);

    login.accessWorkspace = "ws-3"; // the access token names neither
    EXPECT_EQ(switchErrorOf([&] { DesktopLoginGrant::decodeAuth(bytesOf(chatgptAuthJson(login)), true, true); }),
              DesktopLoginGrantCode::invalidGrant);
}

// ---- The command-line observation of "auth.json" ----

TEST(DesktopCLIObservationGrantTests, AdmitsTheChatGptLoginAndRefusesOtherCredentials) {
    const auto auth = chatgptAuthJson(freshLogin());
    const auto grant = DesktopCLIObservationGrant::decode(bytesOf(auth), kNow, false);
    EXPECT_EQ(grant.accountID, "acct-0001");

    auto nullMode = auth;
    nullMode["auth_mode"] = nullptr;
    EXPECT_NO_THROW(DesktopCLIObservationGrant::decode(bytesOf(nullMode), kNow, false));

    struct Case {
        std::string name;
        std::function<void(nlohmann::json&)> change;
    };
    const std::vector<Case> refused{
        {"api key mode", [](auto& value) { value["auth_mode"] = "apikey"; }},
        {"api key text", [](auto& value) { value["OPENAI_API_KEY"] = "sk-proj-FAKE"; }},
        {"api key in tokens", [](auto& value) { value["tokens"]["OPENAI_API_KEY"] = "sk-proj-FAKE"; }},
        {"bedrock key", [](auto& value) { value["bedrock_api_key"] = "key"; }},
        {"own provenance", [](auto& value) { value["oauth_provenance"] = nullptr; }},
        {"own owner", [](auto& value) { value["login_owner_id"] = "tessory.mac.stable"; }},
        {"tokens not an object", [](auto& value) { value["tokens"] = "x"; }},
    };
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.name);
        auto value = auth;
        entry.change(value);
        EXPECT_EQ(switchErrorOf([&] { DesktopCLIObservationGrant::decode(bytesOf(value), kNow, false); }),
                  DesktopLoginGrantCode::invalidGrant);
    }
    EXPECT_EQ(switchErrorOf([] { DesktopCLIObservationGrant::decode(bytesOf(apiKeyAuthJson()), kNow, false); }),
              DesktopLoginGrantCode::invalidGrant);
    EXPECT_EQ(switchErrorOf([] {
                  DesktopCLIObservationGrant::decode(platform::Bytes{0xff, 0xfe}, kNow, false);
              }),
              DesktopLoginGrantCode::invalidGrant);
    EXPECT_EQ(
        switchErrorOf([] { DesktopCLIObservationGrant::decode(bytesOf(R"({"tokens":{},"tokens":{}})"), kNow, false); }),
        DesktopLoginGrantCode::invalidGrant);
}

TEST(DesktopCLIObservationGrantTests, SelectedWorkspaceDifferingFromTheIdentityTokenIsAdmitted) {
    auto login = freshLogin();
    login.account = "ws-2";
    login.idWorkspace = "ws-1";
    login.accessWorkspace = "ws-2";
    const auto grant = DesktopCLIObservationGrant::decode(bytesOf(chatgptAuthJson(login)), kNow, false);
    EXPECT_EQ(grant.accountID, "ws-2");
    EXPECT_EQ(grant.userID, "user-AAAA");

    login.account = "ws-1"; // equal to the identity token's workspace, yet refused by the codec
    login.accessWorkspace = "ws-2";
    EXPECT_EQ(switchErrorOf([&] { DesktopCLIObservationGrant::decode(bytesOf(chatgptAuthJson(login)), kNow, false); }),
              DesktopLoginGrantCode::invalidGrant);

    // Different users in the two tokens.
    auto users = chatgptAuthJson(freshLogin());
    users["tokens"]["account_id"] = "ws-2";
    users["tokens"]["id_token"] = makeJwt(chatgptClaims("ws-1", "user-AAAA", kNowSeconds + 3600));
    users["tokens"]["access_token"] = makeJwt(chatgptClaims("ws-2", "user-BBBB", kNowSeconds + 3600));
    EXPECT_EQ(switchErrorOf([&] { DesktopCLIObservationGrant::decode(bytesOf(users), kNow, false); }),
              DesktopLoginGrantCode::invalidGrant);
}

TEST(DesktopCLIObservationGrantTests, FallbackExpiryAndClaims) {
    const auto fallback = [](double expiry) {
        auto auth = chatgptAuthJson(freshLogin());
        auth["tokens"]["account_id"] = "ws-2";
        auth["tokens"]["id_token"] = makeJwt(chatgptClaims("ws-1", "user-AAAA", expiry));
        auth["tokens"]["access_token"] = makeJwt(chatgptClaims("ws-2", "user-AAAA", expiry));
        return auth;
    };
    EXPECT_EQ(
        switchErrorOf([&] { DesktopCLIObservationGrant::decode(bytesOf(fallback(kNowSeconds + 30)), kNow, false); }),
        DesktopLoginGrantCode::expiredGrant);
    EXPECT_NO_THROW(DesktopCLIObservationGrant::decode(bytesOf(fallback(kNowSeconds + 31)), kNow, false));

    // "chatgpt_user_id" that is not a text gives no subject, even with a good "user_id".
    auto claims = chatgptClaims("ws-1", "user-AAAA", kNowSeconds + 3600);
    claims["https://api.openai.com/auth"]["chatgpt_user_id"] = 42;
    auto auth = fallback(kNowSeconds + 3600);
    auth["tokens"]["id_token"] = makeJwt(claims);
    EXPECT_EQ(switchErrorOf([&] { DesktopCLIObservationGrant::decode(bytesOf(auth), kNow, false); }),
              DesktopLoginGrantCode::invalidGrant);

    // A payload whose base64url length needs "==" is padded and read.
    nlohmann::json padded = chatgptClaims("ws-1", "user-AAAA", kNowSeconds + 3600);
    for (int extra = 0; extra < 3; ++extra) {
        padded["x"] = std::string(static_cast<std::size_t>(extra), 'p');
        auto value = fallback(kNowSeconds + 3600);
        value["tokens"]["id_token"] = makeJwt(padded);
        EXPECT_NO_THROW(DesktopCLIObservationGrant::decode(bytesOf(value), kNow, false)) << extra;
    }
}

} // namespace
} // namespace tessory::storage
