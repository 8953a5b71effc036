/*
 * Feeds the strict reader fixed tables and generated texts, and checks the value it builds, the
 * category it refuses with and the path it reports. Accepted texts go through parseStrictJson and
 * are compared as values or as canonicalJson bytes. Refused ones go through readError, which turns
 * the thrown error into a value that can be inspected. Limits and modes travel in the
 * StrictJsonOptions of a single call, so the tests share no state and can run in any order.
 * Generated texts come from generators with fixed seeds.
 */
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform {
namespace {

using nlohmann::json;
using Category = JsonReadErrorCategory;

// Wraps the inner text in that many arrays: nested(2, "1") is [[1]]. With an empty inner text the
// innermost array is empty, so nested(3, "") is [[[]]], three values and no scalar.
std::string nested(std::size_t containers, std::string_view inner) {
    return std::string(containers, '[') + std::string(inner) + std::string(containers, ']');
}

// Gives the error of a refused text, or nullopt for an accepted one. Other exception types are not
// caught here, so they reach the test framework and fail the test instead of passing as a refusal.
std::optional<JsonReadError> readError(std::string_view text, const StrictJsonOptions& limits = {}) {
    try {
        (void)parseStrictJson(text, limits);
    } catch (const JsonReadError& error) {
        // Returned by value, as the caught object ends with the handler.
        return error;
    }
    return std::nullopt;
}

// Accepted texts, each with the bytes the canonical writer gives for what was read.
TEST(StrictJsonReaderTests, AcceptsValidJson) {
    struct Case {
        std::string text;
        std::string canonical;
    };
    // The right-hand column shows the writer's rules: no white space, members in byte order ("A"
    // is 0x41 and comes before "a", 0x61), lower-case hex in escapes, an escaped slash, and
    // non-ASCII letters as raw UTF-8. Numbers may change their spelling but not their value:
    // 2.5E+3 comes back as 2500.
    const std::vector<Case> cases = {
        {"[]", "[]"},
        {"{}", "{}"},
        {" \t\r\n[ 1 , 2 ]\n", "[1,2]"},
        {R"({"b":[true,false,null],"a":{"":0}})", R"({"a":{"":0},"b":[true,false,null]})"},
        {R"("scalar")", R"("scalar")"},
        {"123", "123"},
        {"[-0,0]", "[-0,0]"},
        {"[-0.0]", "[-0]"},
        {"[0.5,-1.25,1E22,1e-7,2.5E+3]", "[0.5,-1.25,1e+22,1e-07,2500]"},
        {"[1e-400,-1e-400]", "[0,-0]"}, // below the double range: zero
        {"[18446744073709551615,-9223372036854775808]", "[18446744073709551615,-9223372036854775808]"},
        {"[18446744073709551616]", "[1.8446744073709552e+19]"}, // beyond 64 bits: a double
        {"[-9223372036854775809]", "[-9.223372036854776e+18]"},
        {R"(["\u0000\u001F\"\\\/\b\f\n\r\t"])", R"(["\u0000\u001f\"\\\/\b\f\n\r\t"])"},
        {R"(["\u00e9\u00E9é\u2028"])", "[\"\xc3\xa9\xc3\xa9\xc3\xa9\xe2\x80\xa8\"]"},
        {R"(["\ud83d\ude00"])", "[\"\xf0\x9f\x98\x80\"]"},
        {"[\"\x7f\xf4\x8f\xbf\xbf\"]", "[\"\x7f\xf4\x8f\xbf\xbf\"]"},
        {R"({"a":1,"A":2})", R"({"A":2,"a":1})"},
        {R"([{"a":1},{"a":2}])", R"([{"a":1},{"a":2}])"}, // same name in sibling objects
    };
    for (const auto& testCase : cases) {
        // The try sits inside the loop, so a text refused by mistake is one reported failure and
        // the remaining cases still run.
        try {
            EXPECT_EQ(canonicalJson(parseStrictJson(testCase.text)), testCase.canonical) << testCase.text;
        } catch (const std::exception& error) {
            ADD_FAILURE() << testCase.text << ": " << error.what();
        }
    }
}

TEST(StrictJsonReaderTests, RefusesInvalidJson) {
    struct Case {
        std::string text;
        Category category;
    };
    // Texts holding a NUL byte are built with an explicit length, because a plain literal would
    // end at the NUL: the five bytes are bracket, quote, NUL, quote, bracket.
    // 1.7976931348623159e308 lies just past the largest double, and a 1 with 400 zeros is 1e400
    // written without an exponent. In the last case the number sits at depth 65, beyond the
    // default limit.
    const std::vector<Case> cases = {
        {"", Category::invalidSyntax},
        {"  ", Category::invalidSyntax},
        {"[", Category::invalidSyntax},
        {"]", Category::invalidSyntax},
        {"[1,]", Category::invalidSyntax},
        {"[1,\n]", Category::invalidSyntax},
        {R"({"a":1,})", Category::invalidSyntax},
        {"[,1]", Category::invalidSyntax},
        {"[1 2]", Category::invalidSyntax},
        {"[true false]", Category::invalidSyntax},
        {R"({"a" 1})", Category::invalidSyntax},
        {R"({"a":})", Category::invalidSyntax},
        {"{a:1}", Category::invalidSyntax},
        {"{'a':1}", Category::invalidSyntax},
        {R"({"a":1 "b":2})", Category::invalidSyntax},
        {"[01]", Category::invalidSyntax},
        {"[-01]", Category::invalidSyntax},
        {"[00]", Category::invalidSyntax},
        {"[1.]", Category::invalidSyntax},
        {"[.1]", Category::invalidSyntax},
        {"[1e]", Category::invalidSyntax},
        {"[1e+]", Category::invalidSyntax},
        {"[+1]", Category::invalidSyntax},
        {"[-]", Category::invalidSyntax},
        {"[NaN]", Category::invalidSyntax},
        {"[Infinity]", Category::invalidSyntax},
        {"[-Infinity]", Category::invalidSyntax},
        {"[0x10]", Category::invalidSyntax},
        {"[1_000]", Category::invalidSyntax},
        {R"(["\ud800"])", Category::invalidSyntax}, // lone high surrogate
        {R"(["\udc00"])", Category::invalidSyntax}, // lone low surrogate
        {R"(["\ud800\u0041"])", Category::invalidSyntax}, // high surrogate, then no low one
        {R"(["\ud800x"])", Category::invalidSyntax},
        {R"(["\ud83d\ud83d"])", Category::invalidSyntax},
        {"[\"a\tb\"]", Category::invalidSyntax}, // raw control characters in strings
        {"[\"\x01\"]", Category::invalidSyntax},
        {std::string("[\"\0\"]", 5), Category::invalidSyntax},
        {R"(["\a"])", Category::invalidSyntax},
        {R"(["\x41"])", Category::invalidSyntax},
        {R"(["\u12"])", Category::invalidSyntax},
        {R"(["\u12G4"])", Category::invalidSyntax},
        {R"(["\U0041"])", Category::invalidSyntax},
        {R"(["abc)", Category::invalidSyntax},
        {R"(["abc\)", Category::invalidSyntax},
        {"\xef\xbb\xbf[]", Category::invalidSyntax}, // byte-order mark
        {"[1]x", Category::invalidSyntax},
        {"[1][2]", Category::invalidSyntax},
        {std::string("[]\0", 3), Category::invalidSyntax},
        {"tru", Category::invalidSyntax},
        {"True", Category::invalidSyntax},
        {"[nul]", Category::invalidSyntax},
        {"[truex]", Category::invalidSyntax},
        {"/* */[]", Category::invalidSyntax},
        {"[]//", Category::invalidSyntax},
        {"[\xc2\xa0]", Category::invalidSyntax}, // a no-break space is not JSON white space
        {"[\"\xff\"]", Category::invalidUtf8},
        {"[\"\xc0\xaf\"]", Category::invalidUtf8}, // overlong
        {"[\"\xed\xa0\x80\"]", Category::invalidUtf8}, // encoded surrogate
        {"[\"\xf4\x90\x80\x80\"]", Category::invalidUtf8},
        {"[\"\xe2\x82\"]", Category::invalidUtf8},
        {"{\"\xff\":1}", Category::invalidUtf8},
        {R"({"a":1,"a":2})", Category::duplicateKey},
        {R"({"a":1,"\u0061":2})", Category::duplicateKey}, // compared after escapes
        {R"({"a":1,"b":2,"c":3,"a":4})", Category::duplicateKey}, // an earlier name after ascending ones
        {"[1e400]", Category::numberTooLarge},
        {"[-1e400]", Category::numberTooLarge},
        {"[1.7976931348623159e308]", Category::numberTooLarge},
        {"[1" + std::string(400, '0') + "]", Category::numberTooLarge},
        {nested(65, "1"), Category::tooDeep},
    };
    for (const auto& testCase : cases) {
        const auto error = readError(testCase.text);
        // An accepted text has no error to look at, so the test ends here before the optional is
        // dereferenced.
        ASSERT_TRUE(error.has_value()) << "accepted: " << testCase.text;
        EXPECT_EQ(error->errorCase(), testCase.category) << testCase.text << ": " << error->what();
    }
}

// The top value is at depth 0 and a value inside n containers is at depth n. The limit applies to
// that depth, inclusively, and not to the number of open brackets.
TEST(StrictJsonReaderTests, DepthCountsValuesNotBrackets) {
    const StrictJsonOptions limits{.maximumDepth = 16};
    // Sixteen arrays put the number at depth 16, exactly the limit.
    EXPECT_NO_THROW((void)parseStrictJson(nested(16, "1"), limits));
    EXPECT_NO_THROW((void)parseStrictJson(nested(17, ""), limits)); // an empty container at depth 16
    // One more array puts the number at depth 17. The same seventeen arrays without a number
    // passed above, because their deepest value was the empty array at depth 16.
    EXPECT_EQ(readError(nested(17, "1"), limits)->errorCase(), Category::tooDeep);
    // An object adds a level just as an array does: the object is at depth 0, the sixteen arrays
    // at 1 to 16 and the number at 17.
    EXPECT_EQ(readError(R"({"a":)" + nested(16, "1") + "}", limits)->errorCase(), Category::tooDeep);
    // A depth above the hard cap is clamped, so hostile nesting never exhausts the stack.
    const auto deep = nested(100'000, "");
    // The size limit is raised to the text's own 200,000 bytes, so that the depth check is what
    // refuses it.
    EXPECT_EQ(readError(deep, {.maximumBytes = deep.size(), .maximumDepth = 1'000'000})->errorCase(),
              Category::tooDeep);
}

TEST(StrictJsonReaderTests, ValueCapCountsEveryValueButNotMemberNames) {
    struct Case {
        std::string text;
        std::size_t values;
    };
    // Each number is the exact count for its text. A container counts as one value besides its
    // contents, so three nested empty arrays count as three.
    const std::vector<Case> cases = {
        {"1", 1},
        {"[]", 1},
        {"[1,2]", 3},
        {R"({"a":1,"b":[true,null]})", 5}, // the object, 1, the array and its two elements
        {R"({"a":{}})", 2},
        {nested(3, ""), 3},
    };
    for (const auto& testCase : cases) {
        // The cap is inclusive, and each count is tested from both sides: accepted at the exact
        // count, refused at one less. For "1" and "[]" the lower cap is 0, which shows that 0 is a
        // real limit and does not mean unlimited.
        EXPECT_NO_THROW((void)parseStrictJson(testCase.text, {.maximumValues = testCase.values})) << testCase.text;
        const auto error = readError(testCase.text, {.maximumValues = testCase.values - 1});
        ASSERT_TRUE(error.has_value()) << testCase.text;
        EXPECT_EQ(error->errorCase(), Category::tooManyValues) << testCase.text;
    }
    // The count runs over the whole text, not per container.
    EXPECT_EQ(readError("[[1,2],[3,4]]", {.maximumValues = 6})->errorCase(), Category::tooManyValues);
    // The text holds seven values: the outer array, two inner ones and four numbers. With a cap of
    // 6 the seventh, the number 4, is the one refused, and the path points at it.
    EXPECT_EQ(readError("[[1,2],[3,4]]", {.maximumValues = 6})->path(), "[1][1]");
}

// The cap is inclusive and counts bytes of input, not bytes of meaning: the seven-byte text passes
// at 7 and fails at 6.
TEST(StrictJsonReaderTests, SizeCapCountsTheWholeText) {
    const std::string text = R"({"a":1})";
    EXPECT_NO_THROW((void)parseStrictJson(text, {.maximumBytes = text.size()}));
    EXPECT_EQ(readError(text, {.maximumBytes = text.size() - 1})->errorCase(), Category::tooLarge);
    // Checked first: an oversized text is too large even when malformed.
    EXPECT_EQ(readError("[[[", {.maximumBytes = 2})->errorCase(), Category::tooLarge);
    // White space after the value counts too, although it adds nothing to what is read.
    EXPECT_EQ(readError(text + " ", {.maximumBytes = text.size()})->errorCase(), Category::tooLarge);
}

// With the option off, a scalar on its own is reported as a syntax error and has no category of
// its own. Leading white space is passed over before the first value is judged, so "  7" is
// refused and " []" is accepted.
TEST(StrictJsonReaderTests, ScalarsAtTheTopCanBeRefused) {
    const StrictJsonOptions containersOnly{.allowScalarTopLevel = false};
    for (const auto* text : {R"("text")", "1", "true", "null", "  7"}) {
        EXPECT_EQ(readError(text, containersOnly)->errorCase(), Category::invalidSyntax) << text;
    }
    EXPECT_NO_THROW((void)parseStrictJson(" []", containersOnly));
    EXPECT_NO_THROW((void)parseStrictJson("{}", containersOnly));
}

TEST(StrictJsonReaderTests, DuplicateNamesAfterNfc) {
    const StrictJsonOptions nfc{.duplicateKeysAfterNfc = true};
    // "é" precomposed and decomposed; "K" and the Kelvin sign; "Å" and the Ångström sign.
    const std::vector<std::string> equivalent = {
        "{\"\xc3\xa9\":1,\"e\xcc\x81\":2}",
        R"({"e\u0301":1,"\u00e9":2})",
        "{\"K\":1,\"\xe2\x84\xaa\":2}",
        "{\"\xe2\x84\xaa\":1,\"K\":2}",
        "{\"a\":0,\"\xe2\x84\xab\":1,\"b\":0,\"\xc3\x85\":2}",
    };
    // Each text is first accepted without the option, which proves that the refusal below comes
    // from normalization and not from equal bytes. Both orders of a pair are covered, and the last
    // text puts other names before and between the two.
    for (const auto& text : equivalent) {
        EXPECT_NO_THROW((void)parseStrictJson(text)) << text;
        const auto error = readError(text, nfc);
        ASSERT_TRUE(error.has_value()) << text;
        EXPECT_EQ(error->errorCase(), Category::duplicateKey);
    }
    // Different names stay apart, and names in sibling objects never collide.
    EXPECT_NO_THROW((void)parseStrictJson("{\"\xc3\xa9\":1,\"e\":2,\"\xc3\xa8\":3}", nfc));
    // Both names normalize to the same text, but they belong to different objects. The set of
    // names already seen must therefore start afresh with each object.
    EXPECT_NO_THROW((void)parseStrictJson("[{\"\xc3\xa9\":1},{\"e\xcc\x81\":2}]", nfc));
    // Names are kept as written.
    EXPECT_TRUE(parseStrictJson("{\"e\xcc\x81\":1}", nfc).contains("e\xcc\x81"));
}

// A plain name goes into its member straight from the text, a name with an
// escape or a multi-byte letter is decoded first: both compare as the same
// decoded text, with and without NFC.
TEST(StrictJsonReaderTests, NamesReadPlainOrDecodedCompareAlike) {
    const StrictJsonOptions nfc{.duplicateKeysAfterNfc = true};
    for (const std::string text :
         {R"({"A":1,"\u0041":2})", R"({"\u0041":1,"A":2})", R"({"a\"b":1,"a\u0022b":2})", R"({"K":1,"\u004b":2})"}) {
        EXPECT_EQ(readError(text)->errorCase(), Category::duplicateKey) << text;
        EXPECT_EQ(readError(text, nfc)->errorCase(), Category::duplicateKey) << text;
    }
    // U+212A normalizes to the letter K, but its own bytes differ from K. These names are
    // therefore distinct without the option and duplicates with it, even when another member
    // stands between them.
    for (const std::string text :
         {R"({"\u004b":1,"\u212a":2})", "{\"K\":1,\"\\u212a\":2}", "{\"a\":1,\"\\u212a\":2,\"K\":3}"}) {
        EXPECT_NO_THROW((void)parseStrictJson(text)) << text;
        EXPECT_EQ(readError(text, nfc)->errorCase(), Category::duplicateKey) << text;
    }
    const json read = parseStrictJson(R"({"plain":1,"esc\u0061ped":2,"caf\u00e9":3})", nfc);
    EXPECT_EQ(read.at("plain"), 1);
    EXPECT_EQ(read.at("escaped"), 2);
    EXPECT_EQ(read.at("caf\xc3\xa9"), 3);
}

// A string is scanned many bytes at a time: whatever ends a plain run (the
// closing quote, an escape, a control character, a multi-byte letter, bad
// UTF-8) is found at every offset, and so is a string's unterminated end.
TEST(StrictJsonReaderTests, StringsEndTheirPlainRunsAtEveryOffset) {
    // Lengths 0 to 40 place the stop at each position of two sixteen-byte blocks and on into a
    // third. Length 0 puts it directly after the opening quote.
    for (std::size_t before = 0; before <= 40; ++before) {
        const std::string plain(before, 'a');
        // Plain bytes after the stop, more than sixteen of them, check that the scan picks up
        // again behind it and that a stop is also noticed when much text follows.
        const std::string tail(17, 'b');
        // Adds the run's length to failure messages, since the checks below do not print their
        // text.
        SCOPED_TRACE(before);
        EXPECT_EQ(parseStrictJson("\"" + plain + "\"").get<std::string>(), plain);
        EXPECT_EQ(parseStrictJson("\"" + plain + "\\n" + tail + "\"").get<std::string>(), plain + "\n" + tail);
        EXPECT_EQ(parseStrictJson("\"" + plain + "\xc3\xa9" + tail + "\"").get<std::string>(), plain + "\xc3\xa9" + tail);
        // Member names are scanned as well as values. The added k keeps the name from being empty
        // at length 0 and moves its closing quote one byte further on.
        EXPECT_EQ(parseStrictJson("{\"" + plain + "k\":\"" + tail + "\"}").begin().key(), plain + "k");
        const auto control = readError("\"" + plain + '\x1f' + tail + "\"");
        ASSERT_TRUE(control.has_value());
        EXPECT_EQ(control->errorCase(), Category::invalidSyntax);
        const auto badByte = readError("\"" + plain + "\xff" + tail + "\"");
        ASSERT_TRUE(badByte.has_value());
        EXPECT_EQ(badByte->errorCase(), Category::invalidUtf8);
        // There is no closing quote here, so the text ends inside the plain run and the scan must
        // stop at the end of the input.
        const auto unterminated = readError("\"" + plain);
        ASSERT_TRUE(unterminated.has_value());
        EXPECT_EQ(unterminated->errorCase(), Category::invalidSyntax);
    }
}

// The scan takes sixteen bytes, then sixty-four a step, then sixteen, then one:
// a stop is found at every offset through several of each step.
TEST(StrictJsonReaderTests, StringsEndTheirPlainRunsPastTheWideSteps) {
    // In the order given above, 200 bytes are one step of sixteen, two of sixty-four, three of
    // sixteen and eight single bytes, so each kind of step is entered and left at many offsets.
    for (std::size_t before = 0; before <= 200; ++before) {
        const std::string plain(before, 'a');
        // Seventy bytes are more than one wide step, so the run after the stop is long enough to
        // use one as well.
        const std::string tail(70, 'b');
        SCOPED_TRACE(before);
        // More text follows the closing quote, so the run must end at the quote and not at the end
        // of the input.
        EXPECT_EQ(parseStrictJson("[\"" + plain + "\",1]")[0].get<std::string>(), plain);
        EXPECT_EQ(parseStrictJson("\"" + plain + "\\\"" + tail + "\"").get<std::string>(), plain + "\"" + tail);
        EXPECT_EQ(parseStrictJson("\"" + plain + "\xe2\x80\xa8" + tail + "\"").get<std::string>(),
                  plain + "\xe2\x80\xa8" + tail);
        EXPECT_EQ(readError("\"" + plain + '\n' + tail + "\"")->errorCase(), Category::invalidSyntax);
        // 0xC3 announces a two-byte letter, but the next byte is a plain b or, seen from the scan,
        // simply not a continuation byte. The sequence is broken even though each following byte
        // is valid ASCII.
        EXPECT_EQ(readError("\"" + plain + "\xc3" + tail + "\"")->errorCase(), Category::invalidUtf8);
        // The text ends right after the backslash, so there is no character left for the escape to
        // name.
        EXPECT_EQ(readError("\"" + plain + "\\")->errorCase(), Category::invalidSyntax);
    }
}

// Short numbers take a one-pass path; each reads as the full grammar reads it:
// the same kind, the same bits (from_chars rounds correctly), the same refusals.
TEST(StrictJsonReaderTests, ShortNumbersReadAsTheFullGrammarReadsThem) {
    struct Case {
        std::string text;
        json::value_t kind;
    };
    // The kind follows from the spelling and the range. Whole numbers are unsigned, or signed when
    // negative, as long as they fit 64 bits: 10000000000000000000 still fits the unsigned range,
    // while -9223372036854775809 is one below the signed range and becomes a double. A point, an
    // exponent or "-0" makes a double whatever the value is.
    const std::vector<Case> cases = {
        {"0", json::value_t::number_unsigned},
        {"7", json::value_t::number_unsigned},
        {"9999999999999999999", json::value_t::number_unsigned}, // nineteen digits
        {"10000000000000000000", json::value_t::number_unsigned}, // twenty
        {"-9223372036854775807", json::value_t::number_integer},
        {"-9223372036854775808", json::value_t::number_integer},
        {"-9223372036854775809", json::value_t::number_float},
        {"-9999999999999999999", json::value_t::number_float},
        {"-0", json::value_t::number_float},
        {"-0.0", json::value_t::number_float},
        {"0e0", json::value_t::number_float},
        {"0E+000", json::value_t::number_float},
        {"0.1", json::value_t::number_float},
        {"0.3", json::value_t::number_float},
        {"4.35", json::value_t::number_float},
        {"737000000.25", json::value_t::number_float},
        {"722592000.123456", json::value_t::number_float},
        {"9007199254740992.0", json::value_t::number_float}, // 2^53 digits
        {"9007199254740993.0", json::value_t::number_float}, // past them
        {"123456789012345678e-5", json::value_t::number_float},
        {"1e22", json::value_t::number_float},
        {"1e23", json::value_t::number_float},
        {"1e-22", json::value_t::number_float},
        {"1e-23", json::value_t::number_float},
        {"1E+2", json::value_t::number_float},
        {"1e0001", json::value_t::number_float}, // four exponent digits
        {"-2.5e-3", json::value_t::number_float},
        {"0.0000000000000000000000001", json::value_t::number_float},
        {"1.7976931348623157e308", json::value_t::number_float},
        {"5e-324", json::value_t::number_float},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        // The same number is read alone, in an array and in an object, so it is ended once by the
        // end of the text, once by a square bracket and once by a brace.
        for (const auto& text : {testCase.text, "[" + testCase.text + "]", "{\"n\":" + testCase.text + "}"}) {
            const json read = parseStrictJson(text);
            // All three choices are lvalues of the same const type, so the reference points into
            // the document that was read and no copy is made.
            const json& value = read.is_array() ? read[0] : read.is_object() ? read["n"] : read;
            // The kind needs its own check because the library's equality compares numbers across
            // kinds: an integer 1 equals a double 1.0.
            EXPECT_EQ(value.type(), testCase.kind) << text;
            if (testCase.kind == json::value_t::number_float) {
                double expected = 0;
                std::from_chars(testCase.text.data(), testCase.text.data() + testCase.text.size(), expected);
                const double actual = value.get<double>();
                // The bytes are compared because == calls 0.0 and -0.0 equal, and a lost sign
                // would pass unnoticed.
                EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0) << text;
            } else {
                EXPECT_EQ(value, json::parse(testCase.text)) << text;
            }
        }
    }
    // These break the number grammar at different places: the leading zero, the missing digits
    // after a sign, point or exponent, and a second point. The brackets make sure that text
    // follows the broken number.
    for (const std::string bad : {"01", "-", "-a", "1.", "1.e2", "1e", "1e+", ".5", "1.5.3", "00", "-01", "1e2.5"}) {
        EXPECT_EQ(readError("[" + bad + "]")->errorCase(), Category::invalidSyntax) << bad;
    }
    // Random decimals around the exact range, each the double from_chars gives.
    std::mt19937_64 generator(147);
    for (int round = 0; round < 20000; ++round) {
        // The inner remainder picks a width of 1 to 60 bits and the outer one a number below that
        // power of two, so short numbers turn up about as readily as long ones. The longest have
        // nineteen digits.
        const auto digits = std::to_string(generator() % (std::uint64_t{1} << (1 + generator() % 60)));
        // The point may fall before the first digit or after the last. At the far end no point is
        // written at all.
        const auto point = generator() % (digits.size() + 1);
        std::string text = (generator() % 2 ? "-" : "") + digits.substr(0, point);
        // JSON wants a digit before the point. For digits 123 and point 0, the text so far is
        // empty or "-", and the zero turns it into 0.123 or -0.123.
        if (text.empty() || text == "-") {
            text += "0";
        }
        if (point < digits.size()) {
            text += "." + digits.substr(point);
        }
        if (generator() % 2) {
            // The exponent lies between -30 and 30. The remainder is made an int before 30 is
            // taken away, as an unsigned subtraction would wrap round.
            text += "e" + std::to_string(static_cast<int>(generator() % 61) - 30);
        }
        if (text.size() > 1 && (text[0] == '0' || (text[0] == '-' && text[1] == '0')) &&
            text.find('.') == std::string::npos && text.find('e') == std::string::npos) {
            continue; // a leading zero before more digits is not JSON
        }
        const auto leadingZero = text.find_first_not_of('-');
        if (text.size() > leadingZero + 1 && text[leadingZero] == '0' && std::isdigit(text[leadingZero + 1])) {
            continue;
        }
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const json read = parseStrictJson(text);
        // Without a point or an exponent the reader keeps an integer, so there are no double bits
        // to compare.
        if (!read.is_number_float()) {
            continue; // an integer, checked above
        }
        const double actual = read.get<double>();
        // Stops at the first difference, so one fault does not produce thousands of failures.
        ASSERT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0) << text;
    }
}

