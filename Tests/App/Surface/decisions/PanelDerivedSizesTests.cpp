// The sizes the pages lay out with: the clipboard page's body for its rows,
// the workspace's natural width and utility row on narrow and wide
// displays, the settings' control column in both languages, and the account
// grid's width and height within the panel.

#include "Surface/decisions/CodexAccountCardPacking.hpp"
#include "Surface/decisions/PanelDerivedSizes.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(PanelDerivedSizesTest, TheClipboardPageIsAsTallAsItsRowsWithinTheRoom) {
    const struct {
        double maximumHeight;
        double chrome;
        std::size_t items;
        double height;
    } cases[] = {
        {900, 142, 0, 166},  // no rows: room for one, and the bars
        {900, 142, 1, 166},
        {900, 142, 3, 242},
        {900, 142, 10, 508},
        {900, 142, 25, 508}, // ten rows at most
        {300, 142, 10, 158}, // the room below the chrome
        {100, 142, 3, 1},    // never under 1
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(PanelDerivedSizes::clipboardPageBodyHeight(c.maximumHeight, c.chrome, c.items), c.height)
            << c.maximumHeight << " " << c.chrome << " " << c.items;
    }
}

TEST(PanelDerivedSizesTest, TheWorkspaceIsAsWideAsItsDashboardOrItsAccounts) {
    const struct {
        double maximumWidth;
        bool pool;
        std::size_t accounts;
        double width;
    } cases[] = {
        {748, false, 5, 384},
        {749, false, 5, 749},
        {748, true, 3, 384},   // 286 for three accounts, under the dashboard's 340
        {748, true, 5, 478},   // 434 for five
        {1200, true, 8, 749},  // 656 for eight, under the wide dashboard's 705
        {748, true, 12, 700},  // eight at most
        {1200, true, 0, 749},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(PanelDerivedSizes::workspaceNaturalWidth(c.maximumWidth, c.pool, c.accounts), c.width)
            << c.maximumWidth << " " << c.pool << " " << c.accounts;
    }
}

TEST(PanelDerivedSizesTest, TheUtilityRowStacksItsBandsOnANarrowDisplay) {
    const struct {
        double maximumWidth;
        double moduleHeight;
        double height;
    } cases[] = {
        {1200, 180, 112},
        {748, 180, 236},
        {1200, 100, 100}, // a band is at least 72 high
        {748, 100, 212},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(PanelDerivedSizes::workspaceUtilityHeight(c.maximumWidth, c.moduleHeight), c.height)
            << c.maximumWidth << " " << c.moduleHeight;
    }
}

TEST(PanelDerivedSizesTest, TheAccountGridTakesThePanelLessItsInsetsAndRail) {
    const struct {
        double expandedWidth;
        double maximumWidth;
        double gap;
        bool overview;
        double width;
    } cases[] = {
        {900, 1200, 12, false, 808},  // 900 - 44 - 48
        {900, 1200, 12, true, 808},   // the overview's own cap (1200 - 140 = 1060) is wider
        {1200, 1200, 12, false, 1108},
        {1200, 1200, 12, true, 1060}, // 48 less than elsewhere on the overview
        {60, 1200, 12, false, 1},     // never under 1
        {1200, 100, 12, true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(PanelDerivedSizes::accountGridWidth(c.expandedWidth, c.maximumWidth, c.gap, c.overview),
                         c.width)
            << c.expandedWidth << " " << c.maximumWidth << " " << c.overview;
    }
}

TEST(PanelDerivedSizesTest, TheAccountGridIsNoTallerThanTheLargestPanelLeavesIt) {
    const struct {
        const char* name;
        bool discovered;
        bool authorizing;
        bool importing;
        double extras;
    } extras[] = {
        {"nothing above the grid", false, false, false, 0},
        {"a discovered login while authorizing", true, true, false, 152},
        {"importing", false, false, true, 38},
        {"a discovered login", true, false, false, 92},
    };
    for (const auto& c : extras) {
        EXPECT_DOUBLE_EQ(PanelDerivedSizes::accountExtrasHeight(c.discovered, c.authorizing, c.importing), c.extras)
            << c.name;
    }
    // 800 - 20 - 45 - 112 - 25 - 36 = 562, less the extras; never under 1.
    EXPECT_DOUBLE_EQ(PanelDerivedSizes::accountGridHeightLimit(800, 112, 0), 562);
    EXPECT_DOUBLE_EQ(PanelDerivedSizes::accountGridHeightLimit(800, 112, 152), 410);
    EXPECT_DOUBLE_EQ(PanelDerivedSizes::accountGridHeightLimit(200, 236, 38), 1);

    // Six saved accounts and the add tile: seven items at 400 wide are two
    // rows of five columns of 72 (2 x 100 + 10 + 16).
    const double natural = CodexAccountGridLayout::visibleHeight(6 + 1, 400, 0);
    EXPECT_DOUBLE_EQ(natural, 226);
    EXPECT_DOUBLE_EQ(PanelDerivedSizes::accountGridHeight(natural, 562), 226);
    EXPECT_DOUBLE_EQ(PanelDerivedSizes::accountGridHeight(natural, 180), 180);
    EXPECT_DOUBLE_EQ(PanelDerivedSizes::accountGridHeight(176, 1), 1);
}

TEST(PanelDerivedSizesTest, TheSettingsControlsAreAsWideAsTheirWidestLabel) {
    // One and a half points per byte of the shown label.
    const auto measure = [](std::string_view text) { return static_cast<double>(text.size()) * 1.5; };
    // "减少动态效果": 18 bytes.
    EXPECT_DOUBLE_EQ(PanelDerivedSizes::settingsControlNaturalWidth(product::ProductLanguage::simplifiedChinese, measure),
                     27 + 36);
    // "Follow system" and "Reduce motion": 13 bytes, 19.5 rounded up.
    EXPECT_DOUBLE_EQ(PanelDerivedSizes::settingsControlNaturalWidth(product::ProductLanguage::english, measure),
                     20 + 36);
    EXPECT_DOUBLE_EQ(PanelDerivedSizes::settingsControlNaturalWidth(product::ProductLanguage::english, {}), 36);
    EXPECT_DOUBLE_EQ(
        PanelDerivedSizes::settingsControlNaturalWidth(product::ProductLanguage::english, [](std::string_view) { return 0.0; }),
        36);
}

} // namespace
} // namespace tessory::app
