/*
 * Checks how raw plan text becomes a badge (two labels plus a style) and how quota and reset-count
 * readings become colours. The plan test runs one table through resolve, so a new spelling needs
 * just another row. The style test guards the raw names that convert to and from enum cases. The
 * colour tests compare fixed colours exactly and blended ones through a tolerance helper, and also
 * pin which quota texts are refused.
 */
#include "TessoryAppBoundary/accounts/CodexPlanPresentation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessory::boundary {
namespace {

using Style = CodexPlanStyle;

// Outer whitespace is trimmed, and text that is then empty gives no badge. Known names match
// regardless of case, and a space, an underscore or no separator can join the words: "Pro Lite"
// and "pro_lite" both give "Pro 100", and "ProMax" gives "Pro 500". A hyphen is not folded, so
// "pro-100" falls through to unknown. Unknown text is kept trimmed with its own casing, as "  Gold
// Tier " gives "Gold Tier".
TEST(CodexPlanPresentationTests, ResolvesPlanTextsToBadges) {
    struct Case {
        std::optional<std::string> text;
        std::optional<CodexPlanPresentation> expected;
    };
    // In each badge the first text is the full label and the second the shorter one, which differ
    // just for longer names. Equal labels do not mean equal styles: "Team" and "business" both
    // read "Business"/"Biz" but keep separate styles.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {" PLUS\n", CodexPlanPresentation{"Plus", "Plus", Style::plus}},
        {"free", CodexPlanPresentation{"Free", "Free", Style::free}},
        {"Go", CodexPlanPresentation{"Go", "Go", Style::go}},
        {"Pro Lite", CodexPlanPresentation{"Pro 100", "Pro 100", Style::pro}},
        {"pro_lite", CodexPlanPresentation{"Pro 100", "Pro 100", Style::pro}},
        {"PRO", CodexPlanPresentation{"Pro 200", "Pro 200", Style::proMore}},
        {"pro 200", CodexPlanPresentation{"Pro 200", "Pro 200", Style::proMore}},
        {"ProMax", CodexPlanPresentation{"Pro 500", "Pro 500", Style::proMax}},
        {"Team", CodexPlanPresentation{"Business", "Biz", Style::team}},
        {"self_serve_business_prolite", CodexPlanPresentation{"Business", "Biz", Style::businessPro}},
        {"self_serve_business_usage_based", CodexPlanPresentation{"Business", "Biz", Style::businessUsage}},
        {"business", CodexPlanPresentation{"Business", "Biz", Style::business}},
        {"Business Standard", CodexPlanPresentation{"Business Standard", "Biz Std", Style::business}},
        {"Business Premium", CodexPlanPresentation{"Business Premium", "Biz Prem", Style::businessPro}},
        {"HC", CodexPlanPresentation{"Enterprise", "Enterprise", Style::enterprise}},
        {"ent26", CodexPlanPresentation{"Enterprise", "Enterprise", Style::enterprise}},
        {"enterprise_cbp_automation", CodexPlanPresentation{"Enterprise (Automation)", "Ent. Auto", Style::enterpriseAutomation}},
        {"enterprise_cbp_usage_based", CodexPlanPresentation{"Enterprise CBP Usage Based", "Ent. Usage", Style::enterpriseUsage}},
        {"Education", CodexPlanPresentation{"Edu", "Edu", Style::edu}},
        {"edu_plus", CodexPlanPresentation{"Edu Plus", "Edu Plus", Style::eduPlus}},
        {"edu_pro", CodexPlanPresentation{"Edu Pro", "Edu Pro", Style::eduPro}},
        {"sci", CodexPlanPresentation{"Academic Researchers", "Academic", Style::academic}},
        {"SCI_PLUS", CodexPlanPresentation{"Academic Researchers Plus", "Acad. Plus", Style::academicPlus}},
        {"  Gold Tier ", CodexPlanPresentation{"Gold Tier", "Gold Tier", Style::unknown}},
        {"pro-100", CodexPlanPresentation{"pro-100", "pro-100", Style::unknown}},
        {"pros", CodexPlanPresentation{"pros", "pros", Style::unknown}},
    };
    for (const auto& testCase : cases) {
        // value_or gives the absent-text row a readable failure message, since an empty optional
        // cannot be streamed as a string.
        EXPECT_EQ(CodexPlanPresentation::resolve(testCase.text), testCase.expected) << testCase.text.value_or("<none>");
    }
}