// An array's elements wait on one stack while nested arrays and objects add
// their own on top of it and the stack grows: every element lands in its own
// array, in order, at any nesting.
TEST(StrictJsonReaderTests, NestedArraysKeepTheirElements) {
    std::mt19937_64 generator(7);
    // A soft limit: once it falls below zero only scalars are made, but loops already running
    // still finish their counts. A document can therefore end up with somewhat more than 2000
    // values.
    int budget = 0; // values left in the document being made
    std::function<json(int)> make = [&](int depth) -> json {
        --budget;
        // The first three choices are scalars and the other two are containers. Keeping to three
        // beyond depth 5 or past the budget is what ends the recursion.
        const auto choice = depth > 5 || budget < 0 ? generator() % 3 : generator() % 5;
        switch (choice) {
        case 0: return static_cast<std::uint64_t>(generator() % 1000);
        case 1: return std::string(generator() % 40, 'x');
        case 2: return nullptr;
        case 3: {
            json array = json::array();
            // Arrays near the top get up to 69 elements and deeper ones up to 7, which mixes long
            // arrays still being filled with nested ones opening in the middle of them.
            for (auto count = generator() % (depth < 2 ? 70 : 8); count > 0; --count) {
                array.push_back(make(depth + 1));
            }
            return array;
        }
        default: {
            json object = json::object();
            for (auto count = generator() % 6; count > 0; --count) {
                // A name drawn twice overwrites its earlier member, so the written text holds no
                // duplicate names, which the reader would refuse.
                object["k" + std::to_string(generator() % 100)] = make(depth + 1);
            }
            return object;
        }
        }
    };
    for (int round = 0; round < 30; ++round) {
        json document = json::array();
        budget = 2000;
        for (int index = 0; index < 40; ++index) {
            document.push_back(make(0));
        }
        const std::string text = document.dump();
        // The whole value is compared, so a lost, swapped or misplaced element at any level shows.
        // The size limit is set to 4,194,304 bytes for these long texts.
        EXPECT_EQ(parseStrictJson(text, {.maximumBytes = 1 << 22}), document);
        // Deferring must make no difference to a valid text, so the same document has to come
        // back.
        EXPECT_EQ(parseStrictJson(text, {.maximumBytes = 1 << 22, .deferTokenErrors = true}), document);
    }
    const auto error = readError("[[1,[2,[3,[4,5,tru]]]],6]");
    ASSERT_TRUE(error.has_value());
    // From the outside in, [0] is the array starting with 1, then [1] three times reaches the
    // arrays starting with 2, 3 and 4, and [2] is the broken literal after 4 and 5.
    EXPECT_EQ(error->path(), "[0][1][1][1][2]");
}

