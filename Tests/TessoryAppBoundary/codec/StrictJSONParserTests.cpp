/*
 * Checks that the strict JSON parser accepts exactly the documents the grammar allows and turns
 * them into a value tree that keeps what was written. Accepted documents are walked through
 * member(), asArray(), asObject() and the scalar accessors, which hand back pointers into the
 * tree. Refused documents go through one helper that demands the same error for each of them.
 * Repeated names and nesting depth get tests of their own, since the grammar alone does not rule
 * them out.
 */
#include "TessoryAppBoundary/base/BoundaryError.hpp"
#include "TessoryAppBoundary/codec/StrictJSONParser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::boundary {
namespace {

StrictJSONValue parse(std::string_view document) { return StrictJSONParser::parseDocument(document); }

// A refusal carries the payload field and no count, whatever the cause, so callers cannot tell a
// bad escape from excessive nesting. An exception of another type is not caught here and fails the
// test.
void expectRefused(std::string_view document) {
    try {
        parse(document);
        // The excerpt is cut to 80 bytes because some documents below are up to a mebibyte long.
        ADD_FAILURE() << "accepted: " << document.substr(0, 80);
    } catch (const BoundaryError& error) {
        EXPECT_EQ(error, BoundaryError(BoundaryErrorCategory::payloadMalformed, BoundaryField::payload))
            << document.substr(0, 80);
    }
}

TEST(StrictJSONParserTests, AcceptsWhiteSpaceWhereverTheGrammarAllowsIt) {
    const auto value = parse(" \t\r\n{ \"a\" \t:\r\n[ 1 ,\t\"x\" , true,false ,null ] , \"b\":{}\n}\r\n");
    const auto* a = value.member("a");
    // The ASSERT checks end the test before a null pointer would be dereferenced further down.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->asArray(), nullptr);
    const auto& elements = *a->asArray();
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(*elements[0].numberLiteral(), "1");
    EXPECT_EQ(*elements[1].asString(), "x");
    EXPECT_TRUE(*elements[2].asBoolean());
    EXPECT_FALSE(*elements[3].asBoolean());
    EXPECT_TRUE(elements[4].isNull());
    ASSERT_NE(value.member("b"), nullptr);
    EXPECT_TRUE(value.member("b")->asObject()->empty());
    EXPECT_TRUE(parse("[]").asArray()->empty());
}

TEST(StrictJSONParserTests, NumbersKeepTheirLiteralText) {
    // Converting to a double would lose these spellings: 1.50 would become 1.5, -0 and 0 would
    // compare equal, and the 30-digit integer would be rounded.
    for (const auto* literal : {"0", "-0", "1.50", "1E+2", "-1e-0", "123456789012345678901234567890", "0.0e0"}) {
        // The document is a temporary that is gone once this statement ends, so the parsed value
        // has to own the literal text that the next line reads.
        const auto value = parse(std::string("[") + literal + "]");
        EXPECT_EQ(*value.asArray()->front().numberLiteral(), literal);
    }
}

TEST(StrictJSONParserTests, RefusesEveryDeviationFromTheGrammar) {
    // Two entries depend on C++ literal rules. The text with an embedded NUL passes its length, 6,
    // because construction from a plain pointer would stop at the NUL. The no-break space before 1
    // is written as two adjacent literals, because a hex escape swallows every hex digit after it
    // and would take the 1 as well. Among the bad UTF-8 entries are an overlong form, an encoded
    // surrogate and a code point above U+10FFFF.
    const std::vector<std::string> refused = {
        "",
        " \n\t",
        "01",
        "-01",
        "1.",
        ".5",
        "+1",
        "-",
        "1e",
        "1E+",
        "1.e3",
        "- 1",
        "0x10",
        "{\"a\":1,}",
        "[1,]",
        "[,1]",
        "{\"a\" 1}",
        "{a:1}",
        "{1:1}",
        "{\"a\":1}{",
        "1 2",
        "[1]]",
        "TRUE",
        "False",
        "nul",
        "truex",
        "[truex]",
        "{\"a\":true1}",
        "\"tab\there\"",
        "\"line\nbreak\"",
        std::string("\"nul\0\"", 6),
        "\"\\x\"",
        "\"\\",
        "\"open",
        "\"\\uDC00\"",
        "\"\\uD800\"",
        "\"\\uD800\\u0041\"",
        "\"\\uD800x\"",
        "\"\\u12G4\"",
        "\"\\u12\"",
        "[1 /*c*/]",
        "// c\n1",
        "\xC2\xA0"
        "1",
        "[1,\xC2\xA0 2]",
        "\xEF\xBB\xBF{}", // a byte-order mark is not white space
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xff\"", // not UTF-8
        "[",
        "{",
        "{\"a\"",
        "{\"a\":",
        "[1,",
        "\"",
    };
    for (const auto& document : refused) expectRefused(document);
}

TEST(StrictJSONParserTests, DecodesEscapesAndKeepsOtherScalars) {
    // The raw string passes the backslashes through to the parser, so JSON escapes are decoded
    // there and not by the C++ compiler.
    const auto value = parse(R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u4e2d", "\ud83d\ude00", "\u0000", "é\u007f"])");
    const auto& elements = *value.asArray();
    EXPECT_EQ(*elements[0].asString(), "\"\\/\b\f\n\r\t");
    EXPECT_EQ(*elements[1].asString(), "A\u00e9\u4e2d");
    // The surrogate pair D83D DE00 joins to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    EXPECT_EQ(*elements[2].asString(), "\U0001F600");
    // The length is given explicitly because a literal holding only a NUL would compare as an
    // empty string.
    EXPECT_EQ(*elements[3].asString(), std::string(1, '\0'));
    EXPECT_EQ(*elements[4].asString(), "\u00e9\x7f");
}

TEST(StrictJSONParserTests, RefusesRepeatedMemberNamesUnderCanonicalEquivalence) {
    expectRefused(R"({"a":1,"a":2})");
    expectRefused(R"({"ab":1,"\u0061b":2})");
    // Precomposed and decomposed e-acute, and the Kelvin sign against "K".
    expectRefused("{\"caf\u00e9\":1,\"cafe\u0301\":2}");
    expectRefused("{\"K\":1,\"\u212A\":2}");
    // Past the linear search, the hash set must catch the same.
    std::string large = "{";
    // Builds members k0 to k39 and leaves a trailing comma, so each use below must append one more
    // member and the closing brace.
    for (int index = 0; index < 40; ++index) large += "\"k" + std::to_string(index) + "\":0,";
    expectRefused(large + "\"k7\":1}");
    expectRefused(large + "\"caf\u00e9\":1,\"cafe\u0301\":2}");
    // The control case: the same 40 members with a new name are accepted, so the two refusals
    // above come from the repeated names.
    EXPECT_NO_THROW(parse(large + "\"last\":1}"));
    // The same name in sibling objects is fine.
    EXPECT_NO_THROW(parse(R"([{"a":1},{"a":2}])"));
    // A nested object may reuse the name of the member that holds it.
    EXPECT_NO_THROW(parse(R"({"a":{"a":{"a":1}}})"));
}

// The objects open at once share one stack of members: each must still keep
// exactly its own, in the document's order, and find a repeated name only
// among its own.
TEST(StrictJSONParserTests, NestedObjectsKeepTheirOwnMembers) {
    const auto names = [](const StrictJSONValue& object) {
        std::vector<std::string> result;
        for (const auto& member : *object.asObject()) result.push_back(member.name);
        return result;
    };
    // Names recur across levels here: "a", "b", "c" and "d" each appear both in the outer object
    // and inside a nested one, and no repeat may be reported.
    const auto value = parse(R"({"a":{"b":1,"c":{"d":"x"}},"b":[{"a":2},{"b":{"e":null}}],"c":"y","d":{}})");
    EXPECT_EQ(names(value), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(names(*value.member("a")), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(*value.member("a")->member("c")->member("d")->asString(), "x");
    EXPECT_EQ(value.member("b")->asArray()->size(), 2u);
    EXPECT_EQ(names((*value.member("b")->asArray())[1]), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(value.member("b")->asArray()->at(1).member("b")->member("e")->isNull());
    EXPECT_EQ(*value.member("c")->asString(), "y");
    EXPECT_TRUE(value.member("d")->asObject()->empty());

    // A name repeated after a nested object is still the outer object's repeat.
    expectRefused(R"({"a":{"b":1},"a":2})");
    // The inner "a" under "c" is allowed although the outer object already has an "a"; only the
    // second outer "c" makes this document fail.
    expectRefused(R"({"a":[{"b":1}],"c":{"a":1},"c":3})");
    // Past the linear search too, with a nested object holding later names.
    std::string large = "{\"k0\":{\"k1\":0,\"k2\":0}";
    // The first member already holds k1 and k2 inside, and each later one holds a k0, so a search
    // that looked into nested objects would report a false repeat. The outer object ends up with 1
    // + 39 = 40 members.
    for (int index = 1; index < 40; ++index) large += ",\"k" + std::to_string(index) + "\":{\"k0\":0}";
    EXPECT_EQ(parse(large + "}").asObject()->size(), 40u);
    expectRefused(large + ",\"k3\":1}");
}

TEST(StrictJSONParserTests, LooksUpMembersUnderCanonicalEquivalence) {
    // The name is stored decomposed, as "e" plus a combining accent, and looked up precomposed.
    // Dropping the accent gives a different name, so "cafe" finds nothing.
    const auto value = parse("{\"cafe\u0301\":1}");
    ASSERT_NE(value.member("caf\u00e9"), nullptr);
    EXPECT_EQ(value.member("cafe"), nullptr);
    EXPECT_EQ(parse("{\"\u212Aey\":1}").member("Key") != nullptr, true);
}

TEST(StrictJSONParserTests, DeepNestingIsBoundedNotFatal) {
    const auto depth = StrictJSONParser::maximumNestingDepth;
    // The limit itself is allowed. Both this document and the next are properly closed, so depth
    // is the only thing that separates them.
    EXPECT_NO_THROW(parse(std::string(depth, '[') + std::string(depth, ']')));
    expectRefused(std::string(depth + 1, '[') + std::string(depth + 1, ']'));
    // Far deeper than any stack allows, in one cap-sized document and beyond.
    expectRefused(std::string(16384, '['));
    expectRefused(std::string(1 << 20, '{'));
    expectRefused(std::string(200000, '[') + "1" + std::string(200000, ']'));
    std::string mixed;
    // Each round opens an object and an array, which makes 2 * (depth + 1) levels in all.
    for (std::size_t index = 0; index <= depth; ++index) mixed += "{\"a\":[";
    expectRefused(mixed);
}

TEST(StrictJSONParserTests, ObjectsCompareAsUnorderedMaps) {
    EXPECT_EQ(parse(R"({"a":1,"b":[true,null]})"), parse(R"({"b":[true,null],"a":1})"));
    // Numbers compare by their literal text, so 1 and 1.0 differ although they are equal in value.
    EXPECT_NE(parse(R"({"a":1})"), parse(R"({"a":1.0})"));
    EXPECT_NE(parse(R"({"a":1})"), parse(R"({"a":1,"b":1})"));
    EXPECT_NE(parse("[1,2]"), parse("[2,1]"));
}

} // namespace
} // namespace tessory::boundary
