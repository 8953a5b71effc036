// The monitor card's outline: the worked rectangle's points, the capped and
// proportional rounding, equal chamfers for a wide and a tall card, and a
// finite path for an empty rectangle.

#include "Surface/guides/CodexMonitorFrameShape.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessory::app {
namespace {

using Shape = CodexMonitorFrameShape;
using CodexMonitorFrameShapeKind = Shape::Element::Kind;

// The expected points are written to four decimals, so 1e-4 absorbs their rounding: 2.5 / √2 is
// 1.76777 and is written 1.7678.
void expectNear(const Shape::Point& actual, double x, double y, const char* what) {
    EXPECT_NEAR(actual.x, x, 1e-4) << what;
    EXPECT_NEAR(actual.y, y, 1e-4) << what;
}

// The cut is 14.5 and the radius 2.5 here, so V0 is (14.5, 0) and V7 is (0, 14.5). A curve starts
// and ends one radius from its corner: along the 45° chamfer that is 2.5 / √2 = 1.7678 on both
// axes, giving (12.7322, 1.7678), and along the top edge it gives 14.5 + 2.5 = 17.
TEST(CodexMonitorFrameShape, TraceTheChamferedOutlineClockwiseFromTheTop) {
    const auto path = Shape::path(0, 0, 200, 100);
    // One move, eight pairs of a line and a curve, and one close. The assertion stops the test
    // before a shorter path is indexed.
    ASSERT_EQ(path.size(), 18u);
    EXPECT_EQ(path.front().kind, CodexMonitorFrameShapeKind::move);
    EXPECT_EQ(path.back().kind, CodexMonitorFrameShapeKind::close);
    expectNear(path[0].to, 12.7322, 1.7678, "start: near V0 toward V7");
    expectNear(path[1].to, 12.7322, 1.7678, "the first line has no length");
    expectNear(path[2].to, 17, 0, "curve around V0");
    expectNear(path[2].control, 14.5, 0, "V0 is the control point");
    expectNear(path[3].to, 183, 0, "the top edge");
    expectNear(path[4].control, 185.5, 0, "V1");
    expectNear(path[4].to, 187.2678, 1.7678, "around V1");
    expectNear(path[5].to, 198.2322, 12.7322, "the chamfer");
    expectNear(path[6].to, 200, 17, "around V2");
    for (std::size_t index = 1; index + 1 < path.size(); ++index) {
        EXPECT_EQ(path[index].kind, index % 2 == 1 ? CodexMonitorFrameShapeKind::line : CodexMonitorFrameShapeKind::quad) << index;
    }
    expectNear(path[15].to, 0, 17, "up the left edge to V7");
    expectNear(path[16].to, 1.7678, 12.7322, "around V7, onto the last chamfer; closing returns to the start");
}

// The cut is 0.145 of the shorter side and the radius 0.3 of the cut, at most 2.5. A side of 40
// gives 5.8 and 1.74; a side of 100 gives 14.5, whose 4.35 is held to 2.5. The 57.47 row stands
// just under the side where that cap begins.
TEST(CodexMonitorFrameShape, RoundingGrowsWithTheShorterSideUpToItsCap) {
    struct Row {
        double width, height, cut, radius;
    } rows[] = {
        {200, 100, 14.5, 2.5}, {40, 40, 5.8, 1.74}, {100, 40, 5.8, 1.74}, {40, 100, 5.8, 1.74},
        {57.47, 57.47, 8.33315, 2.499945}, {0, 50, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(Shape::cut(row.width, row.height), row.cut, 1e-6) << row.width << "x" << row.height;
        EXPECT_NEAR(Shape::radius(row.width, row.height), row.radius, 1e-6) << row.width << "x" << row.height;
    }
}

// With a side of zero the cut is zero, so corners coincide and edges have no length to take a
// direction from. The control point is checked on lines and moves too, not just on curves.
TEST(CodexMonitorFrameShape, AnEmptyRectangleGivesAFiniteOutline) {
    for (const auto& [width, height] : {std::pair{0.0, 0.0}, std::pair{0.0, 30.0}, std::pair{30.0, 0.0}}) {
        for (const auto& element : Shape::path(5, 7, width, height)) {
            EXPECT_TRUE(std::isfinite(element.to.x) && std::isfinite(element.to.y));
            EXPECT_TRUE(std::isfinite(element.control.x) && std::isfinite(element.control.y));
        }
    }
}

} // namespace
} // namespace tessory::app
