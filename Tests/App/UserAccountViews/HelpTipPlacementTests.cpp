// Where a hover tip is drawn: below its control when that covers nothing,
// else above, to the left or to the right, always inside the room, never
// over a neighbouring control while a free place exists.

#include "UserAccountViews/decisions/HelpTipPlacement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tessory::app {
namespace {

using HelpTipPlacement::Box;
using HelpTipPlacement::Point;

double coveredBy(const Box& tip, const std::vector<Box>& boxes) {
    double covered = 0;
    for (const auto& b : boxes) {
        const double w = std::min(tip.x + tip.width, b.x + b.width) - std::max(tip.x, b.x);
        const double h = std::min(tip.y + tip.height, b.y + b.height) - std::max(tip.y, b.y);
        if (w > 0 && h > 0) covered += w * h;
    }
    return covered;
}

TEST(HelpTipPlacementTests, PlacesTheTipWhereItCoversNoNeighbourInsideTheRoom) {
    const Box room{0, 0, 1200, 460};
    // A rail at the right edge: the lock, the quit button under it, the
    // language button above.
    const Box lock{1170, 380, 36, 32};
    const Box quit{1170, 420, 36, 32};
    const Box plugin{1170, 340, 36, 32};
    const struct {
        const char* name;
        Box control;
        double width, height;
        std::vector<Box> neighbours;
        Point expected;
    } cases[] = {
        {"free below: centred under the control", {100, 100, 40, 20}, 60, 20, {}, {90, 124}},
        {"near the room's leading edge: kept inside", {0, 100, 20, 20}, 80, 20, {}, {8, 124}},
        {"a button below: above instead", {100, 100, 40, 20}, 60, 20, {{100, 124, 40, 20}}, {90, 76}},
        {"no room below: above", {100, 420, 40, 20}, 60, 20, {}, {90, 396}},
        // The lock's tip: below covers quit, above covers the plugin
        // button; to the left, over the page, it covers none.
        {"the lock between the plugin and quit buttons: to its left", lock, 200, 34, {quit, plugin},
         {1170 - 4 - 200, 379}},
        // The page left of the rail takes the pointer as a whole: it is the
        // ground the tip stands on, not a control it hides.
        {"the lock beside a page that takes the pointer: still to its left", lock, 200, 34,
         {quit, plugin, {300, 0, 860, 460}}, {1170 - 4 - 200, 379}},
        // Below hides three quarters of a button, above as much and a
        // corner, the right a small button whole, the left half of one: a
        // step further right, past the small button, hides none.
        {"buttons all round: past the small one, clear of them all",
         {500, 200, 40, 20}, 60, 20,
         {{480, 224, 80, 20}, {480, 176, 80, 20}, {436, 190, 60, 40}, {544, 200, 10, 10}},
         {556, 200}},
        // Below hides half the quit button; to the left it hides the end of
        // a row as wide as the page: slid down past the row's end, neither.
        {"the lock over a wide row: under the row's end, clear of quit", lock, 200, 34,
         {quit, plugin, {330, 370, 800, 24}}, {1170 - 4 - 200, 395}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Point at = HelpTipPlacement::place(each.control, each.width, each.height, room, each.neighbours);
        EXPECT_DOUBLE_EQ(at.x, each.expected.x);
        EXPECT_DOUBLE_EQ(at.y, each.expected.y);
        const Box tip{at.x, at.y, each.width, each.height};
        EXPECT_GE(tip.x, room.x + HelpTipPlacement::kMargin);
        EXPECT_LE(tip.x + tip.width, room.x + room.width - HelpTipPlacement::kMargin);
        EXPECT_EQ(coveredBy(tip, {each.control}), 0) << "the tip never covers its own control";
    }
}

// Beside its control: no farther from it than a step away allows.
bool besideIt(const Box& tip, const Box& control) {
    const double gap = HelpTipPlacement::kGap + HelpTipPlacement::kReach + 1e-6;
    const bool overX = tip.x < control.x + control.width + gap && control.x < tip.x + tip.width + gap;
    const bool overY = tip.y < control.y + control.height + gap && control.y < tip.y + tip.height + gap;
    return overX && overY;
}

// Level with at least half of its control (or of the tip, when smaller)
// along the side it stands on: read as this control's, not a neighbour's.
bool alongsideIt(const Box& tip, const Box& control) {
    const bool level = tip.x + tip.width <= control.x || tip.x >= control.x + control.width;
    const double shared = level ? std::min(tip.y + tip.height, control.y + control.height) - std::max(tip.y, control.y)
                                : std::min(tip.x + tip.width, control.x + control.width) - std::max(tip.x, control.x);
    return shared >= (level ? std::min(tip.height, control.height) : std::min(tip.width, control.width)) / 2 - 1e-6;
}

TEST(HelpTipPlacementTests, SlidesAlongTheControlToAFreePlaceWhereTheUsualPlacesHideSomething) {
    const Box room{0, 0, 1240, 500};
    // A rail at the right edge, its buttons 4 apart.
    const Box home{1196, 40, 36, 32};
    const Box ai{1196, 76, 36, 32};
    const Box language{1196, 112, 36, 32};
    const Box gear{1196, 148, 36, 32};
    const struct {
        const char* name;
        Box control;
        double width, height;
        std::vector<Box> neighbours;
        std::vector<Box> solid;
        // Free places only level with the next control: the least hidden
        // beside its own, at most this much (summed fractions).
        double hiddenAtMost = 0;
    } cases[] = {
        // Below hides the language button, above the home button, to the
        // left a card's header button level with the AI button: a little
        // higher, over that button's top edge (free only level with home).
        {"a rail button between two others, a header button to its left", ai, 90, 20,
         {home, language, gear, {1100, 80, 60, 24}}, {}, 0.3},
        // To the left a removal button of a list's row, and the subtitle
        // under the header: over the row button's top edge.
        {"the language button beside a row's button", language, 170, 20,
         {home, ai, gear, {1080, 118, 70, 24}, {1000, 150, 150, 16}}, {}, 0.2},
        // A card's header link between two other header buttons, the card's
        // title above and its subtitle below: a step down, over the
        // subtitle's last corner.
        {"a header link over its card's subtitle", {700, 60, 60, 18}, 70, 20,
         {{520, 82, 220, 14}, {520, 40, 260, 16}, {600, 60, 90, 18}, {770, 60, 20, 18}}, {}, 0.02},
        // The language guide's callout stands left of the language button,
        // level with it: the AI button's tip keeps off it.
        {"a rail button beside the language guide", ai, 90, 20, {home, language, gear},
         {{924, 100, 268, 90}}},
        // A label above and the next row's label below: beside the row.
        {"a switch between two rows' labels", {600, 200, 40, 22}, 120, 20,
         {{400, 170, 180, 16}, {400, 204, 110, 16}, {400, 240, 140, 16}, {600, 236, 40, 22}, {600, 164, 40, 22}},
         {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Point at = HelpTipPlacement::place(each.control, each.width, each.height, room, each.neighbours,
                                                 each.solid);
        const Box tip{at.x, at.y, each.width, each.height};
        double hidden = 0;
        for (const auto& neighbour : each.neighbours)
            hidden += coveredBy(tip, {neighbour}) / (neighbour.width * neighbour.height);
        EXPECT_LE(hidden, each.hiddenAtMost) << "at " << at.x << ", " << at.y;
        EXPECT_EQ(coveredBy(tip, each.solid), 0) << "at " << at.x << ", " << at.y;
        EXPECT_EQ(coveredBy(tip, {each.control}), 0);
        EXPECT_TRUE(besideIt(tip, each.control)) << "at " << at.x << ", " << at.y;
        EXPECT_TRUE(alongsideIt(tip, each.control)) << "at " << at.x << ", " << at.y;
        EXPECT_GE(tip.x, room.x + HelpTipPlacement::kMargin);
        EXPECT_LE(tip.x + tip.width, room.x + room.width - HelpTipPlacement::kMargin);
        EXPECT_GE(tip.y, room.y + HelpTipPlacement::kMargin);
        EXPECT_LE(tip.y + tip.height, room.y + room.height - HelpTipPlacement::kMargin);
    }
}

TEST(HelpTipPlacementTests, ACalloutIsCoveredOnlyWhereNothingElseIsLeft) {
    // A button of the rail with the guide's callout to its left and buttons
    // above and below: under the callout rather than over it, though it is
    // far larger than the tip (yet no ground).
    const Box room{0, 0, 1240, 500};
    const Box language{1196, 112, 36, 32};
    const std::vector<Box> buttons{{1196, 76, 36, 32}, {1196, 148, 36, 32}};
    const std::vector<Box> callout{{924, 80, 268, 96}};
    const Point at = HelpTipPlacement::place(language, 120, 20, room, buttons, callout);
    EXPECT_EQ(coveredBy({at.x, at.y, 120, 20}, callout), 0) << "at " << at.x << ", " << at.y;
}

TEST(HelpTipPlacementTests, CountsWhatATipMustNotHide) {
    using HelpTipPlacement::ItemFacts;
    using HelpTipPlacement::Obstacle;
    const auto with = [](auto change) {
        ItemFacts facts;
        change(facts);
        return facts;
    };
    const struct {
        const char* name;
        ItemFacts item;
        Obstacle expected;
    } cases[] = {
        {"a button", with([](ItemFacts& f) { f.takesClick = true; }), Obstacle::neighbour},
        {"a label", with([](ItemFacts& f) { f.text = true; }), Obstacle::readable},
        {"a button's label", with([](ItemFacts& f) { f.text = f.takesClick = true; }), Obstacle::readable},
        {"a symbol", with([](ItemFacts& f) { f.symbol = true; }), Obstacle::readable},
        {"the label naming the control beside it", with([](ItemFacts& f) { f.text = f.namesTarget = true; }),
         Obstacle::own},
        {"the naming label inside a card holding the control",
         with([](ItemFacts& f) { f.text = f.namesTarget = f.holdsTarget = true; }), Obstacle::none},
        {"a plain frame", with([](ItemFacts&) {}), Obstacle::none},
        {"a scroll area", with([](ItemFacts& f) { f.takesClick = f.scrollArea = true; }), Obstacle::none},
        {"a guide's callout", with([](ItemFacts& f) { f.keepsClear = true; }), Obstacle::solid},
        {"the control itself", with([](ItemFacts& f) { f.takesClick = f.isTarget = true; }), Obstacle::none},
        {"a label in a card holding the control", with([](ItemFacts& f) { f.text = f.holdsTarget = true; }),
         Obstacle::none},
        {"a frame round the control's middle",
         with([](ItemFacts& f) { f.takesClick = f.aroundTargetMiddle = true; }), Obstacle::none},
        {"a callout holding the control", with([](ItemFacts& f) { f.keepsClear = f.holdsTarget = true; }),
         Obstacle::none},
        {"a callout drawn over the control", with([](ItemFacts& f) { f.keepsClear = f.aroundTargetMiddle = true; }),
         Obstacle::solid},
        {"a hidden label", with([](ItemFacts& f) { f.text = true; f.shown = false; }), Obstacle::none},
        {"the tip's own text", with([](ItemFacts& f) { f.text = f.helpTip = true; }), Obstacle::none},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(HelpTipPlacement::obstacleOf(each.item), each.expected);
    }
}

TEST(HelpTipPlacementTests, OpensAfterARestOnlyWhileNoCalloutStands) {
    using HelpTipPlacement::OpeningFacts;
    const struct {
        const char* name;
        OpeningFacts facts;
        bool opens;
    } cases[] = {
        {"rested on a control with help", {true, true, true, false}, true},
        {"a guide's callout stands in the window", {true, true, true, true}, false},
        {"the pointer left before the rest ended", {false, true, true, false}, false},
        {"no help to say", {true, false, true, false}, false},
        {"no window to draw on", {true, true, false, false}, false},
    };
    for (const auto& each : cases) EXPECT_EQ(HelpTipPlacement::opens(each.facts), each.opens) << each.name;
}

TEST(HelpTipPlacementTests, BoxedInByButtonsHidesTheLeastOfThem) {
    // Buttons fill the room round the control: every place hides some; a
    // sixth of a wide button below is less than a third of a narrow one.
    const Box room{0, 0, 160, 80};
    const std::vector<Box> buttons{{8, 8, 144, 20}, {8, 52, 144, 20}, {8, 28, 50, 24}, {102, 28, 50, 24}};
    const Point at = HelpTipPlacement::place({60, 30, 40, 20}, 40, 12, room, buttons);
    EXPECT_DOUBLE_EQ(at.x, 60);
    EXPECT_DOUBLE_EQ(at.y, 54);
}

// The area of `boxes` the tip hides.
double hiddenOf(const Box& tip, const std::vector<Box>& boxes) { return coveredBy(tip, boxes); }

TEST(HelpTipPlacementTests, StandsWhereItHidesNoTextBesideItsControlAndItsOwnLabel) {
    // Scenes as the panel draws them: the controls' frames, what is read
    // (labels, values, symbols) and the control's own label beside it.
    const struct {
        const char* name;
        Box control;
        double width, height;
        Box room;
        std::vector<Box> controls, readable, own;
    } cases[] = {
        // The launch-at-login switch: the language row's label and value
        // above, the notice and the permissions button below, its own label
        // to its right. Above or below hides a line; right of its label
        // nothing.
        {"a switch between two rows, its label beside it", {54, 217, 38, 22}, 192, 21, {20, 0, 1216, 360},
         {{290.667, 179, 114, 28}, {54, 270, 72, 26}},
         {{54, 151, 30, 18}, {54, 185, 52, 16}, {300.667, 185, 52, 16}, {54, 247, 132, 13}, {66, 275, 48, 15},
          {428.667, 151, 30, 18}, {464.667, 177, 56.2, 16}, {428.667, 216, 88, 13}},
         {{102, 220, 65, 16}}},
        // The same in English, a tip of two lines.
        {"a switch with a two-line tip", {54, 217, 38, 22}, 195, 34, {20, 0, 1216, 360},
         {{270.667, 179, 134, 28}, {54, 270, 145, 26}},
         {{54, 151, 65, 18}, {54, 185, 123, 16}, {280.667, 185, 50, 16}, {54, 247, 244, 13}, {66, 275, 120, 15},
          {428.667, 151, 50, 18}, {464.667, 177, 56.2, 16}, {428.667, 216, 186, 13}},
         {{102, 220, 100, 16}}},
        // A tile of the accounts grid on the bottom row: its neighbours'
        // faces full of text above and beside it, the grid's footer below.
        // Under it, clear of the footer's line, nothing is read.
        {"a tile on the grid's bottom row over the footer", {125, 348.731, 64, 84}, 158, 34, {28, 0, 1200, 485},
         {{45, 256.731, 64, 84}, {125, 256.731, 64, 84}, {205, 256.731, 64, 84}, {45, 348.731, 64, 84},
          {205, 348.731, 64, 84}, {322.846, 441, 78, 28}},
         {{55.46, 258.731, 43.08, 12}, {60, 301.731, 34, 13}, {56.5, 315.731, 30.39, 12}, {135.46, 258.731, 43.08, 12},
          {140, 301.731, 34, 13}, {136.5, 315.731, 30.39, 12}, {215.46, 258.731, 43.08, 12}, {220, 301.731, 34, 13},
          {216.5, 315.731, 30.39, 12}, {55.46, 350.731, 43.08, 12}, {60, 393.731, 34, 13}, {56.5, 407.731, 30.39, 12},
          {215.46, 350.731, 43.08, 12}, {220, 393.731, 34, 13}, {216.5, 407.731, 30.39, 12},
          {45, 448, 86.36, 13}, {356.846, 447, 26, 16}},
         {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Point at = HelpTipPlacement::placeAmong(
            each.control, each.width, each.height, each.room,
            {.controls = each.controls, .readable = each.readable, .solid = {}, .own = each.own});
        const Box tip{at.x, at.y, each.width, each.height};
        EXPECT_EQ(hiddenOf(tip, each.readable), 0) << "at " << at.x << ", " << at.y;
        EXPECT_EQ(hiddenOf(tip, each.own), 0) << "at " << at.x << ", " << at.y;
        EXPECT_EQ(hiddenOf(tip, {each.control}), 0) << "at " << at.x << ", " << at.y;
        // Next to the control with its label.
        Box extent = each.control;
        for (const auto& label : each.own) {
            const double right = std::max(extent.x + extent.width, label.x + label.width);
            const double bottom = std::max(extent.y + extent.height, label.y + label.height);
            extent = {std::min(extent.x, label.x), std::min(extent.y, label.y), 0, 0};
            extent.width = right - extent.x;
            extent.height = bottom - extent.y;
        }
        EXPECT_TRUE(besideIt(tip, extent)) << "at " << at.x << ", " << at.y;
        EXPECT_TRUE(alongsideIt(tip, extent)) << "at " << at.x << ", " << at.y;
        EXPECT_GE(tip.x, each.room.x + HelpTipPlacement::kMargin);
        EXPECT_LE(tip.x + tip.width, each.room.x + each.room.width - HelpTipPlacement::kMargin);
        EXPECT_LE(tip.y + tip.height, each.room.y + each.room.height - HelpTipPlacement::kMargin);
    }
}

TEST(HelpTipPlacementTests, WhereEveryPlaceHidesSomethingATextIsHiddenLast) {
    // A small button below the control, a label above, labels to either
    // side: below hides most of the button's frame but none of its text;
    // above hides half the label. The button is hidden, the label read.
    const Box room{0, 0, 400, 300};
    const Box control{100, 100, 40, 20};
    const std::vector<Box> controls{{95, 124, 50, 24}};
    const std::vector<Box> readable{{60, 80, 120, 16}, {20, 100, 76, 20}, {144, 100, 60, 20}, {105, 150, 30, 12}};
    const Point at = HelpTipPlacement::placeAmong(control, 60, 20, room,
                                                  {.controls = controls, .readable = readable, .solid = {}, .own = {}});
    const Box tip{at.x, at.y, 60, 20};
    EXPECT_EQ(hiddenOf(tip, readable), 0) << "at " << at.x << ", " << at.y;
    EXPECT_DOUBLE_EQ(at.y, 124);
}

TEST(HelpTipPlacementTests, LaysItsTextOutWiderOrNarrowerWhereThatFindsAFreePlace) {
    using HelpTipPlacement::Size;
    // An open account card: its reset line's two labels above the switch
    // button, the other buttons beside and below. On one line the tip
    // hides a label or a button's text wherever it stands; on two it stands
    // between the labels.
    const Box card{12, 0, 1232, 466};
    const Box switchButton{69, 300, 152.5, 32};
    const std::vector<Box> cardControls{{235.8, 300, 152.5, 32}, {69, 341, 152.5, 32}, {235.8, 341, 152.5, 32}};
    const std::vector<Box> cardTexts{{69, 269, 65.75, 19},    {294.3, 269, 94, 19},   {127.7, 382.2, 202, 16},
                                     {242.9, 308, 16, 16},     {266, 306, 112.1, 19},  {79, 349.2, 16, 16},
                                     {99.6, 347.2, 110.4, 20}, {266.6, 349.2, 16, 16}, {287.2, 347.2, 68.9, 20},
                                     {125, 186, 208, 44}};
    // A tile on the grid's bottom row with the panel's edge close below:
    // three lines find no room under it, two do.
    const Box panel{28, 0, 1200, 485};
    const Box tile{125, 348.7, 64, 84};
    const std::vector<Box> tiles{{45, 256.7, 64, 84}, {125, 256.7, 64, 84}, {205, 256.7, 64, 84},
                                 {45, 348.7, 64, 84}, {205, 348.7, 64, 84}};
    const std::vector<Box> faces{{55.5, 258.7, 43, 12},  {60, 301.7, 34, 13},  {56.5, 315.7, 30.4, 12},
                                 {135.5, 258.7, 43, 12}, {140, 301.7, 34, 13}, {136.5, 315.7, 30.4, 12},
                                 {215.5, 258.7, 43, 12}, {220, 301.7, 34, 13}, {216.5, 315.7, 30.4, 12},
                                 {55.5, 350.7, 43, 12},  {60, 393.7, 34, 13},  {56.5, 407.7, 30.4, 12},
                                 {215.5, 350.7, 43, 12}, {220, 393.7, 34, 13}, {216.5, 407.7, 30.4, 12},
                                 {45, 448, 86.4, 13},    {356.8, 447, 26, 16}};
    const struct {
        const char* name;
        Box control;
        std::vector<Size> sizes;
        Box room;
        std::vector<Box> controls, readable;
        std::size_t expected;
    } cases[] = {
        {"free at its usual width: kept", {600, 100, 60, 20}, {{200, 21}, {120, 34}}, {0, 0, 1200, 400}, {}, {}, 0},
        {"one line hides a value, two stand between the values", switchButton, {{245, 21}, {130, 34}}, card,
         cardControls, cardTexts, 1},
        {"three lines find no room above the edge, two do", tile, {{199, 47}, {150, 60}, {158, 34}}, panel, tiles,
         faces, 2},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto placed = HelpTipPlacement::placeSized(
            each.control, each.sizes, each.room,
            {.controls = each.controls, .readable = each.readable, .solid = {}, .own = {}});
        ASSERT_EQ(placed.size, each.expected) << "at " << placed.at.x << ", " << placed.at.y;
        const Box tip{placed.at.x, placed.at.y, each.sizes[placed.size].width, each.sizes[placed.size].height};
        EXPECT_EQ(hiddenOf(tip, each.readable), 0) << "at " << tip.x << ", " << tip.y;
        EXPECT_EQ(hiddenOf(tip, {each.control}), 0);
        EXPECT_TRUE(besideIt(tip, each.control)) << "at " << tip.x << ", " << tip.y;
        EXPECT_TRUE(alongsideIt(tip, each.control)) << "at " << tip.x << ", " << tip.y;
        EXPECT_LE(tip.y + tip.height, each.room.y + each.room.height - HelpTipPlacement::kMargin);
    }
    // Nowhere free at any size: the size and place that hide the least
    // text, the usual size on a tie.
    const std::vector<Box> wall{{0, 0, 400, 98}, {0, 122, 400, 100}, {0, 98, 98, 24}, {162, 98, 300, 24}};
    const std::vector<Size> sizes{{60, 20}, {30, 20}};
    const auto boxedIn = HelpTipPlacement::placeSized({100, 100, 60, 20}, sizes, {0, 0, 400, 300},
                                                      {.controls = {}, .readable = wall, .solid = {}, .own = {}});
    const Box usual{boxedIn.at.x, boxedIn.at.y, sizes[boxedIn.size].width, sizes[boxedIn.size].height};
    EXPECT_EQ(boxedIn.size, 1u) << "a smaller tip hides less";
    EXPECT_LE(hiddenOf(usual, wall), 30 * 20);
}

// How far the tip's nearest edge lies from its control's (0 when they overlap).
double gapBetween(const Box& tip, const Box& control) {
    const double dx = std::max({0.0, control.x - (tip.x + tip.width), tip.x - (control.x + control.width)});
    const double dy = std::max({0.0, control.y - (tip.y + tip.height), tip.y - (control.y + control.height)});
    return std::max(dx, dy);
}

TEST(HelpTipPlacementTests, StaysNextToItsControlWhereTheFreePlacesLieFartherOff) {
    // Every place beside the control hides something, and a free place lies
    // a row or more away: there the tip would read as another control's
    // help. It stays within a few points of its own control and hides the
    // least.
    const Box room{0, 0, 324, 174};
    // The business card: its two buttons on the last row, the e-mail's two
    // lines above them, the name and the ID row above that.
    const Box settings{205, 128, 105, 22};
    const Box edit{95, 128, 100, 22};
    const Box email{95, 96, 137, 28};
    const std::vector<Box> card{edit, email, {95, 52, 127, 22}, {95, 76, 90, 14}, {172, 76, 12, 14}};
    // A rail between two others, a card's header buttons to its left and
    // the page far off: free only two rows away.
    const Box railButton{1196, 200, 36, 32};
    const std::vector<Box> rail{{1196, 164, 36, 32}, {1196, 236, 36, 32}, {1010, 196, 180, 44},
                                {1110, 150, 80, 40}, {1110, 246, 80, 40}};
    const struct {
        const char* name;
        Box control;
        double width, height;
        Box room;
        std::vector<Box> neighbours;
        double leastCovered;  // of the neighbours' summed hidden fractions, at most
    } cases[] = {
        {"the card's settings button under the e-mail", settings, 106, 23, room, card, 0.2},
        {"a rail button boxed in by the card's header", railButton, 120, 20, {0, 0, 1240, 500}, rail, 0.7},
        // An open account card: its quota line's two labels above, the
        // other buttons beside and below. Not right of it, over the next
        // button's edge, where it reads as that one's.
        {"the switch button of an open account card", {69, 300, 152, 32}, 245, 21, {12, 0, 1231, 465},
         {{236, 300, 152, 32}, {69, 341, 152, 32}, {236, 341, 152, 32}, {69, 271, 65, 15}, {294, 271, 94, 15}},
         1.0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Point at = HelpTipPlacement::place(each.control, each.width, each.height, each.room, each.neighbours);
        const Box tip{at.x, at.y, each.width, each.height};
        EXPECT_LE(gapBetween(tip, each.control), 16) << "at " << at.x << ", " << at.y;
        EXPECT_TRUE(alongsideIt(tip, each.control)) << "at " << at.x << ", " << at.y;
        EXPECT_EQ(coveredBy(tip, {each.control}), 0) << "at " << at.x << ", " << at.y;
        double covered = 0;
        for (const auto& neighbour : each.neighbours)
            covered += coveredBy(tip, {neighbour}) / (neighbour.width * neighbour.height);
        EXPECT_LE(covered, each.leastCovered) << "at " << at.x << ", " << at.y;
        EXPECT_GE(tip.x, each.room.x + HelpTipPlacement::kMargin);
        EXPECT_LE(tip.x + tip.width, each.room.x + each.room.width - HelpTipPlacement::kMargin);
        EXPECT_GE(tip.y, each.room.y + HelpTipPlacement::kMargin);
        EXPECT_LE(tip.y + tip.height, each.room.y + each.room.height - HelpTipPlacement::kMargin);
    }
}

TEST(HelpTipPlacementTests, WithNoRoomBesideItTheTipHidesTheLeastOfItsControl) {
    // A window hardly taller than the tip: wherever it is kept inside, it
    // lies across the control's row; level with its side it leaves the
    // control's text readable.
    const Box room{0, 0, 324, 40};
    const Box address{20, 10, 120, 16};
    const Point at = HelpTipPlacement::place(address, 150, 24, room, {});
    EXPECT_EQ(coveredBy({at.x, at.y, 150, 24}, {address}), 0) << "at " << at.x << ", " << at.y;
}

// Lays words out greedily, as a text engine does, `width` wide: each line's
// natural width; a word wider than the line stands alone on it.
std::vector<double> greedyLines(const std::vector<double>& words, double space, double width) {
    std::vector<double> lines;
    double line = -1;
    for (const double word : words) {
        if (line >= 0 && line + space + word <= width) line += space + word;
        else {
            if (line >= 0) lines.push_back(line);
            line = word;
        }
    }
    if (line >= 0) lines.push_back(line);
    return lines;
}

TEST(HelpTipPlacementTests, AWrappedTipsLinesComeOutEvenWithNoLoneLastWord) {
    const struct {
        const char* name;
        std::vector<double> words;
        double widest;
        double expected;
    } cases[] = {
        {"one line: its natural width", {40, 30, 50}, 246, 40 + 4 + 30 + 4 + 50},
        // At 246: 232 on the first line, a short word alone on the second.
        {"a short word alone under a long line",
         {50, 40, 60, 30, 36, 20}, 246, 50 + 4 + 40 + 4 + 60},
        // Three lines at 246, the last a lone word: three even lines.
        // At 246: four words on each of two lines, the last word alone on a
        // third: three words on each.
        {"three lines, the last a lone word", {50, 50, 50, 50, 50, 50, 50, 50, 40}, 246, 50 * 3 + 4 * 2},
        // The engine breaks it inside: the tip keeps its widest.
        {"a word wider than the tip", {300, 20}, 246, 246},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto layout = [&](double width) { return greedyLines(each.words, 4, width); };
        const double width = HelpTipPlacement::balancedWidth(layout, each.widest);
        EXPECT_DOUBLE_EQ(width, each.expected);
        const auto lines = layout(width);
        // As many lines as the widest tip gives, the widest of them the width.
        EXPECT_EQ(lines.size(), layout(each.widest).size());
        EXPECT_DOUBLE_EQ(std::min(*std::max_element(lines.begin(), lines.end()), each.widest), width);
        if (lines.size() > 1 && each.words.size() >= 2 * lines.size()) {
            // The last line holds more than one word.
            const auto last = lines.back();
            EXPECT_GT(last, each.words.back()) << "the last line is \"" << last << "\" wide";
        }
    }
}

// Lays words out as the view's engine does, `width` wide: a word wider than
// the line is cut at the line's end, the rest of it going on with the next
// words.
std::vector<double> cuttingLines(const std::vector<double>& words, double space, double width) {
    std::vector<double> lines;
    double line = -1;
    for (double word : words) {
        if (line >= 0 && line + space + word <= width) {
            line += space + word;
            continue;
        }
        if (line >= 0) lines.push_back(line);
        while (word > width) {
            lines.push_back(width);
            word -= width;
        }
        line = word;
    }
    if (line >= 0) lines.push_back(line);
    return lines;
}

TEST(HelpTipPlacementTests, AWrappedTipIsNeverNarrowerThanItsWidestWord) {
    // An address 200 wide, then two words: at 184 it is cut ("grace@exa" /
    // "mple.com ...") into as many lines as it takes whole.
    const std::vector<double> words{200, 150, 10};
    const auto layout = [&](double width) { return cuttingLines(words, 4, width); };
    ASSERT_EQ(layout(184).size(), layout(246).size()) << "cut, it takes no more lines";
    const double width = HelpTipPlacement::balancedWidth(layout, 246, 201);
    EXPECT_DOUBLE_EQ(width, 200);
    EXPECT_EQ(layout(width), (std::vector<double>{200, 150 + 4 + 10})) << "the address whole on its line";
}

TEST(HelpTipPlacementTests, NoFreePlaceAndNoRoomFallsBackToTheRoomsEdge) {
    // A tip taller than the room on every side: below the control, clamped
    // across; nothing is dropped.
    const Box room{0, 0, 200, 60};
    const Point at = HelpTipPlacement::place({80, 20, 40, 20}, 120, 50, room, {});
    EXPECT_DOUBLE_EQ(at.x, 40);
    EXPECT_DOUBLE_EQ(at.y, 8);
}

TEST(HelpTipPlacementTests, ALabelsTipStandsByItsWordsNotTheRowItFills) {
    const struct {
        const char* name;
        Box frame, text, expected;
    } cases[] = {
        {"a title stretched to its row's control: its words", {54, 190, 386, 20}, {54, 192, 116, 16},
         {54, 192, 116, 16}},
        {"a button: its frame", {100, 100, 80, 24}, {}, {100, 100, 80, 24}},
        {"words drawn past the frame: what of them lies in it", {54, 190, 100, 20}, {54, 188, 140, 24},
         {54, 190, 100, 20}},
        {"words outside the frame: the frame", {54, 190, 100, 20}, {300, 190, 40, 20}, {54, 190, 100, 20}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(HelpTipPlacement::targetBox(each.frame, each.text), each.expected);
    }
    // The row's title: under or beside its words, not centred under the
    // empty end of its frame beside the next row's title.
    const Box title = HelpTipPlacement::targetBox({54, 190, 386, 20}, {54, 192, 116, 16});
    const std::vector<Box> rows{{54, 156, 84, 16}, {54, 228, 97, 16}, {452, 187, 134, 28}};
    const Point at = HelpTipPlacement::placeAmong(title, 114, 21, {20, 0, 1216, 360},
                                                  {.controls = {}, .readable = rows, .solid = {}, .own = {}});
    EXPECT_EQ(hiddenOf({at.x, at.y, 114, 21}, rows), 0) << "at " << at.x << ", " << at.y;
    EXPECT_TRUE(besideIt({at.x, at.y, 114, 21}, title)) << "at " << at.x << ", " << at.y;
}

// The engine's box of a label's text stands as though the label had no
// padding: the command line's title, padded 16 for its symbol, would end 16
// short of its ".3", and a tip beside that box would cover it.
TEST(HelpTipPlacementTests, ALabelsTextStandsWhereItsPaddingDrawsIt) {
    using HelpTipPlacement::Alignment;
    using HelpTipPlacement::Insets;
    const struct {
        const char* name;
        Box bound;
        Insets padding;
        Alignment across, upright;
        Box expected;
    } cases[] = {
        {"a title padded for its symbol",
         {0, 0, 86.4, 13},
         {16, 0, 0, 0},
         Alignment::leading,
         Alignment::leading,
         {16, 0, 86.4, 13}},
        {"no padding: where the engine says",
         {0, 2, 86.4, 13},
         {},
         Alignment::leading,
         Alignment::leading,
         {0, 2, 86.4, 13}},
        {"right-aligned: short of the trailing padding",
         {63.6, 0, 86.4, 13},
         {16, 0, 10, 0},
         Alignment::trailing,
         Alignment::leading,
         {53.6, 0, 86.4, 13}},
        {"centred both ways in what the padding leaves",
         {31.8, 13.5, 86.4, 13},
         {16, 6, 0, 0},
         Alignment::centre,
         Alignment::centre,
         {39.8, 16.5, 86.4, 13}},
        {"at the bottom, above the bottom padding",
         {0, 27, 86.4, 13},
         {0, 0, 0, 4},
         Alignment::leading,
         Alignment::trailing,
         {0, 23, 86.4, 13}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Box box = HelpTipPlacement::paddedTextBox(each.bound, each.padding, each.across, each.upright);
        EXPECT_DOUBLE_EQ(box.x, each.expected.x);
        EXPECT_DOUBLE_EQ(box.y, each.expected.y);
        EXPECT_DOUBLE_EQ(box.width, each.expected.width);
        EXPECT_DOUBLE_EQ(box.height, each.expected.height);
    }
}

TEST(HelpTipPlacementTests, KeepsAMenuInsideItsRoom) {
    const Box room{0, 0, 300, 200};
    const struct {
        const char* name;
        Box box;
        Point expected;
    } cases[] = {
        {"inside: unmoved", {50, 50, 100, 60}, {50, 50}},
        {"past the leading edge", {-6, 50, 100, 60}, {8, 50}},
        {"past the trailing edge", {250, 50, 100, 60}, {192, 50}},
        {"past the bottom", {50, 180, 100, 60}, {50, 132}},
        {"larger than the room: its leading top corner kept", {50, 50, 400, 300}, {8, 8}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Point at = HelpTipPlacement::keepInside(each.box, room);
        EXPECT_DOUBLE_EQ(at.x, each.expected.x);
        EXPECT_DOUBLE_EQ(at.y, each.expected.y);
    }
}

} // namespace
} // namespace tessory::app
