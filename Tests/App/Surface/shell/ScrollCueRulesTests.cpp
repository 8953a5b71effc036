// The scroll cue's fades and the offset that brings a span into view.

#include "Surface/shell/ScrollCueRules.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessory::app {
namespace {

namespace Cue = ScrollCueRules;

TEST(ScrollCueRulesTests, EachFadeIsNoHigherThanTheContentHiddenBeyondItsEdge) {
    const struct {
        const char* name;
        Cue::ScrollView view;
        Cue::Fades fades;
    } cases[] = {
        {"content that fits", {0, 200, 200}, {0, 0}},
        {"within half a point: rounding", {0, 200, 200.4}, {0, 0}},
        {"a few points too short: a thin fade, no band", {0, 200, 204}, {4, 0}},
        {"at the top of a long list", {0, 200, 600}, {18, 0}},
        {"in the middle", {100, 200, 600}, {18, 14}},
        {"near the end: what is left", {394, 200, 600}, {6, 14}},
        {"at the end: the last row whole", {400, 200, 600}, {0, 14}},
        {"a few points from the top", {5, 200, 600}, {18, 5}},
        {"past the end (bounce) counts as the end", {420, 200, 600}, {0, 14}},
        {"no height yet", {0, 0, 600}, {0, 0}},
        {"not finite", {std::nan(""), 200, 600}, {18, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Cue::fades(c.view), c.fades) << c.name;
}

TEST(ScrollCueRulesTests, ASpanComesIntoViewWholeClearOfTheFades) {
    const struct {
        const char* name;
        Cue::ScrollView view;
        double top, bottom;
        double contentY;
    } cases[] = {
        {"already in view: stays", {0, 140, 190}, 40, 80, 0},
        // The form's message under its buttons, cut at the card's bottom: up
        // until it ends above the fade over the room still below it.
        {"cut at the bottom", {0, 140, 190}, 118, 146, 24},
        {"the last thing: the end, with no fade", {0, 140, 150}, 118, 146, 10},
        {"under the lower fade, not cut", {0, 140, 190}, 100, 130, 8},
        {"above the view", {100, 140, 400}, 40, 60, 26},
        {"under the upper fade", {100, 140, 400}, 105, 120, 91},
        {"at the very top", {100, 140, 400}, 0, 20, 0},
        {"taller than the view: its top", {0, 140, 600}, 100, 400, 86},
        {"content that fits never scrolls", {0, 140, 120}, 100, 118, 0},
        {"a span past the content's end: the end", {0, 140, 190}, 180, 240, 50},
    };
    for (const auto& c : cases) EXPECT_EQ(Cue::contentYShowing(c.view, c.top, c.bottom), c.contentY) << c.name;

    // A view that draws its bar alone keeps no room for fades: a span as
    // high as the view fills it (the new note's editor and its buttons).
    const struct {
        const char* name;
        Cue::ScrollView view;
        double top, bottom;
        double contentY;
    } bare[] = {
        {"as high as the view, below it: fills it", {0, 190, 359}, 169, 359, 169},
        {"cut at the bottom: to its bottom, no more", {0, 140, 190}, 118, 146, 6},
        {"above the view: to its top", {100, 140, 400}, 40, 60, 40},
        {"taller than the view: its top", {0, 140, 600}, 100, 400, 100},
        {"already in view: stays", {0, 140, 190}, 40, 80, 0},
    };
    for (const auto& c : bare) EXPECT_EQ(Cue::contentYShowing(c.view, c.top, c.bottom, false), c.contentY) << c.name;
    EXPECT_EQ(Cue::contentYShowing({0, 190, 359}, 169, 359), 155) << "with fades the same span keeps the upper fade's room";
}

TEST(ScrollCueRulesTests, RoomBelowTheLastRowOnlyWhereTheContentScrollsAnyway) {
    const struct {
        const char* name;
        double content, view, room;
        double height;
    } cases[] = {
        // The account tab's rows under the card's back button: they fit, and
        // the room made the form scroll with a fade over an empty band.
        {"rows that fit take no room", 122, 132, 40, 122},
        {"rows exactly the view", 132, 132, 40, 132},
        {"within half a point", 132.4, 132, 40, 132.4},
        {"rows past the view keep their room", 150, 132, 40, 190},
        {"no room asked", 150, 132, 0, 150},
        {"no view yet: the rows scroll", 150, 0, 40, 190},
        {"not finite", std::nan(""), 132, 40, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Cue::contentHeightWithRoom(c.content, c.view, c.room), c.height) << c.name;
}

// The narrow home's notes card, a note being written: the card's bar stood
// in its side padding beside the editor and Save, outside the body it
// scrolls. Inside it, the body's content gives way to the bar only while the
// body scrolls.
TEST(ScrollCueRulesTests, TheContentLeavesTheBarItsRoomOnlyWhileItScrolls) {
    const struct {
        const char* name;
        double view;
        bool overflows, follows;
        double width;
    } cases[] = {
        {"a body that fits keeps its width", 286, false, false, 286},
        {"a body that scrolls leaves the bar and its gap", 286, true, false, 286 - 7},
        // The notes detail sizes its card: narrowed only while it scrolled,
        // it grew out of scrolling and back.
        {"a body sized by its content keeps the room", 286, false, true, 286 - 7},
        {"and keeps it scrolling", 286, true, true, 286 - 7},
        {"a view narrower than the bar's room", 5, true, false, 0},
        {"no width yet", 0, true, false, 0},
        {"not finite", std::nan(""), true, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cue::contentWidthBesideBar(c.view, c.overflows, c.follows), c.width) << c.name;
}
// The home's file tray, three files over its status: its view ended
// across the status title ("Files added" cut in half at the tray's foot).
TEST(ScrollCueRulesTests, AViewThatScrollsEndsWhereALineEnds) {
    // The tray's header, its rows, its status title and its detail.
    const std::vector<double> tray{28, 112, 134, 178};
    const struct {
        const char* name;
        double room, content;
        std::vector<double> ends;
        double height;
    } cases[] = {
        {"the title would be cut: the view ends under the rows", 128, 178, tray, 112},
        {"the title fits: the view ends under it", 140, 178, tray, 134},
        {"a line ends at the room's very foot", 134, 178, tray, 134},
        {"content that fits keeps the whole room", 180, 178, tray, 180},
        {"no line ends in the room's lower half: the whole room", 60, 178, tray, 60},
        {"no lines given", 128, 178, {}, 128},
        {"a line end not finite is none", 128, 178, {std::nan(""), 112}, 112},
        {"no room", 0, 178, tray, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Cue::viewHeightOnWholeLines(c.room, c.content, c.ends), c.height) << c.name;
}

// The clipboard settings, 16 apart: a view over them ends at the next
// block's top, the gap shown under the block above it, or under the last.
TEST(ScrollCueRulesTests, AViewOverBlocksEndsInTheGapsBetweenThem) {
    using Block = Cue::Block;
    const struct {
        const char* name;
        std::vector<Block> blocks;
        std::vector<double> ends;
    } cases[] = {
        {"stacked blocks: at each next top, then under the last",
         {{4, 18}, {34, 58}, {74, 102}, {118, 146}},
         {34, 74, 118, 146}},
        {"given out of order", {{74, 102}, {4, 18}, {34, 58}}, {34, 74, 102}},
        {"a block reaching into the next: no end between them", {{4, 40}, {34, 58}, {74, 102}}, {74, 102}},
        {"blocks touching: the end where they meet", {{0, 20}, {20, 40}}, {20, 40}},
        {"an empty or unmeasured block is left out", {{4, 18}, {30, 30}, {std::nan(""), 50}, {34, 58}}, {34, 58}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Cue::endsBelowBlocks(c.blocks), c.ends) << c.name;
    // With the room of the lowest clipboard page the view ends above the
    // button it would cut, not across it.
    const auto ends = Cue::endsBelowBlocks({{4, 18}, {34, 58}, {74, 102}, {118, 146}, {162, 190}});
    EXPECT_EQ(Cue::viewHeightOnWholeLines(130, 190, ends), 118);
}

// The expanded weather's blocks, 14 apart (its heading, the cities' row, the
// other-location button, the chosen city's row): a room whose foot stands in
// a gap is the view's whole, a room whose foot would cut a block ends at the
// block's end above it; it once ended above "Other location" with the
// button's room left blank under the cities.
TEST(ScrollCueRulesTests, AViewOverBlocksTakesItsRoomWhereItsFootCutsNone) {
    using Block = Cue::Block;
    const std::vector<Block> weather{{0, 17}, {31, 56}, {70, 97}, {111, 135}, {149, 300}};
    const struct {
        const char* name;
        double room;
        double content;
        std::vector<Block> blocks;
        double height;
    } cases[] = {
        {"the foot in the gap under the button: the whole room", 104, 300, weather, 104},
        {"the foot on the button's foot", 97, 300, weather, 97},
        {"the foot across the button: at its top, the gap shown", 90, 300, weather, 70},
        {"the foot across the chosen city: at its top", 120, 300, weather, 111},
        {"the foot in the gap given out of order", 104, 300, {{70, 97}, {0, 17}, {31, 56}, {111, 135}}, 104},
        {"the content fits", 400, 300, weather, 400},
        {"under the last block", 320, 330, weather, 320},
        {"the first block taller than the room: the whole room", 10, 300, weather, 10},
        {"an unmeasured block is left out", 104, 300, {{0, 17}, {std::nan(""), 200}, {70, 97}, {111, 135}}, 104},
        {"no blocks: the whole room", 80, 300, {}, 80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cue::viewHeightOnWholeBlocks(c.room, c.content, c.blocks), c.height) << c.name;
}

// The home's clipboard rows, 34 high and 4 apart: a card of 136 points of
// room cut the fourth across its foot at rest. The list ends under the last
// whole row, in the gap, the fourth left below with the cue.
TEST(ScrollCueRulesTests, AListOfRowsStandsOnWholeRowsAtRest) {
    const struct {
        const char* name;
        double room;
        int rows;
        double height;
    } cases[] = {
        {"four rows in 136: three and the gap under them", 136, 4, 114},
        {"many rows in 136: the same", 136, 40, 114},
        {"three rows fit in 136: the whole room", 136, 3, 136},
        {"four rows exactly: the whole room", 148, 4, 148},
        {"under the language guide, 47 of room: one row and its gap", 47, 3, 38},
        {"two rows in 72: both", 72, 5, 72},
        {"no whole row fits: the whole room", 20, 3, 20},
        {"no rows: the whole room", 136, 0, 136},
    };
    for (const auto& c : cases) EXPECT_EQ(Cue::viewHeightOnWholeRows(c.room, c.rows, 34, 4), c.height) << c.name;
    EXPECT_EQ(Cue::endsBelowRows(3, 34, 4), (std::vector<double>{34, 38, 72, 76, 110}));
    EXPECT_EQ(Cue::endsBelowRows(3, 41, 0), (std::vector<double>{41, 82, 123})) << "rows touching";
    EXPECT_TRUE(Cue::endsBelowRows(0, 34, 4).empty());
}

// The weather detail scrolled to its end in a card 270 high: its top cut
// the heading of the next hours across. Room below its last line moves the
// end so the top stands in the gap above a line, the upper fade over the gap.
TEST(ScrollCueRulesTests, AScrollEndsWithItsTopAboveALine) {
    // Where the detail's blocks start: a heading at 300, a caption at 330,
    // the hours at 355, the next heading at 430.
    const std::vector<double> detail{0, 300, 330, 355, 430};
    const struct {
        const char* name;
        double content, view;
        std::vector<double> starts;
        double height;
    } cases[] = {
        {"the end cuts the heading at 300: down to the caption's gap", 600, 292, detail, 600 + (330 - 14 - 308)},
        {"the end in the gap above the heading already", 600, 314, detail, 600},
        {"the end just inside a block: to the next one", 600, 240, detail, 600 + (430 - 14 - 360)},
        {"no line below the end: as it is", 600, 100, detail, 600},
        {"more room than half the view: as it is", 600, 90, {0, 580}, 600},
        {"content that fits never scrolls", 200, 292, detail, 200},
        {"no view yet", 600, 0, detail, 600},
        {"no lines given", 600, 292, {}, 600},
    };
    for (const auto& c : cases) EXPECT_EQ(Cue::contentHeightEndingOnLine(c.content, c.view, c.starts), c.height) << c.name;
}

} // namespace
} // namespace tessory::app
