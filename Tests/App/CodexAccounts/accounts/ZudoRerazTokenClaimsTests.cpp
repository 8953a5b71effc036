#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Claims = ZudoRerazTokenClaims;
using testing::makeToken;
using testing::TestLogin;

const std::string kAuth(Claims::kAuthClaimsName);
const std::string kProfile(Claims::kProfileClaimsName);

// The example token of RFC 7519 section 3.1 (also RFC 7515 appendix A.1): its
// payload holds CRLF line breaks and needs no padding removed by the issuer.
constexpr const char* kRfc7519Example =
    "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9."
    "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVlfQ."
    "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

platform::WallTime wallAt(double unixSeconds) {
    return platform::WallTime(std::chrono::nanoseconds(static_cast<std::int64_t>(unixSeconds * 1e9)));
}

TEST(ZudoRerazTokenClaimsTests, ReadsTheRfcExamplePayload) {
    const auto claims = Claims::claims(kRfc7519Example);
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["iss"], "joe");
    EXPECT_EQ((*claims)["exp"], 1300819380);
    EXPECT_EQ((*claims)["http://example.com/is_root"], true);
    EXPECT_EQ(Claims::refreshDate(kRfc7519Example, wallAt(0)).unixSeconds(), 1300819380.0 - 300);
}

TEST(ZudoRerazTokenClaimsTests, TokenShapesTable) {
    const std::string payload = platform::base64UrlEncode(platform::asBytes(std::string(R"({"a":1})")));
    struct Case {
        std::string token;
        bool readable;
    };
    const Case cases[] = {
        {"h." + payload + ".s", true},
        {"h." + payload, false},
        {"h." + payload + ".s.x", false},
        {"." + payload + ".s", false},
        {"h." + payload + ".", false},
        {"h..s", false},
        {"h." + payload + "*.s", false},
        {"h.eyJh=IjoxfQ.s", false}, // padding inside the text
        {"h.eyJhIjoxfQ=.s", true}, // given padding completed
        {"h.eyJhIjoxfQ.s", true}, // 11 characters: one "=" added
        {"h.eyJhIjoxMH0.s", true}, // 12 characters: none added
        {"h.eyJhIjoxMH0x.s", false}, // length 1 modulo 4
        {"h." + platform::base64UrlEncode(platform::asBytes(std::string("[1]"))) + ".s", false},
        {"h." + platform::base64UrlEncode(platform::asBytes(std::string(R"({"a":1,"a":2})"))) + ".s", false},
        {"h." + platform::base64UrlEncode(platform::asBytes(std::string("{\"a\":\"\xff\"}"))) + ".s", false},
        {"h." + platform::base64UrlEncode(platform::asBytes(R"({"a":")" + std::string(32'800, 'x') + "\"}")) + ".s",
         false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Claims::claims(testCase.token).has_value(), testCase.readable) << testCase.token.substr(0, 40);
    }
}

TEST(ZudoRerazTokenClaimsTests, UserIdentifierTable) {
    struct Case {
        nlohmann::json object;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{{"chatgpt_user_id", "u1"}, {"user_id", "u2"}}, "u1"},
        {{{"chatgpt_user_id", nullptr}, {"user_id", "u2"}}, "u2"},
        {{{"chatgpt_user_id", 5}, {"user_id", "u2"}}, std::nullopt},
        {{{"user_id", true}}, std::nullopt},
        {{{"user_id", ""}}, ""},
        {nlohmann::json::object(), std::nullopt},
    };
    for (const auto& testCase : cases) EXPECT_EQ(Claims::userID(testCase.object), testCase.expected) << testCase.object;
}

