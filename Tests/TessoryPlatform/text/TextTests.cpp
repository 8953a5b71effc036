/*
 * Holds the text helpers to written answers, from UTF-8 checking and decoding through
 * normalisation, character counting, trimming and case mapping to locale-aware search and regular
 * expressions. Inputs are spelled as escaped bytes, because composed and decomposed forms look
 * alike on screen but must give different results in some tests. Offsets and match ranges count
 * bytes, while characterCount and characterPrefix count grapheme clusters. Ill-formed text and bad
 * patterns are expected as TextError, whose case tells them apart. The last test runs several of
 * the helpers from four threads at once.
 */
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextRegularExpression.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tessory::platform {
namespace {

// Ill-formed sequences that a lenient decoder would turn into U+FFFD.
const std::vector<std::string> kInvalidUtf8 = {
    "\xC0\xAF", // overlong "/"
    "\xE0\x80\xAF", // overlong three-byte form
    "\xED\xA0\x80", // encoded surrogate U+D800
    "\xF4\x90\x80\x80", // above U+10FFFF
    "\xF8\x88\x80\x80", // five-byte lead
    "abc\xE2\x82", // truncated at the end
    "\x80", // lone continuation
    "\xC3\x28", // lead followed by ASCII
};

TEST(TextUtf8Tests, RefusesIllFormedSequencesEverywhere) {
    for (const auto& bad : kInvalidUtf8) {
        SCOPED_TRACE(bad);
        // The bare sequence is checked as well as the embedded one, since "abc\xE2\x82" is cut off
        // by the end of the text here but by a space once embedded.
        EXPECT_FALSE(isValidUtf8(bad));
        // Valid ASCII on both sides means a check of only the first or last bytes would miss the
        // fault, and a fast path for ASCII must not let the text through.
        const std::string embedded = "ok " + bad + " ok";
        EXPECT_THROW(requireValidUtf8(embedded), TextError);
        EXPECT_THROW(toNFC(embedded), TextError);
        EXPECT_THROW(characterCount(embedded), TextError);
        EXPECT_THROW(trimWhitespace(embedded), TextError);
        EXPECT_THROW(lowercased(embedded), TextError);
        // Text and needle are each tried as the ill-formed side, because both have to be checked.
        EXPECT_THROW(localizedStandardContains(embedded, "ok", "en"), TextError);
        EXPECT_THROW(localizedStandardContains("ok", embedded, "en"), TextError);
        EXPECT_THROW(RegularExpression("o").containsMatch(embedded), TextError);
        EXPECT_THROW(canonicallyEquivalent(embedded, embedded), TextError) << "equal bytes are still checked";
    }
    // Written as try and catch because the error's case and message are examined, which
    // EXPECT_THROW alone does not allow. The offset in the message is a zero-based byte position:
    // "a" is 0, "b" is 1, the bad byte 2.
    try {
        requireValidUtf8(std::string("ab\xFF", 3));
        FAIL();
    } catch (const TextError& error) {
        EXPECT_EQ(error.errorCase(), TextError::Case::invalidUtf8);
        EXPECT_NE(std::string(error.what()).find("offset 2"), std::string::npos);
    }
}

TEST(TextUtf8Tests, DecodesAndEncodesEveryLength) {
    // One character of each encoded length: the sequences start at bytes 0, 1, 3 and 6, and the
    // text is 10 bytes long.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a é € 😀
    EXPECT_TRUE(isValidUtf8(text));
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // NUL and be empty.
    EXPECT_TRUE(isValidUtf8(std::string("\0", 1))) << "NUL is valid UTF-8";
    EXPECT_EQ(codePoints(text), (std::vector<char32_t>{U'a', 0xE9, 0x20AC, 0x1F600}));
    std::string rebuilt;
    for (const char32_t codePoint : codePoints(text)) appendUtf8(rebuilt, codePoint);
    EXPECT_EQ(rebuilt, text);
    // The first surrogate and the first value above U+10FFFF have no UTF-8 form, so encoding them
    // must throw.
    EXPECT_THROW(appendUtf8(rebuilt, 0xD800), TextError);
    EXPECT_THROW(appendUtf8(rebuilt, 0x110000), TextError);
    EXPECT_EQ(decodeCodePoint(text, 1)->length, 2u);
    // Byte 2 is the continuation byte of é. Decoding answers an empty optional there and at the
    // end of the text, where encoding and the require function throw.
    EXPECT_FALSE(decodeCodePoint(text, 2).has_value()) << "offset inside a sequence";
    EXPECT_FALSE(decodeCodePoint(text, text.size()).has_value());
}

TEST(TextNormalisationTests, ComposesAndComparesCanonically) {
    const std::string decomposed = "Cafe\xCC\x81"; // e + combining acute
    const std::string composed = "Caf\xC3\xA9";
    EXPECT_FALSE(isNFC(decomposed));
    EXPECT_TRUE(isNFC(composed));
    EXPECT_EQ(toNFC(decomposed), composed);
    // Equivalence compares the normal forms, so different bytes can be equal; dropping the accent
    // is a real difference.
    EXPECT_TRUE(canonicallyEquivalent(decomposed, composed));
    EXPECT_FALSE(canonicallyEquivalent(composed, "Cafe"));
    // Compatibility forms are not canonical: the "fi" ligature stays.
    EXPECT_FALSE(canonicallyEquivalent("\xEF\xAC\x81", "fi"));
    EXPECT_EQ(toNFC(""), "");
}

TEST(TextCharacterTests, CountsGraphemeClustersAsSwiftDoes) {
    struct Case {
        std::string text;
        std::size_t characters;
    };
    // Bytes, code points and characters differ on purpose: the decomposed "Café" has 6 bytes, 5
    // code points and 4 characters, and the family has 18 bytes, 5 code points and 1 character.
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {"Cafe\xCC\x81", 4}, // combining mark joins its base
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1}, // flag: two regional indicators
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1}, // ZWJ family
        {"\r\n", 1}, // CR LF is one character
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1}, // thumbs up with skin tone
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(characterCount(testCase.text), testCase.characters);
    }
}

