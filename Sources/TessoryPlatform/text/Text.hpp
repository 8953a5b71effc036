#pragma once
// Unicode text semantics on UTF-8 strings, as the models rely on them:
// validation and code points, NFC, canonical equivalence, characters (extended
// grapheme clusters), the white-space, newline and control sets, trimming and
// locale-independent case mapping. Backed by ICU.
//
// Input contract: every function that takes text requires valid UTF-8 (no
// overlong forms, no encoded surrogates, nothing above U+10FFFF). Invalid input
// throws TextError with kind invalidUtf8; it is never replaced by U+FFFD. Use
// isValidUtf8 first where a caller wants a yes/no answer instead. The functions
// marked noexcept never throw and never look beyond the bytes given.
//
// Thread-safety: every function may be called from any thread at once.
// Collation search and regular expressions live in TextSearch.hpp and
// TextRegularExpression.hpp.

#include "TessoryPlatform/base/CaseError.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

enum class TextErrorCase {
    invalidUtf8, // input bytes are not UTF-8
    invalidPattern, // a regular expression did not compile
    unicodeFailure, // ICU reported an internal failure
};

class TextError : public CaseError<TextErrorCase, std::runtime_error> {
public:
    using CaseError::CaseError;
};

// --- UTF-8 and code points -------------------------------------------------

bool isValidUtf8(std::string_view text) noexcept;

// Throws TextError(invalidUtf8) naming the byte offset of the first bad sequence.
void requireValidUtf8(std::string_view text);

struct DecodedCodePoint {
    char32_t value;
    std::size_t length; // bytes taken, 1 ... 4
};

// Decodes the code point that starts at `offset`; nothing when the offset is at
// or past the end or the bytes there are not a well-formed sequence.
std::optional<DecodedCodePoint> decodeCodePoint(std::string_view text, std::size_t offset) noexcept;

// All code points of the text (Swift's unicodeScalars). Throws on invalid UTF-8.
std::vector<char32_t> codePoints(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value; throws TextError(invalidUtf8)
// for a surrogate or a value above U+10FFFF.
void appendUtf8(std::string& output, char32_t codePoint);

// Calls visit(codePoint) for every code point in order; `visit` returns true to
// go on, false to stop early. Throws on invalid UTF-8 before any visit.
template <typename Visitor>
void forEachCodePoint(std::string_view text, Visitor&& visit) {
    requireValidUtf8(text);
    for (std::size_t offset = 0; offset < text.size();) {
        // ASCII, the usual case, needs no decoding.
        if (const auto byte = static_cast<unsigned char>(text[offset]); byte < 0x80) {
            if (!visit(static_cast<char32_t>(byte))) return;
            ++offset;
            continue;
        }
        const auto decoded = decodeCodePoint(text, offset);
        if (!visit(decoded->value)) return;
        offset += decoded->length;
    }
}

// --- Normalisation and equivalence ------------------------------------------

std::string toNFC(std::string_view text);
bool isNFC(std::string_view text);
// Swift's String ==: equal after canonical composition.
bool canonicallyEquivalent(std::string_view left, std::string_view right);

// --- Characters (extended grapheme clusters) --------------------------------

// Swift's String.count.
std::size_t characterCount(std::string_view text);
// Swift's prefix(n): the first `count` characters (all of them when fewer).
std::string_view characterPrefix(std::string_view text, std::size_t count);

// --- Character sets ---------------------------------------------------------

// Foundation's CharacterSet.whitespaces: general category Zs and U+0009.
bool isWhitespace(char32_t codePoint) noexcept;
// CharacterSet.newlines: U+000A ... U+000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t codePoint) noexcept;
// CharacterSet.whitespacesAndNewlines: general category Z, U+0009 ... U+000D, U+0085.
bool isWhitespaceOrNewline(char32_t codePoint) noexcept;
// The form a search for markers and signatures runs on: lower-cased, "\"
// counted as "/", and every white space character (as above), "_", "-", ".",
// ":" and "/" removed, so "Launch_Agent" and "launch agent" both hold
// "launchagent". Throws on invalid UTF-8.
std::string foldedForMarkers(std::string_view text);
// CharacterSet.controlCharacters: general categories Cc and Cf.
bool isControl(char32_t codePoint) noexcept;
// CharacterSet.illegalCharacters: non-characters and code points that Unicode
// 3.2 had not assigned yet (so most emoji count as illegal).
bool isIllegalCharacter(char32_t codePoint) noexcept;

// The Alphabetic property, and a Numeric_Type other than None (Swift's
// Unicode.Scalar.Properties isAlphabetic and numericType != nil).
bool isAlphabetic(char32_t codePoint) noexcept;
bool hasNumericType(char32_t codePoint) noexcept;

// Unicode general category groups, for rules that name them.
enum class GeneralCategoryGroup { letter, mark, number, punctuation, symbol, separator, control, format };
bool hasGeneralCategory(char32_t codePoint, GeneralCategoryGroup group) noexcept;

// Whether any code point is in the control set. Throws on invalid UTF-8.
bool containsControl(std::string_view text);

// trimmingCharacters(in:): drops code points of the set from both ends. Works
// on code points as Foundation does, so a combining mark after a trimmed space
// stays. Throws on invalid UTF-8.
std::string_view trimCodePoints(std::string_view text, bool (*inSet)(char32_t) noexcept);
std::string_view trimWhitespace(std::string_view text);
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// --- Case -------------------------------------------------------------------

// Full Unicode case mapping with the root locale (Swift's lowercased() and
// uppercased()): the same result whatever the user's locale, so "I" becomes "i"
// also for a Turkish user, and "ß" upper-cases to "SS".
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Full case folding, for caseless comparison without a locale.
std::string caseFolded(std::string_view text);
// Substring test after full case folding (Swift's range(of:options:.caseInsensitive)
// without a locale). An empty needle is never contained, as Foundation's
// range(of:) finds nothing for it.
bool containsIgnoringCase(std::string_view text, std::string_view needle);

} // namespace tessory::platform
