/*
 * Tests or reduces text before it enters account records: labels are accepted or refused whole,
 * while diagnostic codes are filtered down to a fixed alphabet. The functions keep no state and do
 * not call each other, so a caller that wants a trimmed label tested must trim it first.
 */
#include "TessoryCodexIntegration/accounts/CodexAccountSessionVocabulary.hpp"

#include "TessoryPlatform/text/Text.hpp"

namespace tessory::codexintegration {

namespace {

constexpr std::size_t kMaximumDiagnosticCharacters = 64;

bool isDiagnosticCharacter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9') || character == '-' || character == '.' || character == '_';
}

} // namespace

std::string_view CodexSafeText::trimmed(std::string_view text) {
    if (!platform::isValidUtf8(text)) return text;
    return platform::trimWhitespaceAndNewlines(text);
}

bool CodexSafeText::isSafeLabel(std::string_view label) {
    // The limit counts bytes: 33 three-byte characters make 99 bytes and are refused.
    if (label.empty() || label.size() > maximumLabelBytes || !platform::isValidUtf8(label)) return false;
    if (label.find_first_of("@/\\") != std::string_view::npos) return false;
    const auto lower = platform::lowercased(label);
    // Fragments match anywhere in the label, so "Tokenizer" is refused as well.
    for (const std::string_view fragment : {"token", "cookie", "password", "secret"}) {
        if (lower.find(fragment) != std::string::npos) return false;
    }
    return true;
}

bool CodexSafeText::containsForbiddenFragment(std::string_view asciiText,
                                              std::initializer_list<std::string_view> fragments) {
    std::string lower(asciiText);
    for (auto& character : lower) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    for (const auto fragment : fragments) {
        if (lower.find(fragment) != std::string::npos) return true;
    }
    return false;
}

std::string CodexSafeText::safeDiagnostic(std::string_view code) {
    std::string kept;
    for (const char character : code) {
        if (isDiagnosticCharacter(character)) kept += character;
    }
    if (kept.empty()) return "unknown";
    // Each kept character is one ASCII byte, so the cut cannot split a character. Filtering comes
    // first, so dropped characters do not use up the limit.
    if (kept.size() > kMaximumDiagnosticCharacters) kept.resize(kMaximumDiagnosticCharacters);
    return kept;
}

} // namespace tessory::codexintegration
