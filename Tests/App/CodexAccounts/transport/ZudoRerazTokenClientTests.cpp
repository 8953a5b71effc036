#include "App/CodexAccounts/CodexTransportTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/transport/ZudoRerazTokenClient.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using testing::errorOf;
using testing::jsonReply;
using testing::TestHttpReply;
using testing::TestLogin;
using testing::TransportFixture;

constexpr const char* kTokenPath = "/oauth/token";

nlohmann::json tokenAnswer(const TestLogin& login) {
    return {
        {"access_token", login.accessToken()}, {"refresh_token", login.refreshToken}, {"id_token", login.idToken()}};
}

TEST(ZudoRerazTokenClientTests, PkceChallengeOfTheRfcExample) {
    // RFC 7636 appendix B.
    EXPECT_EQ(ZudoRerazTokenClient::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const auto verifier = ZudoRerazTokenClient::randomSecret();
    const auto state = ZudoRerazTokenClient::randomSecret();
    EXPECT_EQ(verifier.size(), 86u);
    EXPECT_NE(verifier, state);
    EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    const auto challenge = ZudoRerazTokenClient::codeChallenge(verifier);
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(challenge.find_first_of("=+/"), std::string::npos);
}

TEST(ZudoRerazTokenClientTests, AuthorizationUrlHasTheTenParametersInOrder) {
    const auto url = ZudoRerazTokenClient::authorizeURL("https://auth.example", 1455, "STATE-1_x", "verifier");
    EXPECT_EQ(url,
              "https://auth.example/oauth/authorize?response_type=code&client_id=" +
                  std::string(ZudoRerazTokenClaims::kClientID) +
                  "&redirect_uri=http://127.0.0.1:1455/auth/callback"
                  "&scope=openid%20profile%20email%20offline_access&code_challenge=" +
                  ZudoRerazTokenClient::codeChallenge("verifier") +
                  "&code_challenge_method=S256&state=STATE-1_x&id_token_add_organizations=true"
                  "&codex_cli_simplified_flow=true&originator=tessory");
}

TEST(ZudoRerazTokenClientTests, ExchangeBodyIsSortedAndEscaped) {
    EXPECT_EQ(ZudoRerazTokenClient::exchangeBody("c/d e", "v~.-_", 1457),
              "client_id=" + std::string(ZudoRerazTokenClaims::kClientID) +
                  "&code=c%2Fd%20e&code_verifier=v~.-_&grant_type=authorization_code"
                  "&redirect_uri=http%3A%2F%2F127.0.0.1%3A1457%2Fauth%2Fcallback");
}

TEST(ZudoRerazTokenClientTests, ExchangeBuildsTheAccount) {
    TransportFixture fixture;
    const TestLogin login;
    fixture.server.on(kTokenPath, jsonReply(200, tokenAnswer(login).dump()));
    const auto account = fixture.transport->exchange("the-code", "the-verifier", 1455, {});
    EXPECT_EQ(account.accountID, login.accountID);
    EXPECT_EQ(account.userID, login.userID);
    EXPECT_EQ(account.plan, "plus");
    EXPECT_EQ(account.name, "Ada Lovelace");
    EXPECT_EQ(account.refreshToken, login.refreshToken);
    EXPECT_EQ(account.refreshAt.unixSeconds(), login.expiry - 300);
    ASSERT_TRUE(account.sourceLastRefreshAt);
    EXPECT_FALSE(account.oauthProvenance || account.loginOwnerID || account.queueBindingID);

    const auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, ZudoRerazTokenClient::exchangeBody("the-code", "the-verifier", 1455));
}

