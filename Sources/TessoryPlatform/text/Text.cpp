/*
 * Validates, decodes, normalises, segments, classifies, trims and case-maps UTF-8 text. Byte-level
 * helpers find ill-formed input and decode code points; ICU supplies the Unicode data. Text bound
 * for ICU's string functions passes through fromUtf8, which refuses ill-formed bytes, and ICU
 * failures become TextError in check. Pure ASCII skips ICU in normalisation and case mapping.
 * Character counts and prefixes share one break iterator per thread, which is pointed at the
 * caller's bytes for each walk.
 */
#include "TessoryPlatform/text/Text.hpp"

#include "TessoryPlatform/text/TextIcu.hpp"
#include "TessoryPlatform/text/Utf8.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace tessory::platform {


namespace {

// Continuation bytes have the form 10xxxxxx: 0xA9 masks to 0x80 and matches, while the lead byte
// 0xC3 masks to 0xC0 and does not.
constexpr bool isContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

bool isAscii(std::string_view text) noexcept {
    for (const char byte : text) {
        // Without the cast, a signed char holding 0xC3 would be negative and pass as ASCII.
        if (static_cast<unsigned char>(byte) >= 0x80) return false;
    }
    return true;
}

// Offset of the first ill-formed sequence, or the size when all is well formed.
std::size_t firstInvalidOffset(std::string_view text) noexcept {
    return utf8::firstInvalidOffset(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The iterator keeps its text and position between calls, so a body given to
// withCharacterBoundaries must not start another walk on the same thread.
icu::BreakIterator& characterBreakIterator() {
    // Creating a break iterator loads rules; one per thread is reused.
    thread_local std::unique_ptr<icu::BreakIterator> iterator;
    if (!iterator) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        icu_support::check(status, "character break iterator");
    }
    return *iterator;
}

// Runs `body` with the thread's character iterator set to the UTF-8 text, whose
// boundaries are then byte offsets into it.
template <typename Body>
auto withCharacterBoundaries(std::string_view text, Body&& body) {
    // Break iterators report boundaries as 32-bit offsets.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw TextError(TextError::Case::unicodeFailure, "text too long");
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads the caller's bytes in place, so they must outlive the walk.
    UText* utf8 = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    icu_support::check(status, "open text");
    // Closes the UText on every way out, including a throw from a check or from the body.
    struct Closer {
        UText* text;
        ~Closer() { utext_close(text); }
    } closer{utf8};
    auto& iterator = characterBreakIterator();
    iterator.setText(utf8, status);
    icu_support::check(status, "set break iterator text");
    return body(iterator);
}

// ICU owns this shared instance; it must not be deleted.
const icu::Normalizer2& nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    icu_support::check(status, "NFC instance");
    return *normalizer;
}

} // namespace

namespace icu_support {

void check(UErrorCode status, const char* operation) {
    // Only errors throw. ICU's warnings, such as the one for falling back to default locale data,
    // pass as success.
    if (U_FAILURE(status)) {
        throw TextError(TextError::Case::unicodeFailure, std::string(operation) + ": " + u_errorName(status));
    }
}

icu::UnicodeString fromUtf8(std::string_view text) {
    // ICU would replace ill-formed sequences with U+FFFD, silently changing the text, so they are
    // refused first.
    requireValidUtf8(text);
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw TextError(TextError::Case::unicodeFailure, "text too long");
    }
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string output;
    text.toUTF8String(output);
    return output;
}

} // namespace icu_support

bool isValidUtf8(std::string_view text) noexcept { return firstInvalidOffset(text) == text.size(); }

void requireValidUtf8(std::string_view text) {
    // For three ASCII letters followed by the byte 0xFF, the offset is 3 and the size 4, so the
    // error names byte 3.
    const std::size_t offset = firstInvalidOffset(text);
    if (offset != text.size()) {
        throw TextError(TextError::Case::invalidUtf8, "invalid UTF-8 at byte offset " + std::to_string(offset));
    }
}

std::optional<DecodedCodePoint> decodeCodePoint(std::string_view text, std::size_t offset) noexcept {
    if (offset >= text.size()) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + offset;
    if (bytes[0] < 0x80) return DecodedCodePoint{bytes[0], 1};
    const std::size_t length = utf8::multiByteSequenceLength(bytes, text.size() - offset);
    if (length == 0) return std::nullopt;
    // The lead byte keeps 7 - length payload bits; each continuation byte six.
    char32_t value = bytes[0] & (0x7Fu >> length);
    // For the euro sign, E2 82 AC, length is 3: the lead byte gives 0x2, the next makes it 0x82,
    // and the last 0x20AC.
    for (std::size_t index = 1; index < length; ++index) value = (value << 6) | (bytes[index] & 0x3Fu);
    return DecodedCodePoint{value, length};
}

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> result;
    // A code point takes at least one byte, so the byte count is enough room and the vector never
    // regrows.
    result.reserve(text.size());
    forEachCodePoint(text, [&](char32_t codePoint) {
        result.push_back(codePoint);
        return true;
    });
    return result;
}

