/*
 * Pins the exact bytes of the canonical JSON writer, since digests are taken over them and one
 * changed byte changes the digest. The tests go from key order through string escapes and UTF-8
 * checks to integers and doubles, then to refusals, appending and the streamed digest. Values are
 * built both as json, which holds its keys sorted, and as ordered_json, which keeps insertion
 * order, so that the writer's own sorting shows. Refusals arrive as CanonicalJsonError, with a
 * case that tells the reason.
 */
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tessory::platform {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Reaches the number writer directly, without a JSON value around it. It appends, so each call
// starts from an empty string.
std::string doubleText(double value) {
    std::string out;
    appendJsonDouble(out, value);
    return out;
}

TEST(CanonicalJsonTests, RecordKernelFormIsCompactSortedAndEscapesSlashes) {
    // Arrays keep their order, [3,1,2], while object keys are sorted at each level. The revision
    // is 2^64 - 1, which fits neither a signed 64-bit integer nor a double exactly, so it has to
    // be written as unsigned.
    const json record = {
        {"updatedAt", 1700000000123LL},
        {"recordID", "consent/one"},
        {"provenance", {{"producer", "foundation"}}},
        {"revision", 18446744073709551615ULL},
        {"payload", {{"b", json::array({3, 1, 2})}, {"a", nullptr}, {"flag", true}, {"text", "ü €"}}},
        {"integrity", {{"digest", "ab"}, {"algorithm", "sha256"}}},
    };
    EXPECT_EQ(canonicalJson(record),
              R"({"integrity":{"algorithm":"sha256","digest":"ab"},)"
              R"("payload":{"a":null,"b":[3,1,2],"flag":true,"text":"ü €"},)"
              R"("provenance":{"producer":"foundation"},"recordID":"consent\/one",)"
              R"("revision":18446744073709551615,"updatedAt":1700000000123})");
}

TEST(CanonicalJsonTests, KeyOrders) {
    struct Case {
        JsonKeyOrder order;
        std::string expected;
    };
    // Needs ordered_json: json would sort the keys on insertion and asGiven would have nothing to
    // show. "a" goes in before "A" on purpose, so a sort that left the folded tie to input order
    // would give "a" first here and "A" first for the json copy below.
    ordered_json credential;
    credential["tokens"] = 1;
    credential["OPENAI_API_KEY"] = 2;
    credential["last_refresh"] = 3;
    credential["auth_mode"] = 4;
    credential["a"] = 5;
    credential["A"] = 6;
    credential["\xc3\xa9"] = 7; // é sorts after every ASCII key in both orders
    credential["Z"] = 8;
    credential["_x"] = 9;
    const std::vector<Case> cases = {
        // Byte order: upper case before "_" before lower case.
        {JsonKeyOrder::utf8Bytes,
         R"({"A":6,"OPENAI_API_KEY":2,"Z":8,"_x":9,"a":5,"auth_mode":4,"last_refresh":3,"tokens":1,"é":7})"},
        // Folded to lower case, "_" sorts before letters; "A" and "a" tie and fall back to bytes.
        {JsonKeyOrder::caseInsensitive,
         R"({"_x":9,"A":6,"a":5,"auth_mode":4,"last_refresh":3,"OPENAI_API_KEY":2,"tokens":1,"Z":8,"é":7})"},
        {JsonKeyOrder::asGiven,
         R"({"tokens":1,"OPENAI_API_KEY":2,"last_refresh":3,"auth_mode":4,"a":5,"A":6,"é":7,"Z":8,"_x":9})"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(canonicalJson(credential, {.keyOrder = testCase.order}), testCase.expected);
    }
    // The same keys in a std::map-backed value give the same bytes for both sorted orders.
    const json unordered = json::parse(credential.dump());
    // Called without options, which must mean utf8Bytes.
    EXPECT_EQ(canonicalJson(unordered), cases[0].expected);
    EXPECT_EQ(canonicalJson(unordered, {.keyOrder = JsonKeyOrder::caseInsensitive}), cases[1].expected);
}

TEST(CanonicalJsonTests, CodexCredentialFileOrderAtEveryDepth) {
    ordered_json file;
    // The inner objects are given out of order too, so sorting only the top level would fail.
    // OPENAI_API_KEY folds to lower case and lands between last_refresh and tokens; byte order
    // would put it first.
    file["tokens"] = {{"refresh_token", "r"},  {"oauth_provenance", {{"issuer", "https://x/"}, {"client_id", "c"}}},
                      {"login_owner_id", "o"}, {"id_token", "i"},
                      {"account_id", "a"},     {"access_token", "t"}};
    file["OPENAI_API_KEY"] = nullptr;
    file["last_refresh"] = "2024-01-01T00:00:00.000Z";
    file["auth_mode"] = "chatgpt";
    EXPECT_EQ(canonicalJson(file, {.keyOrder = JsonKeyOrder::caseInsensitive}),
              R"({"auth_mode":"chatgpt","last_refresh":"2024-01-01T00:00:00.000Z","OPENAI_API_KEY":null,)"
              R"("tokens":{"access_token":"t","account_id":"a","id_token":"i","login_owner_id":"o",)"
              R"("oauth_provenance":{"client_id":"c","issuer":"https:\/\/x\/"},"refresh_token":"r"}})");
}

TEST(CanonicalJsonTests, StringEscapesFollowFoundation) {
    struct Case {
        std::string input;
        std::string escaped;
        std::string unescapedSlash;
    };
    const std::vector<Case> cases = {
        {"a/b", R"("a\/b")", R"("a/b")"},
        {"\"\\", R"("\"\\")", R"("\"\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f\x0b", 4), R"("\u0000\u0001\u001f\u000b")", R"("\u0000\u0001\u001f\u000b")"},
        // DEL, U+2028, U+2029 and non-ASCII text are written raw.
        {"\x7f\xe2\x80\xa8\xe2\x80\xa9", "\"\x7f\xe2\x80\xa8\xe2\x80\xa9\"", "\"\x7f\xe2\x80\xa8\xe2\x80\xa9\""},
        {"\xf0\x9f\x98\x80 \xe4\xb8\xad", "\"\xf0\x9f\x98\x80 \xe4\xb8\xad\"", "\"\xf0\x9f\x98\x80 \xe4\xb8\xad\""},
        {"", R"("")", R"("")"},
    };
    for (const auto& testCase : cases) {
        // Parentheses keep the value a single string; json{...} around one string would build an
        // array holding it.
        EXPECT_EQ(canonicalJson(json(testCase.input)), testCase.escaped);
        EXPECT_EQ(canonicalJson(json(testCase.input), {.escapeSlashes = false}), testCase.unescapedSlash);
        // Keys are escaped the same way.
        EXPECT_EQ(canonicalJson(json{{testCase.input, 1}}), "{" + testCase.escaped + ":1}");
    }
}

TEST(CanonicalJsonTests, EscapesAndUtf8ChecksHoldAtEveryPlaceInALongText) {
    // Long plain runs are passed in words of eight bytes: a byte that needs a
    // look must be found wherever it falls, first, last or across a word's
    // edge, and its neighbours in value must pass untouched.
    struct Case {
        std::string inner;
        std::string escaped;
        std::string unescapedSlash;
    };
    // The plain neighbours sit one value away from a byte that needs escaping: space above 0x1f,
    // "!" and "#" around the quote, "." and "0" around the slash, "[" and "]" around the
    // backslash. A comparison off by one would escape one of them or miss its target.
    const std::vector<Case> cases = {
        {"\"", R"(\")", R"(\")"},
        {"\\", R"(\\)", R"(\\)"},
        {"/", R"(\/)", "/"},
        {std::string(1, '\0'), R"(\u0000)", R"(\u0000)"},
        {"\x1f", R"(\u001f)", R"(\u001f)"},
        {"\n", R"(\n)", R"(\n)"},
        // Neighbours of the escaped bytes are written raw.
        {" !#.0[]", " !#.0[]", " !#.0[]"},
        {"\x7f", "\x7f", "\x7f"},
        {"\xc3\xa9", "\xc3\xa9", "\xc3\xa9"},
        {"\xe2\x82\xac", "\xe2\x82\xac", "\xe2\x82\xac"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    for (const auto& testCase : cases) {
        // Positions 0 to 17 reach each offset within an eight-byte word at least twice. The three
        // bytes of the euro sign at position 6, for example, fall on bytes 6, 7 and 8 and so cross
        // an edge. Before and after add up to 24 bytes, so the text always runs to three words or
        // more.
        for (std::size_t position = 0; position <= 17; ++position) {
            const std::string before(position, 'a');
            const std::string after(24 - position, 'z');
            const std::string text = before + testCase.inner + after;
            EXPECT_EQ(canonicalJson(json(text)), "\"" + before + testCase.escaped + after + "\"")
                << testCase.escaped << " at " << position;
            EXPECT_EQ(canonicalJson(json(text), {.escapeSlashes = false}),
                      "\"" + before + testCase.unescapedSlash + after + "\"")
                << testCase.unescapedSlash << " at " << position;
        }
    }
    for (const std::string invalid : {"\x80", "\xc3", "\xff", "\xe2\x82", "\xed\xa0\x80"}) {
        for (std::size_t position = 0; position <= 17; ++position) {
            // With "z" behind it, a cut sequence meets a byte that is no continuation; without it,
            // below, the text ends first. Those are two different ways to fail.
            const std::string text = std::string(position, 'a') + invalid + std::string(24 - position, 'z');
            EXPECT_THROW((void)canonicalJson(json(text)), CanonicalJsonError) << position;
            // And at the very end of the text.
            EXPECT_THROW((void)canonicalJson(json(std::string(position, 'a') + invalid)), CanonicalJsonError)
                << position;
        }
    }
}

TEST(CanonicalJsonTests, InvalidUtf8IsRefusedInStringsAndKeys) {
    const std::vector<std::string> invalid = {
        "\x80", // lone continuation byte
        "\xc3", // truncated two-byte sequence
        "\xc0\xaf", // overlong "/"
        "\xe0\x80\xaf", // overlong three-byte form
        "\xed\xa0\x80", // UTF-8 encoded surrogate U+D800
        "\xf4\x90\x80\x80", // above U+10FFFF
        "\xf5\x80\x80\x80", // invalid lead byte
        "\xff",
        "ok\xe2\x82", // truncated at the end
    };
    for (const auto& text : invalid) {
        // EXPECT_THROW could not look at the error's case, hence the try block. Building the json
        // value does not check the UTF-8, so the error comes from the writer.
        try {
            (void)canonicalJson(json(text));
            ADD_FAILURE() << "accepted invalid UTF-8";
        } catch (const CanonicalJsonError& error) {
            EXPECT_EQ(error.errorCase(), CanonicalJsonError::Case::invalidUtf8);
        }
        EXPECT_THROW((void)canonicalJson(json{{text, 1}}), CanonicalJsonError);
    }
    // The edges of the valid ranges pass.
    for (const std::string valid : {"\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80",
                                    "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf"}) {
        // These are U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+10000 and U+10FFFF: the ends of the
        // sequence lengths and the two neighbours of the surrogate range, whose first member is
        // refused above.
        EXPECT_EQ(canonicalJson(json(valid)), "\"" + valid + "\"");
    }
}

TEST(CanonicalJsonTests, IntegersAreExact) {
    // The magnitude 2^63 does not fit the signed type, so a writer cannot simply negate the value
    // and print its digits.
    EXPECT_EQ(canonicalJson(json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(canonicalJson(json(std::numeric_limits<std::int64_t>::max())), "9223372036854775807");
    EXPECT_EQ(canonicalJson(json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(canonicalJson(json(0)), "0");
    EXPECT_EQ(canonicalJson(json(-1)), "-1");
}

TEST(CanonicalJsonTests, DoublesUseFoundationsShortestForm) {
    struct Case {
        double value;
        const char* expected;
    };
    // Whole numbers carry no ".0", and negative zero keeps its sign. Plain decimals run from
    // 0.0001 up to 2^53; beyond either end comes an exponent with a sign and at least two digits,
    // so 0.00001 gives 1e-05. 9007199254740994 is the next double after 2^53 and already takes
    // that form.
    const std::vector<Case> cases = {
        {7.0, "7"},
        {-7.0, "-7"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {1.0 / 3.0, "0.3333333333333333"},
        {100.0, "100"},
        {123456.789, "123456.789"},
        {1e15, "1000000000000000"},
        {9007199254740992.0, "9007199254740992"}, // 2^53, the largest in decimal form
        {9007199254740994.0, "9.007199254740994e+15"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {-1.5e-7, "-1.5e-07"},
        {5e-324, "5e-324"},
        {1700000000.5, "1700000000.5"},
        {722592000.123456, "722592000.123456"},
        {1700000000123.0, "1700000000123"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(doubleText(testCase.value), testCase.expected) << testCase.expected;
        EXPECT_EQ(canonicalJson(json(testCase.value)), testCase.expected);
    }
}

TEST(CanonicalJsonTests, DoublesReadBackBitForBit) {
    // The fixed seed gives the same bit patterns on each run, so a failure can be repeated.
    std::mt19937_64 generator(20240601);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        double value;
        const std::uint64_t bits = generator();
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        // Patterns whose exponent bits are all set are infinities or NaN, about one in 2048, and
        // have no JSON form.
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = doubleText(value);
        double parsed = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
        ASSERT_EQ(result.ec, std::errc{}) << text;
        // The whole text must be consumed; from_chars would otherwise stop at the first character
        // it cannot use and still report success.
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        // Compares bytes because == would take -0.0 and 0.0 as equal and hide a lost sign.
        EXPECT_EQ(std::memcmp(&parsed, &value, sizeof value), 0) << text;
    }
}

TEST(CanonicalJsonTests, UnwritableValuesAreRefusedWithoutPartialOutput) {
    struct Case {
        json value;
        CanonicalJsonError::Case kind;
    };
    json deep = json::array();
    for (std::size_t depth = 0; depth < kMaximumWriteDepth + 1; ++depth) {
        // Each round wraps the nest in one more array, starting from an empty one, so the result
        // has kMaximumWriteDepth + 2 levels. Moving avoids copying the whole nest each time.
        deep = json::array({std::move(deep)});
    }
    const std::vector<Case> cases = {
        {json(std::numeric_limits<double>::quiet_NaN()), CanonicalJsonError::Case::nonFiniteNumber},
        {json{{"a", {1, std::numeric_limits<double>::infinity()}}}, CanonicalJsonError::Case::nonFiniteNumber},
        {json(-std::numeric_limits<double>::infinity()), CanonicalJsonError::Case::nonFiniteNumber},
        {json::binary({1, 2}), CanonicalJsonError::Case::unsupportedValue},
        {json(json::value_t::discarded), CanonicalJsonError::Case::unsupportedValue},
        {deep, CanonicalJsonError::Case::tooDeep},
    };
    for (const auto& testCase : cases) {
        // The buffer starts non-empty to show that a failed call leaves the caller's text alone.
        // The infinity inside "a" is met only after the object, the key and the 1, when output may
        // already have begun.
        std::string buffer = "kept";
        try {
            appendCanonicalJson(buffer, testCase.value);
            ADD_FAILURE() << "accepted an unwritable value";
        } catch (const CanonicalJsonError& error) {
            EXPECT_EQ(error.errorCase(), testCase.kind);
        }
        EXPECT_EQ(buffer, "kept");
    }
}

TEST(CanonicalJsonTests, AppendReusesTheCallersBuffer) {
    std::string buffer = "[";
    appendCanonicalJson(buffer, json{{"k", "v"}});
    buffer += ',';
    // Nothing is put between two appended values: the comma above is the caller's, and [] and {}
    // end up side by side.
    appendCanonicalJson(buffer, json::array());
    appendCanonicalJson(buffer, json::object());
    EXPECT_EQ(buffer, R"([{"k":"v"},[]{})");
}

TEST(CanonicalJsonTests, EqualValuesGiveEqualBytesWhateverTheBuildOrder) {
    // Both levels are built in opposite orders, so equal bytes need sorting inside "b" as well.
    ordered_json first;
    first["b"] = {{"y", 1}, {"x", 2}};
    first["a"] = 0;
    ordered_json second;
    second["a"] = 0;
    second["b"] = {{"x", 2}, {"y", 1}};
    EXPECT_EQ(canonicalJson(first), canonicalJson(second));
    EXPECT_EQ(canonicalJson(first), R"({"a":0,"b":{"x":2,"y":1}})");
    EXPECT_EQ(canonicalJsonBytes(first), toBytes(R"({"a":0,"b":{"x":2,"y":1}})"));
}

// The streamed digest hands the writer's output over in chunks; a value that
// spans many chunks, with sorted and unsorted objects, strings that cross a
// chunk's end and nesting, must give exactly the digest of the whole bytes.
TEST(CanonicalJsonTests, StreamedDigestEqualsTheDigestOfTheWholeBytes) {
    ordered_json large = ordered_json::array();
    for (int index = 0; index < 400; ++index) {
        ordered_json record;
        // The strings grow from 700 to 1897 bytes, about 519,000 in all, and the step of 3 keeps
        // shifting where a chunk's end falls within a record.
        record["z"] = std::string(static_cast<std::size_t>(700 + index * 3), static_cast<char>('a' + index % 26));
        // Halves mix both number forms: index 3 gives -1.5, index 2 gives -1.
        record["A"] = {{"y", index}, {"x", -index * 0.5}, {"path", "/a/b"}};
        record["m"] = ordered_json::array({nullptr, true, "\u00e9\n"});
        large.push_back(record);
    }
    const std::vector<ordered_json> values = {ordered_json::object(), ordered_json("text"), ordered_json(7), large};
    for (const auto& value : values) {
        for (const auto order : {JsonKeyOrder::utf8Bytes, JsonKeyOrder::caseInsensitive, JsonKeyOrder::asGiven}) {
            const CanonicalJsonOptions options{.keyOrder = order};
            EXPECT_EQ(canonicalJsonSha256(value, options), sha256(canonicalJson(value, options)));
            const json unordered = value;
            // The json copy holds its keys sorted, so under asGiven its bytes differ from those of
            // the ordered value. Each is therefore compared with its own text.
            EXPECT_EQ(canonicalJsonSha256(unordered, options), sha256(canonicalJson(unordered, options)));
        }
    }
    // The streamed path must throw as well, not return the digest of the part written so far.
    EXPECT_THROW(canonicalJsonSha256(json(std::numeric_limits<double>::infinity())), CanonicalJsonError);
}

} // namespace
} // namespace tessory::platform
