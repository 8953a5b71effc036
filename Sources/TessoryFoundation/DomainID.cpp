/*
 * Trims text, brings it to NFC, then accepts it only as 1 to kMaximumBytes bytes of ASCII letters,
 * digits and the marks - . _ : with a letter or digit first. validate and requireValid both go
 * through normalize and differ in the exception they throw on a refusal.
 */
#include "TessoryFoundation/DomainID.hpp"

#include "TessoryFoundation/FoundationTextSupport.hpp"

#include <stdexcept>

namespace tessory::foundation::identifier {

namespace {

bool isAsciiLetterOrDigit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::optional<std::string> normalize(std::string_view text) {
    const auto trimmed = text::trimmingWhitespaceAndNewlines(text);
    if (!trimmed) return std::nullopt;
    auto normalized = text::normalizedNFC(*trimmed);
    if (!normalized) return std::nullopt;
    if (normalized->empty() || normalized->size() > kMaximumBytes) return std::nullopt;
    // Every byte must be ASCII, so checking bytes is checking scalars.
    if (!isAsciiLetterOrDigit(normalized->front())) return std::nullopt;
    for (const char c : *normalized) {
        // The marks are allowed after the first character only: "a-b:1" passes, "-ab" was already
        // refused above.
        if (!isAsciiLetterOrDigit(c) && c != '-' && c != '.' && c != '_' && c != ':') return std::nullopt;
    }
    return normalized;
}

std::string validate(std::string_view text) {
    const auto trimmed = text::trimmingWhitespaceAndNewlines(text);
    // Tested apart because normalize answers nullopt for blank and malformed text alike; invalid
    // UTF-8 falls through to invalidIdentifier.
    if (trimmed && trimmed->empty()) throw FoundationValidationError::emptyIdentifier();
    auto normalized = normalize(text);
    if (!normalized) throw FoundationValidationError::invalidIdentifier(std::string(text));
    return std::move(*normalized);
}

std::string requireValid(std::string_view text) {
    auto normalized = normalize(text);
    if (!normalized) throw std::invalid_argument("identifier composed by the program breaks the identifier rule");
    return std::move(*normalized);
}

} // namespace tessory::foundation::identifier