TEST(ZudoRerazTokenClientTests, ExchangeFailureTable) {
    const TestLogin login;
    auto noWorkspace = login.idClaims();
    noWorkspace[std::string(ZudoRerazTokenClaims::kAuthClaimsName)].erase("chatgpt_account_id");
    auto numericWorkspace = login.idClaims();
    numericWorkspace[std::string(ZudoRerazTokenClaims::kAuthClaimsName)]["chatgpt_account_id"] = 7;
    const auto withId = [&](const nlohmann::json& claims) {
        auto answer = tokenAnswer(login);
        answer["id_token"] = testing::makeToken(claims);
        return answer.dump();
    };
    auto emptyRefresh = tokenAnswer(login);
    emptyRefresh["refresh_token"] = "";
    auto numberAccess = tokenAnswer(login);
    numberAccess["access_token"] = 5;
    using Case = ZudoRerazError::Case;
    const std::vector<std::pair<TestHttpReply, Case>> cases = {
        {jsonReply(400, R"({"error":"invalid_grant"})"), Case::unauthorized},
        {jsonReply(400, R"({"error":"invalid_request"})"), Case::invalidResponse},
        {jsonReply(400, "not json"), Case::invalidResponse},
        {jsonReply(403, R"({"error":{"code":"refresh_token_reused"}})"), Case::unauthorized},
        {jsonReply(401, "{}"), Case::unauthorized},
        {jsonReply(503, "{}"), Case::unavailable},
        {TestHttpReply::redirect(302, "https://example.com/"), Case::cancelled},
        {jsonReply(200, withId(noWorkspace)), Case::invalidResponse},
        {jsonReply(200, withId(numericWorkspace)), Case::invalidResponse},
        {jsonReply(200, emptyRefresh.dump()), Case::invalidResponse},
        {jsonReply(200, numberAccess.dump()), Case::invalidResponse},
        {jsonReply(200, "[]"), Case::invalidResponse},
        {TestHttpReply::generated(1'048'577), Case::unavailable},
        {TestHttpReply::closeWithoutResponse(), Case::unavailable},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        TransportFixture fixture;
        fixture.server.on(kTokenPath, cases[index].first);
        const auto error = errorOf<ZudoRerazError>([&] { fixture.transport->exchange("c", "v", 1455, {}); });
        ASSERT_TRUE(error) << index;
        EXPECT_EQ(error->errorCase(), cases[index].second) << index;
    }
    // A body of exactly 1 MiB is read.
    TransportFixture fixture;
    auto answer = tokenAnswer(login);
    answer["pad"] = "";
    const std::size_t base = answer.dump().size();
    answer["pad"] = std::string(1'048'576 - base, 'p');
    fixture.server.on(kTokenPath, jsonReply(200, answer.dump()));
    EXPECT_NO_THROW(fixture.transport->exchange("c", "v", 1455, {}));
}

struct RefreshRun {
    std::vector<ZudoRerazImportRotation> rotations;
    std::exception_ptr error;
    std::optional<ZudoRerazAccount> account;
};

RefreshRun refresh(TransportFixture& fixture, const ZudoRerazAccount& account,
                   std::function<void(const ZudoRerazImportRotation&)> extra = {}) {
    RefreshRun run;
    run.error = testing::thrownBy([&] {
        run.account = fixture.transport->refreshOnce(account,
                                                     [&](const ZudoRerazImportRotation& rotation) {
                                                         run.rotations.push_back(rotation);
                                                         if (extra) extra(rotation);
                                                     },
                                                     {});
    });
    return run;
}

