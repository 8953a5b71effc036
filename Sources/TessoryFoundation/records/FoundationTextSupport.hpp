#pragma once
// The platform's Unicode helpers in the form the kernel's value checks use
// them: invalid UTF-8 is an ordinary refusal (nullopt), never an exception.
// Internal to the foundation module. Thread-safe; pure.

#include "TessoryPlatform/text/Text.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::foundation::text {

// White space and line breaks (category Z, U+0009 to U+000D, U+0085) removed at both ends.
inline std::optional<std::string> trimmingWhitespaceAndNewlines(std::string_view text) {
    if (!platform::isValidUtf8(text)) return std::nullopt;
    return std::string(platform::trimWhitespaceAndNewlines(text));
}

inline std::optional<std::string> normalizedNFC(std::string_view text) {
    if (!platform::isValidUtf8(text)) return std::nullopt;
    return platform::toNFC(text);
}

// Locale-independent full lower-casing.
inline std::optional<std::string> lowercased(std::string_view text) {
    if (!platform::isValidUtf8(text)) return std::nullopt;
    return platform::lowercased(text);
}

} // namespace tessory::foundation::text
