#include "TessoryAppBoundary/BoundaryText.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <stdexcept>

namespace tessory::boundary::text {

bool isAscii(std::string_view text) noexcept {
    for (const char character : text) {
        if (static_cast<unsigned char>(character) >= 0x80) return false;
    }
    return true;
}

namespace {

// Length of the well-formed sequence at `offset`, or 0 when it is not one.
std::size_t sequenceLength(const unsigned char* bytes, std::size_t size, std::size_t offset) noexcept {
    const unsigned char lead = bytes[offset];
    if (lead < 0x80) return 1;
    const std::size_t remaining = size - offset;
    auto continuation = [&](std::size_t index) { return (bytes[offset + index] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return remaining >= 2 && continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (remaining < 3 || !continuation(1) || !continuation(2)) return 0;
        const unsigned char second = bytes[offset + 1];
        if (lead == 0xE0 && second < 0xA0) return 0; // overlong
        if (lead == 0xED && second > 0x9F) return 0; // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (remaining < 4 || !continuation(1) || !continuation(2) || !continuation(3)) return 0;
        const unsigned char second = bytes[offset + 1];
        if (lead == 0xF0 && second < 0x90) return 0; // overlong
        if (lead == 0xF4 && second > 0x8F) return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

const icu::Normalizer2& nfcNormalizer() {
    static const icu::Normalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status) || instance == nullptr) throw std::runtime_error("ICU NFC data unavailable");
        return instance;
    }();
    return *normalizer;
}

} // namespace

bool isValidUtf8(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t offset = 0;
    while (offset < size) {
        // Eight ASCII bytes at a time: the common case.
        while (offset + 8 <= size) {
            std::uint64_t word = 0;
            for (std::size_t index = 0; index < 8; ++index) {
                word |= static_cast<std::uint64_t>(bytes[offset + index]) << (8 * index);
            }
            if ((word & 0x8080808080808080ULL) != 0) break;
            offset += 8;
        }
        if (offset >= size) break;
        const std::size_t length = sequenceLength(bytes, size, offset);
        if (length == 0) return false;
        offset += length;
    }
    return true;
}

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        std::string lower(text);
        for (char& character : lower) {
            if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
        }
        return lower;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    unicode.toUTF8String(lower);
    return lower;
}

std::string canonicalComposition(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString composed = nfcNormalizer().normalize(unicode, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU normalisation failed");
    std::string result;
    composed.toUTF8String(result);
    return result;
}

bool canonicallyEquivalent(std::string_view left, std::string_view right) {
    if (left == right) return true;
    if (isAscii(left) && isAscii(right)) return false;
    return canonicalComposition(left) == canonicalComposition(right);
}

char32_t nextScalar(std::string_view text, std::size_t& offset) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = sequenceLength(bytes, text.size(), offset);
    if (length == 0) {
        ++offset;
        return U'\uFFFD';
    }
    char32_t scalar = 0;
    switch (length) {
    case 1: scalar = bytes[offset]; break;
    case 2: scalar = ((bytes[offset] & 0x1Fu) << 6) | (bytes[offset + 1] & 0x3Fu); break;
    case 3:
        scalar = ((bytes[offset] & 0x0Fu) << 12) | ((bytes[offset + 1] & 0x3Fu) << 6) | (bytes[offset + 2] & 0x3Fu);
        break;
    default:
        scalar = ((bytes[offset] & 0x07u) << 18) | ((bytes[offset + 1] & 0x3Fu) << 12) |
                 ((bytes[offset + 2] & 0x3Fu) << 6) | (bytes[offset + 3] & 0x3Fu);
        break;
    }
    offset += length;
    return scalar;
}

void appendScalar(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

std::string repairedUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string repaired;
    repaired.reserve(bytes.size());
    std::size_t offset = 0;
    while (offset < bytes.size()) appendScalar(repaired, nextScalar(bytes, offset));
    return repaired;
}

} // namespace tessory::boundary::text
