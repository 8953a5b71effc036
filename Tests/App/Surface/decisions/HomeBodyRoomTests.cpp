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
    struct Case {
        double required, planned;
        bool expandsAnother;
        bool asks;
    };
    for (const auto& c : std::vector<Case>{
             {402, 402, false, false},   // the plan fits
             {403, 402, false, false},   // fails on width: the height plus one
             {236, 180, false, true},    // the accounts card below its minimum height
             {236, 180, true, false},    // another module's expansion does not fit
             {136, 100, true, false},
             {nan, 100, false, false},
         }) {
        EXPECT_EQ(HomeBodyRoom::plannerAsks(c.required, c.planned, c.expandsAnother), c.asks)
            << c.required << " " << c.planned;
    }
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

// The grid's room judged in the home's final layout: a card that grows 11
// points for every 20 the body grows (the home's two rows share the growth),
// 224 wide at every height. The grid needs 176 with the margin: measured at
// rest below the body's own height it lacks 16 there, so the body grows by
// 30 (16.5 points of card), whichever frame on the way the room was
// measured in, and however often.
TEST(HomeBodyRoomTests, TheGridAsksForWhatItLacksInTheHomesFinalLayoutOncePerLack) {
    constexpr double needed = 176;
    const auto cardAt = [](double allowance) { return HomeBodyRoom::CardSize{224, 240 + allowance * 11 / 20}; };
    const HomeBodyRoom::FinalCard finalCard = [&](double allowance) { return std::optional(cardAt(allowance)); };
    // The room a card of this height shows: its chrome (header, paddings,
    // the command line's band) is 78.
    const auto roomIn = [](double cardHeight) { return cardHeight - 78; };
    struct Case {
        const char* what;
        HomeBodyRoom::GridMeasure measure;
        double present;                 // the allowance when the grid asks
        std::optional<double> allowance;
    };
    for (const auto& c : std::vector<Case>{
             {"measured at rest", {roomIn(240), 224, 240}, 0, 30},
             {"the same layout measured again after the growth", {roomIn(240), 224, 240}, 30, 30},
             {"measured at rest once grown", {roomIn(cardAt(30).height), 224, cardAt(30).height}, 30, 30},
             {"measured while the panel still grows", {roomIn(251), 224, 251}, 10, 30},
             {"measured in a card on its way, lower than any plan", {roomIn(120), 224, 120}, 0, 30},
             {"room enough", {needed + HomeBodyRoom::kMargin, 224, 240}, 0, 0},
             {"a page made anew, laid out 760 wide", {113, 149.7, 200}, 0, std::nullopt},
             {"nothing laid out yet (32 high)", {0, 224, 32}, 0, std::nullopt},
             {"not laid out", {100, 224, 0}, 0, std::nullopt},
             {"never past the screen", {10, 224, 240}, 0, 200},
         }) {
        EXPECT_EQ(HomeBodyRoom::gridAllowance(c.measure, needed, c.present, 200, finalCard), c.allowance) << c.what;
    }
    // No final layout to judge in (the accounts have no card there): nothing.
    const HomeBodyRoom::FinalCard none = [](double) { return std::optional<HomeBodyRoom::CardSize>(); };
    EXPECT_EQ(HomeBodyRoom::gridAllowance({roomIn(240), 224, 240}, needed, 0, 200, none), std::nullopt);

    // Asked for an allowance, the body grows to it once: the same ask again,
    // or a smaller one, changes nothing while the panel is open.
    HomeBodyRoom room;
    EXPECT_TRUE(room.askFor(Asker::accountsGrid, 30, screen, shown));
    EXPECT_FALSE(room.askFor(Asker::accountsGrid, 30, screen, shown));
    EXPECT_FALSE(room.askFor(Asker::accountsGrid, 12, screen, shown));
    EXPECT_DOUBLE_EQ(room.allowance(shown), 30);
    EXPECT_TRUE(room.askFor(Asker::planner, 50, screen, shown)) << "the largest ask";
    EXPECT_DOUBLE_EQ(room.allowance(shown), 50);
    EXPECT_FALSE(room.askFor(Asker::accountsNotice, 80, screen, shown)) << "no notice shows";
    EXPECT_TRUE(room.askFor(Asker::accountsGrid, screen + 100, screen, shown));
    EXPECT_DOUBLE_EQ(room.allowance(shown), screen) << "never past the screen";
    EXPECT_FALSE(room.askFor(Asker::planner, nan, screen, shown));

    // Laid out at another width, the home asks anew: what the cards asked
    // for in the old layout goes, a dialog's ask stays while it shows.
    HomeBodyRoom relaid;
    relaid.ask(Asker::accountDialog, 380, 340, screen, shown);
    relaid.askFor(Asker::accountsGrid, 58, screen, shown);
    relaid.askFor(Asker::planner, 20, screen, shown);
    relaid.noticeShows(true, shown);
    relaid.askFor(Asker::accountsNotice, 70, screen, shown);
    ASSERT_DOUBLE_EQ(relaid.allowance(shown), 70);
    relaid.layoutChanged();
    EXPECT_DOUBLE_EQ(relaid.allowance(false), 0) << "the narrow home at its own height";
    EXPECT_DOUBLE_EQ(relaid.allowance(shown), 42) << "the dialog's form keeps its room";
    EXPECT_TRUE(relaid.askFor(Asker::accountsGrid, 50, screen, false)) << "asked again in the new layout";
}

// The least whole allowance at which the final layout holds, found with a
// handful of layouts; none holds: as far as the screen lets the home grow.
TEST(HomeBodyRoomTests, TheLeastAllowanceIsTheFirstWholePointThatHolds) {
    struct Case {
        double from;      // the least allowance that holds
        double ceiling;
        double least;
    };
    for (const auto& c : std::vector<Case>{
             {0, 373, 0},
             {0.5, 373, 1},
             {55, 373, 55},
             {54.2, 373, 55},
             {373, 373, 373},
             {400, 373, 373},
             {10, 0, 0},
             {10, 12.5, 10},
             {13, 12.5, 12.5},
         }) {
        int layouts = 0;
        const double least = HomeBodyRoom::leastAllowance(c.ceiling, [&](double allowance) {
            ++layouts;
            return allowance >= c.from;
        });
        EXPECT_DOUBLE_EQ(least, c.least) << c.from << " within " << c.ceiling;
        EXPECT_LE(layouts, 12) << c.from;
    }
}

} // namespace
} // namespace tessory::app
