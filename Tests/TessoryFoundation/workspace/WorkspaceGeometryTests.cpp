// Rectangle arithmetic the planner and the drag rely on: half-open
// containment, edges that only touch do not intersect, the null rectangle.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

// Runs one 10 by 10 square at the origin against a table of other rectangles, then probes points,
// insets, union and emptiness. Each row asks both intersects and intersection, so the yes-or-no
// answer and the computed overlap are held to the same case.
TEST(WorkspaceGeometryTests, IntersectionsAndContainment) {
    const WorkspaceRect a{0, 0, 10, 10};
    struct Case {
        const char* name;
        WorkspaceRect other;
        bool intersects;
        WorkspaceRect expected;
    };
    // A negative size is turned round first: {15, 15, -10, -10} spans 5 to 15, so it meets the
    // square in {5, 5, 5, 5}. Zero width inside still intersects and is not null, although isEmpty
    // holds for such a rectangle.
    const std::vector<Case> cases{
        {"overlap", {5, 5, 10, 10}, true, {5, 5, 5, 5}},
        {"touching edge", {10, 0, 10, 10}, false, WorkspaceRect::null()},
        {"apart", {20, 20, 1, 1}, false, WorkspaceRect::null()},
        {"inside", {2, 2, 3, 3}, true, {2, 2, 3, 3}},
        {"negative size reads standardised", {15, 15, -10, -10}, true, {5, 5, 5, 5}},
        {"null", WorkspaceRect::null(), false, WorkspaceRect::null()},
        {"zero width inside", {5, 2, 0, 3}, true, {5, 2, 0, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.intersects(c.other), c.intersects) << c.name;
        const auto meet = a.intersection(c.other);
        EXPECT_EQ(meet.isNull(), c.expected.isNull()) << c.name;
        if (!c.expected.isNull()) {
            EXPECT_EQ(meet, c.expected) << c.name;
        }
    }
    EXPECT_TRUE(a.contains({0, 0}));
    EXPECT_FALSE(a.contains({10, 5}));
    EXPECT_FALSE(a.contains({5, 10}));
    EXPECT_FALSE(WorkspaceRect::null().contains({0, 0}));
    // A negative inset grows both sides: width 10 + 2 × 2 = 14, height 10 + 2 × 1 = 12.
    EXPECT_EQ(a.insetBy(-2, -1), (WorkspaceRect{-2, -1, 14, 12}));
    // Taking 6 from each side would leave 10 - 12 = -2, which gives null and not a turned-round
    // rectangle.
    EXPECT_TRUE(a.insetBy(6, 0).isNull());
    EXPECT_EQ(a.unionWith(WorkspaceRect::null()), a);
    EXPECT_TRUE(WorkspaceRect::null().isEmpty());
    EXPECT_TRUE((WorkspaceRect{1, 1, 0, 5}).isEmpty());
}

} // namespace
} // namespace tessory::foundation
