// The overview card's measures: the screen rectangle never collapses below a
// point, the collapsed reset line shrinks for long texts, the stale mark
// takes room from the plan label only when it shows, the expanded card
// leaves its lower screen to the actions (all of it while a removal waits),
// and each action gets its icon by what it does.

#include "Surface/accounts/CodexExpandableAccountCard.hpp"
#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tessory::app {
namespace {

TEST(CodexExpandableCardGeometry, TheScreenRectangleFollowsTheTileAndNeverFallsBelowOnePoint) {
    struct Case {
        const char* name;
        CodexExpandableCardGeometry geometry;
        CodexCardRect screen;
        double cardWidth;
        double faceHeight;
    };
    for (const auto& c : {
             Case{"collapsed64", {64, 3, false}, {12, 10, 40, 44}, 64, 64},
             Case{"collapsed128", {128, 3, false}, {24, 20, 80, 88}, 128, 128},
             Case{"expandedThreeColumns", {64, 3, true}, {23, 18, 166, 130}, 212, 166},
             Case{"expandedOneColumnTiny", {10, 1, true}, {23, 18, 1, 22}, 10, 58},
             Case{"expandedNoTile", {-20, 1, true}, {23, 18, 1, 1}, -20, -2},
             Case{"collapsedNoTile", {0, 1, false}, {0, 0, 1, 0}, 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.geometry.screenContentBounds(), c.screen);
        EXPECT_EQ(c.geometry.cardWidth(), c.cardWidth);
        EXPECT_EQ(c.geometry.faceHeight(), c.faceHeight);
    }
}

TEST(CodexCompactDetailFont, ShrinksOnceForEachLongText) {
    struct Case {
        const char* countdown;
        const char* count;
        double size;
    };
    for (const auto& c : {Case{"3H", "2", 7}, Case{"待更新", "2", 6.5}, Case{"3H", "123", 6.5},
                          Case{"待更新", "123", 5.8}, Case{"3H", "—", 7}, Case{"3H", "12", 7},
                          // Characters, not bytes: two Chinese characters are two.
                          Case{"3H", "未知", 7}}) {
        SCOPED_TRACE(std::string(c.countdown) + " " + c.count);
        EXPECT_DOUBLE_EQ(codexCompactDetailFont(2, c.countdown, c.count), 2 * c.size);
    }
}

// A word in place of the quota figure never shrinks under the reset line
// drawn below it, nor under 60 % of its own size or the floor; a large tile's
// "Unavailable" (19 pixels, its reset line 12) stays at 12 and takes the
// condensed face, where it was shrunk to 10 under a 12-pixel "Reset — —".
// Fault caught: the status drawn smaller than its own detail line.
TEST(CodexQuotaWordFit, TheWordIsNeverSmallerThanTheResetLineUnderIt) {
    struct Case {
        const char* name;
        double quota, floor, reset;
        int smallest;
    };
    for (const auto& c : std::vector<Case>{
             {"the overview's large tile", 19.4, 9, 12.4, 12},
             {"60 % of the size where that is larger", 22, 9, 9, 14},
             {"the floor on a small tile", 11, 9, 9, 9},
             {"Chinese: a pixel higher floor", 11, 10, 10, 10},
             {"never above the word's own size", 11, 9, 12, 11},
             {"no reset line measured", 19.4, 9, std::numeric_limits<double>::quiet_NaN(), 12},
         }) {
        EXPECT_EQ(codexQuotaWordSmallestPixels(c.quota, c.floor, c.reset), c.smallest) << c.name;
    }
}

// The face a word too wide for its room takes: the panel's bold where it
// fits, else the condensed bold, else the condensed regular, and where none
// fits the narrowest. Widths are "Unavailable" at 12 pixels in the panel's
// faces (bold 80.2, condensed bold 71.3, condensed regular 63.5).
TEST(CodexQuotaWordFit, ATooWideWordTakesTheFirstFaceThatHoldsIt) {
    using F = CodexQuotaWordFace;
    struct Case {
        const char* name;
        CodexQuotaWordWidths widths;
        F face;
    };
    for (const auto& c : std::vector<Case>{
             {"fits in bold", {90, 80.2, 71.3, 63.5}, F::plain},
             {"the condensed bold holds it", {72, 80.2, 71.3, 63.5}, F::condensedBold},
             {"only the regular cut holds it", {70.6, 80.2, 71.3, 63.5}, F::condensedRegular},
             {"none holds it: the narrowest", {50, 80.2, 71.3, 63.5}, F::condensedRegular},
             {"no condensed cut at all", {50, 80.2, std::nullopt, std::nullopt}, F::plain},
             {"only a condensed bold, too wide", {50, 80.2, 71.3, std::nullopt}, F::condensedBold},
         }) {
        EXPECT_EQ(codexQuotaWordFace(c.widths), c.face) << c.name;
    }
}

TEST(CodexFactsReadoutLayout, TheCollapsedStaleMarkShowsOnlyForAReadQuotaAndTakesItsRoom) {
    struct Case {
        const char* name;
        CodexReadoutFacts facts;
        bool mark;
        double planWidth;
        double quotaFont;
        // The word "Unavailable" keeps to the dark glass (the screen's 80):
        // on this tile the floor never binds, so it never runs over the frame.
        double quotaWidth;
    };
    const CodexExpandableCardGeometry collapsed{128, 3, false}; // u = 2, screen 80 wide
    for (const auto& c : {Case{"freshRead", {"88%", "2", "3H", false, false}, false, 80, 36, 80},
                          Case{"staleRead", {"88%", "2", "3H", true, false}, true, 64, 36, 80},
                          Case{"staleUnread", {"未获取", "—", "—", true, false, 60}, false, 80, 22, 80},
                          Case{"unreadUnmeasured", {"未获取", "—", "—", false, false}, false, 80, 22, 80}}) {
        SCOPED_TRACE(c.name);
        const auto layout = codexFactsReadoutLayout(collapsed, c.facts);
        EXPECT_EQ(layout.staleMark.shown, c.mark);
        EXPECT_EQ(layout.plan.width, c.planWidth);
        EXPECT_EQ(layout.quota.fontSize, c.quotaFont);
        EXPECT_EQ(layout.quota.width, c.quotaWidth);
        EXPECT_EQ(layout.plan.centreY, 30);
        EXPECT_EQ(layout.resetLine.centreY, 98);
        EXPECT_FALSE(layout.quotaBar.shown);
        EXPECT_FALSE(layout.freshness.shown);
        EXPECT_EQ(layout.actions.height, 0);
    }
}

TEST(CodexFactsReadoutLayout, AnExpandedCardGivesItsLowerScreenToTheActions) {
    struct Case {
        const char* name;
        CodexExpandableCardGeometry geometry;
        bool confirmation;
        // From the screen's top.
        double actionsTop;
        double actionsHeight;
        int columns;
        bool freshness;
        double quotaBarY;
        double resetY;
    };
    // A 114-point tile's screen is 230 high: the readout and the actions'
    // band keep their places and sizes from the screen's top, and the
    // freshness line its place at the screen's bottom.
    for (const auto& c :
         {Case{"threeColumns", {64, 3, true}, false, 70, 41, 2, true, 44.5, 58},
          Case{"removalPending", {64, 3, true}, true, 70, 60, 2, false, 44.5, 58},
          Case{"narrow", {64, 2, true}, false, 70, 41, 1, true, 44.5, 58},
          Case{"tinyWithRemoval", {10, 1, true}, true, 70, 1, 1, false, 44.5, 58},
          Case{"largeTile", {114, 3, true}, false, 70, 41, 2, true, 44.5, 58},
          Case{"largeTileWithRemoval", {114, 3, true}, true, 70, 230 - 70, 2, false, 44.5, 58}}) {
        SCOPED_TRACE(c.name);
        const auto layout = codexFactsReadoutLayout(c.geometry, {"88%", "2", "3H", true, c.confirmation});
        const auto screen = c.geometry.screenContentBounds();
        EXPECT_DOUBLE_EQ(layout.actions.x, screen.x);
        EXPECT_DOUBLE_EQ(layout.actions.y, screen.y + c.actionsTop);
        EXPECT_DOUBLE_EQ(layout.actions.width, screen.width);
        EXPECT_DOUBLE_EQ(layout.actions.height, c.actionsHeight);
        EXPECT_EQ(layout.actionColumns, c.columns);
        EXPECT_EQ(layout.freshness.shown, c.freshness);
        EXPECT_FALSE(layout.staleMark.shown) << "no stale mark on an expanded card";
        EXPECT_TRUE(layout.quotaBar.shown);
        EXPECT_DOUBLE_EQ(layout.quotaBar.centreY, screen.y + c.quotaBarY);
        EXPECT_DOUBLE_EQ(layout.resetLine.centreY, screen.y + c.resetY);
        // The texts at fixed sizes and places, whatever the tile.
        EXPECT_DOUBLE_EQ(layout.plan.centreY, screen.y + 6);
        EXPECT_DOUBLE_EQ(layout.plan.width, screen.width - 12);
        EXPECT_DOUBLE_EQ(layout.plan.height, 12);
        EXPECT_DOUBLE_EQ(layout.plan.fontSize, 10);
        EXPECT_DOUBLE_EQ(layout.quota.centreY, screen.y + 25);
        EXPECT_DOUBLE_EQ(layout.quota.height, 24);
        EXPECT_DOUBLE_EQ(layout.quota.fontSize, 22);
        EXPECT_DOUBLE_EQ(layout.quotaBar.height, 3);
        EXPECT_DOUBLE_EQ(layout.resetLine.height, 12);
        EXPECT_DOUBLE_EQ(layout.resetLine.fontSize, 9);
        EXPECT_DOUBLE_EQ(layout.freshness.width, screen.width - 8);
        EXPECT_DOUBLE_EQ(layout.freshness.height, 14);
        EXPECT_DOUBLE_EQ(layout.freshness.fontSize, 7.5);
        EXPECT_DOUBLE_EQ(layout.freshness.centreY, screen.maxY() - 7);
        // The readout's texts stand apart: the quota's bottom above the bar,
        // the reset line's top under it.
        EXPECT_LE(layout.quota.centreY + layout.quota.height / 2, layout.quotaBar.centreY);
        EXPECT_GE(layout.resetLine.centreY - layout.resetLine.height / 2, layout.quotaBar.centreY);
        // The buttons end above the freshness line.
        if (c.freshness) EXPECT_LE(layout.actions.maxY(), layout.freshness.centreY - 7);
    }
}

// The freshness line drawn at the readable floor takes the height its lines
// need (two at most, measured), on the glass's foot; where the glass under
// the actions is shorter, it starts under the actions and runs past the
// foot by what it lacks. It never reaches into the actions' band, and a
// line measured at 14 or less keeps the 14 it always had.
TEST(CodexFactsReadoutLayout, TheExpandedFreshnessLineTakesTheHeightOfItsLinesUnderTheActions) {
    struct Case {
        const char* name;
        double tile;
        double measured;
        // From the screen's top.
        double top;
        double height;
    };
    // The glass under the actions (70 + 41 from the screen's top) runs to
    // 2t + 2: 19 on a 64-point tile, 31 on a 70-point one.
    for (const auto& c : {Case{"unmeasured", 64, 0, 130 - 14, 14},
                          Case{"oneLineOf9", 64, 11, 130 - 14, 14},
                          Case{"twoLinesOf9", 70, 22, 142 - 22, 22},
                          Case{"twoChineseLinesOf10", 70, 28, 142 - 28, 28},
                          Case{"twoLinesPastTheShortGlass", 64, 22, 111, 22},
                          Case{"theBandLeftOver", 80, 22, 162 - 22, 22},
                          Case{"notANumber", 70, std::nan(""), 142 - 14, 14}}) {
        SCOPED_TRACE(c.name);
        const CodexExpandableCardGeometry geometry{c.tile, 3, true};
        CodexReadoutFacts facts{"88%", "2", "3H", true, false};
        facts.freshnessHeight = c.measured;
        const auto layout = codexFactsReadoutLayout(geometry, facts);
        const auto screen = geometry.screenContentBounds();
        EXPECT_DOUBLE_EQ(layout.freshness.height, c.height);
        EXPECT_DOUBLE_EQ(layout.freshness.centreY - c.height / 2, screen.y + c.top);
        EXPECT_DOUBLE_EQ(layout.freshness.width, screen.width - 8);
        EXPECT_GE(layout.freshness.centreY - c.height / 2, layout.actions.maxY()) << "clear of the actions";
    }
}

// The expanded quota figure's frame is 24, or its measured line where that is
// more, about the same centre, and never into the plan's box above it: a
// line too tall there (a Chinese "未获取" at 22 in the fallback face) takes
// the largest size whose line fits, so it stays clear of the plan above and
// the bar below and nothing of it is cut.
TEST(CodexFactsReadoutLayout, TheExpandedQuotaFrameHoldsItsLineClearOfThePlan) {
    struct Case {
        const char* name;
        const char* quota;
        // The line's height at 22 pixels (none: not measured), in
        // proportion to the size.
        double lineAt22;
        double height;
        double pixels;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& c : {Case{"not measured", "88%", 0, 24, 22}, Case{"a short line", "88%", 20, 24, 22},
                          Case{"the bold Latin line", "88%", 26, 26, 22},
                          // 22 * 26 / 30 = 19.07: 19 pixels, a line of 25.9.
                          Case{"Chinese 未获取 at 22", "未获取", 30, 30.0 * 19 / 22, 19},
                          Case{"taller than the room even at 60 %", "未获取", 50, 26, 14},
                          Case{"not a number", "88%", inf, 24, 22}}) {
        SCOPED_TRACE(c.name);
        const CodexExpandableCardGeometry geometry{64, 3, true};
        CodexReadoutFacts facts{c.quota, "2", "3H", false, false};
        std::vector<int> asked;
        if (c.lineAt22 > 0) {
            facts.quotaLineHeight = [&](int pixels) {
                asked.push_back(pixels);
                return c.lineAt22 * pixels / 22;
            };
        }
        const auto layout = codexFactsReadoutLayout(geometry, facts);
        EXPECT_DOUBLE_EQ(layout.quota.height, c.height);
        EXPECT_DOUBLE_EQ(layout.quota.fontSize, c.pixels);
        EXPECT_DOUBLE_EQ(layout.quota.centreY, geometry.screenContentBounds().y + 25);
        EXPECT_GE(layout.quota.centreY - layout.quota.height / 2, layout.plan.centreY + layout.plan.height / 2)
            << "clear of the plan";
        EXPECT_LE(layout.quota.centreY + layout.quota.height / 2, layout.quotaBar.centreY - layout.quotaBar.height / 2)
            << "clear of the bar";
        if (c.lineAt22 > 0 && std::isfinite(c.lineAt22) && c.lineAt22 * 14 / 22 <= 26) {
            EXPECT_LE(c.lineAt22 * c.pixels / 22, layout.quota.height) << "the line is whole in its frame";
        }
        if (!asked.empty()) {
            EXPECT_EQ(asked.front(), 22) << "measured first at its own size";
        }
    }
}

// The collapsed plan's box is 12 high, and its font's 8u where that is more.
TEST(CodexFactsReadoutLayout, TheCollapsedPlanIsTwelveHighOrAsHighAsItsFont) {
    for (const auto& [tile, height] : std::vector<std::pair<double, double>>{{48, 12}, {64, 12}, {96, 18}, {128, 24}}) {
        const auto layout = codexFactsReadoutLayout({tile, 3, false}, {"88%", "2", "3H", false, false});
        EXPECT_DOUBLE_EQ(layout.plan.height, height) << tile;
        EXPECT_DOUBLE_EQ(layout.plan.centreY, 15 * tile / 64) << tile;
    }
}

// A collapsed card's quota figure, or the word in its place, and its reset
// line keep to the screen on every tile, however wide their texts: a word too
// wide is condensed or cut there, never drawn on the frame.
TEST(CodexFactsReadoutLayout, TheCollapsedQuotaAndResetLineKeepToTheScreenOnEveryTile) {
    for (const double tile : {30.0, 50.0, 64.0, 114.0, 186.0}) {
        for (const char* quota : {"未获取", "88%"}) {
            SCOPED_TRACE(testing::Message() << tile << " " << quota);
            const CodexExpandableCardGeometry geometry{tile, 3, false};
            const auto layout = codexFactsReadoutLayout(geometry, {quota, "2", "3H", false, false});
            const auto screen = geometry.screenContentBounds();
            for (const auto& element : {layout.quota, layout.resetLine}) {
                EXPECT_DOUBLE_EQ(element.width, screen.width);
                EXPECT_DOUBLE_EQ(element.centreX, screen.midX());
            }
        }
    }
}

TEST(CodexActionColumnWidths, ALongLabelTakesTheRoomAShortOneLeaves) {
    struct Case {
        const char* name;
        double row;
        int columns;
        std::vector<double> needed;
        std::vector<double> widths;
    };
    for (const auto& c : {
             // 166 wide, two columns 8 apart: shares of 79.
             Case{"every button fits its share", 166, 2, {60, 45, 70, 50}, {79, 79}},
             // "Confirm removal" needs 101, "Cancel" 45: 12 left, 6 each.
             Case{"a long label beside a short one", 166, 2, {101, 45}, {107, 51}},
             Case{"the long label second", 166, 2, {45, 101}, {51, 107}},
             // A column's need is its widest button's.
             Case{"two rows", 166, 2, {101, 45, 60, 52}, {103.5, 54.5}},
             Case{"needs wider than the row together", 166, 2, {120, 60}, {79, 79}},
             Case{"one column", 80, 1, {120}, {80}},
             Case{"no columns is one", 80, 0, {20}, {80}},
             Case{"no buttons", 166, 2, {}, {79, 79}},
         }) {
        SCOPED_TRACE(c.name);
        const auto widths = codexActionColumnWidths(c.row, c.columns, c.needed);
        ASSERT_EQ(widths.size(), c.widths.size());
        for (std::size_t index = 0; index < widths.size(); ++index) EXPECT_DOUBLE_EQ(widths[index], c.widths[index]);
    }
}

TEST(CodexActionColumnWidths, ALargeCardsWiderGapIsLeftOutOfTheColumns) {
    // A card drawn at twice the scale parts its columns by 16: two columns
    // of a 166 row share 150, and never run past the row together.
    const auto widths = codexActionColumnWidths(166, 2, {60, 45}, 16);
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_DOUBLE_EQ(widths[0], 75);
    EXPECT_DOUBLE_EQ(widths[1], 75);
    EXPECT_LE(widths[0] + widths[1] + 16, 166);
}

TEST(CodexAccountActionIcon, ADestructiveActionIsATrashCanElseTheFirstWordItsIdNames) {
    struct Case {
        const char* id;
        bool destructive;
        const char* icon;
    };
    for (const auto& c :
         {Case{"tessory.account.remove.a", true, "trash-2"}, Case{"tessory.account.switch.a", true, "trash-2"},
          Case{"tessory.account.switch.a", false, "refresh-cw"}, Case{"tessory.account.cancel-login-a", false, "x"},
          Case{"tessory.account.update-login-a", false, "user-round-check"},
          Case{"tessory.account.refresh-status-a", false, "refresh-cw"},
          Case{"tessory.account.rebind-reconcile-a", false, "check"}}) {
        SCOPED_TRACE(c.id);
        CodexAccountPanelAction action;
        action.id = c.id;
        action.isDestructive = c.destructive;
        EXPECT_EQ(codexAccountActionIcon(action), c.icon);
        // The view draws the icon by its catalogue name: one it knows.
        EXPECT_TRUE(platform::fromRaw<boundary::TessoryIconRole>(codexAccountActionIcon(action)).has_value());
    }
}

TEST(CodexCardExpansion, ACardExpandsOnlyWhereItsScreenHoldsTheReadoutAndOneRowOfActions) {
    struct Case {
        double tile;
        int columns;
        bool fits;
    };
    // The expanded screen is 2t + 2 high and (t + 10) columns - 56 wide; it
    // needs 70 + 41 points of height and 10 of width.
    for (const auto& c : {Case{64, 3, true}, Case{54.5, 3, true}, Case{54, 3, false}, Case{50, 1, false},
                          Case{1, 1, false}, Case{64, 1, true}, Case{137, 1, true}, Case{56, 1, true},
                          Case{55, 0, false}, Case{56, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.tile << " x " << c.columns);
        EXPECT_EQ(codexCardExpansionFits(c.tile, c.columns), c.fits);
    }
    EXPECT_EQ(codexCardExpandHint(true), "展开账号详情与操作");
    EXPECT_EQ(codexCardExpandHint(false), "当前空间不足，暂时无法展开。");
}

TEST(CodexCardExpansion, TheExpandButtonSpeaksTheFactsOrThePendingSave) {
    const auto text = [](std::string_view key) { return "<" + std::string(key) + ">"; };
    struct Case {
        const char* name;
        CodexExpandSpokenFacts facts;
        const char* spoken;
    };
    const CodexExpandSpokenFacts read{false, "Plus", "80%", "2", "3h", false};
    auto stale = read;
    stale.isStale = true;
    auto staleUnread = stale;
    staleUnread.quota = "未获取";
    auto obscured = stale;
    obscured.obscured = true;
    for (const auto& c : {Case{"read", read, "Plus, <80%>, <重置 >2, <3h>"},
                          Case{"stale", stale, "Plus, <80%>, <重置 >2, <3h><；><等待更新>"},
                          Case{"stale but never read", staleUnread, "Plus, <未获取>, <重置 >2, <3h>"},
                          Case{"obscured", obscured, "<待核对保存>"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codexExpandSpokenValue(c.facts, text), c.spoken);
    }
}

// The collapsed reset line's count and time in its box, 2 apart: each whole
// while they fit together; else the time stays whole while it needs at most
// half the box and the count is cut, or the count keeps half and the time is
// cut. Together they never pass the box.
TEST(CodexResetLineWidths, TheLineKeepsToItsBoxAndCutsOneTextOnlyWhereBothCannotFit) {
    struct Case {
        const char* name;
        double box;
        double count;
        double time;
        CodexResetLineWidths widths;
    };
    const double nan = std::nan("");
    for (const auto& c : {
             Case{"both fit: the time takes the rest", 40, 25, 10, {25, 13}},
             Case{"exactly the box", 40, 26, 12, {26, 12}},
             // A 50-point tile's screen of 31.25: "Reset 2" 30 and "3H" 11.
             Case{"a short time stays whole", 31.25, 30, 11, {18.25, 11}},
             Case{"a long time is cut to what half the count leaves", 31.25, 30, 25, {14.625, 14.625}},
             Case{"a short count keeps its width", 31.25, 10, 25, {10, 19.25}},
             Case{"no box", 0, 10, 10, {0, 0}},
             Case{"not numbers", nan, nan, 10, {0, 0}},
         }) {
        SCOPED_TRACE(c.name);
        const auto widths = codexResetLineWidths(c.box, c.count, c.time);
        EXPECT_EQ(widths, c.widths);
        EXPECT_LE(widths.count + 2 + widths.time, std::max(std::isfinite(c.box) ? c.box : 0.0, 2.0));
    }
}

} // namespace
} // namespace tessory::app
