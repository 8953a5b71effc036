// The packing of the account cards around one expanded block, the grid's
// measures and the six-slot pages: a card that overlaps the block, a column
// count the packing and the grid disagree on, or a page that starts at the
// wrong slot would put a card where the user does not see it.

#include "Surface/decisions/CodexAccountCardPacking.hpp"
#include "Surface/accounts/CodexMonitorCardSurface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace tessory::app {
namespace {

using Slot = CodexAccountCardSlot;

struct PackingCase {
    const char* name;
    int count;
    int columns;
    std::optional<int> expanded;
    std::optional<Slot> anchor;
    std::vector<Slot> cardSlots;
    int rowCount;
};

TEST(CodexAccountCardPackingTests, CardsFlowAroundTheReservedBlock) {
    const std::vector<PackingCase> cases{
        {"no cards", 0, 4, std::nullopt, std::nullopt, {}, 0},
        {"negative count", -3, 4, 0, std::nullopt, {}, 0},
        {"only the add tile", 1, 4, std::nullopt, std::nullopt, {{0, 0, 1, 1}}, 1},
        {"last card expanded below the first row",
         6, 4, 5, std::nullopt,
         {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {3, 1, 1, 1}, {0, 1, 3, 2}}, 3},
        {"first card expanded in three columns", 3, 3, 0, std::nullopt, {{0, 0, 3, 2}, {0, 2, 1, 1}, {1, 2, 1, 1}}, 3},
        {"anchor past the right edge is flush with the last column",
         3, 5, 2, Slot{4, 0, 1, 1}, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 3, 2}}, 2},
        {"no column means one column", 3, 0, 1, std::nullopt, {{0, 0, 1, 1}, {0, 1, 1, 2}, {0, 3, 1, 1}}, 4},
        {"expanded index equal to the count is no expansion", 3, 2, 3, std::nullopt,
         {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}}, 2},
        {"negative expanded index is no expansion", 2, 2, -1, std::nullopt, {{0, 0, 1, 1}, {1, 0, 1, 1}}, 1},
        {"negative anchor row puts the block at the top", 2, 3, 1, Slot{1, -4, 1, 1},
         {{0, 2, 1, 1}, {0, 0, 3, 2}}, 3},
        {"anchor far below leaves empty rows that count", 2, 3, 1, Slot{0, 5, 1, 1},
         {{0, 0, 1, 1}, {0, 5, 3, 2}}, 7},
        {"cards before the expanded one move out of the block", 5, 4, 4, Slot{1, 0, 1, 1},
         {{3, 0, 1, 1}, {3, 1, 1, 1}, {0, 2, 1, 1}, {1, 2, 1, 1}, {0, 0, 3, 2}}, 3},
        {"two columns span two", 3, 2, 0, std::nullopt, {{0, 0, 2, 2}, {0, 2, 1, 1}, {1, 2, 1, 1}}, 3},
    };
    for (const auto& c : cases) {
        const auto packing = CodexAccountCardPacking::make(c.count, c.columns, c.expanded, c.anchor);
        EXPECT_EQ(packing.cardSlots, c.cardSlots) << c.name;
        EXPECT_EQ(packing.rowCount, c.rowCount) << c.name;
    }
}

TEST(CodexAccountCardPackingTests, NoTwoCardsShareACell) {
    for (int columns = 1; columns <= 9; ++columns) {
        for (int count = 1; count <= 20; ++count) {
            for (int expanded = -1; expanded <= count; ++expanded) {
                const auto packing = CodexAccountCardPacking::make(count, columns, expanded, std::nullopt);
                std::set<std::pair<int, int>> cells;
                for (const auto& slot : packing.cardSlots) {
                    for (int r = slot.row; r < slot.row + slot.rows; ++r) {
                        for (int col = slot.column; col < slot.column + slot.columns; ++col) {
                            ASSERT_LT(col, columns);
                            ASSERT_TRUE(cells.insert({r, col}).second)
                                << columns << " columns, " << count << " cards, expanded " << expanded;
                        }
                    }
                }
            }
        }
    }
}