TEST(TextCharacterTests, PrefixNeverSplitsACharacter) {
    // Four characters in 13 bytes: e with its accent (3), x (1), the flag (8) and z (1). A cut by
    // bytes or code points would part the accent from its letter or halve the flag.
    const std::string text = "e\xCC\x81x\xF0\x9F\x87\xA9\xF0\x9F\x87\xAAz";
    EXPECT_EQ(characterPrefix(text, 0), "");
    EXPECT_EQ(characterPrefix(text, 1), "e\xCC\x81");
    EXPECT_EQ(characterPrefix(text, 3), "e\xCC\x81x\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    EXPECT_EQ(characterPrefix(text, 4), text);
    // A count beyond the text gives the whole text and is no error.
    EXPECT_EQ(characterPrefix(text, 99), text);
}

TEST(TextCharacterSetTests, MatchFoundationSets) {
    struct Case {
        char32_t codePoint;
        // White space and newline exclude each other in these rows, and the third column is true
        // when either is. Control is independent of them: a tab is both white space and control,
        // U+2028 is a newline but not control.
        bool whitespace, newline, whitespaceOrNewline, control;
    };
    const std::vector<Case> cases = {
        {U' ', true, false, true, false},    {U'\t', true, false, true, true},   {U'\n', false, true, true, true},
        {U'\r', false, true, true, true},    {0x0B, false, true, true, true}, // vertical tab
        {0x85, false, true, true, true}, // next line
        {0xA0, true, false, true, false}, // no-break space (Zs)
        {0x3000, true, false, true, false}, // ideographic space
        {0x2028, false, true, true, false}, // line separator (Zl)
        {0x200B, false, false, false, true}, // zero-width space is Cf, not white space
        {0x200D, false, false, false, true}, // zero-width joiner
        {0x202E, false, false, false, true}, // right-to-left override
        {0xFEFF, false, false, false, true}, // byte order mark
        {0x00, false, false, false, true},   {U'a', false, false, false, false},
    };
    for (const auto& testCase : cases) {
        // The cast makes the trace print a number for code points that have no visible form.
        SCOPED_TRACE(static_cast<unsigned>(testCase.codePoint));
        EXPECT_EQ(isWhitespace(testCase.codePoint), testCase.whitespace);
        EXPECT_EQ(isNewline(testCase.codePoint), testCase.newline);
        EXPECT_EQ(isWhitespaceOrNewline(testCase.codePoint), testCase.whitespaceOrNewline);
        EXPECT_EQ(isControl(testCase.codePoint), testCase.control);
    }
    EXPECT_TRUE(hasGeneralCategory(0x0915, GeneralCategoryGroup::letter)); // Devanagari KA
    EXPECT_TRUE(hasGeneralCategory(0x0301, GeneralCategoryGroup::mark));
    EXPECT_TRUE(hasGeneralCategory(0x0663, GeneralCategoryGroup::number)); // Arabic-Indic three
    // Format characters such as the zero-width space count as control here, so a name that looks
    // like "teamseat" is still detected.
    EXPECT_TRUE(containsControl("team\xE2\x80\x8Bseat"));
    EXPECT_FALSE(containsControl("team seat"));
}

TEST(TextCharacterSetTests, TrimsCodePointsAtBothEndsOnly) {
    EXPECT_EQ(trimWhitespaceAndNewlines("  Team seat\n"), "Team seat");
    // The ends carry U+3000, U+0085 and U+2028, each more than one byte long; the space between x
    // and y must stay.
    EXPECT_EQ(trimWhitespaceAndNewlines("\xE3\x80\x80\xC2\x85x y\xE2\x80\xA8"), "x y");
    EXPECT_EQ(trimWhitespace(" a\n"), "a\n") << "newlines are not plain white space";
    EXPECT_EQ(trimWhitespaceAndNewlines(" \t\r\n "), "");
    EXPECT_EQ(trimWhitespaceAndNewlines(""), "");
    // A zero-width space is a format character, not white space: it stays.
    EXPECT_EQ(trimWhitespaceAndNewlines("\xE2\x80\x8B"
                                        "a"),
              "\xE2\x80\x8B"
              "a");
    // Trimming works on code points: the combining mark after a space stays.
    EXPECT_EQ(trimWhitespaceAndNewlines(" \xCC\x81x"), "\xCC\x81x");
}

TEST(TextCaseTests, MapsCaseWithoutTheUsersLocale) {
    EXPECT_EQ(lowercased("ISTANBUL \xC3\x89T\xC3\x89"), "istanbul \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(lowercased("I"), "i") << "no Turkish dotless i";
    // One letter may become two: ß turns into SS, so code that maps case cannot assume an
    // unchanged number of characters. The literal is split because the "e" would otherwise be read
    // as another digit of the hex escape.
    EXPECT_EQ(uppercased("stra\xC3\x9F"
                         "e"),
              "STRASSE");
    EXPECT_EQ(uppercased("i"), "I");
    EXPECT_EQ(caseFolded("Stra\xC3\x9F"
                         "E"),
              "strasse");
    EXPECT_TRUE(containsIgnoringCase("Session COOKIE value", "cookie"));
    EXPECT_TRUE(containsIgnoringCase("stdout_log", "STDOUT"));
    EXPECT_FALSE(containsIgnoringCase("cafe", "caf\xC3\xA9")) << "diacritics count";
    // An empty needle is found nowhere, unlike std::string::find, which finds it at 0. The
    // localized searches follow the same rule.
    EXPECT_FALSE(containsIgnoringCase("abc", ""));
}

// ASCII text is mapped without ICU, other text by ICU: every ASCII character,
// NUL included, maps the same both ways (a trailing "é" sends the text to ICU).
TEST(TextCaseTests, AsciiMapsAsUnicodeTextDoes) {
    // Built byte by byte because it contains NUL, which would end a string made from a literal.
    std::string ascii;
    for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
    const std::string unicode = ascii + "\xC3\xA9";
    struct Mapping {
        const char* name;
        std::string (*map)(std::string_view);
        // What the trailing é becomes: only uppercasing changes it, from C3 A9 to C3 89.
        const char* mappedAccent;
    };
    for (const auto& mapping : {Mapping{"lowercased", lowercased, "\xC3\xA9"},
                                Mapping{"uppercased", uppercased, "\xC3\x89"},
                                Mapping{"caseFolded", caseFolded, "\xC3\xA9"}}) {
        // The left side maps pure ASCII and adds the mapped accent by hand, the right side maps
        // the whole text at once; equal results mean both routes agree on each of the 128
        // characters.
        EXPECT_EQ(mapping.map(ascii) + mapping.mappedAccent, mapping.map(unicode)) << mapping.name;
    }
    EXPECT_EQ(lowercased("Tessory-ID_42"), "tessory-id_42");
    EXPECT_EQ(uppercased("Tessory-ID_42"), "TESSORY-ID_42");
}

TEST(TextSearchTests, LocalizedContainsAtEachStrength) {
    struct Case {
        std::string text, needle;
        // The columns go from loose to strict: the first ignores case and accents, the second
        // ignores case, the third ignores neither. A row that is true in one column is true in
        // those before it.
        bool standard, caseInsensitive, exact;
    };
    const std::vector<Case> cases = {
        {"Caf\xC3\xA9 Noir", "cafe", true, false, false},
        {"Caf\xC3\xA9 Noir", "CAF\xC3\x89", true, true, false},
        {"Caf\xC3\xA9 Noir", "Caf\xC3\xA9", true, true, true},
        {"Cafe\xCC\x81 Noir", "Caf\xC3\xA9", true, true, true}, // canonical equivalents always match
        {"Caf\xC3\xA9 Noir", "tea", false, false, false},
        {"\xC3\xA9", "e", true, false, false},
        {"e\xCC\x81", "e", true, false,
         false}, // a match may not split a character, but primary strength ignores the accent
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text + " / " + testCase.needle);
        EXPECT_EQ(localizedStandardContains(testCase.text, testCase.needle, "en_US"), testCase.standard);
        EXPECT_EQ(localizedCaseInsensitiveContains(testCase.text, testCase.needle, "en_US"), testCase.caseInsensitive);
        EXPECT_EQ(localizedContains(testCase.text, testCase.needle, CollationStrength::tertiary, "en_US"),
                  testCase.exact);
    }
    EXPECT_FALSE(localizedStandardContains("anything", ""));
    EXPECT_FALSE(localizedStandardContains("", "a"));
    // No locale is passed, so the result must hold under whatever locale the test machine uses.
    EXPECT_TRUE(localizedStandardContains("ANY thing", "any")) << "the current locale works too";
}

TEST(TextSearchTests, LocaleDecidesWhatALetterIs) {
    // In Swedish "ö" is its own letter, not "o" with a diacritic.
    EXPECT_TRUE(localizedStandardContains("K\xC3\xB6ping", "kop", "en"));
    // Text and needle are those of the line above; the locale alone turns the answer round.
    EXPECT_FALSE(localizedStandardContains("K\xC3\xB6ping", "kop", "sv"));
}

TEST(TextRegularExpressionTests, SearchesWithByteOffsets) {
    const RegularExpression expression("(\\p{L}+)-(\\d+)?");
    // The first match covers bytes 0 to 8, a space follows, and the second covers bytes 9 to 15.
    const std::string text = "\xC3\xA9t\xC3\xA9-42 caf\xC3\xA9-";
    const auto first = expression.firstMatch(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->range.in(text), "\xC3\xA9t\xC3\xA9-42");
    // Index 0 is the first capture group, not the whole match, which is in range.
    EXPECT_EQ(first->groups.at(0)->in(text), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(first->groups.at(1)->in(text), "42");

    const auto all = expression.allMatches(text);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].range.in(text), "caf\xC3\xA9-");
    EXPECT_FALSE(all[1].groups.at(1).has_value()) << "an unmatched group stays empty";

    // The search starts at byte 8, yet the range it returns still counts from the start of the
    // text, so it equals the one from allMatches.
    const auto later = expression.firstMatch(text, first->range.end);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->range, all[1].range);
    // Byte 1 is the second byte of the first é. A bad offset is a caller's error and gives
    // out_of_range, not TextError.
    EXPECT_THROW(expression.firstMatch(text, 1), std::out_of_range) << "inside a character";
    EXPECT_EQ(expression.captureGroupCount(), 2u);
}

