#include "App/CodexAccounts/CodexTransportTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Kind = ZudoRerazReadFailure::Kind;
using testing::errorOf;
using testing::jsonReply;
using testing::TestHttpReply;
using testing::TestLogin;
using testing::TransportFixture;
using Json = nlohmann::json;

constexpr const char* kUserInfoPath = "/api/accounts/oauth/userinfo";
constexpr const char* kUsagePath = "/backend-api/wham/usage";

Json userInfo(const TestLogin& login) {
    return {{"sub", login.subject}, {"email", login.email}, {"email_verified", true}, {"name", "  Ada  "}};
}

TEST(ZudoRerazIdentityReadsTests, UserInformationTable) {
    const TestLogin login;
    struct Row {
        const char* name;
        TestHttpReply reply;
        std::optional<std::string> email; // of the identity, when one comes back
        std::optional<std::string> displayName;
        std::optional<Kind> failure;
        std::optional<std::int64_t> status;
    };
    auto unverified = userInfo(login);
    unverified["email_verified"] = false;
    auto ellipsis = userInfo(login);
    ellipsis["email"] = "ada@exam\u2026";
    auto longName = userInfo(login);
    longName["name"] = std::string(129, 'n');
    auto numericName = userInfo(login);
    numericName["name"] = 5;
    auto padded = userInfo(login);
    padded["pad"] = "";
    padded["pad"] = std::string(65'536 - padded.dump().size(), 'p');
    auto over = padded;
    over["pad"] = padded["pad"].get<std::string>() + "p";
    const std::vector<Row> rows = {
        {"verified", jsonReply(200, userInfo(login).dump()), login.email, "Ada", std::nullopt, std::nullopt},
        {"media type in capitals with parameters",
         TestHttpReply::text(200, userInfo(login).dump()).withHeader("Content-Type", "Application/JSON; charset=utf-8"),
         login.email, "Ada", std::nullopt, std::nullopt},
        // The header is split once at its first ";" with empty pieces
        // dropped: the media type is the first piece that is not empty.
        {"media type after an empty piece",
         TestHttpReply::text(200, userInfo(login).dump()).withHeader("Content-Type", ";application/json"), login.email,
         "Ada", std::nullopt, std::nullopt},
        {"unverified", jsonReply(200, unverified.dump()), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"cut-off address", jsonReply(200, ellipsis.dump()), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"long name", jsonReply(200, longName.dump()), login.email, std::nullopt, std::nullopt, std::nullopt},
        {"numeric name", jsonReply(200, numericName.dump()), login.email, std::nullopt, std::nullopt, std::nullopt},
        {"exactly 64 KiB", jsonReply(200, padded.dump()), login.email, "Ada", std::nullopt, std::nullopt},
        {"64 KiB and a byte", jsonReply(200, over.dump()), std::nullopt, std::nullopt, Kind::invalidResponse,
         std::nullopt},
        {"plain text", TestHttpReply::text(200, userInfo(login).dump()).withHeader("Content-Type", "text/plain"),
         std::nullopt, std::nullopt, Kind::invalidResponse, std::nullopt},
        {"no media type", TestHttpReply::text(200, userInfo(login).dump()), std::nullopt, std::nullopt,
         Kind::invalidResponse, std::nullopt},
        {"401", jsonReply(401, "{}"), std::nullopt, std::nullopt, Kind::httpRejected, 401},
        {"invalid UTF-8", jsonReply(200, "{\"sub\":\"\xff\"}"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        TransportFixture fixture;
        fixture.server.on(kUserInfoPath, row.reply);
        std::optional<ZudoRerazDisplayIdentity> identity;
        const auto error =
            testing::thrownBy([&] { identity = fixture.transport->currentDisplayIdentity(login.account(), {}); });
        if (row.failure) {
            const auto failure = errorOf<ZudoRerazReadFailure>([&] {
                if (error) std::rethrow_exception(error);
            });
            ASSERT_TRUE(failure) << row.name;
            EXPECT_EQ(failure->kind, *row.failure) << row.name;
            EXPECT_EQ(failure->statusCode, row.status) << row.name;
            continue;
        }
        ASSERT_FALSE(error) << row.name;
        EXPECT_EQ(identity ? std::optional(identity->email) : std::nullopt, row.email) << row.name;
        EXPECT_EQ(identity ? identity->name : std::nullopt, row.displayName) << row.name;
        if (identity) {
            EXPECT_EQ(identity->subject, login.subject);
        }
        const auto requests = fixture.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + login.accessToken());
    }
}

TEST(ZudoRerazIdentityReadsTests, AnotherSubjectIsAMismatchAndNoSubjectSendsNothing) {
    const TestLogin login;
    TransportFixture fixture;
    auto other = userInfo(login);
    other["sub"] = "auth0|someone";
    other["email_verified"] = false;
    fixture.server.on(kUserInfoPath, jsonReply(200, other.dump()));
    const auto mismatch =
        errorOf<ZudoRerazError>([&] { fixture.transport->currentDisplayIdentity(login.account(), {}); });
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->errorCase(), ZudoRerazError::Case::identityMismatch);

    TransportFixture quiet;
    auto claims = login.idClaims();
    claims.erase("sub");
    auto account = login.account();
    account.idToken = testing::makeToken(claims);
    EXPECT_EQ(quiet.transport->currentDisplayIdentity(account, {}), std::nullopt);
    EXPECT_EQ(quiet.transport->profileName(account, {}), std::nullopt);
    EXPECT_TRUE(quiet.server.requests().empty());
}

TEST(ZudoRerazIdentityReadsTests, RefusalsAreRememberedPerCredentialsAndExpire) {
    const TestLogin login;
    TransportFixture fixture;
    fixture.server.on(kUsagePath, jsonReply(403, "{}"));
    const auto account = login.account();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto failure = errorOf<ZudoRerazReadFailure>([&] { fixture.transport->usage(account, {}); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, Kind::httpRejected);
        EXPECT_EQ(failure->statusCode, 403);
    }
    EXPECT_EQ(fixture.requestCount(kUsagePath), 1u);
    // The workspace proof shares the key of the usage read.
    EXPECT_TRUE(errorOf<ZudoRerazReadFailure>([&] { fixture.transport->currentDisplayWorkspace(account, {}); }));
    EXPECT_EQ(fixture.requestCount(kUsagePath), 1u);

    // New credentials are asked again; so are the old ones once the refusal expired.
    auto refreshed = account;
    refreshed.refreshToken = "rt_new_credentials_0001";
    EXPECT_TRUE(errorOf<ZudoRerazReadFailure>([&] { fixture.transport->usage(refreshed, {}); }));
    EXPECT_EQ(fixture.requestCount(kUsagePath), 2u);
    fixture.clock.advance(ZudoRerazTransportCore::kForbiddenReadLifetime);
    EXPECT_TRUE(errorOf<ZudoRerazReadFailure>([&] { fixture.transport->usage(account, {}); }));
    EXPECT_EQ(fixture.requestCount(kUsagePath), 3u);
}

TEST(ZudoRerazIdentityReadsTests, AFullRefusedSetMakesReadsUnavailableUntilItsEntriesExpire) {
    ZudoRerazTransportSettings settings;
    settings.forbiddenReadLimit = 2;
    TransportFixture fixture(settings);
    fixture.server.on(kUsagePath, jsonReply(403, "{}"));
    for (int index = 0; index < 2; ++index) {
        auto account = TestLogin{}.account();
        account.refreshToken += std::to_string(index);
        EXPECT_TRUE(errorOf<ZudoRerazReadFailure>([&] { fixture.transport->usage(account, {}); }));
    }
    auto third = TestLogin{}.account();
    third.refreshToken += "third";
    const auto full = errorOf<ZudoRerazError>([&] { fixture.transport->usage(third, {}); });
    ASSERT_TRUE(full);
    EXPECT_EQ(full->errorCase(), ZudoRerazError::Case::unavailable);
    EXPECT_EQ(ZudoRerazTransport::diagnosticFailure(std::make_exception_ptr(*full)),
              storage::DiagnosticFailure::unknown);
    fixture.clock.advance(ZudoRerazTransportCore::kForbiddenReadLifetime);
    EXPECT_TRUE(errorOf<ZudoRerazReadFailure>([&] { fixture.transport->usage(third, {}); }));
    EXPECT_EQ(fixture.requestCount(kUsagePath), 3u);
}

TEST(ZudoRerazIdentityReadsTests, WorkspaceProofAndCurrentAccess) {
    const TestLogin login;
    struct Row {
        const char* name;
        std::string body;
        enum { proof, unavailable, mismatch, invalid } outcome;
    };
    const Row rows[] = {
        {"both identifiers", R"({"account_id":"acct-7f3a","user_id":"user-91bc"})", Row::proof},
        {"no user", R"({"account_id":"acct-7f3a"})", Row::unavailable},
        {"another workspace", R"({"account_id":"acct-other","user_id":"user-91bc"})", Row::mismatch},
        {"a list", "[]", Row::invalid},
    };
    for (const auto& row : rows) {
        for (const bool throughUsage : {false, true}) {
            TransportFixture fixture;
            fixture.server.on(kUsagePath, jsonReply(200, row.body));
            const auto error = testing::thrownBy([&] {
                if (throughUsage) {
                    fixture.transport->verifyCurrentAccess(login.account(), {});
                } else {
                    fixture.transport->currentDisplayWorkspace(login.account(), {});
                }
            });
            const auto describe = std::string(row.name) + (throughUsage ? " (usage)" : " (workspace)");
            switch (row.outcome) {
            case Row::proof: EXPECT_FALSE(error) << describe; break;
            case Row::unavailable:
                EXPECT_TRUE(errorOf<ZudoRerazJSONImportError>([&] { std::rethrow_exception(error); })) << describe;
                break;
            case Row::mismatch:
                EXPECT_EQ(errorOf<ZudoRerazError>([&] { std::rethrow_exception(error); })->errorCase(),
                          ZudoRerazError::Case::identityMismatch)
                    << describe;
                break;
            case Row::invalid:
                EXPECT_EQ(errorOf<ZudoRerazReadFailure>([&] { std::rethrow_exception(error); })->kind,
                          Kind::invalidResponse)
                    << describe;
                break;
            }
            const auto requests = fixture.server.requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].header("ChatGPT-Account-Id"), login.accountID);
        }
    }
}

TEST(ZudoRerazIdentityReadsTests, DisplayEmailNeedsTheKnownAudienceAndAProvenAccount) {
    const TestLogin login;
    TransportFixture fixture;
    fixture.server.on(kUsagePath, jsonReply(200, R"({"account_id":"acct-7f3a","user_id":"user-91bc"})"));
    fixture.server.on(kUserInfoPath, jsonReply(200, userInfo(login).dump()));
    EXPECT_EQ(fixture.transport->displayEmail(login.account(), {}), login.email);

    TransportFixture otherClient;
    auto claims = login.idClaims();
    claims["aud"] = "app_other";
    auto account = login.account();
    account.idToken = testing::makeToken(claims);
    EXPECT_EQ(otherClient.transport->displayEmail(account, {}), std::nullopt);
    EXPECT_TRUE(otherClient.server.requests().empty());
}

} // namespace
} // namespace tessory::app
