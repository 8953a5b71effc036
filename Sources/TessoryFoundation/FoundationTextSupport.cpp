/*
 * Checks, trims, normalizes and lower-cases UTF-8 text with ICU. Malformed input is refused before
 * any conversion, so nullopt marks bad text and an empty string is a valid result. Trimming works
 * on the bytes directly, while NFC and lower-casing go through a UTF-16 UnicodeString and back.
 */
#include "TessoryFoundation/FoundationTextSupport.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace tessory::foundation::text {

namespace {

bool isWhitespaceOrNewline(UChar32 scalar) noexcept {
    // Tab, the line breaks and U+0085 are control characters to Unicode, so the category test
    // below would miss them.
    if (scalar >= 0x09 && scalar <= 0x0D) return true;
    if (scalar == 0x85) return true;
    const auto type = u_charType(scalar);
    // This includes the no-break space U+00A0 but not the zero-width space U+200B, which is a
    // format character.
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::optional<icu::UnicodeString> toUnicode(std::string_view text) {
    // fromUTF8 would replace malformed bytes with U+FFFD, and bad input would pass as changed
    // text.
    if (!isValidUtf8(text)) return std::nullopt;
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

bool isValidUtf8(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    int64_t offset = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        // U8_NEXT takes int32 offsets; walk in chunks for very long texts.
        int32_t local = 0;
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(length - offset, 1 << 30));
        U8_NEXT(bytes + offset, local, chunk, scalar);
        // U8_NEXT reports a malformed sequence as a negative scalar. Empty text never enters the
        // loop and counts as valid.
        if (scalar < 0) return false;
        offset += local;
    }
    return true;
}

std::optional<std::string> trimmingWhitespaceAndNewlines(std::string_view text) {
    if (!isValidUtf8(text)) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 scalar = 0;
        U8_NEXT(bytes, next, length, scalar);
        if (!isWhitespaceOrNewline(scalar)) break;
        start = next;
    }
    int32_t end = length;
    // For " ab " start is 1 and end drops from 4 to 3, leaving "ab". If all was white space, start
    // already equals length and the result is empty, which DomainID's validate relies on.
    while (end > start) {
        int32_t previous = end;
        UChar32 scalar = 0;
        U8_PREV(bytes, start, previous, scalar);
        if (!isWhitespaceOrNewline(scalar)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::optional<std::string> normalizedNFC(std::string_view text) {
    auto unicode = toUnicode(text);
    if (!unicode) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted.
    const auto* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    const auto normalized = normalizer->normalize(*unicode, status);
    if (U_FAILURE(status)) return std::nullopt;
    return toUtf8(normalized);
}

std::optional<std::string> lowercased(std::string_view text) {
    auto unicode = toUnicode(text);
    if (!unicode) return std::nullopt;
    // The root locale keeps the result independent of the machine's settings; under Turkish rules
    // "I" would become a dotless i.
    unicode->toLower(icu::Locale::getRoot());
    return toUtf8(*unicode);
}

} // namespace tessory::foundation::text