void appendUtf8(std::string& output, char32_t codePoint) {
    // Surrogates and values above 0x10FFFF have no UTF-8 form; writing one would make the output
    // ill-formed.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        throw TextError(TextError::Case::invalidUtf8, "not a Unicode scalar value");
    }
    utf8::appendScalar(output, codePoint);
}

std::string toNFC(std::string_view text) {
    requireValidUtf8(text);
    // ASCII text is already in NFC, as no ASCII character decomposes or composes with another.
    if (isAscii(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfcNormalizer().normalize(icu_support::fromUtf8(text), status);
    icu_support::check(status, "NFC normalisation");
    return icu_support::toUtf8(normalized);
}

bool isNFC(std::string_view text) {
    requireValidUtf8(text);
    if (isAscii(text)) return true;
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = nfcNormalizer().isNormalized(icu_support::fromUtf8(text), status);
    icu_support::check(status, "NFC check");
    return normalized;
}

// Both texts are validated before the byte comparison, so identical ill-formed texts throw instead
// of comparing equal. An e with acute accent matches whether written as C3 A9 or as 65 CC 81.
bool canonicallyEquivalent(std::string_view left, std::string_view right) {
    requireValidUtf8(left);
    requireValidUtf8(right);
    if (left == right) return true;
    return toNFC(left) == toNFC(right);
}

std::size_t characterCount(std::string_view text) {
    requireValidUtf8(text);
    if (text.empty()) return 0;
    // Counts boundaries after the start, one for each user-perceived character: an e followed by a
    // combining accent counts once, as does CR LF.
    return withCharacterBoundaries(text, [](icu::BreakIterator& iterator) {
        std::size_t count = 0;
        iterator.first();
        while (iterator.next() != icu::BreakIterator::DONE) ++count;
        return count;
    });
}

// The result is a view into the caller's bytes and never splits a character. For a, e, combining
// acute, b and a count of 2, the boundaries reached are 1 and 4, so four bytes are kept.
std::string_view characterPrefix(std::string_view text, std::size_t count) {
    requireValidUtf8(text);
    if (count == 0) return text.substr(0, 0);
    if (text.empty()) return text;
    const std::size_t end = withCharacterBoundaries(text, [&](icu::BreakIterator& iterator) {
        iterator.first();
        std::size_t boundary = 0;
        for (std::size_t taken = 0; taken < count; ++taken) {
            const int32_t next = iterator.next();
            // The text has fewer characters than asked for, so all of it is kept.
            if (next == icu::BreakIterator::DONE) return text.size();
            boundary = static_cast<std::size_t>(next);
        }
        return boundary;
    });
    return text.substr(0, end);
}

// Tab and the space separators only. Line breaks are left out, including U+2028 and U+2029, which
// have categories of their own.
bool isWhitespace(char32_t codePoint) noexcept {
    return codePoint == 0x09 || u_charType(static_cast<UChar32>(codePoint)) == U_SPACE_SEPARATOR;
}

bool isNewline(char32_t codePoint) noexcept {
    return (codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029;
}

// Accepts exactly what isWhitespace and isNewline accept between them: the Z mask covers space,
// line and paragraph separators. Zero width space is a format character and is not included.
bool isWhitespaceOrNewline(char32_t codePoint) noexcept {
    if ((codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x85) return true;
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & U_GC_Z_MASK) != 0;
}

// Lowercases, then drops white space and the listed punctuation, so differently spaced or joined
// spellings meet in one form: "End-Of_Text." and "end of text" both give "endoftext".
std::string foldedForMarkers(std::string_view text) {
    const auto lower = lowercased(text);
    std::string kept;
    kept.reserve(lower.size());
    forEachCodePoint(lower, [&](char32_t codePoint) {
        const bool removed = isWhitespaceOrNewline(codePoint) || codePoint == U'\\' || codePoint == U'_' ||
                             codePoint == U'-' || codePoint == U'.' || codePoint == U':' || codePoint == U'/';
        if (!removed) appendUtf8(kept, codePoint);
        return true;
    });
    return kept;
}

bool isAlphabetic(char32_t codePoint) noexcept {
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_ALPHABETIC) != 0;
}

// Wider than decimal digits: fractions such as one half and ideographs for numbers have a numeric
// type too.
bool hasNumericType(char32_t codePoint) noexcept {
    return u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Covers format characters as well as controls, so a zero width joiner counts here, though
// hasGeneralCategory puts it under format and not control.
bool isControl(char32_t codePoint) noexcept {
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0;
}

bool isIllegalCharacter(char32_t codePoint) noexcept {
    const auto scalar = static_cast<UChar32>(codePoint);
    // Noncharacters need their own test because they carry an age: U+FFFE would pass the checks
    // below.
    if (u_hasBinaryProperty(scalar, UCHAR_NONCHARACTER_CODE_POINT) != 0) return true;
    UVersionInfo age{};
    u_charAge(scalar, age);
    // Age 0.0 is an unassigned code point.
    if (age[0] == 0 && age[1] == 0) return true;
    // Characters added after Unicode 3.2 count as illegal even though they are assigned: U+1F600,
    // of age 6.1, is refused.
    return age[0] > 3 || (age[0] == 3 && age[1] > 2);
}

bool hasGeneralCategory(char32_t codePoint, GeneralCategoryGroup group) noexcept {
    // The mask has one bit set, for the code point's own category, while each group mask joins
    // several, such as upper, lower and other letters.
    const uint32_t mask = U_GET_GC_MASK(static_cast<UChar32>(codePoint));
    switch (group) {
    case GeneralCategoryGroup::letter: return (mask & U_GC_L_MASK) != 0;
    case GeneralCategoryGroup::mark: return (mask & U_GC_M_MASK) != 0;
    case GeneralCategoryGroup::number: return (mask & U_GC_N_MASK) != 0;
    case GeneralCategoryGroup::punctuation: return (mask & U_GC_P_MASK) != 0;
    case GeneralCategoryGroup::symbol: return (mask & U_GC_S_MASK) != 0;
    case GeneralCategoryGroup::separator: return (mask & U_GC_Z_MASK) != 0;
    case GeneralCategoryGroup::control: return (mask & U_GC_CC_MASK) != 0;
    case GeneralCategoryGroup::format: return (mask & U_GC_CF_MASK) != 0;
    }
    return false;
}

bool containsControl(std::string_view text) {
    bool found = false;
    forEachCodePoint(text, [&](char32_t codePoint) {
        // Overwritten on each call, so the walk has to end at the first hit; a later ordinary
        // character would otherwise clear the result.
        found = isControl(codePoint);
        return !found;
    });
    return found;
}

std::string_view trimCodePoints(std::string_view text, bool (*inSet)(char32_t) noexcept) {
    // Validating the whole text first is what lets both loops use the decoded value without
    // testing it for empty.
    requireValidUtf8(text);
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto decoded = decodeCodePoint(text, begin);
        if (!inSet(decoded->value)) break;
        begin += decoded->length;
    }
    std::size_t end = text.size();
    // Walks back from the last byte to each character's lead byte. For the bytes 20 C3 A9 20 and a
    // white space set, begin is 1; the final space moves end to 3, then the accented letter at 1
    // stops the loop. Text wholly in the set leaves begin at the end, giving an empty view.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && isContinuation(static_cast<unsigned char>(text[start]))) --start;
        const auto decoded = decodeCodePoint(text, start);
        if (!inSet(decoded->value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view trimWhitespace(std::string_view text) { return trimCodePoints(text, isWhitespace); }

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    return trimCodePoints(text, isWhitespaceOrNewline);
}

namespace {
// ASCII text maps within ASCII under the root locale's full mappings and
// default folding alike (A-Z and a-z only): done without ICU, whose case
// data the identifiers and keys checked at start-up would otherwise load.
std::string asciiMapped(std::string_view text, char from, char to) {
    std::string mapped(text);
    for (char& c : mapped) {
        // ASCII cases differ only in bit 0x20, so the flip works both ways: 0x41 becomes 0x61 and
        // 0x61 becomes 0x41. The range passed in decides the direction.
        if (c >= from && c <= to) c = static_cast<char>(c ^ 0x20);
    }
    return mapped;
}
} // namespace

std::string lowercased(std::string_view text) {
    if (isAscii(text)) return asciiMapped(text, 'A', 'Z');
    icu::UnicodeString unicode = icu_support::fromUtf8(text);
    // The root locale keeps the result independent of the process's language, such as Turkish with
    // its dotless i.
    unicode.toLower(icu::Locale::getRoot());
    return icu_support::toUtf8(unicode);
}

std::string uppercased(std::string_view text) {
    if (isAscii(text)) return asciiMapped(text, 'a', 'z');
    icu::UnicodeString unicode = icu_support::fromUtf8(text);
    // Full mappings can change the length: a sharp s becomes SS.
    unicode.toUpper(icu::Locale::getRoot());
    return icu_support::toUtf8(unicode);
}

// Meant for comparing, not for display: a sharp s folds to ss, so it matches SS, which lowercasing
// alone would not achieve. Ill-formed text throws, as in the two functions above.
std::string caseFolded(std::string_view text) {
    if (isAscii(text)) return asciiMapped(text, 'A', 'Z');
    icu::UnicodeString unicode = icu_support::fromUtf8(text);
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    return icu_support::toUtf8(unicode);
}

bool containsIgnoringCase(std::string_view text, std::string_view needle) {
    requireValidUtf8(text);
    requireValidUtf8(needle);
    // Needed because find would report an empty needle at position 0.
    if (needle.empty()) return false;
    // UTF-8 lead and continuation bytes never coincide, so a byte search cannot match from the
    // middle of a character. Folding does not normalise, so composed and decomposed accents stay
    // different.
    return caseFolded(text).find(caseFolded(needle)) != std::string::npos;
}

} // namespace tessory::platform
