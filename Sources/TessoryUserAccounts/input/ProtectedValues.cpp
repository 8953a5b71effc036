/*
 * Checks the texts of three secret values and hands each to a ProtectedText. The code and
 * credential checks return the view they were given or throw, and the constructors call them in
 * the member initialiser, so refused text never becomes an object. A flow verifier has two ways
 * in: fresh random bytes encoded as text, or a received text that must decode to 32 bytes. Stream
 * output ignores the value and writes the fixed description.
 */
#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/input/FlowVerifier.hpp"
#include "TessoryUserAccounts/input/OpaqueCredential.hpp"
#include "TessoryUserAccounts/input/VerificationCode.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <array>
#include <ostream>

namespace tessory::useraccounts {
namespace {

std::string_view checkedCode(std::string_view text) {
    // Size counts bytes and the range test is plain ASCII, so "01234567" passes with its leading
    // zero, while "1234 678" or digits from other scripts throw.
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw AccountError(AccountErrorCase::invalidCode);
    }
    return text;
}

std::string_view checkedCredential(std::string_view text) {
    // The limit is in bytes, not characters. UTF-8 validity is settled here, before the walk below
    // splits the text into code points.
    if (text.empty() || text.size() > 4096 || !platform::isValidUtf8(text)) {
        throw AccountError(AccountErrorCase::invalidSession);
    }
    bool clean = true;
    platform::forEachCodePoint(text, [&clean](char32_t scalar) {
        // Each visit overwrites the verdict, so the check relies on the walk ending at the first
        // false returned; otherwise a good character after a space would turn it back to true.
        clean = !platform::isWhitespaceOrNewline(scalar) && !platform::isControl(scalar);
        return clean;
    });
    if (!clean) throw AccountError(AccountErrorCase::invalidSession);
    return text;
}

bool isBase64UrlCharacter(char character) noexcept {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
        (character >= '0' && character <= '9') || character == '-' || character == '_';
}

// The 43-character text of 32 bytes; the caller wipes the result.
std::string encodeVerifier(platform::ByteView bytes) {
    return platform::base64UrlEncode(bytes, platform::Base64Padding::unpadded);
}

ProtectedText generatedVerifier() {
    // The array starts as zeros, so a failed fill must leave by the throw below and never reach
    // the encoding.
    std::array<std::uint8_t, 32> random{};
    try {
        platform::faultPoint("flowVerifier.random");
        platform::fillSecureRandom(random);
    } catch (const std::exception&) {
        throw AccountError(AccountErrorCase::randomUnavailable);
    }
    std::string text = encodeVerifier(random);
    platform::cleanseMemory(random.data(), random.size());
    // The value is built from a view of the plain string, so the string can be wiped only after
    // this line.
    ProtectedText value(text);
    platform::cleanse(text);
    return value;
}

} // namespace

VerificationCode::VerificationCode(std::string_view text) : value_(checkedCode(text)) {}

std::ostream& operator<<(std::ostream& stream, const VerificationCode&) {
    return stream << VerificationCode::description();
}

OpaqueCredential::OpaqueCredential(std::string_view text) : value_(checkedCredential(text)) {}

std::ostream& operator<<(std::ostream& stream, const OpaqueCredential&) {
    return stream << OpaqueCredential::description();
}

FlowVerifier::FlowVerifier() : value_(generatedVerifier()) {}

FlowVerifier FlowVerifier::fromProtectedValue(std::string_view text) {
    const auto refuse = [] { throw AccountError(AccountErrorCase::invalidSession); };
    // 43 characters of 6 bits carry 258 bits, two more than 32 bytes need. Padded text is already
    // refused here, because "=" is outside the alphabet and would make 44 characters.
    if (text.size() != 43 || !std::all_of(text.begin(), text.end(), isBase64UrlCharacter)) refuse();
    // The platform's decoder takes only the canonical text: a last character
    // with unused bits set is refused there.
    auto decoded = platform::tryBase64UrlDecode(text, platform::Base64Padding::unpadded);
    const bool canonical = decoded && decoded->size() == 32;
    // The decoded bytes are the secret too. The verdict is kept in a bool first so that they can
    // be wiped before refuse() throws.
    if (decoded) platform::cleanse(*decoded);
    if (!canonical) refuse();
    return FlowVerifier(ProtectedText(text));
}

std::string FlowVerifier::challenge() const {
    return value_.withValue([](std::string_view text) {
        // The hash runs over the 43 text characters, not the 32 bytes behind them; hashing the
        // decoded bytes would give a different challenge.
        const auto digest = platform::sha256(text);
        return platform::base64UrlEncode(digest, platform::Base64Padding::unpadded);
    });
}

std::ostream& operator<<(std::ostream& stream, const FlowVerifier&) { return stream << FlowVerifier::description(); }

} // namespace tessory::useraccounts
