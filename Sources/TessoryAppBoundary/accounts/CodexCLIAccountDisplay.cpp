#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::boundary::CodexCLIAccountDisplayMatch {

std::optional<std::string> normalizedEmail(const std::optional<std::string>& email) {
    if (!email || !platform::isValidUtf8(*email)) return std::nullopt;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(*email);
    if (trimmed.empty() || trimmed.size() > 320) return std::nullopt;
    bool refused = false;
    platform::forEachCodePoint(trimmed, [&](char32_t codePoint) {
        if (platform::isControl(codePoint) || platform::isWhitespaceOrNewline(codePoint) || codePoint == U'\u2026') {
            refused = true;
            return false;
        }
        return true;
    });
    if (refused) return std::nullopt;
    const auto at = trimmed.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == trimmed.size() ||
        trimmed.find('@', at + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return platform::lowercased(trimmed);
}

} // namespace tessory::boundary::CodexCLIAccountDisplayMatch
