// Version texts, ordering, ranges and their strict JSON forms, and the
// bounded-text rule of the wire checks.

#include "TessoryCodexIntegration/CodexIntegrationTestSupport.hpp"

#include "TessoryCodexIntegration/versions/CodexSemanticVersion.hpp"
#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include <gtest/gtest.h>

namespace tessory::codexintegration {
namespace {

using namespace testing;

CodexSemanticVersion version(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    return CodexSemanticVersion(major, minor, patch);
}

TEST(CodexSemanticVersionTests, ParsesOnlyThreeDecimalPieces) {
    const struct {
        std::string text;
        std::optional<CodexSemanticVersion> parsed;
    } cases[] = {
        {"1.2.3", version(1, 2, 3)},
        {"0.0.0", version(0, 0, 0)},
        {"999999.999999.999999", version(999999, 999999, 999999)},
        {"1000000.0.0", std::nullopt},
        {"0.1000000.0", std::nullopt},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1..3", std::nullopt},
        {".1.2", std::nullopt},
        {"1.2.", std::nullopt},
        {"", std::nullopt},
        {"..", std::nullopt},
        {"v1.2.3", std::nullopt},
        {" 1.2.3", std::nullopt},
        {"1.2.3 ", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"1.2.3+build", std::nullopt},
        {"+1.2.3", std::nullopt},
        {"-1.2.3", std::nullopt},
        {"1.\u0662.3", std::nullopt}, // an Arabic-Indic two
        {"1.\uff12.3", std::nullopt}, // a full-width two
        {"12345678901234567890.0.0", std::nullopt},
        {"99999999999999999999999.0.0", std::nullopt},
        {"00000000000000000000"
         "7.0.0",
         version(7, 0, 0)},
        {"01.002.0003", version(1, 2, 3)},
        {std::string("1.2\0.3", 6), std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(CodexSemanticVersion::parsing(entry.text), entry.parsed) << entry.text;
    }
}

TEST(CodexSemanticVersionTests, DescriptionIsTheCanonicalText) {
    EXPECT_EQ(version(0, 2, 7).description(), "0.2.7");
    EXPECT_EQ(version(999999, 0, 10).description(), "999999.0.10");
    // Parsing accepts leading zeros, so a parsed text is canonical only when it prints back the same.
    const auto parsed = CodexSemanticVersion::parsing("01.2.3");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->description(), "1.2.3");
    // The constructor sets no upper bound.
    EXPECT_EQ(version(5'000'000, 0, 0).description(), "5000000.0.0");
    EXPECT_THROW(version(-1, 0, 0), std::invalid_argument);
}

TEST(CodexSemanticVersionTests, OrdersNumericallyMajorFirst) {
    EXPECT_LT(version(0, 2, 4), version(0, 2, 10));
    EXPECT_GT(version(1, 0, 0), version(0, 999999, 999999));
    EXPECT_LT(version(3, 4, 5), version(3, 4, 6));
    EXPECT_LE(version(3, 4, 5), version(3, 4, 5));
    EXPECT_GE(version(3, 5, 0), version(3, 4, 99));
    EXPECT_NE(std::hash<CodexSemanticVersion>{}(version(1, 2, 3)), std::hash<CodexSemanticVersion>{}(version(3, 2, 1)));
}

TEST(CodexSemanticVersionTests, RangeIsHalfOpen) {
    const CodexVersionRange range(version(0, 2, 4), version(0, 3, 0));
    EXPECT_TRUE(range.contains(version(0, 2, 4)));
    EXPECT_TRUE(range.contains(version(0, 2, 999999)));
    EXPECT_FALSE(range.contains(version(0, 2, 3)));
    EXPECT_FALSE(range.contains(version(0, 3, 0)));
    EXPECT_THROW(CodexVersionRange(version(1, 0, 0), version(1, 0, 0)), std::invalid_argument);
}

TEST(CodexSemanticVersionTests, VersionJsonIsStrict) {
    const auto decode = [](const std::string& text) {
        return decodeText(
            text, [](const platform::JsonValueReader& reader) { return CodexSemanticVersion::fromJson(reader); });
    };
    EXPECT_EQ(decode(R"({"major":0,"minor":2,"patch":7})"), version(0, 2, 7));
    EXPECT_EQ(decode(R"({"major":999999,"minor":0,"patch":0})"), version(999999, 0, 0));
    EXPECT_EQ(version(0, 2, 7).toJson(), nlohmann::json::parse(R"({"major":0,"minor":2,"patch":7})"));

    const struct {
        std::string text;
        std::string description;
    } corrupt[] = {
        {R"({"major":0,"minor":2,"patch":7,"build":1})", "Unknown compatibility field"},
        // The unknown key wins over the missing one.
        {R"({"major":0,"minor":2,"build":1})", "Unknown compatibility field"},
        {R"({"major":-1,"minor":2,"patch":7})", "Invalid semantic version"},
        {R"({"major":1000000,"minor":2,"patch":7})", "Invalid semantic version"},
    };
    for (const auto& entry : corrupt) {
        const auto error = corruptionOf([&] { decode(entry.text); });
        ASSERT_TRUE(error) << entry.text;
        EXPECT_EQ(error->description, entry.description) << entry.text;
        EXPECT_EQ(error->codingPath, "") << entry.text;
    }

    using Category = platform::JsonReadErrorCategory;
    const struct {
        std::string text;
        Category category;
    } readErrors[] = {
        {R"({"major":0,"minor":2})", Category::missingKey},
        {R"({"major":0,"minor":2,"patch":null})", Category::typeMismatch},
        {R"({"major":0,"minor":2,"patch":7.0})", Category::typeMismatch},
        {R"({"major":0,"minor":2,"patch":"7"})", Category::typeMismatch},
        {R"({"major":0,"minor":2,"patch":true})", Category::typeMismatch},
        {R"({"major":0,"minor":2,"patch":18446744073709551615})", Category::outOfRange},
        {R"([0,2,7])", Category::typeMismatch},
    };
    for (const auto& entry : readErrors) {
        EXPECT_EQ(readErrorOf([&] { decode(entry.text); }), entry.category) << entry.text;
    }
}

TEST(CodexSemanticVersionTests, RangeJsonIsStrictAndNamesThePath) {
    const auto decode = [](const std::string& text) {
        return decodeText(text,
                          [](const platform::JsonValueReader& reader) { return CodexVersionRange::fromJson(reader); });
    };
    const auto range = decode(R"({"minimumInclusive":{"major":0,"minor":2,"patch":4},)"
                              R"("maximumExclusive":{"major":0,"minor":3,"patch":0}})");
    EXPECT_EQ(range, CodexVersionRange(version(0, 2, 4), version(0, 3, 0)));
    EXPECT_EQ(decode(range.toJson().dump()), range);

    const struct {
        std::string text;
        std::string description;
        std::string path;
    } cases[] = {
        {R"({"minimumInclusive":{"major":0,"minor":3,"patch":0},"maximumExclusive":{"major":0,"minor":3,"patch":0}})",
         "Invalid version range", ""},
        {R"({"minimumInclusive":{"major":0,"minor":4,"patch":0},"maximumExclusive":{"major":0,"minor":3,"patch":0}})",
         "Invalid version range", ""},
        {R"({"minimumInclusive":{"major":0,"minor":2,"patch":4},"maximumExclusive":{"major":0,"minor":3,"patch":0},"x":1})",
         "Unknown compatibility field", ""},
        {R"({"minimumInclusive":{"major":0,"minor":2,"patch":4,"pre":1},"maximumExclusive":{"major":0,"minor":3,"patch":0}})",
         "Unknown compatibility field", "minimumInclusive"},
        {R"({"minimumInclusive":{"major":0,"minor":2,"patch":4},"maximumExclusive":{"major":0,"minor":3000000,"patch":0}})",
         "Invalid semantic version", "maximumExclusive"},
    };
    for (const auto& entry : cases) {
        const auto error = corruptionOf([&] { decode(entry.text); });
        ASSERT_TRUE(error) << entry.text;
        EXPECT_EQ(error->description, entry.description) << entry.text;
        EXPECT_EQ(error->codingPath, entry.path) << entry.text;
    }
}

TEST(CodexWireValidationTests, BoundedString) {
    const struct {
        std::optional<std::string> text;
        std::size_t limit;
        bool accepted;
    } cases[] = {
        {std::nullopt, 64, true},
        {"", 64, false},
        {std::string(64, 'a'), 64, true},
        {std::string(65, 'a'), 64, false},
        {[] {
             std::string text;
             for (int index = 0; index < 32; ++index) text += "\u00e9";
             return text;
         }(),
         64, true},
        {"a\tb", 64, false},
        {"a\u200db", 64, false},
        {"a\u202eb", 64, false},
        {std::string("a\0b", 3), 64, false},
        {"\xff\xfe", 64, false},
    };
    for (const auto& entry : cases) {
        const std::optional<std::string_view> view =
            entry.text ? std::optional<std::string_view>(*entry.text) : std::nullopt;
        EXPECT_EQ(CodexWireValidation::boundedString(view, entry.limit), entry.accepted)
            << (entry.text ? *entry.text : "absent");
    }
}

} // namespace
} // namespace tessory::codexintegration
