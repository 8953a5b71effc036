/*
 * Lower-casing and comparison settle ASCII input here and hand other text to the platform's
 * Unicode functions. Invalid bytes are first repaired by a walk that decodes one scalar at a time.
 */
#include "TessoryAppBoundary/base/BoundaryText.hpp"

#include "TessoryPlatform/text/Utf8.hpp"
#include "TessoryPlatform/text/Text.hpp"

namespace tessory::boundary::text {

bool isAscii(std::string_view text) noexcept {
    for (const char character : text) {
        // Plain char may be signed, so without the cast a byte such as 0xC3 could be negative and
        // pass as ASCII.
        if (static_cast<unsigned char>(character) >= 0x80) return false;
    }
    return true;
}

bool isValidUtf8(std::string_view text) noexcept {
    return platform::utf8::isWellFormed(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        std::string lower(text);
        for (char& character : lower) {
            if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
        }
        return lower;
    }
    return platform::lowercased(isValidUtf8(text) ? std::string(text) : repairedUtf8(text));
}

std::string canonicalComposition(std::string_view text) { return platform::toNFC(text); }

bool canonicallyEquivalent(std::string_view left, std::string_view right) {
    if (left == right) return true;
    // Normalisation leaves ASCII unchanged, so two ASCII texts with different bytes cannot be
    // equivalent.
    if (isAscii(left) && isAscii(right)) return false;
    return platform::canonicallyEquivalent(left, right);
}

char32_t nextScalar(std::string_view text, std::size_t& offset) noexcept {
    if (const auto decoded = platform::decodeCodePoint(text, offset)) {
        offset += decoded->length;
        return decoded->value;
    }
    // Advancing even on failure is what lets the loop in repairedUtf8 reach the end.
    ++offset;
    return U'\uFFFD';
}

std::string repairedUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string repaired;
    // Each replaced byte becomes the three bytes of U+FFFD, so 8 spare bytes cover four
    // replacements.
    repaired.reserve(bytes.size() + 8);
    std::size_t offset = 0;
    while (offset < bytes.size()) platform::appendUtf8(repaired, nextScalar(bytes, offset));
    return repaired;
}

} // namespace tessory::boundary::text