TEST(StrictJsonReaderTests, DeferredTokenErrorsComeAfterStructuralFaults) {
    struct Case {
        std::string text;
        Category immediate;
        Category deferred;
    };
    const StrictJsonOptions deferring{.maximumDepth = 16, .deferTokenErrors = true};
    // In the first text the immediate reader stops at the broken literal, while the deferring one
    // reads on and reports the duplicate name. The third text shows which faults wait: the
    // oversized number does, the lone surrogate in a string does not, so the later fault wins.
    // With two waiting faults, as in [1e400,x], the first is kept.
    const std::vector<Case> cases = {
        {R"([tru,{"a":1,"a":2}])", Category::invalidSyntax, Category::duplicateKey},
        {"[x," + nested(16, "1") + "]", Category::invalidSyntax, Category::tooDeep},
        {R"([1e400,"\ud800"])", Category::numberTooLarge, Category::invalidSyntax},
        {"[truex]", Category::invalidSyntax, Category::invalidSyntax},
        {"[1e400,x]", Category::numberTooLarge, Category::numberTooLarge}, // the first bad token
        {"[:]", Category::invalidSyntax, Category::invalidSyntax},
        {"[,1]", Category::invalidSyntax, Category::invalidSyntax},
        {"[1 2]", Category::invalidSyntax, Category::invalidSyntax},
    };
    for (const auto& testCase : cases) {
        // Copied from the other options with one flag changed, so both runs share the depth limit
        // of 16 that the second text depends on.
        StrictJsonOptions immediate = deferring;
        immediate.deferTokenErrors = false;
        EXPECT_EQ(readError(testCase.text, immediate)->errorCase(), testCase.immediate) << testCase.text;
        EXPECT_EQ(readError(testCase.text, deferring)->errorCase(), testCase.deferred) << testCase.text;
    }
    const auto path = readError(R"({"a":[1,{"b":nul}]})", deferring);
    // The path is that of the broken token, although the error is raised only after the reader has
    // moved on.
    EXPECT_EQ(path->path(), "a[1].b");
    EXPECT_EQ(canonicalJson(parseStrictJson(R"( [true, false,null ,-1.5] )", deferring)), "[true,false,null,-1.5]");
}

