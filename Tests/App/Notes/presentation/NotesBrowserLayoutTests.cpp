// Where the notes detail puts its list, divider and pane: side by side from
// 520 wide, stacked below; and in a detail lower than its rows and the
// browser's least, every part still keeps its own room (the detail runs on,
// and says how tall it needs to be) instead of the pane's editor and its
// buttons being drawn over each other or over the rows above.

#include "Notes/presentation/NotesBrowserLayout.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tessory::notes {
namespace {

TEST(NotesBrowserLayoutTests, EachPartKeepsItsOwnRoom) {
    // The toolbar alone is 28 high; an editor's least with its buttons 78.
    const struct {
        const char* name;
        double width, height, rows, pane;
        bool stacked;
        double browserY, browserHeight, listWidth, listHeight, paneX, paneY, paneWidth, paneHeight, least;
    } cases[] = {
        {"a wide detail with room", 700, 360, 28, 78, false, 38, 322, 180, 322, 209, 0, 491, 322, 116},
        {"exactly 520 wide: side by side", 520, 360, 28, 78, false, 38, 322, 180, 322, 209, 0, 311, 322, 116},
        {"519 wide: stacked", 519, 360, 28, 78, true, 38, 322, 519, 110, 0, 131, 519, 191, 247},
        {"stacked and lower than its least: the least", 300, 190, 28, 78, true, 38, 209, 300, 110, 0, 131, 300, 78,
         247},
        {"a kept draft above, side by side and low", 600, 200, 150, 78, false, 160, 78, 180, 78, 209, 0, 391, 78, 238},
        {"no lengths at all", 0, 0, 0, 0, true, 10, 131, 0, 110, 0, 131, 0, 0, 141},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = notesBrowserLayout(c.width, c.height, c.rows, c.pane);
        EXPECT_EQ(layout.stacked, c.stacked);
        EXPECT_DOUBLE_EQ(layout.browserY, c.browserY);
        EXPECT_DOUBLE_EQ(layout.browserHeight, c.browserHeight);
        EXPECT_DOUBLE_EQ(layout.listWidth, c.listWidth);
        EXPECT_DOUBLE_EQ(layout.listHeight, c.listHeight);
        EXPECT_DOUBLE_EQ(layout.paneX, c.paneX);
        EXPECT_DOUBLE_EQ(layout.paneY, c.paneY);
        EXPECT_DOUBLE_EQ(layout.paneWidth, c.paneWidth);
        EXPECT_DOUBLE_EQ(layout.paneHeight, c.paneHeight);
        EXPECT_DOUBLE_EQ(layout.leastHeight, c.least);
        // The pane never gets less than its content needs, and the browser
        // starts under the rows above it.
        EXPECT_GE(layout.paneHeight, c.pane);
        EXPECT_GE(layout.browserY, c.rows);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto odd = notesBrowserLayout(nan, -5, std::numeric_limits<double>::infinity(), -1);
    EXPECT_TRUE(std::isfinite(odd.leastHeight) && std::isfinite(odd.browserHeight)) << "odd lengths count as none";
}

// A new note in a card lower than the detail (the narrow home): the card
// scrolls to the editor, and the field then takes what the card shows over
// its buttons instead of 40 under the list's foot and the divider. A card
// that holds the whole detail keeps the field at 40 and does not scroll.
TEST(NotesBrowserLayoutTests, TheEditorFillsTheCardsSightWhereTheCardScrollsToIt) {
    // The toolbar 28 high, the buttons 28: stacked, the detail needs
    // 38 + 110 + 21 + 40 + 10 + 28 = 247; side by side 38 + 78 = 116.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double width, rows, sight, buttons;
        double least;
    } cases[] = {
        {"stacked in a card of 190: the sight over the buttons", 300, 28, 190, 28, 190 - 10 - 28},
        {"stacked in a card just holding it: 40", 300, 28, 247, 28, 40},
        {"stacked in a card a point lower", 300, 28, 246, 28, 246 - 10 - 28},
        {"side by side in a card of 100", 700, 28, 100, 28, 100 - 10 - 28},
        {"a card lower than the field and its buttons: 40", 700, 28, 60, 28, 40},
        {"a card holding it side by side: 40", 700, 28, 200, 28, 40},
        {"a card that shows all of it (no sight)", 300, 28, 0, 28, 40},
        {"lengths not measured yet", nan, -3, nan, nan, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double least = NotesEditorHeights::least(c.width, c.rows, c.sight, c.buttons);
        EXPECT_DOUBLE_EQ(least, c.least);
        // Scrolled to the editor, the field and its buttons fill the sight
        // and run no further past it than the field's own least.
        if (least > NotesEditorHeights::kLeast) EXPECT_DOUBLE_EQ(least + 10 + c.buttons, c.sight);
    }
}

// The chosen note at 1280 under the delete question: the card's body is
// 241 high, the question, the toolbar and their spacing take 163, so the
// browser has 78. The pane's title (17) and buttons (28) with the body's
// least of 24 need 99: the card scrolled and cut the buttons at its edge.
// Under the question the body gives way, and the pane fits.
TEST(NotesBrowserLayoutTests, UnderTheDeleteQuestionTheNotesBodyGivesWayToItsButtons) {
    const struct {
        const char* name;
        double free;
        bool confirming;
        double body;
    } bodies[] = {
        {"room to spare: the body takes it", 120, false, 120},
        {"little room: the body keeps its least and the pane runs on", 3, false, 24},
        {"asked to delete, room to spare: the body takes it", 120, true, 120},
        {"asked to delete, a line's room: the body shows it", 17, true, 17},
        {"asked to delete, under a line: no body", 13, true, 0},
        {"asked to delete, nothing left", -7, true, 0},
    };
    for (const auto& c : bodies) EXPECT_DOUBLE_EQ(NotesPaneHeights::body(c.free, c.confirming), c.body) << c.name;

    const struct {
        const char* name;
        double rows;
        int shownRows;
        bool bodyShown, confirming;
        double least;
    } leasts[] = {
        {"the title and the buttons about a body of 24", 45, 2, true, false, 45 + 24 + 20},
        {"with the protection note as well", 61, 3, true, false, 61 + 24 + 30},
        {"a notice in the body's place", 61, 3, false, false, 61 + 20},
        {"asked to delete: the rows alone", 45, 2, true, true, 45 + 10},
        {"no rows", 0, 0, false, true, 0},
    };
    for (const auto& c : leasts)
        EXPECT_DOUBLE_EQ(NotesPaneHeights::least(c.rows, c.shownRows, c.bodyShown, c.confirming), c.least) << c.name;

    // The pane in the room the question leaves: the browser at its room,
    // not past it.
    const double rowsAbove = 153;
    const auto asked = notesBrowserLayout(780, 241, rowsAbove, NotesPaneHeights::least(45, 2, true, true));
    EXPECT_DOUBLE_EQ(asked.leastHeight, rowsAbove + 10 + 55);
    EXPECT_LE(asked.leastHeight, 241) << "the card holds the detail whole";
    const auto before = notesBrowserLayout(780, 241, rowsAbove, NotesPaneHeights::least(45, 2, true, false));
    EXPECT_GT(before.leastHeight, 241) << "with the body's least the detail would run past the card";
}

// The quick note's clear stands at the far side, at least 8 after the save's
// side at every width, the narrowest included.
TEST(NotesBrowserLayoutTests, TheQuickNotesClearKeepsItsSpacerAtEveryWidth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double width, leading, clear;
        QuickNoteButtonsLayout expected;
    } rows[] = {
        {"room to spare", 320, 120, 40, {280, 160, 168}},
        {"exactly the least", 168, 120, 40, {128, 8, 168}},
        {"narrower than the least", 150, 120, 40, {128, 8, 168}},
        {"no room at all", 0, 120, 40, {128, 8, 168}},
        {"nothing before it", 100, 0, 40, {60, 60, 48}},
        {"lengths not measured yet", nan, -5, nan, {8, 8, 8}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto layout = quickNoteButtonsLayout(row.width, row.leading, row.clear);
        EXPECT_EQ(layout, row.expected);
        EXPECT_GE(layout.spacer, QuickNoteButtonsLayout::kSpacerLeast);
    }
}

} // namespace
} // namespace tessory::notes
