#include "Surface/decisions/HomeBodyRoom.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tessory::app {
namespace {

using Asker = HomeBodyRoom::Asker;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double screen = 600;
constexpr bool shown = true;

TEST(HomeBodyRoomTests, OneAskerGrowsALittlePastItsNeedAndKeepsItWhileThePanelIsOpen) {
    struct Case {
        double before;   // the allowance the asker measured at
        double needed, has;
        double after;
        bool changed;
    };
    for (const auto& c : std::vector<Case>{
             {0, 176, 100, 78, true},
             {0, 176, 175.5, 2.5, true},
             {0, 176, 176, 0, false},
             {40, 176, 192, 40, false},     // room to spare: the ask stays
             {50, 176, 200, 50, false},
             {10, 176, 300, 10, false},
             {0, 176, 900, 0, false},
             {40, 176, 170, 48, true},      // short again: grows on from the present height
             {30, 176, 0, 30, false},       // not laid out: measures nothing
             {0, 900, 100, screen, true},   // never past the screen
             {30, 176, nan, 30, false},
             {30, nan, 100, 30, false},
         }) {
        HomeBodyRoom room;
        if (c.before > 0) room.ask(Asker::accountsGrid, c.before - HomeBodyRoom::kMargin + 1, 1, screen, shown);
        ASSERT_DOUBLE_EQ(room.allowance(shown), c.before);
        EXPECT_EQ(room.ask(Asker::accountsGrid, c.needed, c.has, screen, shown), c.changed) << c.needed << " " << c.has;
        EXPECT_DOUBLE_EQ(room.allowance(shown), c.after) << c.needed << " " << c.has;
    }
}

TEST(HomeBodyRoomTests, TheBodyTakesTheLargestAskAndAClosedFormGivesItsBack) {
    HomeBodyRoom room;
    // The grid lacks 50, then the form opens and lacks 200 more at that height.
    room.ask(Asker::accountsGrid, 176, 128, screen, false);
    EXPECT_DOUBLE_EQ(room.allowance(false), 50);
    EXPECT_TRUE(room.ask(Asker::accountDialog, 380, 180, screen, true));
    EXPECT_DOUBLE_EQ(room.allowance(true), 252);
    // Grown for the form, the grid has more than it needs: its own ask stays.
    EXPECT_FALSE(room.ask(Asker::accountsGrid, 176, 176 + 202, screen, true));
    EXPECT_DOUBLE_EQ(room.allowance(true), 252);
    // The form closes: the home keeps only what the grid needs.
    EXPECT_DOUBLE_EQ(room.allowance(false), 50);
    EXPECT_FALSE(room.ask(Asker::accountsGrid, 176, 176 + HomeBodyRoom::kMargin, screen, false));
    EXPECT_DOUBLE_EQ(room.allowance(false), 50);
    // Opened again, the form has its room at once.
    EXPECT_DOUBLE_EQ(room.allowance(true), 252);
    // The panel closes: the home opens again at its own height.
    room.reset();
    EXPECT_DOUBLE_EQ(room.allowance(true), 0);
}

TEST(HomeBodyRoomTests, ThePlannerAsksForTheHeightItsPlanRequiresAndNeverGivesBackWhileOpen) {
    HomeBodyRoom room;
    // A plan of a 300 high viewport that requires 340.
    EXPECT_TRUE(room.ask(Asker::planner, 340, 300, screen, shown));
    EXPECT_DOUBLE_EQ(room.allowance(shown), 42);
    // At 342 the plan fits (required = the height itself): the ask stays.
    EXPECT_FALSE(room.ask(Asker::planner, 342, 342, screen, shown));
    EXPECT_FALSE(room.ask(Asker::planner, 342, 400, screen, shown));
    EXPECT_DOUBLE_EQ(room.allowance(shown), 42);
    // Another asker with room to spare does not take the planner's ask away.
    EXPECT_FALSE(room.ask(Asker::accountsGrid, 176, 200, screen, shown));
    EXPECT_DOUBLE_EQ(room.allowance(shown), 42);
    room.reset();
    EXPECT_DOUBLE_EQ(room.allowance(shown), 0);
}

// The notice under the accounts grid (a removal's outcome) takes lines the
// grid's room lacks then: the home grows for them while the notice shows and
// gives them back once it goes, keeping what the grid itself needs.
TEST(HomeBodyRoomTests, TheGridsNoticeHasItsRoomOnlyWhileItShows) {
    constexpr bool dialog = false;
    HomeBodyRoom room;
    room.ask(Asker::accountsGrid, 176, 128, screen, dialog);
    ASSERT_DOUBLE_EQ(room.allowance(dialog), 50);
    // No notice shows: its ask is not heard.
    EXPECT_FALSE(room.ask(Asker::accountsNotice, 176, 100, screen, dialog));
    EXPECT_DOUBLE_EQ(room.allowance(dialog), 50);
    struct Step {
        const char* what;
        bool shows;          // the notice shows at this step
        double has;          // the grid's room under the notice (0: no ask)
        double allowance;
        bool changed;
    };
    for (const auto& step : std::vector<Step>{
             {"a notice shows: nothing asked yet", true, 0, 50, false},
             {"its two lines leave the grid 30 short", true, 146, 82, true},
             {"grown for them, the grid has its room", true, 176 + HomeBodyRoom::kMargin, 82, false},
             {"the notice goes: its room goes with it", false, 0, 50, true},
             {"the next notice asks afresh", true, 0, 50, false},
             {"a line of it lacks 19", true, 157, 71, true},
             {"gone again", false, 0, 50, true},
         }) {
        bool changed = room.noticeShows(step.shows, dialog);
        if (step.has > 0) changed = room.ask(Asker::accountsNotice, 176, step.has, screen, dialog) || changed;
        EXPECT_EQ(changed, step.changed) << step.what;
        EXPECT_DOUBLE_EQ(room.allowance(dialog), step.allowance) << step.what;
    }
    // The panel closes with a notice shown: it opens again at its own height.
    room.noticeShows(true, dialog);
    room.ask(Asker::accountsNotice, 176, 100, screen, dialog);
    room.reset();
    EXPECT_DOUBLE_EQ(room.allowance(dialog), 0);
    EXPECT_FALSE(room.ask(Asker::accountsNotice, 176, 100, screen, dialog)) << "no notice shows after the reset";
}

TEST(HomeBodyRoomTests, APlanAsksForHeightOnlyWhereHeightWouldMakeItFit) {
    constexpr bool atRest = true;
    struct Case {
        double required, planned;
        bool expandsAnother;
        bool surfaceAtRest;
        double resting; // the canvas's height at the body's present height
        bool asks;
    };
    for (const auto& c : std::vector<Case>{
             {402, 402, false, atRest, 402, false},   // the plan fits
             {403, 402, false, atRest, 402, false},   // fails on width: the height plus one
             {236, 180, false, atRest, 180, true},    // the accounts card below its minimum height
             {236, 180, true, atRest, 180, false},    // another module's expansion does not fit
             {136, 100, true, atRest, 100, false},
             {nan, 100, false, atRest, 100, false},
             {236, 179.5, false, atRest, 180, true},  // the layout's rounding
             {52, 32, false, atRest, 392, false},     // a page made anew, its canvas still 32 high
             {52, 32, false, !atRest, 32, false},     // a frame of the opening from the strip
             {236, 180, false, !atRest, 180, false},  // the contour still moving
             {456, 392, false, atRest, 424, false},   // laid out before the body grew for an ask
             {456, 424, false, atRest, 424, true},    // and once it has
             {236, 180, false, atRest, nan, false},
         }) {
        EXPECT_EQ(HomeBodyRoom::plannerAsks(c.required, c.planned, c.expandsAnother, c.surfaceAtRest, c.resting),
                  c.asks)
            << c.required << " " << c.planned << " " << c.surfaceAtRest << " " << c.resting;
    }
}

// The surface is at rest once it is fully open and its contour no longer
// moves; the opening, a growth of the panel and any stage short of the
// control centre are not.
TEST(HomeBodyRoomTests, TheSurfaceIsAtRestOnlyFullyOpenWithItsContourStill) {
    struct Case {
        double expansion;
        bool contourInFlight;
        bool atRest;
    };
    for (const auto& c : std::vector<Case>{
             {1, false, true},
             {1, true, false},    // growing or shrinking in the control centre
             {0.6, true, false},  // opening from the strip
             {0.6, false, false},
             {0, false, false},   // the strip
         }) {
        EXPECT_EQ(HomeBodyRoom::surfaceAtRest(c.expansion, c.contourInFlight), c.atRest)
            << c.expansion << " " << c.contourInFlight;
    }
}

// The home's cards stand as the surface gives the home only on the home,
// the surface at rest, and the canvas as high as the body's present height
// leaves it: a room measured elsewhere is a frame on the way.
TEST(HomeBodyRoomTests, TheHomeIsAtRestOnlyWhereItsCanvasHasTheBodysHeight) {
    struct Case {
        const char* what;
        bool homeShown, surfaceAtRest;
        double planned, resting;
        bool atRest;
    };
    for (const auto& c : std::vector<Case>{
             {"as given", true, true, 424, 424, true},
             {"the layout's rounding", true, true, 423.5, 424, true},
             {"a page made anew, its canvas still 32 high", true, true, 32, 424, false},
             {"not grown yet for an ask of 32", true, true, 392, 424, false},
             {"the contour still moving", true, false, 424, 424, false},
             {"the accounts page's own grid", false, true, 424, 424, false},
             {"not planned yet", true, true, 0, 392, false},
             {"no height", true, true, nan, 392, false},
         }) {
        EXPECT_EQ(HomeBodyRoom::homeAtRest(c.homeShown, c.surfaceAtRest, c.planned, c.resting), c.atRest) << c.what;
    }
}

// Two measures of one layout are both asked after the views' update: the
// first grows the body, the second, measured before that growth, tells
// nothing of what the body lacks now.
TEST(HomeBodyRoomTests, ARoomMeasuredBeforeTheBodyGrewAsksNothing) {
    struct Case {
        double measured, present;
        bool current;
    };
    for (const auto& c : std::vector<Case>{
             {0, 0, true},
             {32, 32, true},
             {32, 32.2, true},
             {0, 16, false},
             {97, 112.5, false},
             {16, 0, false}, // the panel closed and opened again since
         }) {
        EXPECT_EQ(HomeBodyRoom::measureCurrent(c.measured, c.present), c.current) << c.measured << " " << c.present;
    }
    // Played through: the grid measures 162 of its 176 twice in one layout.
    HomeBodyRoom room;
    const double measured = room.allowance(false);
    for (int report = 0; report < 2; ++report)
        if (HomeBodyRoom::measureCurrent(measured, room.allowance(false)))
            room.ask(Asker::accountsGrid, 176, 162, screen, false);
    EXPECT_DOUBLE_EQ(room.allowance(false), 176 - 162 + HomeBodyRoom::kMargin) << "grown once, not twice";
}

TEST(HomeBodyRoomTests, TheGridAsksOnlyForTheRoomOfItsCardAtRestWithNothingElseExpanded) {
    struct Case {
        bool atRest, expandsAnother;
        bool asks;
    };
    for (const auto& c : std::vector<Case>{
             {true, false, true},
             {false, false, false}, // gliding between two plans
             {true, true, false},   // squeezed by another module's detail
             {false, true, false},
         }) {
        EXPECT_EQ(HomeBodyRoom::gridAsks(c.atRest, c.expandsAnother), c.asks) << c.atRest << " " << c.expandsAnother;
    }
}

} // namespace
} // namespace tessory::app
