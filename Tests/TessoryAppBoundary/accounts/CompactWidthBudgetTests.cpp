/*
 * Checks the arithmetic that decides which items fit on a narrow surface, how wide the identity
 * and trailing blocks become, and when an expanded line must scroll. Tests pass in plain widths,
 * or a fake text measure, so the sums do not depend on installed fonts. Expected widths are often
 * written as sums to show the parts: identity, items, gaps and a fixed 44. The last test covers
 * the avatar's visibility, light mode and animation phase.
 */
#include "TessoryAppBoundary/accounts/CompactWidthBudget.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace tessory::boundary {
namespace {

using Typography = CompactWidthBudget::Typography;
using Ids = std::vector<std::string>;

// Widths a test chooses, by text.
class FixedWidths final : public CompactTextMeasure {
public:
    explicit FixedWidths(std::map<std::string, double> widths) : widths_(std::move(widths)) {}
    // Also checks that callers ask for 11 point medium text. A string that was not listed makes
    // at() throw, so measuring an unexpected text fails the test instead of returning a made-up
    // width.
    double width(std::string_view text, double pointSize, Weight weight) const override {
        EXPECT_EQ(pointSize, 11);
        EXPECT_EQ(weight, Weight::medium);
        return widths_.at(std::string(text));
    }

private:
    std::map<std::string, double> widths_;
};

// Fixes the identity at a preferred width of 120 and a minimum of 50, so tests vary only the total
// width, the items and the trailing block.
CompactWidthBudget budget(double maximumWidth, std::vector<CompactMeasuredItem> items, double trailingPreferred = 0,
                          double trailingMinimum = 0, Typography typography = Typography::formalNotch) {
    return CompactWidthBudget(CompactWidthBudget::Request{maximumWidth, 120, 50, std::move(items), typography,
                                                          trailingPreferred, trailingMinimum});
}

std::vector<CompactMeasuredItem> fourFacts() {
    return {{"account", 100, false}, {"quota", 60, false}, {"count", 60, false}, {"reset", 80, false}};
}

// Negative and NaN widths become 0. A NaN that got through would poison each later sum and make
// its comparisons false.
TEST(CompactWidthBudgetTests, ItemWidthsAreNeverNegative) {
    EXPECT_EQ(CompactMeasuredItem("a", -5, false).width, 0);
    EXPECT_EQ(CompactMeasuredItem("a", std::nan(""), false).width, 0);
    EXPECT_EQ(CompactMeasuredItem("a", 7, true).width, 7);
}

// Items are tried in order against the identity's minimum. At 300, account and quota need 50 + 16
// + 100 + 16 + 60 + 44 = 286 and fit; count would add 76 more and is hidden. The identity then
// grows into the remaining 14, giving 64.
TEST(CompactWidthBudgetTests, ItemsThatDoNotFitAreSkippedInOrder) {
    const auto wide = budget(300, fourFacts());
    EXPECT_EQ(wide.visibleIDs, (Ids{"account", "quota"}));
    EXPECT_EQ(wide.hiddenIDs, (Ids{"count", "reset"}));
    EXPECT_EQ(wide.identityWidth, 64);
    EXPECT_TRUE(wide.nameFits);
    EXPECT_EQ(wide.surfaceWidth, 64 + 100 + 60 + 16 + 16 + 44);

    const auto narrow = budget(150, fourFacts());
    // The account item stays visible although 50 + 16 + 100 + 44 = 210 exceeds 150. The surface is
    // still held to the maximum, and nameFits reports the shortage.
    EXPECT_EQ(narrow.visibleIDs, (Ids{"account"}));
    EXPECT_FALSE(narrow.nameFits);
    EXPECT_EQ(narrow.identityWidth, 50);
    EXPECT_LE(narrow.surfaceWidth, 150);

    // A later, narrower item still fits after a wider one was skipped.
    const auto later = budget(300, {{"account", 100, false}, {"count", 90, false}, {"quota", 40, false}});
    EXPECT_EQ(later.visibleIDs, (Ids{"account", "quota"}));
    EXPECT_EQ(later.hiddenIDs, (Ids{"count"}));
}

TEST(CompactWidthBudgetTests, GroupsAndTrailingBlock) {
    // Utility items form their own group: 40 + 30 + one group gap, then with an identity two gaps.
    const auto withoutIdentity =
        CompactWidthBudget({1'000, 0, 0, {{"quota", 40, false}, {"shelf", 30, true}}, Typography::standard, 0, 0});
    EXPECT_EQ(withoutIdentity.surfaceWidth, 40 + 30 + 14 + 44);
    const auto withIdentity =
        CompactWidthBudget({1'000, 10, 10, {{"quota", 40, false}, {"shelf", 30, true}}, Typography::standard, 0, 0});
    EXPECT_EQ(withIdentity.surfaceWidth, 10 + 70 + 28 + 44);

    const auto empty = budget(200, {});
    EXPECT_TRUE(empty.visibleIDs.empty());
    EXPECT_TRUE(empty.hiddenIDs.empty());
    EXPECT_EQ(empty.identityWidth, 120);
    EXPECT_EQ(empty.surfaceWidth, 164);

    // Room after the identity (120) and its gap: 200 - 44 - 120 - 16 = 20.
    EXPECT_EQ(budget(200, {}, 100, 20).trailingWidth, 20);
    // The trailing block gets at least its minimum or nothing: with 20 available, a minimum of 21
    // gives 0. Extra room does not stretch it beyond the preferred width, as the next case shows.
    EXPECT_EQ(budget(200, {}, 100, 21).trailingWidth, 0);
    EXPECT_EQ(budget(400, {}, 100, 20).trailingWidth, 100);
    EXPECT_EQ(budget(400, {}, 100, 20).surfaceWidth, 120 + 44 + 16 + 100);
    // A NaN maximum behaves like a very small one and leaves just the account item.
    EXPECT_EQ(budget(std::nan(""), fourFacts()).visibleIDs, (Ids{"account"}));
}

TEST(CompactWidthBudgetTests, NotchFactsAreMeasuredWithTheAvatarSlot) {
    const FixedWidths widths({{"Ada", 20.2}, {"63%", 30}});
    const auto account = CompactAccountFact::make("account", "ChatGPT", "Ada", "Ada", std::nullopt, std::nullopt,
                                                  CompactAccountFact::Ink::neutral(), true);
    const auto quota = CompactAccountFact::make("quota", "Quota", "63%", "63%", "chart.pie", std::nullopt,
                                                CompactAccountFact::Ink::neutral(), true);
    // The measured 20.2 is rounded up to 21 so the text is not clipped. Only the account gets the
    // extra 18 for the avatar; quota has a symbol but gets just the common 4, giving 30 + 4 = 34.
    EXPECT_EQ(CompactMeasuredItem::notchFact(account, widths), CompactMeasuredItem("account", 21 + 18 + 4, false));
    EXPECT_EQ(CompactMeasuredItem::notchFact(quota, widths), CompactMeasuredItem("quota", 34, false));
}

TEST(CompactWidthBudgetTests, ExpandedIdentityLine) {
    EXPECT_EQ(ExpandedIdentityLineLayout(500, 0, 0, {}, {}).contentWidth, 4);
    const ExpandedIdentityLineLayout line(150, 0, 0, {100}, {24});
    EXPECT_EQ(line.contentWidth, 140);
    EXPECT_EQ(line.surfaceWidth, 150);
    // Content of 140 has to scroll on a surface of 150, so the room for content is smaller than
    // the surface itself.
    EXPECT_TRUE(line.requiresHorizontalScroll);
    const ExpandedIdentityLineLayout roomy(400, 300, 0, {100}, {24});
    // The surface takes the requested 300 and does not spread to the allowed 400.
    EXPECT_EQ(roomy.surfaceWidth, 300);
    EXPECT_FALSE(roomy.requiresHorizontalScroll);
}

TEST(CompactWidthBudgetTests, AvatarRules) {
    using namespace CompactAvatarMetrics;
    // The limit of 0.45 is exclusive. Negative zero is accepted because it compares equal to zero,
    // while NaN, infinity and real negatives are refused.
    EXPECT_FALSE(isCompactVisible(true, true, true, true, 0.45));
    EXPECT_TRUE(isCompactVisible(true, true, true, true, 0.449));
    EXPECT_TRUE(isCompactVisible(true, true, true, true, -0.0));
    for (const double refused : {std::nan(""), std::numeric_limits<double>::infinity(), -0.1}) {
        EXPECT_FALSE(isCompactVisible(true, true, true, true, refused));
    }
    EXPECT_FALSE(isCompactVisible(false, true, true, true, 0));
    EXPECT_FALSE(isCompactVisible(true, true, true, false, 0));
    EXPECT_EQ(mode(true, true, true), CompactAvatarLightMode::staticContour);
    EXPECT_EQ(mode(true, true, false), CompactAvatarLightMode::animated);
    EXPECT_EQ(mode(true, false, false), CompactAvatarLightMode::none);
    EXPECT_EQ(mode(false, true, false), CompactAvatarLightMode::none);
    // The phase repeats every 4 seconds and stays in the range from 0 up to but not including 1: 5
    // gives 0.25, and -1 wraps forward to 0.75.
    EXPECT_EQ(phase(5), 0.25);
    EXPECT_EQ(phase(-1), 0.75);
    EXPECT_EQ(phase(4), 0);
    EXPECT_EQ(phase(std::numeric_limits<double>::infinity()), 0);
    // Adding 1 to a tiny negative fraction rounds to exactly 1.0 in a double, which would leave
    // the range, so the wrap has to handle that result.
    EXPECT_LT(phase(-1e-20), 1);
}

} // namespace
} // namespace tessory::boundary
