// A prepared search pattern answers as localizedContains does, text after
// text: nothing of one search carries over to the next.

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tessory::platform {
namespace {

TEST(TextSearchPatternTests, AnswersAsLocalizedContainsForEveryText) {
    // Short and empty texts follow longer ones on purpose: state left from "cafeteria" would show
    // up in the answer for the empty text or for "tea".
    const std::vector<std::string> texts = {
        "Caf\xC3\xA9 Noir",
        "cafeteria",
        "",
        "tea",
        "Cafe\xCC\x81",
        "K\xC3\xB6ping",
        "C",
        "a longer text with cafe in it",
        "CAF\xC3\x89",
        "caf",
        "\xF0\x9F\x98\x80 cafe \xF0\x9F\x98\x80",
    };
    for (const std::string needle : {"cafe", "Caf\xC3\xA9", "kop", "", "\xF0\x9F\x98\x80"}) {
        for (const auto strength :
             {CollationStrength::primary, CollationStrength::secondary, CollationStrength::tertiary}) {
            for (const std::string locale : {"en_US", "sv"}) {
                // Built outside the loop over the texts, so one pattern object searches them in
                // turn; building it per text would no longer test reuse.
                LocalizedSearchPattern pattern(needle, strength, locale);
                for (const auto& text : texts) {
                    EXPECT_EQ(pattern.foundIn(text), localizedContains(text, needle, strength, locale))
                        << text << " / " << needle << " / " << locale;
                }
            }
        }
    }
    LocalizedSearchPattern pattern("cafe", CollationStrength::primary);
    // The byte E9 announces a three-byte sequence and nothing follows it, so the text is
    // ill-formed UTF-8.
    EXPECT_THROW(pattern.foundIn("caf\xE9"), TextError);
    EXPECT_TRUE(pattern.foundIn("CAFE")) << "a refused text leaves the pattern usable";
}

// Texts of tab, line feed and printable ASCII take a byte path; these tests
// hold it to ICU's answers.
std::string plainBytes() {
    std::string bytes = "\t\n";
    // The loop ends at 0x7E, and the counter stops at 0x7F, which still fits a signed char. With
    // tab and line feed this gives 97 bytes.
    for (char byte = 0x20; byte <= 0x7E; ++byte) bytes += byte;
    return bytes;
}

constexpr CollationStrength kStrengths[] = {CollationStrength::primary, CollationStrength::secondary,
                                            CollationStrength::tertiary};

// Tries each of the 97 x 97 pairs of needle and text at three strengths in two locales, with the
// answer of localizedContains as the reference.
TEST(TextSearchPatternTests, PlainCharactersMatchExactlyWhenICUSaysTheyAreEqual) {
    const std::string bytes = plainBytes();
    for (const std::string locale : {"root", "en_US"}) {
        for (const auto strength : kStrengths) {
            for (const char needle : bytes) {
                LocalizedSearchPattern pattern(std::string(1, needle), strength, locale);
                for (const char text : bytes) {
                    ASSERT_EQ(pattern.foundIn(std::string(1, text)),
                              localizedContains(std::string(1, text), std::string(1, needle), strength, locale))
                        << int(needle) << " in " << int(text) << " / " << locale;
                }
                // Never ignorable: a character between two others keeps them apart.
                const std::string around = std::string("a") + needle + "b";
                // The expected value is asked for and not written as false, because when the
                // character is "a" or "b" the text becomes "aab" or "abb", which does contain
                // "ab".
                ASSERT_EQ(LocalizedSearchPattern("ab", strength, locale).foundIn(around),
                          localizedContains(around, "ab", strength, locale))
                    << int(needle) << " / " << locale;
            }
        }
    }
}

// Compares the pattern with localizedContains on 300 random needles per alphabet. The third
// alphabet mixes in a two-byte letter, so texts with and without non-ASCII bytes occur in the same
// run.
TEST(TextSearchPatternTests, PlainTextsAgreeWithICUOnRandomSearches) {
    struct Case {
        std::string alphabet;
        std::size_t maximumNeedle;
    };
    const Case cases[] = {{"aAbB \t\n-'.", 3}, {plainBytes(), 2}, {"aAeEiI\xC3\xA9", 3}};
    // A fixed seed makes a failing search come back on the next run with the same standard
    // library.
    std::mt19937 random(20261217);
    // The maximum comes before the minimum, and both count bytes. A last two-byte letter can pass
    // the drawn length by one: length 3 with "aa" already there may end as four bytes.
    const auto draw = [&](const std::string& alphabet, std::size_t maximum, std::size_t minimum) {
        std::string text;
        const auto length = std::uniform_int_distribution<std::size_t>(minimum, maximum)(random);
        // Two-byte letters stay whole so every text is valid UTF-8.
        while (text.size() < length) {
            // An index that lands on a continuation byte steps back to its lead byte. In
            // "aAeEiI\xC3\xA9" index 7 becomes 6, so é is drawn for two of the eight indices.
            auto index = std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random);
            while (index > 0 && (static_cast<unsigned char>(alphabet[index]) & 0xC0) == 0x80) --index;
            text += alphabet[index];
            while (index + 1 < alphabet.size() && (static_cast<unsigned char>(alphabet[index + 1]) & 0xC0) == 0x80) {
                text += alphabet[++index];
            }
        }
        return text;
    };
    for (const auto& [alphabet, maximumNeedle] : cases) {
        for (int round = 0; round < 300; ++round) {
            const std::string needle = draw(alphabet, maximumNeedle, 1);
            for (const std::string locale : {"en_US", "tr", "da"}) {
                // Rounds take the strengths in turn, 100 of the 300 rounds each.
                const auto strength = kStrengths[round % 3];
                LocalizedSearchPattern pattern(needle, strength, locale);
                for (int text = 0; text < 4; ++text) {
                    const std::string haystack = draw(alphabet, 12, 0);
                    ASSERT_EQ(pattern.foundIn(haystack), localizedContains(haystack, needle, strength, locale))
                        << "'" << needle << "' in '" << haystack << "' / " << locale;
                }
            }
        }
    }
}

TEST(TextSearchPatternTests, TailoredLocalesKeepTheirOwnRulesForPlainText) {
    struct Case {
        const char* locale;
        const char* needle;
        const char* text;
        bool found;
    };
    // The last row fails because the text has a carriage return between "A" and the line feed that
    // the needle does not have.
    const Case cases[] = {
        {"tr", "i", "I", false}, // a dotless capital I is not the capital of i
        {"en_US", "i", "I", true},
        {"da", "a", "aa", false}, // "aa" is one letter, å, in Danish
        {"en_US", "a", "aa", true},
        {"en_US", "line", "first\nLINE\tend", true},
        {"en_US", "a\nb", "A\r\nB", false},
    };
    for (const auto& [locale, needle, text, found] : cases) {
        LocalizedSearchPattern pattern(needle, CollationStrength::primary, locale);
        EXPECT_EQ(pattern.foundIn(text), found) << needle << " in " << text << " / " << locale;
        // Both functions are held to a written answer here. The random and exhaustive tests
        // compare them with each other, so an error common to both would pass there.
        EXPECT_EQ(localizedContains(text, needle, CollationStrength::primary, locale), found) << locale;
    }
}

} // namespace
} // namespace tessory::platform
