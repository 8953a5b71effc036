#include "TessoryFoundation/records/CredentialJSONDocument.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tessory::foundation {
namespace {

using CredentialJSONDocumentCase = CredentialJSONError::Case;

std::optional<CredentialJSONDocumentCase> refusal(const std::string& text, std::int64_t cap = CredentialJSONDocument::maximumBytes,
                            bool copied = false) {
    try {
        (void)CredentialJSONDocument::decode(text, cap, copied);
        return std::nullopt;
    } catch (const CredentialJSONError& error) {
        return error.errorCase();
    }
}

std::string nested(int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST(CredentialJSONDocumentTests, SizeCapCountsTheWholeText) {
    const std::string body = R"({"a":1})";
    EXPECT_EQ(refusal(body, static_cast<std::int64_t>(body.size())), std::nullopt);
    EXPECT_EQ(refusal(body + " ", static_cast<std::int64_t>(body.size())), CredentialJSONDocumentCase::tooLarge);
    EXPECT_EQ(refusal("```json\n" + body + "\n```", static_cast<std::int64_t>(body.size())), CredentialJSONDocumentCase::tooLarge);
    EXPECT_EQ(refusal("{{{{ not json", 3), CredentialJSONDocumentCase::tooLarge) << "size comes before syntax";
    EXPECT_EQ(refusal("[]", -1), CredentialJSONDocumentCase::tooLarge);
}

TEST(CredentialJSONDocumentTests, StructuralRefusals) {
    const struct {
        std::string text;
        std::optional<CredentialJSONDocumentCase> expected;
    } cases[] = {
        {R"({"a":1,"a":2})", CredentialJSONDocumentCase::duplicateKey},
        {R"({"a":1,"\u0061":2})", CredentialJSONDocumentCase::duplicateKey},
        {"{\"e\\u0301\":1,\"\xC3\xA9\":2}", CredentialJSONDocumentCase::duplicateKey}, // canonically equivalent names
        {R"({"a":1,"b":2,"c":3,"b":4})", CredentialJSONDocumentCase::duplicateKey}, // an earlier name after ascending ones
        {R"({"a":1,"b":2,"c":3,"d":{"c":1,"d":2}})", std::nullopt},
        {R"({"x":{"a":1},"y":{"a":1}})", std::nullopt},
        {R"([1 2])", CredentialJSONDocumentCase::invalidSyntax},
        {R"([1,])", CredentialJSONDocumentCase::invalidSyntax},
        {R"({"a":1,})", CredentialJSONDocumentCase::invalidSyntax},
        {R"({"a" 1})", CredentialJSONDocumentCase::invalidSyntax},
        {R"({"a":"open)", CredentialJSONDocumentCase::invalidSyntax},
        {R"("top-level string")", CredentialJSONDocumentCase::invalidSyntax},
        {"42", CredentialJSONDocumentCase::invalidSyntax},
        {"[ture]", CredentialJSONDocumentCase::invalidSyntax},
        {"[1] x", CredentialJSONDocumentCase::invalidSyntax},
        {"", CredentialJSONDocumentCase::invalidSyntax},
        {nested(16), std::nullopt},
        {nested(17), CredentialJSONDocumentCase::tooDeep},
        {std::string(16, '[') + std::string(16, ']'), std::nullopt},
        {R"({"a":1,"a":[)" + nested(40), CredentialJSONDocumentCase::duplicateKey},
        {std::string("[\"\xFF\"]"), CredentialJSONDocumentCase::invalidSyntax},
        {"[\"a\x01\"]", CredentialJSONDocumentCase::invalidSyntax},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.expected) << c.text;
}

// The largest object the cap admits, one short name per member; a repeat of
// the first name at the end must still be found among the hundred thousand.
TEST(CredentialJSONDocumentTests, ObjectOfAHundredThousandMembersIsCheckedWhole) {
    std::string text = "{";
    int members = 0;
    for (; text.size() + 32 < static_cast<std::size_t>(CredentialJSONDocument::maximumBytes); ++members) {
        text += "\"k" + std::to_string(members) + "\":0,";
    }
    const std::string unique = text.substr(0, text.size() - 1) + "}";
    const std::string repeated = text + "\"\\u006B0\":1}"; // "k0" spelt with an escape
    ASSERT_GT(members, 90'000);
    ASSERT_LE(repeated.size(), static_cast<std::size_t>(CredentialJSONDocument::maximumBytes));

    EXPECT_EQ(CredentialJSONDocument::decode(unique).size(), static_cast<std::size_t>(members));
    EXPECT_EQ(refusal(repeated), CredentialJSONDocumentCase::duplicateKey);

    // The same with names in ascending order, as the canonical writer leaves them.
    std::string ascending = "{";
    int ascendingMembers = 0;
    for (; ascending.size() + 32 < static_cast<std::size_t>(CredentialJSONDocument::maximumBytes); ++ascendingMembers) {
        const auto digits = std::to_string(ascendingMembers);
        ascending += "\"k" + std::string(6 - digits.size(), '0') + digits + "\":0,";
    }
    ASSERT_GT(ascendingMembers, 80'000);
    EXPECT_EQ(CredentialJSONDocument::decode(ascending.substr(0, ascending.size() - 1) + "}").size(),
              static_cast<std::size_t>(ascendingMembers));
    EXPECT_EQ(refusal(ascending + "\"k000000\":1}"), CredentialJSONDocumentCase::duplicateKey);
    EXPECT_EQ(refusal(R"({"A":1,"a":2,"\u00e9":3,"e":4})"), std::nullopt) << "names differ by case or accent";
}

TEST(CredentialJSONDocumentTests, FencesMarksAndCopiedWhitespace) {
    const std::string nbsp = "\xC2\xA0";
    const struct {
        std::string text;
        bool copied;
        std::optional<CredentialJSONDocumentCase> expected;
    } cases[] = {
        {"```JSON\n{\"a\":1}\n```", false, std::nullopt},
        {"```\n[1]\n```", false, std::nullopt},
        {"```python\n{\"a\":1}\n```", false, CredentialJSONDocumentCase::invalidSyntax},
        {"```json\n{\"a\":1}\n", false, CredentialJSONDocumentCase::invalidSyntax},
        {"```json\r\n{\"a\":1}\r\n```", false, CredentialJSONDocumentCase::invalidSyntax},
        {"```json\r\n{\"a\":1}\r\n```", true, std::nullopt},
        {"{\"a\":" + nbsp + "1}", false, CredentialJSONDocumentCase::invalidSyntax},
        {"{\"a\":" + nbsp + "1}", true, std::nullopt},
        {"\xEF\xBB\xBF  {\"a\":1}", false, std::nullopt},
        {"```json\n\xEF\xBB\xBF{\"a\":1}\n```", false, CredentialJSONDocumentCase::invalidSyntax},
        {"```json\n\xEF\xBB\xBF{\"a\":1}\n```", true, std::nullopt},
        {"```", false, CredentialJSONDocumentCase::invalidSyntax},
        {"```json\n```", false, CredentialJSONDocumentCase::invalidSyntax},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.text, CredentialJSONDocument::maximumBytes, c.copied), c.expected) << c.text;

    // Text inside strings is never repaired.
    const auto value = CredentialJSONDocument::decode("{\"a\":" + nbsp + "\"x" + nbsp + "y\"}", 1000, true);
    EXPECT_EQ(value["a"].get<std::string>(), "x" + nbsp + "y");
}

TEST(CredentialJSONDocumentTests, SecretFieldProbe) {
    EXPECT_EQ(CredentialJSONEnvelope::secretFieldNames().size(), 17u);
    EXPECT_TRUE(CredentialJSONDocument::containsSecretField(R"({"Access_TOKEN" : broken)"));
    EXPECT_TRUE(CredentialJSONDocument::containsSecretField("{\"api\\u005Fkey\"\xC2\xA0:1}"));
    EXPECT_FALSE(CredentialJSONDocument::containsSecretField(R"({"note":"access_token"})"));
    EXPECT_FALSE(CredentialJSONDocument::containsSecretField(R"({"tokens":1})"));
    const std::string escaped = "\\u0061\\u0063\\u0063\\u0065\\u0073\\u0073\\u005f\\u0074\\u006f\\u006b\\u0065\\u006e";
    EXPECT_TRUE(CredentialJSONDocument::containsSecretField("{\"" + escaped + "\":1}"));
    EXPECT_FALSE(CredentialJSONDocument::containsSecretField("{\"" + std::string(127, ' ') + "access_token\":1}"));
    EXPECT_FALSE(CredentialJSONDocument::containsSecretField("\"\"\"\\"));
}

} // namespace
} // namespace tessory::foundation