TEST(CodexAccountCardPackingTests, GridLayoutCountsColumnsAndHeights) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double width;
        int columns;
    };
    for (const auto& c : std::vector<Case>{{400, 5}, {0, 1}, {-20, 1}, {infinity, 1}, {nan, 1}, {10000, 9}, {63, 1},
                                          {138, 2}, {1000, 9}}) {
        EXPECT_EQ(CodexAccountGridLayout::columnCount(c.width), c.columns) << c.width;
    }
    struct ItemsCase {
        double width;
        int items;
        int columns;
    };
    for (const auto& c : std::vector<ItemsCase>{{400, 3, 3}, {400, 0, 1}, {1000, 20, 9}, {300, 20, 4}, {infinity, 5, 1},
                                               {-5, 3, 1}}) {
        EXPECT_EQ(CodexAccountGridLayout::columnCount(c.width, c.items), c.columns) << c.width << " " << c.items;
    }
    EXPECT_DOUBLE_EQ(CodexAccountGridLayout::visibleHeight(5, 400, 0), 116);
    // Seven items in five columns: two rows of the five-column tile.
    EXPECT_DOUBLE_EQ(CodexAccountGridLayout::visibleHeight(7, 400, 4), (4 + 72 + 28) * 2 + 10 + 16);
}

CodexExpandableAccountGrid makeGrid(double width, std::optional<int> expanded = std::nullopt,
                                    std::optional<int> columnOverride = std::nullopt) {
    CodexExpandableAccountGrid grid;
    grid.availableWidth = width;
    grid.expandedIndex = expanded;
    grid.columnCountOverride = columnOverride;
    return grid;
}

TEST(CodexAccountCardPackingTests, TheGridSizesAndPlacesEachCardAtItsSlot) {
    struct Case {
        const char* name;
        CodexExpandableAccountGrid grid;
        int count;
        double tile;
        std::pair<double, double> size;
    };
    const std::vector<Case> cases{
        {"one-column narrow width", makeGrid(63), 1, 63, {63, 63 + 28}},
        {"two columns", makeGrid(138), 3, 64, {138, (64 + 38) * 2 - 10}},
        {"nine columns", makeGrid(1000), 2, (1000 - 80) / 9.0, {1000, (1000 - 80) / 9.0 + 28}},
        {"no width", makeGrid(0), 2, 1, {1, (1 + 38) * 2 - 10}},
        {"no cards", makeGrid(400), 0, 72, {400, 0}},
        {"column override keeps the automatic tile", makeGrid(296, std::nullopt, 2), 3,
         (296 - 30) / 4.0, {296, ((296 - 30) / 4.0 + 38) * 2 - 10}},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.grid.tileSize(), c.tile) << c.name;
        EXPECT_EQ(c.grid.size(c.count), c.size) << c.name;
    }

    const auto grid = makeGrid(400, 0);
    const auto frames = grid.frames(3);
    ASSERT_EQ(frames.size(), 3u);
    // The expanded card spans three cells by two; the others follow it.
    EXPECT_EQ(frames[0], (CodexExpandableAccountGrid::Frame{0, 0, 3 * 72 + 20, 2 * 72 + 66}));
    EXPECT_EQ(frames[1], (CodexExpandableAccountGrid::Frame{3 * 82, 0, 72, 100}));
    EXPECT_EQ(frames[2], (CodexExpandableAccountGrid::Frame{4 * 82, 0, 72, 100}));
}

