#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace tessory::app {
namespace {

using testing::TestLogin;

ZudoRerazAccount fullAccount() {
    auto account = TestLogin{}.account();
    account.plan = "plus";
    account.sourceLastRefreshAt = platform::SwiftDate{757'000'000.125};
    account.queueBindingID = platform::Uuid::parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    account.requiresGrantVerification = false;
    account.desktopOwnershipBindingID = platform::Uuid::parse("11111111-2222-3333-4444-555555555555");
    account.oauthProvenance = storage::DesktopOAuthProvenance{"https://auth.openai.com", "app_x"};
    account.loginOwnerID = "owner-1";
    return account;
}

TEST(ZudoRerazAccountTests, JsonFormKeepsEveryFieldAndWritesNoNull) {
    const auto account = fullAccount();
    const auto decoded = ZudoRerazAccount::decode(account.encoded());
    EXPECT_TRUE(ZudoRerazProtectedValue::same(account, decoded));
    EXPECT_EQ(decoded.refreshAt.secondsSinceReferenceDate, account.refreshAt.secondsSinceReferenceDate);
    EXPECT_EQ(decoded.queueBindingID, account.queueBindingID);

    const std::string text = account.encoded();
    EXPECT_NE(text.find(R"("requiresGrantVerification":false)"), std::string::npos);
    EXPECT_NE(text.find(R"("queueBindingID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")"), std::string::npos);
    EXPECT_NE(text.find(R"("oauthProvenance":{"issuer":"https:\/\/auth.openai.com","clientID":"app_x"})"),
              std::string::npos);
    // Declaration order for the plain form, sorted keys for the canonical one.
    EXPECT_EQ(text.rfind(R"({"accountID":)", 0), 0u);
    EXPECT_EQ(ZudoRerazProtectedValue::bytes(account).rfind(R"({"accessToken":)", 0), 0u);

    const std::string bare = TestLogin{}.account().encoded();
    for (const char* key : {"plan", "sourceLastRefreshAt", "queueBindingID", "requiresGrantVerification",
                            "desktopOwnershipBindingID", "oauthProvenance", "loginOwnerID", "null"}) {
        EXPECT_EQ(bare.find(key), std::string::npos) << key;
    }
}

TEST(ZudoRerazAccountTests, DecodingTable) {
    const auto base = nlohmann::json::parse(TestLogin{}.account().encoded());
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool decodes;
    };
    const Case cases[] = {
        {"as written", [](nlohmann::json&) {}, true},
        {"no refreshAt", [](nlohmann::json& j) { j.erase("refreshAt"); }, false},
        {"accessToken a number", [](nlohmann::json& j) { j["accessToken"] = 5; }, false},
        {"plan null", [](nlohmann::json& j) { j["plan"] = nullptr; }, true},
        {"unknown key", [](nlohmann::json& j) { j["later"] = "x"; }, true},
        {"refreshAt an integer", [](nlohmann::json& j) { j["refreshAt"] = 700000000; }, true},
        {"refreshAt text", [](nlohmann::json& j) { j["refreshAt"] = "2024"; }, false},
        {"binding lower case", [](nlohmann::json& j) { j["queueBindingID"] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"; },
         true},
        {"binding not a UUID", [](nlohmann::json& j) { j["queueBindingID"] = "x"; }, false},
        {"provenance without clientID",
         [](nlohmann::json& j) {
             j["oauthProvenance"] = {{"issuer", "i"}};
         },
         false},
        {"flag as number", [](nlohmann::json& j) { j["requiresGrantVerification"] = 1; }, false},
    };
    for (const auto& testCase : cases) {
        auto document = base;
        testCase.change(document);
        bool decoded = true;
        try {
            const auto account = ZudoRerazAccount::fromJson(document);
            EXPECT_FALSE(account.plan.has_value()) << testCase.name;
            EXPECT_EQ(account.encoded().find("later"), std::string::npos) << testCase.name;
        } catch (const platform::JsonReadError&) {
            decoded = false;
        }
        EXPECT_EQ(decoded, testCase.decodes) << testCase.name;
    }
}

TEST(ZudoRerazAccountTests, SeatDependsOnTheTwoIdentifiersOnly) {
    const auto account = fullAccount();
    EXPECT_EQ(account.seatID(), platform::sha256Hex(R"(["user-91bc","acct-7f3a"])"));
    auto changed = account;
    changed.accessToken = "other";
    changed.refreshToken = "other";
    changed.name = "Someone";
    changed.plan.reset();
    changed.refreshAt = platform::SwiftDate{1};
    changed.queueBindingID.reset();
    changed.desktopOwnershipBindingID = platform::Uuid::random();
    EXPECT_EQ(changed.seatID(), account.seatID());

    auto swapped = account;
    std::swap(swapped.accountID, swapped.userID);
    EXPECT_NE(swapped.seatID(), account.seatID());

    // A solidus is written "\/" before digesting, as the default encoder does.
    auto slashed = account;
    slashed.accountID = "a/b";
    EXPECT_EQ(slashed.seatID(), platform::sha256Hex(R"(["user-91bc","a\/b"])"));
}

TEST(ZudoRerazAccountTests, CredentialDigestCoversCredentialsProvenanceAndOwnerOnly) {
    const auto account = TestLogin{}.account();
    auto withProvenance = account;
    withProvenance.oauthProvenance = storage::DesktopOAuthProvenance{"i", "c"};
    auto withOwner = account;
    withOwner.loginOwnerID = "o";
    EXPECT_NE(withProvenance.localCredentialDigest(), account.localCredentialDigest());
    EXPECT_NE(withOwner.localCredentialDigest(), account.localCredentialDigest());

    auto display = account;
    display.name = "x";
    display.plan = "pro";
    display.refreshAt = platform::SwiftDate{3};
    display.sourceLastRefreshAt = platform::SwiftDate{4};
    display.queueBindingID = platform::Uuid::random();
    display.requiresGrantVerification = true;
    EXPECT_EQ(display.localCredentialDigest(), account.localCredentialDigest());

    auto token = account;
    token.idToken += "x";
    EXPECT_NE(token.localCredentialDigest(), account.localCredentialDigest());
}

TEST(ZudoRerazAccountTests, DigestsOfListsFollowTheirOrder) {
    EXPECT_EQ(ZudoRerazProtectedValue::digest(std::vector<ZudoRerazAccount>{}), platform::sha256Hex("[]"));
    auto first = TestLogin{}.account();
    TestLogin other;
    other.accountID = "acct-other";
    auto second = other.account();
    EXPECT_NE(ZudoRerazProtectedValue::digest(std::vector{first, second}),
              ZudoRerazProtectedValue::digest(std::vector{second, first}));
    EXPECT_EQ(ZudoRerazProtectedValue::digest(std::vector<std::string>{"a", "b/c"}),
              platform::sha256Hex(R"(["a","b\/c"])"));
    EXPECT_EQ(ZudoRerazProtectedValue::digest(first), platform::sha256Hex(ZudoRerazProtectedValue::bytes(first)));

    // Two accounts that differ in any field are not the same.
    auto changed = first;
    changed.refreshAt = platform::SwiftDate{first.refreshAt.secondsSinceReferenceDate + 0.5};
    EXPECT_FALSE(ZudoRerazProtectedValue::same(first, changed));
    EXPECT_TRUE(ZudoRerazProtectedValue::same(first, first));
}

TEST(ZudoRerazAccountTests, PrintsNoCredential) {
    const auto account = fullAccount();
    std::ostringstream stream;
    stream << account;
    EXPECT_EQ(stream.str(), "ZudoRerazAccount(credentials: redacted)");
}

} // namespace
} // namespace tessory::app
