#include "TessoryFoundation/evidence/SupportSafeEvidenceValue.hpp"

#include "TessoryFoundation/records/FoundationTextSupport.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceError.hpp"

#include <array>
#include <stdexcept>

namespace tessory::foundation {

namespace {

constexpr std::array<std::string_view, 32> kSensitiveFragments{
    "/",      "\\",      "~",       "http:",      "https:",   "file:",       "@",        "home",
    "user",   "owner",   "account", "email",      "path",     "url",         "bookmark", "event",
    "stable", "payload", "body",    "credential", "password", "token",       "cookie",   "keychain",
    "digest", "hash",    "error",   "command",    "argument", "environment", "env=",     "id=",
};

bool isSensitive(std::string_view text) {
    const auto lowered = text::lowercased(text);
    if (!lowered) return true;
    for (const auto fragment : kSensitiveFragments) {
        if (lowered->find(fragment) != std::string::npos) return true;
    }
    return false;
}

bool passesValueChecks(std::string_view text) {
    // Invalid UTF-8 cannot be trimmed and is refused with the first check.
    const auto trimmed = text::trimmingWhitespaceAndNewlines(text);
    if (!trimmed || *trimmed != text) return false;
    if (text.empty() || text.size() > SupportSafeEvidenceValue::kMaximumBytes) return false;
    // Byte checks suffice: every byte of a non-ASCII scalar lies above 0x7E.
    for (const char raw : text) {
        const auto c = static_cast<unsigned char>(raw);
        if (c < 0x20 || c > 0x7E) return false;
    }
    return !isSensitive(text);
}

} // namespace

SupportSafeEvidenceValue SupportSafeEvidenceValue::validating(std::string_view text) {
    if (!passesValueChecks(text)) throw SupportSafeEvidenceError(SupportSafeEvidenceError::Case::unsafeValue);
    return SupportSafeEvidenceValue(Validated{}, std::string(text));
}

SupportSafeEvidenceValue::SupportSafeEvidenceValue(std::string_view rawValue) : rawValue_(rawValue) {
    if (!passesValueChecks(rawValue)) throw std::invalid_argument("evidence text breaks the value rule");
}

} // namespace tessory::foundation
