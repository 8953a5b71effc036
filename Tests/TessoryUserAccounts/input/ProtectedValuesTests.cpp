/*
 * Builds verification codes, credentials and flow verifiers from good and bad text and checks
 * which AccountError case a refusal carries. The refusal helpers turn a thrown error into an
 * optional case, where nullopt means the text was accepted, so a table row can state either
 * result. Accepted values are read back through withValue, since streaming one gives a fixed
 * placeholder. One test installs a fault handler and must remove it again before it ends.
 */
#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/input/FlowVerifier.hpp"
#include "TessoryUserAccounts/input/OpaqueCredential.hpp"
#include "TessoryUserAccounts/input/VerificationCode.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tessory::useraccounts {
namespace {

using tessory::testing::errorOf;

template <class Value>
std::optional<AccountErrorCase> refusalOf(std::string_view text) {
    const auto error = errorOf<AccountError>([&] { (void)Value(text); });
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

// FlowVerifier is built from text through a named function, not a constructor, so refusalOf cannot
// serve it.
std::optional<AccountErrorCase> verifierRefusal(std::string_view text) {
    const auto error = errorOf<AccountError>([&] { (void)FlowVerifier::fromProtectedValue(text); });
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

template <class Value>
std::string printed(const Value& value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

TEST(ProtectedValuesTests, VerificationCodeIsExactlyEightAsciiDigits) {
    const auto invalid = AccountErrorCase::invalidCode;
    // The full-width row is eight characters but 24 bytes, so a check that counted characters and
    // took any Unicode digit would let it pass.
    const std::vector<std::pair<std::string, std::optional<AccountErrorCase>>> cases = {
        {"00000000", std::nullopt},
        {"12345678", std::nullopt},
        {"1234567", invalid},
        {"123456789", invalid},
        {"1234 678", invalid},
        {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96\xef\xbc\x97\xef\xbc\x98",
         invalid}, // full-width digits
        {"", invalid},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(refusalOf<VerificationCode>(text), expected) << text;
    // The leading zero must survive: the code is kept as text, not as a number.
    EXPECT_EQ(VerificationCode("01234567").withValue([](std::string_view text) { return std::string(text); }),
              "01234567");
}

TEST(ProtectedValuesTests, CredentialIsOneToFourThousandNinetySixBytesWithoutSpacesOrControls) {
    const auto invalid = AccountErrorCase::invalidSession;
    // The split literals end the hex escape: without the break, the "e" of "en" would be read as
    // one more hex digit.
    const std::vector<std::pair<std::string, std::optional<AccountErrorCase>>> cases = {
        {std::string(4096, 't'), std::nullopt},
        {std::string(4097, 't'), invalid},
        {"tok.en-_~+/=", std::nullopt},
        {"tok en", invalid},
        {"token\n", invalid},
        {"tok\xe2\x80\x8b" "en", invalid}, // U+200B
        {"tok\xc2\xa0" "en", invalid}, // NO-BREAK SPACE
        {"", invalid},
        {"tok\xff", invalid},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(refusalOf<OpaqueCredential>(text), expected);
}

TEST(ProtectedValuesTests, VerifierIsTheCanonicalTextOfThirtyTwoBytes) {
    const FlowVerifier generated;
    const std::string text = generated.withValue([](std::string_view value) { return std::string(value); });
    EXPECT_EQ(text.size(), 43u);
    EXPECT_EQ(verifierRefusal(text), std::nullopt);
    EXPECT_NE(text, FlowVerifier().withValue([](std::string_view value) { return std::string(value); }));

    const auto invalid = AccountErrorCase::invalidSession;
    // 32 bytes are 256 bits, while 43 characters carry 258, so the last character has two spare
    // bits that must be zero. For 0xab bytes it is "s", value 44 (101100); "t" is 45 (101101).
    const std::string good = platform::base64UrlEncode(platform::Bytes(32, 0xab));
    std::string spareBits = good;
    spareBits.back() = static_cast<char>(spareBits.back() + 1); // "s" to "t": a spare bit set
    EXPECT_EQ(verifierRefusal(good), std::nullopt);
    EXPECT_EQ(verifierRefusal(good + "="), invalid);
    EXPECT_EQ(verifierRefusal(good.substr(0, 42)), invalid);
    // "+" and "/" belong to the standard Base64 alphabet, not the URL one; the length stays 43, so
    // only the character can be refused.
    EXPECT_EQ(verifierRefusal("+" + good.substr(1)), invalid);
    EXPECT_EQ(verifierRefusal("/" + good.substr(1)), invalid);
    EXPECT_EQ(verifierRefusal(spareBits), invalid);
    EXPECT_EQ(verifierRefusal(""), invalid);
}

TEST(ProtectedValuesTests, AFailingGeneratorGivesNoVerifier) {
    struct FailingGenerator : platform::FaultHandler {
        void reached(std::string_view name) override {
            if (name == "flowVerifier.random") throw platform::InjectedFault(name);
        }
    } failing;
    // The handler is a local object, so it is removed before the assertion below, which leaves the
    // function at once when it fails.
    platform::installFaultHandler(&failing);
    const auto error = errorOf<AccountError>([] { (void)FlowVerifier(); });
    platform::installFaultHandler(nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), AccountErrorCase::randomUnavailable);
}

TEST(ProtectedValuesTests, ChallengeIsTheS256OfTheVerifierText) {
    // RFC 7636, appendix B.
    const auto verifier = FlowVerifier::fromProtectedValue("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(verifier.challenge(), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // A SHA-256 digest is 32 bytes, which gives 43 characters without padding.
    EXPECT_EQ(FlowVerifier().challenge().size(), 43u);
}

TEST(ProtectedValuesTests, SecretsPrintAsProtected) {
    EXPECT_EQ(printed(VerificationCode("12345678")), "<protected>");
    EXPECT_EQ(printed(OpaqueCredential("secret-token")), "<protected>");
    EXPECT_EQ(printed(FlowVerifier()), "<protected>");
    EXPECT_STREQ(AccountError(AccountErrorCase::invalidSession).what(), "invalidSession");
}

} // namespace
} // namespace tessory::useraccounts