TEST(CodexAccountCardPackingTests, PagesHoldSixSlotsInTwoRows) {
    struct Case {
        int accounts;
        int page;
        std::optional<int> firstEmpty;
        std::pair<int, int> firstRow;
    };
    for (const auto& c : std::vector<Case>{{0, 0, 0, {0, 3}}, {6, 0, std::nullopt, {0, 3}}, {8, 1, 8, {6, 9}},
                                          {12, 1, std::nullopt, {6, 9}}, {7, 1, 7, {6, 9}}}) {
        const WorkspaceAccountPage page{c.accounts, c.page};
        EXPECT_EQ(page.firstEmptySlot(), c.firstEmpty) << c.accounts << "/" << c.page;
        EXPECT_EQ(page.rows().first, c.firstRow);
        EXPECT_EQ(page.rows().second, std::make_pair(c.firstRow.first + 3, c.firstRow.second + 3));
    }
    struct Clamp {
        int index;
        int accounts;
        int shown;
    };
    for (const auto& c : std::vector<Clamp>{{0, 0, 0}, {3, 6, 0}, {1, 7, 1}, {5, 13, 2}, {-2, 13, 0}, {9, 0, 0}}) {
        EXPECT_EQ(WorkspaceAccountPage::clampedPage(c.index, c.accounts), c.shown) << c.index << "/" << c.accounts;
    }
}

// A page with fewer slots starts and ends where its own count says.
TEST(CodexAccountCardPackingTests, PagesOfFewerSlotsFollowTheirCount) {
    const WorkspaceAccountPage twoByOne{5, 1, 2, 1};
    EXPECT_EQ(twoByOne.slotsPerPage(), 2);
    EXPECT_EQ(twoByOne.firstEmptySlot(), std::nullopt);
    EXPECT_EQ(twoByOne.rowRanges(), (std::vector<std::pair<int, int>>{{2, 4}}));
    const WorkspaceAccountPage twoByTwo{5, 1, 2, 2};
    EXPECT_EQ(twoByTwo.firstEmptySlot(), 5);
    EXPECT_EQ(twoByTwo.rowRanges(), (std::vector<std::pair<int, int>>{{4, 6}, {6, 8}}));
    EXPECT_EQ(WorkspaceAccountPage::lastPage(5, 2), 2);
    EXPECT_EQ(WorkspaceAccountPage::clampedPage(9, 5, 4), 1);
    EXPECT_EQ(WorkspaceAccountPage::clampedPage(1, 5, 0), 1) << "no slots count as one";
}

