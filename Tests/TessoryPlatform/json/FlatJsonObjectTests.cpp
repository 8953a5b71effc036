// The quick flat reader: it reads the canonical one-level objects this program
// writes, and gives nullopt for anything else, valid JSON or not, so the
// strict reader decides. It must never accept a text the strict reader refuses.

#include "TessoryPlatform/json/FlatJsonObject.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace tessory::platform {
namespace {

TEST(FlatJsonObjectTests, ReadsTheCanonicalFormAsTheStrictReaderDoes) {
    const std::string text =
        R"({"a":"x\/y","b":-42,"c":true,"d":false,"e":0,"f":9223372036854775807,"g":-9223372036854775808,"h":""})";
    const auto flat = FlatJsonObject::scan(text);
    ASSERT_TRUE(flat);
    const auto strict = parseStrictJson(text);
    EXPECT_EQ(flat->string("a"), strict["a"].get<std::string>());
    EXPECT_EQ(flat->string("a"), "x/y");
    EXPECT_EQ(flat->integer("b"), -42);
    EXPECT_EQ(flat->boolean("c"), true);
    EXPECT_EQ(flat->boolean("d"), false);
    EXPECT_EQ(flat->integer("e"), 0);
    EXPECT_EQ(flat->integer("f"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(flat->integer("g"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(flat->string("h"), "");
    // A member of another kind, or none, reads as nothing.
    EXPECT_EQ(flat->integer("a"), std::nullopt);
    EXPECT_EQ(flat->string("b"), std::nullopt);
    EXPECT_EQ(flat->boolean("missing"), std::nullopt);
    EXPECT_FALSE(flat->contains("missing"));

    constexpr std::array<std::string_view, 8> all{"a", "b", "c", "d", "e", "f", "g", "h"};
    constexpr std::array<std::string_view, 2> some{"a", "b"};
    EXPECT_TRUE(flat->namesWithin(all));
    EXPECT_FALSE(flat->namesWithin(some));
    EXPECT_TRUE(FlatJsonObject::scan("{}"));
}

TEST(FlatJsonObjectTests, LeavesEverythingElseToTheStrictReader) {
    const char* const texts[] = {
        // Valid JSON in another form.
        R"({ "a":1})",
        R"({"a": 1})",
        R"({"a":1} )",
        R"({"a":"\n"})",
        R"({"a":"\u0041"})",
        R"({"\/a":1})",
        R"({"a":"é"})",
        R"({"a":1.5})",
        R"({"a":1e3})",
        R"({"a":-0})",
        R"({"a":null})",
        R"({"a":[]})",
        R"({"a":{}})",
        R"({"a":9223372036854775808})",
        R"({"a":-9223372036854775809})",
        R"({"a":18446744073709551616})",
        R"([1])",
        R"("text")",
        R"(1)",
        // Not JSON.
        "",
        "{",
        "}",
        R"({"a":1,})",
        R"({"a":1 )",
        R"({"a":01})",
        R"({"a":-})",
        R"({"a":tru})",
        R"({"a":truex})",
        R"({"a"1})",
        R"({"a":"x)",
        R"({"a":"x\"})",
        R"({"a":1}{})",
        R"({"a":1,"a":2})",
        "{\"a\":\"\x01\"}",
        "\xEF\xBB\xBF{}",
        R"({a:1})",
        R"({"a":'x'})",
    };
    for (const std::string_view text : texts) EXPECT_FALSE(FlatJsonObject::scan(text)) << text;
    EXPECT_FALSE(FlatJsonObject::scan(R"({"a":1,"b":2,"c":3})", 2)) << "more members than allowed";
    EXPECT_TRUE(FlatJsonObject::scan(R"({"a":1,"b":2})", 2));
}

// Long strings are read many bytes at a time: an escaped slash, and a byte
// the quick read refuses, at every place of a long string read as the strict
// reader reads it, or are left to it; a string read into a reused buffer
// reads the same.
TEST(FlatJsonObjectTests, LongStringsReadAtEveryPlaceAsTheStrictReaderDoes) {
    std::string reused = "left over from an earlier, longer read of another string";
    for (std::size_t length = 0; length < 70; ++length) {
        const std::string plain(length, 'q');
        for (std::size_t place = 0; place <= length; ++place) {
            std::string escaped = plain;
            escaped.insert(place, "\\/");
            // Escapes one after another, across the places the read takes sixteen bytes at a time.
            std::string crowded = escaped;
            for (int repeat = 0; repeat < 12; ++repeat) crowded.insert(place, repeat % 3 == 0 ? "q\\/" : "\\/");
            for (const auto& value : {escaped, escaped + "\\/\\/" + plain, crowded}) {
                const std::string text = R"({"a":")" + value + R"(","b":1})";
                const auto flat = FlatJsonObject::scan(text);
                ASSERT_TRUE(flat) << text;
                const auto expected = parseStrictJson(text)["a"].get<std::string>();
                EXPECT_EQ(flat->string("a"), expected) << text;
                ASSERT_TRUE(flat->stringInto("a", reused));
                EXPECT_EQ(reused, expected);
            }
            // A backslash not followed by a slash, at every place too ("\\/" is an escaped backslash, then a slash).
            for (const char* refused : {"\x01", "\x1f", "\x7f", "\xc3\xa9", "\"", "\\n", "\\\\/", "\\u002f", "\\/\\q"}) {
                std::string value = plain;
                value.insert(place, refused);
                EXPECT_FALSE(FlatJsonObject::scan(R"({"a":")" + value + R"("})")) << value;
            }
        }
    }
    const auto flat = FlatJsonObject::scan(R"({"a":1})");
    ASSERT_TRUE(flat);
    EXPECT_FALSE(flat->stringInto("a", reused)) << "a member of another kind";
    EXPECT_FALSE(flat->stringInto("missing", reused));
}

} // namespace
} // namespace tessory::platform