// Raw names are matched exactly, without the trimming or case folding that resolve applies, so
// "Free" and "pro lite" are refused. Adding a style changes the count of 19, and unknown has to
// stay last.
TEST(CodexPlanPresentationTests, StyleRawValuesAreExactCaseNames) {
    EXPECT_EQ(platform::allCases<Style>().size(), 19u);
    EXPECT_EQ(platform::allCases<Style>().front(), Style::free);
    EXPECT_EQ(platform::allCases<Style>().back(), Style::unknown);
    EXPECT_EQ(platform::fromRaw<Style>("proMore"), Style::proMore);
    EXPECT_EQ(platform::fromRaw<Style>("Free"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<Style>("pro lite"), std::nullopt);
    for (const auto style : platform::allCases<Style>()) {
        EXPECT_EQ(platform::fromRaw<Style>(platform::toRaw(style)), style);
    }
}

// 8-bit components, as the colour tables give them.
CodexAccountMetricColor eightBit(double red, double green, double blue) { return {red / 255, green / 255, blue / 255}; }

// The ASSERT returns from this helper alone, which keeps the dereferences below from touching an
// empty optional, but the calling test carries on. GoogleTest's fatal assertions also need the
// function to return void.
void expectColourNear(const std::optional<CodexAccountMetricColor>& actual, const CodexAccountMetricColor& expected,
                      const std::string& label) {
    ASSERT_TRUE(actual.has_value()) << label;
    EXPECT_NEAR(actual->red, expected.red, 1e-12) << label;
    EXPECT_NEAR(actual->green, expected.green, 1e-12) << label;
    EXPECT_NEAR(actual->blue, expected.blue, 1e-12) << label;
}

TEST(CodexPlanPresentationTests, QuotaColourWalksTheSpectrum) {
    EXPECT_EQ(CodexAccountMetricColor::exhausted, eightBit(255, 124, 131));
    EXPECT_EQ(CodexAccountMetricColor::available, eightBit(207, 156, 255));
    EXPECT_EQ(CodexAccountMetricColor::resetReady, eightBit(80, 218, 255));
    EXPECT_EQ(CodexAccountMetricColor::quota("0%"), CodexAccountMetricColor::exhausted);
    EXPECT_EQ(CodexAccountMetricColor::quota("100%"), CodexAccountMetricColor::available);
    EXPECT_EQ(CodexAccountMetricColor::quota("100.0%"), CodexAccountMetricColor::available);
    // Blended colours are compared within a tolerance because interpolation can differ from a
    // direct division in the last bits. At 75% the expected red is 125.5, a half step that no
    // whole 8-bit component could hold.
    expectColourNear(CodexAccountMetricColor::quota("50%"), eightBit(106, 239, 150), "50%");
    expectColourNear(CodexAccountMetricColor::quota("25%"), eightBit(255, 206, 88), "25%");
    expectColourNear(CodexAccountMetricColor::quota("75%"), eightBit(125.5, 189.5, 255), "75%");
    expectColourNear(CodexAccountMetricColor::quota(" 42%\n"), *CodexAccountMetricColor::quota("42%"), "trimmed");
    // The text must be a number from 0 to 100 followed directly by one percent sign. "nan%" and
    // "inf%" are listed because common number parsers accept those words, so a plain parse
    // followed by a careless range check could let them through.
    for (const char* refused : {"42 %", "42", "101%", "-5%", "nan%", "%", "未获取", "inf%", "+-4%", "4%%"}) {
        EXPECT_EQ(CodexAccountMetricColor::quota(std::string(refused)), std::nullopt) << refused;
    }
    EXPECT_EQ(CodexAccountMetricColor::quota(std::nullopt), std::nullopt);
}

TEST(CodexPlanPresentationTests, ResetCountColour) {
    EXPECT_EQ(CodexAccountMetricColor::resetCount(std::nullopt), std::nullopt);
    EXPECT_EQ(CodexAccountMetricColor::resetCount(0), CodexAccountMetricColor::exhausted);
    EXPECT_EQ(CodexAccountMetricColor::resetCount(1), CodexAccountMetricColor::resetReady);
    // Only zero counts as exhausted; a negative count takes the same colour as a positive one.
    EXPECT_EQ(CodexAccountMetricColor::resetCount(-1), CodexAccountMetricColor::resetReady);
}

} // namespace
} // namespace tessory::boundary