TEST(TextRegularExpressionTests, MatchesReplacesAndRefusesBadPatterns) {
    // Matches a tag unless it is one of the listed names without attributes. In <div class="x">
    // the lookahead reads "div" and the space, then needs ">" but meets "c", so it does not exempt
    // the tag and the expression matches.
    const RegularExpression tags("<(?!/?(?:div|p|br|html|body)\\s*/?>)[^>]*>", {.caseInsensitive = true});
    EXPECT_FALSE(tags.containsMatch("<DIV><p>text</p><br/></div>"));
    EXPECT_TRUE(tags.containsMatch("<div class=\"x\">"));
    EXPECT_TRUE(tags.containsMatch("<SPAN>"));

    const RegularExpression digits("\\d+");
    EXPECT_TRUE(digits.matchesEntirely("0123"));
    EXPECT_FALSE(digits.matchesEntirely("0123a"));
    // In the replacement $0 stands for the whole match, and a backslash makes the dollar sign
    // literal.
    EXPECT_EQ(digits.replacingMatches("a1b22c", "<$0>"), "a<1>b<22>c");
    EXPECT_EQ(digits.replacingMatches("a1", "\\$"), "a$");

    const RegularExpression lines("^x$", {.anchorsMatchLines = true});
    // Without anchorsMatchLines the anchors would hold at the ends of the text, and neither x has
    // both, so there would be no match.
    EXPECT_EQ(lines.allMatches("x\ny\nx").size(), 2u);

    try {
        RegularExpression broken("(unclosed");
        FAIL();
    } catch (const TextError& error) {
        EXPECT_EQ(error.errorCase(), TextError::Case::invalidPattern);
        // The message must not repeat the pattern it refused.
        EXPECT_EQ(std::string(error.what()).find("unclosed"), std::string::npos);
    }
}

TEST(TextThreadTests, HelpersWithPerThreadCachesRunConcurrently) {
    // Break iterators and collators are cached per thread; a shared one would race.
    const RegularExpression shared("\\p{L}+");
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int index = 0; index < 4; ++index) {
        // The index is captured by value because the loop changes it while the threads run. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, index] {
            for (int round = 0; round < 50; ++round) {
                const std::string text = "Caf\xC3\xA9 " + std::to_string(index * 100 + round);
                // "Café " is five characters however many bytes it takes: thread 2 in round 7 has
                // "Café 207", 8 characters in 9 bytes.
                if (characterCount(text) != 5 + std::to_string(index * 100 + round).size()) ++mismatches;
                // Even threads search in English and odd ones in German, so different locales are
                // in use at the same time.
                if (!localizedStandardContains(text, "cafe", index % 2 == 0 ? "en" : "de")) ++mismatches;
                if (shared.allMatches(text).size() != 1) ++mismatches;
            }
        });
    }
    // Joining comes before the counter is read, and destroying a thread that is still joinable
    // would end the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace tessory::platform
