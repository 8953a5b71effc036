/*
 * Checks the tokenizer on single tokens: how far a read goes, what it yields and which fault it
 * names. Each table row gets a fresh JsonTokenizer, one call to readNumber or readString, and a
 * look at the output arguments. Apart from the number's sign, those outputs are compared only when
 * the read succeeds.
 */
#include "TessoryPlatform/json/JsonTokenizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::platform {
namespace {

// Both strict readers rely on where a token stops and which fault it reports:
// the platform reader turns `utf8` into its own category, and what follows a
// number is judged by the enclosing container.
TEST(JsonTokenizerTests, NumberTokensStopWhereTheGrammarEnds) {
    // On a fault only negative is compared, so the other expected values in those rows have no
    // effect.
    struct Case {
        std::string text;
        JsonTokenFault fault;
        std::string token;
        std::string integerDigits;
        bool negative;
        bool integral;
    };
    // A leading zero ends the integer part, so 01 gives the token 0 and leaves 1 unread. A point
    // or an exponent without digits after it is a syntax fault and does not yield a shorter token.
    const std::vector<Case> cases = {
        {"0", JsonTokenFault::none, "0", "0", false, true},
        {"01", JsonTokenFault::none, "0", "0", false, true},
        {"-0,", JsonTokenFault::none, "-0", "0", true, true},
        {"123]", JsonTokenFault::none, "123", "123", false, true},
        {"-12.50e+3 ", JsonTokenFault::none, "-12.50e+3", "12", true, false},
        {"1E9}", JsonTokenFault::none, "1E9", "1", false, false},
        {"-", JsonTokenFault::syntax, "", "", true, true},
        {"-a", JsonTokenFault::syntax, "", "", true, true},
        {"1.", JsonTokenFault::syntax, "", "", false, true},
        {"1.e3", JsonTokenFault::syntax, "", "", false, true},
        {"1e", JsonTokenFault::syntax, "", "", false, false},
        {"1e+", JsonTokenFault::syntax, "", "", false, false},
        {".5", JsonTokenFault::syntax, "", "", false, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        JsonTokenizer tokens(testCase.text);
        JsonNumberToken token;
        ASSERT_EQ(tokens.readNumber(token), testCase.fault);
        // The sign is checked on failures too: a lone minus must already have set it when the
        // missing digit is found.
        EXPECT_EQ(token.negative, testCase.negative);
        if (testCase.fault == JsonTokenFault::none) {
            EXPECT_EQ(token.text, testCase.token);
            EXPECT_EQ(token.integerDigits, testCase.integerDigits);
            EXPECT_EQ(token.integral, testCase.integral);
            // What is left must begin right after the token, so 123] leaves the bracket for the
            // caller.
            EXPECT_EQ(tokens.remaining(), std::string_view(testCase.text).substr(testCase.token.size()));
        }
    }
}

TEST(JsonTokenizerTests, StringsDecodeExactlyAndNameTheirFault) {
    struct Case {
        std::string text;
        JsonTokenFault fault;
        std::string decoded;
        bool ascii;
    };
    const std::vector<Case> cases = {
        {R"("plain")", JsonTokenFault::none, "plain", true},
        {R"("a\"b\\c\/d\b\f\n\r\t")", JsonTokenFault::none, "a\"b\\c/d\b\f\n\r\t", true},
        {R"("\u0041\u00e9")", JsonTokenFault::none, "A\xC3\xA9", false},
        {R"("\ud83d\ude00")", JsonTokenFault::none, "\xF0\x9F\x98\x80", false},
        {"\"caf\xC3\xA9\"", JsonTokenFault::none, "caf\xC3\xA9", false},
        {R"("\u0000")", JsonTokenFault::none, std::string(1, '\0'), true},
        {"\"cut", JsonTokenFault::syntax, "", true},
        {"\"tab\there\"", JsonTokenFault::syntax, "", true},
        {R"("\x")", JsonTokenFault::syntax, "", true},
        {R"("\u12")", JsonTokenFault::syntax, "", true},
        {R"("\udc00")", JsonTokenFault::syntax, "", true},
        {R"("\ud800")", JsonTokenFault::syntax, "", true},
        {R"("\ud800\u0041")", JsonTokenFault::syntax, "", true},
        {"\"\xC3\"", JsonTokenFault::utf8, "", true},
        {"\"\xED\xA0\x80\"", JsonTokenFault::utf8, "", true}, // an encoded surrogate
        {"\"\xC0\xAF\"", JsonTokenFault::utf8, "", true}, // an overlong form
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        JsonTokenizer tokens(testCase.text);
        std::string decoded;
        // Starts as false, so a read that never set the flag would fail the rows that expect true.
        bool ascii = false;
        ASSERT_EQ(tokens.readString(decoded, ascii), testCase.fault);
        if (testCase.fault == JsonTokenFault::none) {
            EXPECT_EQ(decoded, testCase.decoded);
            EXPECT_EQ(ascii, testCase.ascii);
            // The closing quote belongs to the token, so nothing may be left after it.
            EXPECT_TRUE(tokens.atEnd());
        }
    }
}

} // namespace
} // namespace tessory::platform