TEST(ZudoRerazTokenClientTests, RefreshHandsTheRotationToTheCheckpointFirst) {
    TestLogin login;
    const auto account = login.account();
    TestLogin rotated = login;
    rotated.expiry = 1'800'000'000;

    {
        TransportFixture fixture;
        fixture.server.on(kTokenPath, jsonReply(200, nlohmann::json{{"access_token", rotated.accessToken()}}.dump()));
        const auto run = refresh(fixture, account);
        ASSERT_FALSE(run.error);
        ASSERT_EQ(run.rotations.size(), 1u);
        EXPECT_EQ(run.rotations[0].returnedFields, std::vector<std::string>{"access_token"});
        EXPECT_TRUE(run.rotations[0].latestRefreshKnown);
        EXPECT_FALSE(run.rotations[0].malformed);
        EXPECT_FALSE(run.rotations[0].freshIdentity);
        EXPECT_EQ(run.account->refreshToken, login.refreshToken);
        EXPECT_EQ(run.account->accessToken, rotated.accessToken());
        EXPECT_EQ(run.account->refreshAt.unixSeconds(), rotated.expiry - 300);
        EXPECT_TRUE(run.account->sourceLastRefreshAt);
        EXPECT_TRUE(ZudoRerazProtectedValue::same(run.rotations[0].account, *run.account));

        const auto sent = nlohmann::json::parse(fixture.server.requests()[0].body);
        EXPECT_EQ(sent,
                  (nlohmann::json{{"grant_type", "refresh_token"},
                                  {"client_id", ZudoRerazTokenClaims::kClientID},
                                  {"refresh_token", login.refreshToken}}));
        EXPECT_EQ(fixture.server.requests()[0].header("Content-Type"), "application/json");
    }
    {
        // An empty answer is recorded but refreshed nothing: no refresh time is journaled.
        TransportFixture fixture;
        fixture.server.on(kTokenPath, jsonReply(200, "{}"));
        const auto run = refresh(fixture, account);
        ASSERT_EQ(run.rotations.size(), 1u);
        EXPECT_TRUE(run.rotations[0].returnedFields.empty());
        EXPECT_FALSE(run.rotations[0].latestRefreshKnown);
        EXPECT_FALSE(run.rotations[0].account.sourceLastRefreshAt);
        EXPECT_EQ(errorOf<ZudoRerazError>([&] { std::rethrow_exception(run.error); })->errorCase(),
                  ZudoRerazError::Case::invalidResponse);
    }
    {
        TransportFixture fixture;
        fixture.server.on(kTokenPath, jsonReply(200, R"({"refresh_token":""})"));
        const auto run = refresh(fixture, account);
        ASSERT_EQ(run.rotations.size(), 1u);
        EXPECT_TRUE(run.rotations[0].malformed);
        EXPECT_EQ(run.rotations[0].account.refreshToken, login.refreshToken);
        EXPECT_FALSE(run.rotations[0].account.sourceLastRefreshAt);
        EXPECT_TRUE(run.error);
    }
    {
        // The checkpoint's error ends the refresh, though the answer was sound.
        TransportFixture fixture;
        fixture.server.on(kTokenPath, jsonReply(200, tokenAnswer(rotated).dump()));
        struct Journal : std::runtime_error {
            Journal() : std::runtime_error("journal full") {}
        };
        const auto run = refresh(fixture, account, [](const ZudoRerazImportRotation&) { throw Journal(); });
        EXPECT_TRUE(errorOf<Journal>([&] { std::rethrow_exception(run.error); }));
        EXPECT_FALSE(run.account);
    }
    {
        // A rotation that names another user is recorded, then refused.
        TransportFixture fixture;
        TestLogin other = login;
        other.userID = "user-other";
        fixture.server.on(kTokenPath, jsonReply(200, tokenAnswer(other).dump()));
        const auto run = refresh(fixture, account);
        EXPECT_EQ(run.rotations.size(), 1u);
        EXPECT_EQ(errorOf<ZudoRerazError>([&] { std::rethrow_exception(run.error); })->errorCase(),
                  ZudoRerazError::Case::identityMismatch);
    }
}

TEST(ZudoRerazTokenClientTests, RefusedRefreshesAreRejectionsWithoutACheckpoint) {
    const auto account = TestLogin{}.account();
    struct Case {
        TestHttpReply reply;
        std::int64_t status;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {jsonReply(401, R"({"error":"refresh_token_expired"})"), 401, "refresh_token_expired"},
        {jsonReply(400, R"({"error":"invalid_request"})"), 400, std::nullopt},
        {jsonReply(400, R"({"error":{"code":"refresh_token_invalidated"}})"), 400, "refresh_token_invalidated"},
        {jsonReply(500, "oops"), 500, std::nullopt},
    };
    for (const auto& testCase : cases) {
        TransportFixture fixture;
        fixture.server.on(kTokenPath, testCase.reply);
        const auto run = refresh(fixture, account);
        EXPECT_TRUE(run.rotations.empty());
        const auto rejection = errorOf<ZudoRerazImportRejection>([&] { std::rethrow_exception(run.error); });
        ASSERT_TRUE(rejection);
        EXPECT_EQ(rejection->statusCode, testCase.status);
        EXPECT_EQ(rejection->permanentCode, testCase.code);
    }
    // An unsupported provenance stops the refresh before anything is sent.
    TransportFixture fixture;
    auto foreign = account;
    foreign.oauthProvenance = storage::DesktopOAuthProvenance{"https://auth.openai.com", "app_other"};
    const auto run = refresh(fixture, foreign);
    EXPECT_EQ(errorOf<ZudoRerazError>([&] { std::rethrow_exception(run.error); })->errorCase(),
              ZudoRerazError::Case::invalidResponse);
    EXPECT_TRUE(fixture.server.requests().empty());
}

TEST(ZudoRerazTokenClientTests, RejectionJsonForm) {
    EXPECT_EQ(ZudoRerazImportRejection(400, std::nullopt).toJson().dump(), R"({"statusCode":400})");
    EXPECT_EQ(ZudoRerazImportRejection(401, "invalid_grant").toJson().dump(),
              R"({"statusCode":401,"permanentCode":"invalid_grant"})");
    const auto decoded = ZudoRerazImportRejection::fromJson(nlohmann::json::parse(R"({"statusCode":400})"));
    EXPECT_EQ(decoded.statusCode, 400);
    EXPECT_FALSE(decoded.permanentCode);
}

} // namespace
} // namespace tessory::app
