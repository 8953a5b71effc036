#include "TessoryFoundation/records/DomainID.hpp"

#include "TessoryFoundation/records/FoundationTextSupport.hpp"

#include <array>
#include <stdexcept>

namespace tessory::foundation::identifier {

namespace {

constexpr bool isAsciiLetterOrDigit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The bytes an identifier may hold, as a table: a comparison chain per byte
// costs more than the rest of an identifier's check.
constexpr std::array<bool, 256> kIdentifierByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = isAsciiLetterOrDigit(static_cast<char>(c));
    for (const char c : {'-', '.', '_', ':'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool isAscii(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool isAsciiWhitespaceOrNewline(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ASCII text is already in NFC and its only white space is ASCII, so the
// Unicode steps reduce to trimming those bytes (the common case, by far).
std::optional<std::string> trimmedAndComposed(std::string_view text) {
    if (isAscii(text)) {
        while (!text.empty() && isAsciiWhitespaceOrNewline(text.front())) text.remove_prefix(1);
        while (!text.empty() && isAsciiWhitespaceOrNewline(text.back())) text.remove_suffix(1);
        return std::string(text);
    }
    const auto trimmed = text::trimmingWhitespaceAndNewlines(text);
    if (!trimmed) return std::nullopt;
    return text::normalizedNFC(*trimmed);
}

// The length and character rules on a trimmed, composed text.
bool followsRule(std::string_view normalized) noexcept {
    if (normalized.empty() || normalized.size() > kMaximumBytes) return false;
    // Every byte must be ASCII, so checking bytes is checking scalars.
    if (!isAsciiLetterOrDigit(normalized.front())) return false;
    bool all = true;
    for (const char c : normalized) all &= kIdentifierByte[static_cast<unsigned char>(c)];
    return all;
}

} // namespace

std::optional<std::string> normalize(std::string_view text) {
    // A text that already follows the rule is ASCII without white space:
    // trimming and composing leave it as it is.
    if (followsRule(text)) return std::string(text);
    auto normalized = trimmedAndComposed(text);
    if (!normalized || !followsRule(*normalized)) return std::nullopt;
    return normalized;
}

std::string validate(std::string_view text) {
    if (followsRule(text)) return std::string(text);
    auto normalized = trimmedAndComposed(text);
    if (normalized && normalized->empty()) throw FoundationValidationError::emptyIdentifier();
    if (!normalized || !followsRule(*normalized)) throw FoundationValidationError::invalidIdentifier(std::string(text));
    return std::move(*normalized);
}

std::string requireValid(std::string_view text) {
    auto normalized = normalize(text);
    if (!normalized) throw std::invalid_argument("identifier composed by the program breaks the identifier rule");
    return std::move(*normalized);
}

} // namespace tessory::foundation::identifier
