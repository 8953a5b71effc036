#include "CodexAccounts/readers/ChatGPTDisplayMatcher.hpp"

#include "TessoryPlatform/text/Text.hpp"

namespace tessory::app::ChatGPTDisplayMatcher {

namespace {

bool completeEmail(std::string_view value) {
    if (value.empty() || value.size() > 320 || !platform::isValidUtf8(value)) return false;
    if (platform::trimWhitespaceAndNewlines(value).size() != value.size()) return false;
    if (value.find("...") != std::string_view::npos) return false;
    bool refused = false;
    platform::forEachCodePoint(value, [&](char32_t codePoint) {
        refused =
            platform::isControl(codePoint) || platform::isWhitespaceOrNewline(codePoint) || codePoint == U'\u2026';
        return !refused;
    });
    if (refused) return false;
    const auto at = value.find('@');
    if (at == std::string_view::npos || at == 0 || value.find('@', at + 1) != std::string_view::npos) return false;
    const auto domain = value.substr(at + 1);
    return !domain.empty() && domain.find('.') != std::string_view::npos;
}

} // namespace

std::optional<std::string> completeValue(const std::optional<std::string>& value, Field field) {
    if (!value || field != Field::email) return std::nullopt;
    return completeEmail(*value) ? value : std::nullopt;
}

} // namespace tessory::app::ChatGPTDisplayMatcher
