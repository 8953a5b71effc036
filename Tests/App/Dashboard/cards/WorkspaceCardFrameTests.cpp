// The frame around a full module card: which title row it has, where its
// actions sit, its paddings, the corner inset, whether the body scrolls, and
// the heights its content receives (never negative, an expanded card's at
// least its module's minimum).

#include "Dashboard/cards/WorkspaceCardFrame.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessory::app {
namespace {

using foundation::WorkspaceModule;
using Row = WorkspaceCardTitleRow;
using Place = WorkspaceCardActionsPlace;
using Body = WorkspaceCardBodyKind;

TEST(WorkspaceCardFrameTests, EachModuleHasItsTitleRowActionsPaddingAndBody) {
    struct Case {
        WorkspaceModule module;
        bool expanded;
        bool countAbsent;
        Row row;
        double rowHeight;
        Place actions;
        double padding;
        double inset;
        Body body;
        double minimum;
    };
    const Case cases[] = {
        // Headed cards keep their heading row, expanded or not.
        {WorkspaceModule::notes, false, false, Row::heading, 16, Place::titleRow, 10, 0, Body::fixed, 0},
        {WorkspaceModule::notes, true, false, Row::heading, 16, Place::titleRow, 10, 0, Body::scrolling, 0},
        {WorkspaceModule::apps, true, false, Row::heading, 16, Place::titleRow, 6, 0, Body::scrolling, 420},
        {WorkspaceModule::plugins, false, false, Row::heading, 16, Place::titleRow, 6, 0, Body::scrolling, 0},
        // The others carry their actions in the body's corner, then in an
        // action row once expanded.
        {WorkspaceModule::weather, false, false, Row::none, 0, Place::bodyCorner, 10, 0, Body::scrolling, 0},
        {WorkspaceModule::weather, true, false, Row::actions, 18, Place::titleRow, 10, 0, Body::scrolling, 420},
        {WorkspaceModule::music, false, false, Row::none, 0, Place::bodyCorner, 10, 0, Body::scrolling, 0},
        {WorkspaceModule::music, true, false, Row::actions, 18, Place::titleRow, 10, 0, Body::scrolling, 360},
        {WorkspaceModule::user, true, false, Row::actions, 18, Place::titleRow, 10, 0, Body::scrolling, 620},
        {WorkspaceModule::files, false, false, Row::none, 0, Place::bodyCorner, 10, 18, Body::scrolling, 0},
        {WorkspaceModule::files, true, false, Row::actions, 18, Place::titleRow, 10, 0, Body::scrolling, 0},
        {WorkspaceModule::clipboard, false, false, Row::none, 0, Place::bodyCorner, 10, 18, Body::scrolling, 0},
        {WorkspaceModule::clipboard, true, false, Row::actions, 18, Place::titleRow, 10, 0, Body::scrolling, 0},
        // The accounts never have a title row; their collapse stands in
        // their header.
        {WorkspaceModule::accounts, false, false, Row::none, 0, Place::none, 3, 0, Body::accountsSplit, 0},
        {WorkspaceModule::accounts, false, true, Row::none, 0, Place::none, 6, 0, Body::accountsSplit, 0},
        {WorkspaceModule::accounts, true, false, Row::none, 0, Place::accountsHeader, 6, 0, Body::accountsSplit, 0},
    };
    for (const auto& c : cases) {
        const auto frame = workspaceCardFrame(c.module, {.expanded = c.expanded, .accountItemCountAbsent = c.countAbsent});
        const auto name = std::string(foundation::workspaceModuleRaw(c.module)) + (c.expanded ? " expanded" : "") +
                          (c.countAbsent ? " without a count" : "");
        EXPECT_EQ(frame.titleRow, c.row) << name;
        EXPECT_EQ(frame.titleRowHeight, c.rowHeight) << name;
        EXPECT_EQ(frame.actions, c.actions) << name;
        EXPECT_EQ(frame.verticalPadding, c.padding) << name;
        EXPECT_EQ(frame.topInset, c.inset) << name;
        EXPECT_EQ(frame.body, c.body) << name;
        EXPECT_EQ(frame.minimumContentHeight, c.minimum) << name;
    }
}

TEST(WorkspaceCardFrameTests, TheContentsHeightsAreNeverNegativeAndAnExpandedCardScrollsPastItsMinimum) {
    struct Case {
        const char* name;
        WorkspaceModule module;
        WorkspaceCardFrameFacts facts;
        double region;
        WorkspaceCardBodyHeights heights;
        double accountsSpacing;
    };
    const Case cases[] = {
        // 10 high: no room for the content, the inset's strip scrolls by 8.
        {"files in 10", WorkspaceModule::files, {}, 10, {.available = 0, .content = 0, .accountsContent = 0, .scrolled = 18}, 0},
        {"accounts in 20 with a count", WorkspaceModule::accounts, {}, 20,
         {.available = 20, .content = 20, .accountsContent = 0, .scrolled = 20}, 4},
        {"accounts in 40 without a count", WorkspaceModule::accounts, {.accountItemCountAbsent = true}, 40,
         {.available = 40, .content = 40, .accountsContent = 16, .scrolled = 40}, 6},
        {"music expanded in 300", WorkspaceModule::music, {.expanded = true}, 300,
         {.available = 300, .content = 360, .accountsContent = 282, .scrolled = 360}, 0},
        {"notes expanded in 300", WorkspaceModule::notes, {.expanded = true}, 300,
         {.available = 300, .content = 300, .accountsContent = 282, .scrolled = 300}, 0},
        {"clipboard in 120", WorkspaceModule::clipboard, {}, 120,
         {.available = 102, .content = 102, .accountsContent = 84, .scrolled = 120}, 0},
        {"a region below nothing", WorkspaceModule::weather, {}, -5,
         {.available = 0, .content = 0, .accountsContent = 0, .scrolled = 0}, 0},
    };
    for (const auto& c : cases) {
        const auto frame = workspaceCardFrame(c.module, c.facts);
        EXPECT_EQ(workspaceCardBodyHeights(frame, c.region), c.heights) << c.name;
        EXPECT_EQ(frame.accountsSpacing, c.accountsSpacing) << c.name;
    }
}

// The music card's body: the artwork 0.42 of the width (never above the
// height, never below 1), the column beside it, and the controls' form by the
// column's width: one row from 230 (play 42), else the playback over the
// browsing buttons, play 36 from 135 and 28 below; skips at 0.55 and 0.6.
TEST(WorkspaceCardFrameTests, TheMusicBodyPutsItsControlsInOneRowOrTwoByItsColumn) {
    const struct {
        double width;
        double height;
        double artwork;
        double column;
        bool oneRow;
        double play;
    } cases[] = {
        {400, 120, 120, 270, true, 42},
        {300, 150, 126, 164, false, 36},
        {200, 200, 84, 106, false, 28},
        {240, 100, 100, 130, false, 28},
        // The column's edges: 230 takes one row, 135 the middle size.
        {340, 100, 100, 230, true, 42},
        {339.5, 100, 100, 229.5, false, 36},
        {245, 100, 100, 135, false, 36},
        // Nothing measured yet: a side and a column of 1.
        {0, 0, 1, 1, false, 28},
    };
    for (const auto& c : cases) {
        const auto layout = workspaceMusicBodyLayout(c.width, c.height);
        EXPECT_DOUBLE_EQ(layout.artworkSide, c.artwork) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(layout.columnWidth, c.column) << c.width << "x" << c.height;
        EXPECT_EQ(layout.controlsInOneRow, c.oneRow) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(layout.playSize, c.play) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(layout.skipSymbol, 0.55 * c.play) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(layout.skipFeedback, 0.6 * c.play) << c.width << "x" << c.height;
    }
}

// An expanded card's content is at least its module's minimum, whatever its
// content measured, and the card scrolls through the rest; the expanded
// notes, which have no minimum of their own, take at least what they
// measured, so their rows and browser are never cut off under the card's
// foot; and every content at least the room it is given.
TEST(WorkspaceCardFrameTests, AnExpandedCardsContentIsAtLeastItsModulesMinimum) {
    struct Case {
        const char* name;
        WorkspaceModule module;
        bool expanded;
        double available;
        std::optional<double> natural;
        double height;
    };
    const Case cases[] = {
        {"the user's short face in a lower card: the minimum", WorkspaceModule::user, true, 180, 120, 620},
        {"the user's face not yet measured: the minimum", WorkspaceModule::user, true, 180, std::nullopt, 620},
        {"the user card taller than its minimum: the room", WorkspaceModule::user, true, 700, 120, 700},
        {"the music detail in a body 300 high: 360, scrolling", WorkspaceModule::music, true, 300, 230, 360},
        {"the music detail not yet measured: the minimum", WorkspaceModule::music, true, 300, std::nullopt, 360},
        {"the weather detail in a low card: 420", WorkspaceModule::weather, true, 130, 0, 420},
        {"the weather detail longer than 420: its minimum, the card scrolling on", WorkspaceModule::weather, true, 300,
         560, 420},
        {"the weather detail in a body taller than 420: the room", WorkspaceModule::weather, true, 480, 560, 480},
        {"the weather detail not yet measured: the minimum", WorkspaceModule::weather, true, 300, std::nullopt, 420},
        {"the apps detail keeps its minimum whatever it says", WorkspaceModule::apps, true, 300, 100, 420},
        {"the notes detail in a card lower than its least: its least", WorkspaceModule::notes, true, 190, 247, 247},
        {"the notes detail's least in a taller card: the room", WorkspaceModule::notes, true, 400, 247, 400},
        {"the notes detail not yet measured: the room", WorkspaceModule::notes, true, 190, std::nullopt, 190},
        {"the collapsed notes keep their room", WorkspaceModule::notes, false, 150, 500, 150},
        {"a collapsed card: the room", WorkspaceModule::weather, false, 150, 500, 150},
        {"never below nothing", WorkspaceModule::user, false, -20, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto frame = workspaceCardFrame(c.module, {.expanded = c.expanded});
        EXPECT_DOUBLE_EQ(workspaceCardContentHeight(c.module, frame, c.available, c.natural), c.height) << c.name;
    }
}

// The arrangement's notice heads a scrolling body; where the card's actions
// lie over that body's top-trailing corner its text stops 4 before them, so
// its first line never runs under the weather's "›".
TEST(WorkspaceCardFrameTests, TheArrangementNoticeStopsBeforeTheActionsOverItsCorner) {
    using foundation::WorkspaceModule;
    struct Case {
        const char* what;
        WorkspaceModule module;
        bool expanded;
        double bodyWidth, actionsWidth;
        double width;
    };
    for (const auto& c : std::vector<Case>{
             {"the weather's chevron over the corner", WorkspaceModule::weather, false, 142, 14, 124},
             {"the music's actions over the corner", WorkspaceModule::music, false, 300, 40, 256},
             {"no actions drawn", WorkspaceModule::weather, false, 142, 0, 142},
             {"expanded: the actions in their own row", WorkspaceModule::weather, true, 400, 60, 400},
             {"the notes' actions in the title row", WorkspaceModule::notes, true, 300, 40, 300},
             {"narrower than the actions", WorkspaceModule::weather, false, 10, 14, 0},
             {"no width yet", WorkspaceModule::weather, false, 0, 14, 0},
         }) {
        const auto frame = workspaceCardFrame(c.module, {.expanded = c.expanded, .accountItemCountAbsent = false});
        EXPECT_DOUBLE_EQ(workspaceCardNoticeTextWidth(frame, c.bodyWidth, c.actionsWidth), c.width) << c.what;
    }
}

// The music detail keeps its now-playing line and controls whole: the list
// gives up its rows down to two, and only a card lower than that needs more.
TEST(WorkspaceCardFrameTests, TheMusicDetailsListTakesWhatItsFixedRowsLeave) {
    struct Case {
        const char* name;
        double room;
        double fixedRows;
        int shownRows;
        bool listShown;
        double list;
        double least;
    };
    const Case cases[] = {
        {"a high card: the list fills the rest", 329, 80, 4, true, 329 - 80 - 36, 80 + 36 + 106},
        {"a card just the least: two rows", 222, 80, 4, true, 106, 222},
        {"a lower card: still two rows", 150, 80, 4, true, 106, 222},
        {"the list alone", 300, 0, 1, true, 300, 106},
        {"not connected: the prompt and its button, no list", 130, 60, 2, false, 106, 72},
        {"nothing shown yet", 0, 0, 0, false, 106, 0},
    };
    for (const auto& c : cases) {
        const auto heights = workspaceMusicDetailHeights(c.room, c.fixedRows, c.shownRows, c.listShown);
        EXPECT_DOUBLE_EQ(heights.list, c.list) << c.name;
        EXPECT_DOUBLE_EQ(heights.least, c.least) << c.name;
    }
}

} // namespace
} // namespace tessory::app
