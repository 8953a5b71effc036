/*
 * Checks the account input validators for email, display name and identifier against tables of
 * inputs. Each test passes its rows, one validator and the error case for refusals to
 * expectInputCases, which compares the returned text exactly. Many rows come in pairs on either
 * side of a limit, so that a row fails for one reason alone.
 */
#include "TessoryUserAccounts/input/AccountInput.hpp"

#include "TessoryUserAccounts/errors/AccountError.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessory::useraccounts {
namespace {

using tessory::testing::errorOf;

// A row whose two strings are equal also asserts that the validator changes nothing.
struct InputCase {
    std::string text;
    std::optional<std::string> expected; // nothing: refused
};

// When `validate` throws, the assignment never happens and `result` stays empty, which is what a
// refused row expects. EXPECT rather than ASSERT lets the remaining rows run, and the printed text
// tells which one failed.
void expectInputCases(const std::vector<InputCase>& cases, std::string (*validate)(std::string_view),
                      AccountErrorCase refusal) {
    for (const auto& testCase : cases) {
        std::optional<std::string> result;
        const auto error = errorOf<AccountError>([&] { result = validate(testCase.text); });
        EXPECT_EQ(result, testCase.expected) << "\"" << testCase.text << "\"";
        if (error) {
            EXPECT_EQ(error->errorCase(), refusal);
        }
    }
}

// Repeats a whole byte sequence, which the std::string fill constructor cannot do for multi-byte
// characters. A count of 0 gives an empty string.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) text += piece;
    return text;
}

TEST(AccountInputTests, EmailKeepsTheLocalPartAndLowerCasesTheDomain) {
    const std::string local64 = std::string(64, 'a');
    // One more byte makes a label too long, as the row with "b.io" shows; the whole address is
    // then far below 254 bytes, so the label limit alone is tested.
    const std::string label63 = std::string(63, 'b');
    // 64 + 1 + 63 + 1 + 63 + 1 + 61 = 254 bytes.
    const std::string longest = local64 + "@" + label63 + "." + label63 + "." + std::string(61, 'c');
    ASSERT_EQ(longest.size(), 254u);
    // In the 255-byte row the last label grows to just 62 bytes, so the total length is the sole
    // reason to refuse. The KELVIN SIGN row passes while another non-ASCII letter is refused, so
    // the domain must be lower-cased before it is checked for ASCII.
    expectInputCases(
        {
            {"  Mixed.Case@Example.COM\n", "Mixed.Case@example.com"},
            {longest, longest},
            {longest + "c", std::nullopt}, // 255 bytes
            {local64 + "@x.io", local64 + "@x.io"},
            {local64 + "a@x.io", std::nullopt},
            {"a@" + label63 + ".io", "a@" + label63 + ".io"},
            {"a@" + label63 + "b.io", std::nullopt},
            {"a@localhost", std::nullopt}, // one label
            {"a@example.com.", std::nullopt}, // empty last label
            {"a@@example.com", std::nullopt},
            {"a@b@example.com", std::nullopt},
            {"@example.com", std::nullopt},
            {"a@", std::nullopt},
            {".a@example.com", std::nullopt},
            {"a.@example.com", std::nullopt},
            {"a..b@example.com", std::nullopt},
            {"a.b.c@example.com", "a.b.c@example.com"},
            {"o'n+tag/x=y?z^_`{|}~!#$%&*-@example.com", "o'n+tag/x=y?z^_`{|}~!#$%&*-@example.com"},
            {"a\"b@example.com", std::nullopt},
            {"\xc3\xa9@example.com", std::nullopt}, // a non-ASCII local part
            {"a@-example.com", std::nullopt},
            {"a@example-.com", std::nullopt},
            {"a@ex_ample.com", std::nullopt},
            {"a@b\xc3\xbc.com", std::nullopt}, // a non-ASCII letter in the domain
            {"a@123.456", "a@123.456"},
            {"a b@example.com", std::nullopt},
            {"a@exa\tmple.com", std::nullopt},
            {"a@\xe2\x84\xaa.com", "a@k.com"}, // KELVIN SIGN lower-cases to k
            {"a@example.com\xe2\x80\x8b", std::nullopt}, // a trailing format character is not trimmed
            {"", std::nullopt},
            {"\xff@example.com", std::nullopt},
        },
        AccountInput::email, AccountErrorCase::invalidEmail);
}

TEST(AccountInputTests, DisplayNameCountsCharactersBeforeTrimmingAndKeepsTheSpaces) {
    // Five code points in 4 + 3 + 4 + 3 + 4 = 18 bytes. Thirty of them make 540 bytes and 150 code
    // points yet pass the limit of 30, so the validator must count user-perceived characters.
    const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"; // one character
    // The literal before "B" is split because B is a hex digit and would otherwise extend the \x8c
    // escape. The last row has 1 + 2100 * 2 = 4201 bytes in one character, so it needs a byte
    // limit besides the character limit.
    expectInputCases(
        {
            {std::string(30, 'n'), std::string(30, 'n')},
            {std::string(31, 'n'), std::nullopt},
            {std::string(30, 'n') + " ", std::nullopt}, // 31 characters although 30 after trimming
            {" Ada ", " Ada "},
            {"   ", std::nullopt},
            {"", std::nullopt},
            {family, family},
            {repeated(family, 30), repeated(family, 30)},
            {"Ada\xe2\x80\x8c" "B", "Ada\xe2\x80\x8c" "B"}, // ZERO WIDTH NON-JOINER is allowed
            {"Ada\xe2\x80\xae", std::nullopt}, // U+202E
            {"Ada\xe2\x80\xa8", std::nullopt}, // U+2028
            {"Ada\xe2\x81\xa6", std::nullopt}, // U+2066
            {"Ada\xd8\x9c", std::nullopt}, // U+061C
            {"Ada\xe2\x80\x8b", std::nullopt}, // U+200B, a format character
            {"Ada\tB", std::nullopt},
            {"\xe5\xbc\xa0\xe4\xb8\x89", "\xe5\xbc\xa0\xe4\xb8\x89"},
            {"e" + repeated("\xcc\x81", 2100), std::nullopt}, // one character, over 4096 bytes
        },
        AccountInput::displayName, AccountErrorCase::invalidDisplayName);
}

TEST(AccountInputTests, IdentifierTakesLettersMarksNumbersHyphenAndUnderscore) {
    // Unlike the email, an identifier is not trimmed: a leading space is refused. The row with e
    // and a combining accent expects the same three bytes back, so the text must not be composed
    // into a single letter.
    expectInputCases(
        {
            {std::string(128, 'a'), std::string(128, 'a')},
            {std::string(129, 'a'), std::nullopt},
            {"qv_0123-abc", "qv_0123-abc"},
            {"\xe7\x94\xa8\xe6\x88\xb7\xd9\xa3", "\xe7\x94\xa8\xe6\x88\xb7\xd9\xa3"}, // CJK letters, an Arabic-Indic digit
            {"e\xcc\x81", "e\xcc\x81"}, // a mark
            {"a.b", std::nullopt},
            {"a b", std::nullopt},
            {" a", std::nullopt},
            {"", std::nullopt},
        },
        AccountInput::identifier, AccountErrorCase::invalidIdentifier);
}

} // namespace
} // namespace tessory::useraccounts