TEST(ZudoRerazTokenClaimsTests, WorkspaceIdentityTable) {
    const TestLogin login;
    const auto idWithout = [&](const nlohmann::json& auth) {
        auto claims = login.idClaims();
        claims[kAuth] = auth;
        return makeToken(claims);
    };
    const auto accessWith = [&](const nlohmann::json& auth) { return makeToken({{"exp", 1}, {kAuth, auth}}); };
    struct Case {
        const char* name;
        std::string idToken;
        std::string accessToken;
        bool matches;
    };
    const Case cases[] = {
        {"both tokens agree", login.idToken(), login.accessToken(), true},
        {"ID token without workspace, access token names it", idWithout({{"chatgpt_user_id", login.userID}}),
         accessWith({{"chatgpt_account_id", login.accountID}, {"user_id", login.userID}}), true},
        {"access token for another user", idWithout({{"chatgpt_user_id", login.userID}}),
         accessWith({{"chatgpt_account_id", login.accountID}, {"user_id", "someone"}}), false},
        {"ID token for another user", idWithout({{"chatgpt_user_id", "x"}, {"chatgpt_account_id", login.accountID}}),
         login.accessToken(), false},
        {"workspace as a number", idWithout({{"chatgpt_user_id", login.userID}, {"chatgpt_account_id", 7}}),
         "not-a-token", false},
        {"ID token unreadable", "x.y.z", login.accessToken(), false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(
            Claims::matchesWorkspaceIdentity(testCase.idToken, testCase.accessToken, login.accountID, login.userID),
            testCase.matches)
            << testCase.name;
    }
}

TEST(ZudoRerazTokenClaimsTests, SubjectNeedsIssuerSubjectAndAudience) {
    const TestLogin login;
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool readable;
        bool readableWithKnownAudience;
    };
    const Case cases[] = {
        {"as issued", [](nlohmann::json&) {}, true, true},
        {"audience a single text", [](nlohmann::json& c) { c["aud"] = Claims::kClientID; }, true, true},
        {"other client", [](nlohmann::json& c) { c["aud"] = "app_other"; }, true, false},
        {"no subject", [](nlohmann::json& c) { c.erase("sub"); }, false, false},
        {"subject of 256 bytes", [](nlohmann::json& c) { c["sub"] = std::string(256, 's'); }, false, false},
        {"subject of 255 bytes", [](nlohmann::json& c) { c["sub"] = std::string(255, 's'); }, true, true},
        {"subject not ASCII", [](nlohmann::json& c) { c["sub"] = "\xc3\xa9"; }, false, false},
        {"17 audiences", [](nlohmann::json& c) { c["aud"] = std::vector<std::string>(17, "a"); }, false, false},
        {"empty audience list", [](nlohmann::json& c) { c["aud"] = nlohmann::json::array(); }, false, false},
        {"audience a number", [](nlohmann::json& c) { c["aud"] = 1; }, false, false},
        {"other issuer", [](nlohmann::json& c) { c["iss"] = "https://auth.openai.com/"; }, false, false},
    };
    for (const auto& testCase : cases) {
        auto claims = login.idClaims();
        testCase.change(claims);
        auto account = login.account();
        account.idToken = makeToken(claims);
        EXPECT_EQ(Claims::displayOIDCSubject(account, false).has_value(), testCase.readable) << testCase.name;
        EXPECT_EQ(Claims::displayOIDCSubject(account, true).has_value(), testCase.readableWithKnownAudience)
            << testCase.name;
    }
    auto huge = login.account();
    huge.idToken =
        makeToken({{"iss", Claims::kIssuerIdentifier}, {"sub", "s"}, {"aud", "a"}, {"pad", std::string(70'000, 'p')}});
    EXPECT_FALSE(Claims::displayOIDCSubject(huge, false));
}

TEST(ZudoRerazTokenClaimsTests, CliDisplaySubjectTakesOneAgreedAddress) {
    const TestLogin login;
    struct Case {
        std::optional<std::string> top;
        std::optional<std::string> profile;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Ada@Example.com", "ada@example.COM", "ada@example.com"},
        {"ada@example.com", "bob@example.com", std::nullopt},
        {std::nullopt, " bob@example.com ", "bob@example.com"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"not an address", std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases) {
        auto claims = login.idClaims();
        claims.erase("email");
        if (testCase.top) claims["email"] = *testCase.top;
        if (testCase.profile) claims[kProfile] = {{"email", *testCase.profile}};
        auto account = login.account();
        account.idToken = makeToken(claims);
        const auto subject = Claims::cliDisplaySubject(account);
        EXPECT_EQ(subject ? subject->email : std::nullopt, testCase.expected);
        if (subject) {
            EXPECT_EQ(subject->userID, std::optional<std::string>(""));
            EXPECT_EQ(subject->workspaceID, login.accountID);
            EXPECT_EQ(subject->seatID, account.seatID());
        }
    }
}

TEST(ZudoRerazTokenClaimsTests, ProfileNameTable) {
    struct Case {
        nlohmann::json claims;
        std::optional<std::string> profileName;
        std::optional<std::string> standardName;
    };
    const Case cases[] = {
        {{{"name", "Top"}, {kProfile, {{"username", "user"}}}}, "user", "Top"},
        {{{"name", "Top"}, {kProfile, {{"username", "a@b"}, {"display_name", "Shown"}}}}, "Shown", "Top"},
        {{{"preferred_username", "  pref  "}, {"name", 5}}, "pref", std::nullopt},
        {{{"name", std::string(129, 'n')}}, std::nullopt, std::nullopt},
        {{{"name", std::string(128, 'n')}}, std::string(128, 'n'), std::string(128, 'n')},
        {{{"name", " \n "}}, std::nullopt, std::nullopt},
        {{{"name", "a\u200Bb"}}, std::nullopt, std::nullopt}, // a format character is a control here
    };
    for (const auto& testCase : cases) {
        const auto token = makeToken(testCase.claims);
        EXPECT_EQ(Claims::profileNameFromToken(token), testCase.profileName) << testCase.claims;
        EXPECT_EQ(Claims::standardProfileNameFromToken(token), testCase.standardName) << testCase.claims;
    }
    EXPECT_EQ(Claims::profileNameFromToken("no-token"), std::nullopt);
}

TEST(ZudoRerazTokenClaimsTests, RefreshDateTable) {
    const auto now = wallAt(1'750'000'000);
    const double fallback = 1'750'000'000.0 + 86'400;
    struct Case {
        std::string token;
        double expectedUnixSeconds;
    };
    const Case cases[] = {
        {makeToken({{"exp", 1'700'000'000}}), 1'700'000'000.0 - 300}, // 2023-11-14T22:08:20Z
        {makeToken({{"exp", 1'700'000'000.5}}), 1'700'000'000.5 - 300},
        {makeToken({{"exp", "1700000000"}}), fallback},
        {makeToken({{"sub", "x"}}), fallback},
        {"no dots at all", fallback},
        {makeToken({{"exp", 10}}), 10.0 - 300}, // long expired: not clamped
    };
    for (const auto& testCase : cases) {
        EXPECT_DOUBLE_EQ(Claims::refreshDate(testCase.token, now).unixSeconds(), testCase.expectedUnixSeconds);
    }
    EXPECT_EQ(platform::formatIso8601(Claims::refreshDate(makeToken({{"exp", 1'700'000'000}}), now).systemTime(),
                                      platform::Iso8601Fraction::none),
              "2023-11-14T22:08:20Z");
}

} // namespace
} // namespace tessory::app
