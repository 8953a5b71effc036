// Fuzzes the UTF-8 checks against ICU's strict converter, and the text helpers
// on whatever passes: they must agree on validity, never read out of bounds,
// and keep their invariants (prefixes and trims are substrings, NFC is stable).

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool icuAcceptsStrictly(std::string_view text) {
    std::vector<UChar> buffer(text.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(buffer.data(), static_cast<int32_t>(buffer.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    return U_SUCCESS(status);
}

void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = isValidUtf8(text);
    require(valid == icuAcceptsStrictly(text));
    if (!valid) {
        try {
            toNFC(text);
            std::abort();
        } catch (const TextError& error) {
            require(error.errorCase() == TextError::Case::invalidUtf8);
        }
        return 0;
    }

    std::string rebuilt;
    for (const char32_t codePoint : codePoints(text)) appendUtf8(rebuilt, codePoint);
    require(rebuilt == text);

    const std::size_t characters = characterCount(text);
    require(characters <= codePoints(text).size());
    require(characterPrefix(text, characters) == text);
    if (characters > 0) {
        const std::string_view shorter = characterPrefix(text, characters - 1);
        require(shorter.size() < text.size() && text.substr(0, shorter.size()) == shorter);
        require(characterCount(shorter) == characters - 1);
    }

    const std::string_view trimmed = trimWhitespaceAndNewlines(text);
    require(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size());
    require(trimWhitespaceAndNewlines(trimmed) == trimmed);

    const std::string composed = toNFC(text);
    require(isNFC(composed) && toNFC(composed) == composed && canonicallyEquivalent(text, composed));
    require(isValidUtf8(lowercased(text)) && isValidUtf8(uppercased(text)));

    // A prepared pattern (with its byte path for plain text) answers as a
    // one-off collation search: the first bytes are the needle.
    const std::size_t needleLength = std::min<std::size_t>(text.size(), 1 + size % 4);
    const std::string_view needle = text.substr(0, needleLength);
    const std::string_view haystack = text.substr(needleLength);
    if (isValidUtf8(needle) && isValidUtf8(haystack)) {
        for (const auto strength : {CollationStrength::primary, CollationStrength::tertiary}) {
            LocalizedSearchPattern pattern(needle, strength, "en_US");
            require(pattern.foundIn(haystack) == localizedContains(haystack, needle, strength, "en_US"));
        }
    }
    return 0;
}
