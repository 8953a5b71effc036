/*
 * Turns raw text and random bytes into checked account values, and judges whether a session's
 * times fit together. The text checks either return the accepted value or throw an AccountError
 * through one helper, so a partly checked value never reaches the caller. The session functions do
 * not throw a refusal: they answer with an empty optional or with false. The UTF-8 test comes
 * before every walk over code points.
 */
#include "TessoryUserAccountHTTP/model/AccountModelStandIn.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <array>
#include <cmath>

namespace tessory::useraccounts {

namespace {

[[noreturn]] void fail(AccountErrorCase errorCase) { throw AccountError(errorCase); }

// A plain range comparison does not depend on the locale and is defined for negative char values,
// unlike std::isdigit.
bool isAsciiDigit(char character) { return character >= '0' && character <= '9'; }

// Takes a dot wherever it stands; email checks the dot's position itself. Bytes of non-ASCII
// characters match nothing here.
bool isLocalPartCharacter(char character) {
    if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') || isAsciiDigit(character)) {
        return true;
    }
    return std::string_view(".!#$%&'*+-/=?^_`{|}~").find(character) != std::string_view::npos;
}

// Accepts lower-case letters only, so the caller must lower-case the domain first. The test for an
// empty label has to stay in front, because front() and back() of an empty view are undefined.
bool isDomainLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char character : label) {
        if (!((character >= 'a' && character <= 'z') || isAsciiDigit(character) || character == '-')) return false;
    }
    return true;
}

} // namespace

OpaqueCredential OpaqueCredential::make(std::string text) {
    if (text.empty() || text.size() > 4096 || !platform::isValidUtf8(text)) fail(AccountErrorCase::invalidSession);
    bool clean = true;
    platform::forEachCodePoint(text, [&](char32_t point) {
        // Once false, clean stays false, so the result holds even if the walk went on after the
        // first bad character.
        if (platform::isControl(point) || platform::isWhitespaceOrNewline(point)) clean = false;
        return clean;
    });
    if (!clean) fail(AccountErrorCase::invalidSession);
    return {std::move(text)};
}

FlowVerifier FlowVerifier::generate() {
    std::array<std::uint8_t, 32> bytes{};
    try {
        platform::fillSecureRandom(bytes);
    } catch (const std::exception&) {
        fail(AccountErrorCase::randomUnavailable);
    }
    // 32 bytes are 256 bits; at 6 bits per character they take 43 characters, the length
    // fromProtectedValue demands.
    FlowVerifier verifier{platform::base64UrlEncode(platform::ByteView(bytes.data(), bytes.size()))};
    platform::cleanseMemory(bytes.data(), bytes.size());
    return verifier;
}

FlowVerifier FlowVerifier::fromProtectedValue(std::string_view text) {
    if (text.size() != 43) fail(AccountErrorCase::invalidSession);
    const auto decoded = platform::tryBase64UrlDecode(text);
    if (!decoded || decoded->size() != 32) fail(AccountErrorCase::invalidSession);
    return {std::string(text)};
}

std::string FlowVerifier::challenge() const {
    // Hashes the text of the verifier, not the 32 bytes it encodes; hashing the decoded bytes
    // would give another challenge.
    const auto digest = platform::sha256(std::string_view(value));
    return platform::base64UrlEncode(platform::ByteView(digest.data(), digest.size()));
}

// The code stays text, so leading zeros survive: "00123456" keeps its eight digits.
VerificationCode VerificationCode::make(std::string text) {
    if (text.size() != 8) fail(AccountErrorCase::invalidCode);
    for (const char character : text) {
        if (!isAsciiDigit(character)) fail(AccountErrorCase::invalidCode);
    }
    return {std::move(text)};
}

