#include "CodexAccounts/readers/CodexCLIUnauthorizedSources.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace tessory::app {
namespace {

using Sources = CodexCLIUnauthorizedSources;

storage::DesktopLoginGrant grant() {
    storage::DesktopLoginGrant grant;
    grant.accountID = "acct-1";
    grant.userID = "user-1";
    grant.accessToken = "access";
    grant.refreshToken = "refresh";
    grant.idToken = "id";
    return grant;
}

// The label with its zero byte, then (length, bytes) per part, length as a big-endian uint64.
std::string framed(std::initializer_list<std::string> parts) {
    std::string bytes("Tessory.CurrentDisplay.Authorization.v1\0", 40);
    for (const auto& part : parts) {
        for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((part.size() >> shift) & 0xff));
        bytes += part;
    }
    return bytes;
}

TEST(CodexCLIUnauthorizedSourcesTests, FingerprintVectors) {
    struct Case {
        std::vector<std::string> texts;
        std::string hashedBytes;
    };
    const Case cases[] = {
        {{}, framed({})},
        {{""}, framed({""})},
        {{"ab", "c"}, framed({"ab", "c"})},
        {{"a", "bc"}, framed({"a", "bc"})},
        {{std::string(256, 'x')}, framed({std::string(256, 'x')})},
        {{"\u00e9"}, framed({"\u00e9"})},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Sources::fingerprint(testCase.texts), platform::sha256(testCase.hashedBytes));
    }
    // The exact bytes of one vector: label, zero byte, 8-byte lengths.
    EXPECT_EQ(framed({"ab"}).size(), 40u + 8u + 2u);
    EXPECT_EQ(framed({std::string(256, 'x')}).substr(40, 8), std::string("\0\0\0\0\0\0\x01\x00", 8));
    EXPECT_EQ(platform::hexLower(Sources::fingerprint({})),
              platform::sha256Hex(std::string("Tessory.CurrentDisplay.Authorization.v1\0", 40)));
    // Moving a character across a part boundary changes the fingerprint.
    EXPECT_NE(Sources::fingerprint({"ab", "c"}), Sources::fingerprint({"a", "bc"}));
}

TEST(CodexCLIUnauthorizedSourcesTests, AuthorizationFingerprintCoversIdentifiersAndTokensOnly) {
    const auto base = Sources::authorizationFingerprint(grant());
    EXPECT_EQ(base, Sources::fingerprint({"acct-1", "user-1", "access", "refresh", "id"}));

    auto refresh = grant();
    refresh.refreshToken = "refresh2";
    EXPECT_NE(Sources::authorizationFingerprint(refresh), base);

    auto provenance = grant();
    provenance.oauthProvenance = storage::DesktopOAuthProvenance{"https://auth.openai.com", "app_x"};
    provenance.loginOwnerID = "owner";
    EXPECT_EQ(Sources::authorizationFingerprint(provenance), base);
}

TEST(CodexCLIUnauthorizedSourcesTests, SetHoldsThirtyTwoAndThenRefusesEverything) {
    platform::ManualClock clock;
    Sources sources(clock);
    const auto subject = Sources::fingerprint({"subject"});
    const auto first = Sources::fingerprint({"0"});
    EXPECT_FALSE(sources.refuses(first));
    sources.remember(first, subject);
    sources.remember(first, subject);
    EXPECT_EQ(sources.count(), 1u);
    EXPECT_TRUE(sources.refuses(first));
    for (int index = 1; index < 33; ++index) sources.remember(Sources::fingerprint({std::to_string(index)}), subject);
    EXPECT_EQ(sources.count(), 32u);
    // The 33rd was not stored, yet an unseen login counts as refused now.
    EXPECT_TRUE(sources.refuses(Sources::fingerprint({"never seen"})));
}

// The refused set once never emptied: after 32 expired logins every read was
// refused until the application restarted.
TEST(CodexCLIUnauthorizedSourcesTests, RefusalsExpireAndClearOnSuccessOfTheSameSubject) {
    platform::ManualClock clock;
    Sources sources(clock);
    const auto mine = Sources::fingerprint({"mine"});
    const auto other = Sources::fingerprint({"other"});
    for (int index = 0; index < 32; ++index) sources.remember(Sources::fingerprint({std::to_string(index)}), mine);
    sources.forgetSubject(other);
    EXPECT_TRUE(sources.refuses(Sources::fingerprint({"new"})));
    sources.forgetSubject(mine);
    EXPECT_EQ(sources.count(), 0u);
    EXPECT_FALSE(sources.refuses(Sources::fingerprint({"new"})));

    const auto refused = Sources::fingerprint({"refused"});
    sources.remember(refused, other);
    clock.advance(Sources::kLifetime - std::chrono::seconds(1));
    EXPECT_TRUE(sources.refuses(refused));
    // The lifetime counts through sleep.
    clock.sleep(std::chrono::seconds(1));
    EXPECT_FALSE(sources.refuses(refused));
    EXPECT_EQ(sources.count(), 0u);
}

TEST(CodexCLIUnauthorizedSourcesTests, RejectionAndRetryRules) {
    using Kind = ZudoRerazReadFailure::Kind;
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool rejects;
    };
    const Case cases[] = {
        {"401", std::make_exception_ptr(ZudoRerazReadFailure(Kind::httpRejected, 401)), true},
        {"403", std::make_exception_ptr(ZudoRerazReadFailure(Kind::accessRejected, 403)), true},
        {"429", std::make_exception_ptr(ZudoRerazReadFailure(Kind::rateLimited, 429)), false},
        {"500", std::make_exception_ptr(ZudoRerazReadFailure(Kind::serverFailure, 500)), false},
        {"no status", std::make_exception_ptr(ZudoRerazReadFailure(Kind::offline)), false},
        {"identity mismatch", std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::identityMismatch)), true},
        {"unauthorized case", std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::unauthorized)), false},
        {"cancelled", std::make_exception_ptr(ZudoRerazError(ZudoRerazError::Case::cancelled)), false},
        {"cancellation", std::make_exception_ptr(platform::CancellationError()), false},
        {"other", std::make_exception_ptr(std::runtime_error("x")), false},
        {"none", nullptr, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Sources::rejectsObservation(testCase.error), testCase.rejects) << testCase.name;
        EXPECT_EQ(Sources::permitsScheduledRetry(testCase.error), !testCase.rejects) << testCase.name;
    }
}

} // namespace
} // namespace tessory::app
