// The sizes the pages lay out with: the clipboard page's body for its rows,
// the workspace's natural width and utility row on narrow and wide
// displays, and the settings' control column in both languages.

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
