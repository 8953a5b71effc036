#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

namespace tessory::app {
namespace {

namespace Protected = ZudoRerazProtectedValue;

// Short texts keep the golden bytes readable; the form does not look inside tokens.
ZudoRerazAccount goldenAccount() {
    ZudoRerazAccount account;
    account.accountID = "acct/1";
    account.userID = "user-1";
    account.name = "Zo\u00eb";
    account.plan = "pro";
    account.accessToken = "at";
    account.refreshToken = "rt";
    account.idToken = "it";
    account.sourceLastRefreshAt = platform::SwiftDate{757'000'000.125};
    account.refreshAt = platform::SwiftDate{757'003'600};
    account.queueBindingID = platform::Uuid::parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    account.requiresGrantVerification = true;
    account.oauthProvenance = storage::DesktopOAuthProvenance{"https://auth.openai.com", "app_x"};
    return account;
}

constexpr const char* kGoldenAccount =
    R"({"accessToken":"at","accountID":"acct\/1","idToken":"it","name":"Zo)"
    "\xc3\xab"
    R"(","oauthProvenance":{"clientID":"app_x","issuer":"https:\/\/auth.openai.com"},"plan":"pro",)"
    R"("queueBindingID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","refreshAt":757003600,"refreshToken":"rt",)"
    R"("requiresGrantVerification":true,"sourceLastRefreshAt":757000000.125,"userID":"user-1"})";

TEST(ZudoRerazProtectedValueTests, GoldenBytesOfAnAccount) {
    // Sorted keys at both depths, "/" escaped, raw UTF-8, upper-case UUID, a
    // whole date without a fraction and a fractional one with it.
    EXPECT_EQ(Protected::bytes(goldenAccount()), kGoldenAccount);
    EXPECT_EQ(Protected::digest(goldenAccount()), platform::sha256Hex(kGoldenAccount));
    // A second encoding of the same value gives the same bytes.
    EXPECT_EQ(Protected::bytes(goldenAccount()), Protected::bytes(goldenAccount()));
}

TEST(ZudoRerazProtectedValueTests, GoldenBytesOfContainers) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    std::unordered_map<std::string, ZudoRerazAccount> backwards;
    for (const char* key : {"b", "B", "a/"}) backwards.emplace(key, goldenAccount());
    std::string map = "{";
    for (const char* key : {R"("B":)", R"("a\/":)", R"("b":)"}) map += std::string(key) + kGoldenAccount + ",";
    map.back() = '}';

    const Case cases[] = {
        {"absent optional account", Protected::bytes(std::optional<ZudoRerazAccount>{}), "null"},
        {"present optional account", Protected::bytes(std::optional{goldenAccount()}), kGoldenAccount},
        {"empty list", Protected::bytes(std::vector<ZudoRerazAccount>{}), "[]"},
        {"empty map", Protected::bytes(std::map<std::string, ZudoRerazAccount>{}), "{}"},
        {"map keys in byte order", Protected::bytes(backwards), map},
        {"texts keep their order", Protected::bytes(std::vector<std::string>{"b", "a/c"}), R"(["b","a\/c"])"},
        {"absent access proof", Protected::bytes(std::optional<ZudoRerazRecovery430::AccessProof>{}), "null"},
    };
    for (const auto& testCase : cases) EXPECT_EQ(testCase.bytes, testCase.expected) << testCase.name;

    EXPECT_EQ(Protected::digest(std::optional<ZudoRerazAccount>{}), platform::sha256Hex("null"));
    EXPECT_NE(Protected::digest(std::vector<std::string>{"b", "a"}),
              Protected::digest(std::vector<std::string>{"a", "b"}));
}

TEST(ZudoRerazProtectedValueTests, GoldenBytesOfARecoveryProof) {
    const ZudoRerazRecovery430::AccessProof proof{
        platform::Uuid::parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0").value(),
        std::string(64, 'a'),
        std::string(64, 'b'),
        platform::SwiftDate{787'000'010.5},
        platform::SwiftDate{787'000'070},
        platform::SwiftDate{-0.25},
    };
    const std::string expected = R"({"accessExpiresAt":-0.25,"fullGroupDigest":")" + std::string(64, 'a') +
        R"(","operationID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","sourceDigest":")" + std::string(64, 'b') +
        R"(","validUntil":787000070,"verifiedAt":787000010.5})";
    EXPECT_EQ(Protected::bytes(proof), expected);
    EXPECT_EQ(Protected::bytes(std::optional{proof}), expected);
}

TEST(ZudoRerazProtectedValueTests, LedgerRecordsUseTheSameForm) {
    // A whole pending import with a recovery: the protected form and the
    // ledger's own canonical bytes agree, so stored digests compare.
    const auto pending = testing::ledger::validRecoveryImport(ZudoRerazRecovery430::Mode::refresh);
    EXPECT_EQ(Protected::bytes(pending), pending.canonicalBytes());
    EXPECT_EQ(Protected::digest(pending), pending.digest());
    EXPECT_EQ(Protected::bytes(std::vector{pending}), "[" + pending.canonicalBytes() + "]");
    // The bytes read back with a plain JSON reader into the same bytes.
    EXPECT_EQ(platform::canonicalJson(nlohmann::json::parse(Protected::bytes(pending))), pending.canonicalBytes());
}

TEST(ZudoRerazProtectedValueTests, DigestsAreSixtyFourLowerCaseHexDigits) {
    for (const auto& digest : {Protected::digest(goldenAccount()), Protected::digest(std::vector<std::string>{}),
                               Protected::digest(std::optional<ZudoRerazAccount>{})}) {
        ASSERT_EQ(digest.size(), 64u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    }
}

TEST(ZudoRerazProtectedValueTests, SamenessAndFailures) {
    const auto account = goldenAccount();
    auto copy = account;
    EXPECT_TRUE(Protected::same(account, copy));
    copy.refreshToken = "rt2";
    EXPECT_FALSE(Protected::same(account, copy));

    // A value that cannot be written fails bytes() and digest() and is not the
    // same as anything, itself included.
    auto broken = account;
    broken.refreshAt = platform::SwiftDate{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_THROW(Protected::bytes(broken), platform::CanonicalJsonError);
    EXPECT_THROW(Protected::digest(broken), platform::CanonicalJsonError);
    EXPECT_FALSE(Protected::same(broken, broken));
    auto invalidText = account;
    invalidText.name = std::string("\xff");
    EXPECT_THROW(Protected::bytes(invalidText), platform::CanonicalJsonError);
    EXPECT_FALSE(Protected::same(invalidText, account));
}

} // namespace
} // namespace tessory::app
