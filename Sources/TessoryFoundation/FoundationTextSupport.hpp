#pragma once
// The few Unicode operations the record kernel's value checks need. Internal to
// the foundation module: these forward to the platform's ICU text layer.
// Thread-safe; every function is pure.

#include <optional>
#include <string>
#include <string_view>

namespace tessory::foundation::text {

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view text) noexcept;

// Removes white space and line breaks at both ends: the Unicode separators
// (categories Zs, Zl, Zp), U+0009 to U+000D and U+0085. nullopt for invalid UTF-8.
std::optional<std::string> trimmingWhitespaceAndNewlines(std::string_view text);

// Normalization Form C; nullopt for invalid UTF-8.
std::optional<std::string> normalizedNFC(std::string_view text);

// Locale-independent full lower-casing; nullopt for invalid UTF-8.
std::optional<std::string> lowercased(std::string_view text);

} // namespace tessory::foundation::text
