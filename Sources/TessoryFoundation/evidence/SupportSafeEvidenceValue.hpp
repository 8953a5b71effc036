#pragma once
// The only text a support-safe evidence document may hold: a short token such
// as a state name or a count, or one of the fixed preview lines. Every value
// that exists is 1 to 80 bytes of printable ASCII (U+0020 to U+007E), does not
// begin or end with white space, and contains none of the sensitive fragments
// in any letter case ("/", "\", "~", "http:", "https:", "file:", "@", "home",
// "user", "owner", "account", "email", "path", "url", "bookmark", "event",
// "stable", "payload", "body", "credential", "password", "token", "cookie",
// "keychain", "digest", "hash", "error", "command", "argument", "environment",
// "env=", "id="). So paths, URLs, e-mail addresses and texts that name
// credentials or accounts cannot become evidence. A refused text is never
// trimmed, shortened or redacted into a value.
// Immutable value; any thread.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessory::foundation {

class SupportSafeEvidenceValue {
public:
    static constexpr std::size_t kMaximumBytes = 80;

    // Every computed or outside text. Throws SupportSafeEvidenceError::unsafeValue.
    static SupportSafeEvidenceValue validating(std::string_view text);

    // For texts fixed in the program only. Requires: a text that passes the
    // checks (otherwise std::invalid_argument, a programming error).
    explicit SupportSafeEvidenceValue(std::string_view rawValue);

    const std::string& rawValue() const noexcept { return rawValue_; }

    friend bool operator==(const SupportSafeEvidenceValue&, const SupportSafeEvidenceValue&) = default;

private:
    struct Validated {};
    SupportSafeEvidenceValue(Validated, std::string text) : rawValue_(std::move(text)) {}

    std::string rawValue_;
};

// A JSON string; decoding validates and throws unsafeValue.
template <>
struct JsonCoding<SupportSafeEvidenceValue> {
    static nlohmann::json encode(const SupportSafeEvidenceValue& value) { return value.rawValue(); }
    static SupportSafeEvidenceValue decode(JsonValueReader reader) {
        return SupportSafeEvidenceValue::validating(reader.stringRef());
    }
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::SupportSafeEvidenceValue> {
    std::size_t operator()(const tessory::foundation::SupportSafeEvidenceValue& value) const noexcept {
        return std::hash<std::string>{}(value.rawValue());
    }
};