TEST(StrictJsonReaderTests, NumbersKeepTheirKind) {
    const auto values = parseStrictJson("[1,-1,1.0,1e2,true,null,0,18446744073709551615,-0]");
    EXPECT_TRUE(values[0].is_number_unsigned());
    // The library counts unsigned numbers as integers too, so the second half is needed to tell a
    // signed one apart.
    EXPECT_TRUE(values[1].is_number_integer() && !values[1].is_number_unsigned());
    EXPECT_TRUE(values[2].is_number_float());
    // The value 100 is whole, but the exponent makes it a double.
    EXPECT_TRUE(values[3].is_number_float());
    EXPECT_TRUE(values[4].is_boolean());
    EXPECT_TRUE(values[5].is_null());
    EXPECT_TRUE(values[6].is_number_unsigned());
    EXPECT_EQ(values[7].get<std::uint64_t>(), 18446744073709551615ULL);
    // "-0" keeps its sign: it is the double -0.0, not an integer.
    EXPECT_TRUE(values[8].is_number_float());
    // The sign bit is tested because -0.0 compares equal to 0.0.
    EXPECT_TRUE(std::signbit(values[8].get<double>()));
}

TEST(StrictJsonReaderTests, ErrorsNameThePathAndNeverTheContent) {
    struct Case {
        std::string text;
        Category category;
        std::string path;
    };
    // When the text ends inside an array after a complete element, the path names the array and
    // has no index. A name such as the one with @ and a dot is shown as *, while simple names
    // appear as written. A fault behind the finished top value has an empty path.
    const std::vector<Case> cases = {
        {R"({"accounts":[{"email":"a"},{"email":"b","email":"c"}]})", Category::duplicateKey, "accounts[1].email"},
        {R"({"accounts":[1,2,{"x":[1,2,tru]}]})", Category::invalidSyntax, "accounts[2].x[2]"},
        {R"({"accounts":[1,2,{"x":[1,2,3)", Category::invalidSyntax, "accounts[2].x"},
        {R"({"a@b.example":{"token":"s3cr3t)", Category::invalidSyntax, "*.token"},
        {R"({"d":[1e999]})", Category::numberTooLarge, "d[0]"},
        {R"([1] [2])", Category::invalidSyntax, ""},
    };
    for (const auto& testCase : cases) {
        const auto error = readError(testCase.text);
        ASSERT_TRUE(error.has_value()) << testCase.text;
        EXPECT_EQ(error->errorCase(), testCase.category) << testCase.text;
        EXPECT_EQ(error->path(), testCase.path) << testCase.text;
        // The message is searched as well as the path, because it could repeat content that the
        // path hides.
        const std::string message = error->what();
        EXPECT_EQ(message.find("s3cr3t"), std::string::npos);
        EXPECT_EQ(message.find("a@b"), std::string::npos);
    }
}

TEST(StrictJsonReaderTests, WriterOutputReadsBackToTheSameBytes) {
    // The literal has to be in the writer's form already, as the comparison is by bytes: sorted
    // names, an escaped slash and control character, a raw é, and exponents such as e-07 with two
    // digits.
    const std::string canonical =
        R"({"a":[1,-2,0.25,1e+300,18446744073709551615,"x\/y\u0001é"],"b":{"c":null,"d":true},"e":"")"
        R"(,"f":-9223372036854775808,"g":1.5e-07})";
    EXPECT_EQ(canonicalJson(parseStrictJson(canonical)), canonical);
}

} // namespace
} // namespace tessory::platform
