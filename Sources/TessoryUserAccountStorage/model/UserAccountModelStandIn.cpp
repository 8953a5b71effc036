/*
 * Checks secrets and session times as they enter the model. Credentials and verifiers are
 * validated while being built, so an existing object holds text that passed. Session times are
 * compared as whole milliseconds, which makes dates that differ by less than the rounding step
 * count as equal.
 */
#include "TessoryUserAccountStorage/model/UserAccountModelStandIn.hpp"

#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cmath>
#include <ostream>

namespace tessory::useraccounts {

OpaqueCredential::OpaqueCredential(std::string_view value) : value_(value) {
    if (value_.empty() || value_.size() > 4096 || !platform::isValidUtf8(value_)) {
        throw AccountError(AccountErrorCase::invalidSession);
    }
    bool refused = false;
    platform::forEachCodePoint(value_, [&](char32_t scalar) {
        // The flag is assigned, not accumulated, so returning false has to end the walk at the
        // first refused scalar; a later good one would clear it.
        refused = platform::isWhitespaceOrNewline(scalar) || platform::isControl(scalar);
        return !refused;
    });
    if (refused) {
        throw AccountError(AccountErrorCase::invalidSession);
    }
}

// 43 base64url characters carry 258 bits for 256 bits of data. Encoding the bytes again and
// comparing refuses a text whose two spare bits are set, so each secret has one accepted spelling.
FlowVerifier FlowVerifier::fromProtectedValue(std::string_view value) {
    if (value.size() != 43) {
        throw AccountError(AccountErrorCase::invalidSession);
    }
    const auto bytes = platform::tryBase64UrlDecode(value);
    if (!bytes || bytes->size() != 32 || platform::base64UrlEncode(*bytes) != value) {
        throw AccountError(AccountErrorCase::invalidSession);
    }
    return FlowVerifier(Checked{}, std::string(value));
}

FlowVerifier::FlowVerifier() {
    platform::Bytes bytes;
    try {
        bytes = platform::secureRandomBytes(32);
    } catch (const std::exception&) {
        throw AccountError(AccountErrorCase::randomUnavailable);
    }
    value_ = platform::base64UrlEncode(bytes);
}

// The range is tested again after rounding, since rounding can leave it: 0.0004 s becomes 0 ms and
// gives nothing.
std::optional<std::int64_t> SessionActivity::milliseconds(SwiftDate date) noexcept {
    const double seconds = date.unixSeconds();
    // 10000-01-01T00:00:00Z
    constexpr double kEnd = 253'402'300'800.0;
    if (!std::isfinite(seconds) || seconds <= 0 || seconds >= kEnd) {
        return std::nullopt;
    }
    const double rounded = std::round(seconds * 1000.0);
    if (rounded < 1 || rounded > 253'402'300'799'999.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

// Both absolute expiries must agree to the millisecond, and the last use must lie before either
// expiry.
bool SessionActivity::isConsistent(SwiftDate absoluteExpiry) const noexcept {
    const auto absolute = milliseconds(absoluteExpiresAt);
    const auto given = milliseconds(absoluteExpiry);
    const auto idle = milliseconds(idleExpiresAt);
    const auto seen = milliseconds(lastSeenAt);
    if (!absolute || !given || !idle || !seen || *given != *absolute) {
        return false;
    }
    if (*seen >= *absolute || *seen >= *idle) {
        return false;
    }
    // Idle expiry is seven days after the last use, capped by the absolute one. Seen at 1,000,000
    // ms with an absolute expiry of 2,000,000,000 ms, it must be 605,800,000 ms; with an absolute
    // expiry of 500,000,000 ms it must be that.
    return *idle == std::min(*seen + 604'800'000, *given);
}

// The values are not read at all, so a member added to these types stays out of the output too.
std::ostream& operator<<(std::ostream& stream, const ProtectedSession&) { return stream << "<protected-session>"; }
std::ostream& operator<<(std::ostream& stream, const ProtectedLoginContext&) { return stream << "<protected-login>"; }
std::ostream& operator<<(std::ostream& stream, const PendingRevocation&) { return stream << "<pending-revocation>"; }

} // namespace tessory::useraccounts