// The grid never shrinks its tiles below the size whose texts read: with
// less room than the page of six needs, it shows fewer slots at scale 1.
TEST(CodexAccountCardPackingTests, TheGridFitKeepsItsTilesReadable) {
    struct Case {
        double width, height;
        WorkspaceAccountGridFit fit;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& c : std::vector<Case>{
             {448, 360, {1, 3, 2}},   // room to spare: the whole page at scale 1
             {224, 176, {1, 3, 2}},   // exactly the page
             {223, 176, {1, 2, 2}},   // a pixel short: two columns
             {144, 176, {1, 2, 2}},   // two columns of 64 with their gap
             {143, 176, {1, 1, 2}},
             {224, 175, {1, 3, 1}},   // a pixel short in height: one row
             {112, 400, {1, 1, 2}},   // where the page would be drawn at half size
             {120, 60, {1, 1, 1}},    // no room even for one slot: one slot all the same
             {0, 0, {1, 1, 1}},
             {nan, nan, {1, 1, 1}},
         }) {
        const auto fit = WorkspaceAccountGridFit::of(c.width, c.height);
        EXPECT_EQ(fit, c.fit) << c.width << " x " << c.height;
        EXPECT_EQ(fit.slotsPerPage(), c.fit.columns * c.fit.rows);
    }
    // Every text at its size at scale 1, none under 9 pixels.
    const auto fit = WorkspaceAccountGridFit::of(448, 360);
    // A word in place of the figure has the screen inside the frame (64
    // less 8.5 each side) less 1.5 units each side, clear of the bevel where
    // the screen's edge darkens, so it is never drawn over the frame; one
    // wider even at the floor is condensed, never cut.
    EXPECT_DOUBLE_EQ(fit.quotaWordRoom(), 44);
    EXPECT_FALSE(fit.condensesQuotaWord(44));
    EXPECT_TRUE(fit.condensesQuotaWord(46));
    EXPECT_TRUE(fit.condensesQuotaWord(61));
    // Letters drawn closer only for a word wider than the room less half a
    // unit, to that width, by at most 0.6 each; the reset line has the
    // screen less 3 each side.
    struct Tightening {
        double width;
        int letters;
        double spacing;
    };
    for (const auto& c : {Tightening{43.5, 11, 0}, Tightening{44, 11, -0.5 / 11}, Tightening{40, 11, 0},
                          Tightening{47.55, 11, -4.05 / 11},
                          Tightening{50.1, 11, -0.6}, Tightening{60, 11, -0.6}, Tightening{50, 0, 0}}) {
        EXPECT_NEAR(fit.quotaWordTightening(c.width, c.letters), c.spacing, 1e-9) << c.width << " " << c.letters;
    }
    // Drawn as close as it may be, a word fits or not: "Unavailable" in
    // the condensed bold face at the floor (53.5 wide) does not, and takes
    // the regular weight (47.6 wide), which does.
    struct Fitting {
        double width;
        int letters;
        bool fits;
    };
    for (const auto& c : {Fitting{45, 11, true}, Fitting{50.1, 11, true}, Fitting{50.2, 11, false},
                          Fitting{53.52, 11, false}, Fitting{47.55, 11, true}, Fitting{47, 0, false}}) {
        EXPECT_EQ(fit.quotaWordFitsTightened(c.width, c.letters), c.fits) << c.width << " " << c.letters;
    }
    // The caption has the tile's width: "Flow Account 2" in the condensed
    // face at 10 pixels (68.2 wide, 14 letters) fits with its letters a
    // third of a unit closer; a name 73 wide does not and is shortened.
    EXPECT_DOUBLE_EQ(fit.captionRoom(), 64);
    EXPECT_NEAR(fit.tighteningInto(fit.captionRoom(), 68.19, 14), (63.5 - 68.19) / 14, 1e-9);
    EXPECT_TRUE(fit.fitsTightened(fit.captionRoom(), 68.19, 14));
    EXPECT_FALSE(fit.fitsTightened(fit.captionRoom(), 73, 14));
    EXPECT_TRUE(fit.fitsTightened(fit.captionRoom(), 60, 14));
    // The reset line has the screen's width as the quota word has.
    EXPECT_DOUBLE_EQ(fit.resetLineRoom(), fit.quotaWordRoom());
    EXPECT_DOUBLE_EQ(fit.resetLineRoom(), 44);
    EXPECT_EQ(WorkspaceAccountGridFit::kScreenInset, CodexMonitorMetrics::of(false, 1).frameMargin);
    EXPECT_EQ(fit.textPixels(10), 10);
    EXPECT_EQ(fit.textPixels(18), 18);
    EXPECT_EQ(fit.textPixels(8), 9);
    EXPECT_EQ(fit.textPixels(6.5), 9);
}

// A Chinese text never reads under the floor: its glyphs' ink is a tenth
// smaller than its size, so the reset line's "重置" takes 10 pixels where
// "Reset" takes 9; a size above both floors is kept in either language.
TEST(CodexAccountCardPackingTests, AChineseTextOfTheTileTakesAPixelMoreAtTheFloor) {
    const struct {
        double scale;
        double size;
        double latin;
        double chinese;
    } cases[] = {
        {1, 6.5, 9, 10},    // the reset line
        {1, 7.5, 9, 10},    // the removal's buttons
        {1, 8, 9, 10},      // the plan, the removal's question
        {1, 10, 10, 10},    // the caption, the hint
        {1, 18, 18, 18},    // the quota figure
        {1.6, 6.5, 10.4, 10.4},
        {1.4, 6.5, 9.1, 10},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.size);
        WorkspaceAccountGridFit fit;
        fit.scale = each.scale;
        EXPECT_NEAR(fit.textPixels(each.size, false), each.latin, 1e-9);
        EXPECT_NEAR(fit.textPixels(each.size, true), each.chinese, 1e-9);
    }
    EXPECT_EQ(WorkspaceAccountGridFit::minimumTextPixels(false), 9);
    EXPECT_EQ(WorkspaceAccountGridFit::minimumTextPixels(true), 10);
}

} // namespace
} // namespace tessory::app