// Rounds to whole milliseconds and accepts 1 to 253402300799999, the last millisecond of the year
// 9999. The range is tested before and after rounding: 0.0004 s passes the first test, rounds to 0
// and is refused by the second. Infinities and not-a-number must be refused before the cast, which
// is undefined for them.
std::optional<std::int64_t> SessionActivity::milliseconds(AccountInstant instant) {
    const double seconds = instant.unixSeconds();
    if (!std::isfinite(seconds) || seconds <= 0 || seconds >= 253402300800.0) return std::nullopt;
    const double rounded = std::round(seconds * 1000.0);
    if (rounded < 1 || rounded > 253402300799999.0) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

// All four instants are compared as whole milliseconds. The idle expiry must lie 604,800,000 ms
// (seven days) after the last activity, cut off at the absolute expiry. With activity at 1,000,000
// and absolute expiry at 2,000,000,000, idle must be 605,800,000; with absolute expiry at
// 500,000,000, it must be 500,000,000.
bool SessionActivity::isConsistent(AccountInstant storedAbsoluteExpiry) const {
    const auto absolute = milliseconds(absoluteExpiresAt);
    const auto idle = milliseconds(idleExpiresAt);
    const auto seen = milliseconds(lastSeenAt);
    const auto stored = milliseconds(storedAbsoluteExpiry);
    if (!absolute || !idle || !seen || !stored) return false;
    if (*absolute != *stored || *seen >= *absolute || *seen >= *idle) return false;
    return *idle == std::min(*seen + 604'800'000, *absolute);
}

namespace AccountInput {

std::string email(std::string_view text) {
    if (!platform::isValidUtf8(text)) fail(AccountErrorCase::invalidEmail);
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(text);
    // Applied after trimming, so outer white space does not count; the longest address taken is
    // 254 bytes.
    if (trimmed.size() >= 255) fail(AccountErrorCase::invalidEmail);
    bool clean = true;
    platform::forEachCodePoint(trimmed, [&](char32_t point) {
        if (platform::isControl(point) || platform::isWhitespaceOrNewline(point)) clean = false;
        return clean;
    });
    if (!clean) fail(AccountErrorCase::invalidEmail);
    const auto at = trimmed.find('@');
    if (at == std::string_view::npos || trimmed.find('@', at + 1) != std::string_view::npos) {
        fail(AccountErrorCase::invalidEmail);
    }
    const std::string_view local = trimmed.substr(0, at);
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string_view::npos) {
        fail(AccountErrorCase::invalidEmail);
    }
    for (const char character : local) {
        if (!isLocalPartCharacter(character)) fail(AccountErrorCase::invalidEmail);
    }
    const std::string domain = platform::lowercased(trimmed.substr(at + 1));
    std::size_t labels = 0;
    std::size_t begin = 0;
    for (;;) {
        const auto dot = domain.find('.', begin);
        const std::string_view label =
            std::string_view(domain).substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        // Two dots in a row or a dot at the end yield an empty label, which is refused here.
        if (!isDomainLabel(label)) fail(AccountErrorCase::invalidEmail);
        ++labels;
        if (dot == std::string::npos) break;
        begin = dot + 1;
    }
    if (labels < 2) fail(AccountErrorCase::invalidEmail);
    return std::string(local) + "@" + domain;
}

std::string displayName(std::string_view text) {
    if (!platform::isValidUtf8(text) || text.size() > 4096) fail(AccountErrorCase::invalidDisplayName);
    const std::size_t characters = platform::characterCount(text);
    // Trimming only detects a name made of nothing but white space. Outer spaces count towards the
    // 30 and stay in the result: " Ann " is five characters and comes back unchanged.
    if (characters < 1 || characters > 30 || platform::trimWhitespaceAndNewlines(text).empty()) {
        fail(AccountErrorCase::invalidDisplayName);
    }
    bool clean = true;
    platform::forEachCodePoint(text, [&](char32_t point) {
        // Both joiners are format characters, yet some scripts and joined emoji need them, so they
        // are exempt from the category test.
        const bool joiner = point == 0x200C || point == 0x200D;
        const bool controlOrFormat = platform::hasGeneralCategory(point, platform::GeneralCategoryGroup::control) ||
                                     platform::hasGeneralCategory(point, platform::GeneralCategoryGroup::format);
        // U+2028 and U+2029 are neither control nor format characters, so the category test alone
        // would let them through.
        const bool directional = point == 0x061C || point == 0x200E || point == 0x200F || point == 0x2028 ||
                                 point == 0x2029 || (point >= 0x202A && point <= 0x202E) ||
                                 (point >= 0x2066 && point <= 0x2069);
        if ((controlOrFormat && !joiner) || directional) clean = false;
        return clean;
    });
    if (!clean) fail(AccountErrorCase::invalidDisplayName);
    return std::string(text);
}

} // namespace AccountInput

} // namespace tessory::useraccounts
