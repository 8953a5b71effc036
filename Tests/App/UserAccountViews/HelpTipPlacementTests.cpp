// Where a hover tip is drawn: below its control when that covers nothing,
// else above, to the left or to the right, always inside the room, never
// over a neighbouring control while a free place exists.

#include "UserAccountViews/decisions/HelpTipPlacement.hpp"

#include <gtest/gtest.h>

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
        // corner, the right a small button whole: the left hides half of one.
        {"buttons all round: the least of them hidden",
         {500, 200, 40, 20}, 60, 20,
         {{480, 224, 80, 20}, {480, 176, 80, 20}, {436, 190, 60, 40}, {544, 200, 10, 10}},
         {436, 200}},
        // Below hides half the quit button; to the left it hides the end of
        // a row as wide as the page.
        {"the lock over a wide row: the row's end rather than half of quit", lock, 200, 34,
         {quit, plugin, {330, 370, 800, 24}}, {1170 - 4 - 200, 379}},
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

TEST(HelpTipPlacementTests, NoFreePlaceAndNoRoomFallsBackToTheRoomsEdge) {
    // A tip taller than the room on every side: below the control, clamped
    // across; nothing is dropped.
    const Box room{0, 0, 200, 60};
    const Point at = HelpTipPlacement::place({80, 20, 40, 20}, 120, 50, room, {});
    EXPECT_DOUBLE_EQ(at.x, 40);
    EXPECT_DOUBLE_EQ(at.y, 8);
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
