// The dock's hover: the hit test (disc, not square; half-open edges; the
// viewport; the null viewport), publishing only on a change, the frame and
// viewport reductions, each icon's look (growth, lift, gloss, badge, running
// dot, reduced motion, a disabled dock), the press look, where the icons sit,
// and the scale of every icon for a pointer position; a round button's disc
// as its hit shape, and when the icon strip clips.

#include "Dashboard/dock/WorkspaceDockPointer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessory::app {
namespace {

using foundation::WorkspaceLauncherDock;
using foundation::WorkspacePoint;
using foundation::WorkspaceRect;

// Checks the dock's hit testing, looks and geometry as functions of plain numbers, mostly through
// tables of named cases. The two frames and the viewport here serve the hit test and the pointer
// test, and the frames equal those the geometry gives for two pinned icons. The pointer is the one
// object with state: it needs its frames and viewport before a position can hover anything, and
// its answers depend on the positions before. The last test joins the parts, passing a real dock's
// geometry on to the icon scales.
const std::vector<WorkspaceDockFrame> kFrames{{"a", {4, 6, 52, 52}}, {"b", {64, 6, 52, 52}}};
// Frame b ends at 64 + 52 = 116, well inside these 200 points, so a miss in a case with this
// viewport comes from the discs and not from the viewport.
const WorkspaceRect kViewport{0, 0, 200, 68};

// The entry row's 24-point add button takes the pointer on its disc alone.
TEST(WorkspaceDockPointerTests, ARoundButtonTakesThePointerOnItsInscribedDiscAlone) {
    const WorkspaceRect button{0, 0, 24, 24};
    // How far the rim lies from the centre on each axis at 45 degrees: 12 / √2 is about 8.49, so
    // the rim towards the top-left corner is near (3.51, 3.51). The two cases that use it stand
    // 0.01 to either side.
    const double diagonal = 12 / std::sqrt(2.0);
    struct Case {
        const char* name;
        WorkspaceRect frame;
        WorkspacePoint point;
        bool inside;
    };
    // The disc's radius is half the shorter side. The point (1.5, 1.5) is 10.5 × √2, about 14.8,
    // from the centre and misses a radius of 12. In the 40 × 24 frame the centre is (20, 12), so
    // (4, 12) is 16 away and misses although the frame holds it.
    const Case cases[] = {
        {"the centre", button, {12, 12}, true},
        {"the frame's top-left corner", button, {1.5, 1.5}, false},
        {"the frame's bottom-right corner", button, {23, 23}, false},
        {"just inside the disc towards a corner", button, {12 - diagonal + 0.01, 12 - diagonal + 0.01}, true},
        {"just outside the disc towards a corner", button, {12 - diagonal - 0.01, 12 - diagonal - 0.01}, false},
        {"the disc's edge at the frame's side", button, {0, 12}, true},
        {"past the frame", button, {-1, 12}, false},
        {"a wide frame's disc is its height's", {0, 0, 40, 24}, {4, 12}, false},
        {"a wide frame's centre", {0, 0, 40, 24}, {20, 12}, true},
        {"the null frame holds nothing", WorkspaceRect::null(), {0, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workspaceInscribedDiscContains(c.frame, c.point), c.inside) << c.name;
    }
}

// A scrolling strip clips its icons only beside the add button.
TEST(WorkspaceDockPointerTests, TheIconStripClipsOnlyWhileItScrollsBesideTheAddButton) {
    struct Case {
        bool scrolls;
        bool showsAddButton;
        bool clips;
    };
    // The four rows are the whole truth table, so a strip that scrolls without an add button, or
    // has the button without scrolling, must stay unclipped.
    const Case cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(workspaceDockStripClips(c.scrolls, c.showsAddButton), c.clips)
            << "scrolls " << c.scrolls << ", add button " << c.showsAddButton;
    }
}

TEST(WorkspaceDockPointerTests, TheHoveredIconIsTheOneWhoseDiscHoldsThePointInsideTheViewport) {
    // A 52-point frame has a disc of radius 26. The small amount taken off keeps rounding from
    // pushing the point over the rim, where the result would be a matter of luck.
    const double diagonal = 26 / std::sqrt(2.0) - 1e-9; // just inside the disc, towards a corner
    struct Case {
        const char* name;
        std::optional<WorkspacePoint> point;
        WorkspaceRect viewport;
        std::optional<std::string> hovered;
    };
    // Both x = 4 and x = 56 are exactly 26 from the centre of a at x = 30, yet only the first
    // hits: the frame's minimum edges belong to it and its maximum edges do not. The viewport
    // follows the same rule. In the last case x = 64 lies on the rim of b and would hit under the
    // wide viewport, but a viewport 64 wide ends just before it.
    const Case cases[] = {
        {"no point", std::nullopt, kViewport, std::nullopt},
        {"centre of a", WorkspacePoint{30, 32}, kViewport, "a"},
        {"centre of b", WorkspacePoint{90, 32}, kViewport, "b"},
        {"the gap between them", WorkspacePoint{60, 32}, kViewport, std::nullopt},
        {"a's corner, outside its disc", WorkspacePoint{5, 7}, kViewport, std::nullopt},
        {"on the disc towards the corner", WorkspacePoint{30 - diagonal, 32 - diagonal}, kViewport, "a"},
        {"the disc touches the min x edge", WorkspacePoint{4, 32}, kViewport, "a"},
        {"the disc touches the min y edge", WorkspacePoint{30, 6}, kViewport, "a"},
        {"the disc touches the max x edge", WorkspacePoint{56, 32}, kViewport, std::nullopt},
        {"the disc touches the max y edge", WorkspacePoint{30, 58}, kViewport, std::nullopt},
        {"null viewport", WorkspacePoint{30, 32}, WorkspaceRect::null(), std::nullopt},
        {"outside the viewport", WorkspacePoint{90, 32}, WorkspaceRect{0, 0, 64, 68}, std::nullopt},
        {"the viewport's max edge", WorkspacePoint{64, 32}, WorkspaceRect{0, 0, 64, 68}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspaceDockHitTest(kFrames, c.viewport, c.point), c.hovered);
    }
}

TEST(WorkspaceDockPointerTests, ThePointerPublishesOnlyWhenTheHoveredIconChanges) {
    WorkspaceDockPointer pointer;
    pointer.setFrames(kFrames);
    // Frames alone are not enough. The position is over a, but without a viewport nothing hovers,
    // and since nothing hovered before, no change is reported either.
    EXPECT_FALSE(pointer.update(WorkspacePoint{30, 32})) << "no viewport known yet: nothing hovers";
    pointer.setViewport(kViewport);
    struct Step {
        std::optional<WorkspacePoint> point;
        bool changed;
        std::optional<std::string> hovered;
    };
    // The steps run on one pointer and each starts from the state the last one left, so their
    // order matters. Moving within a reports nothing; going from b into the gap reports a change
    // to no icon. Leaving the dock after that is no change, while leaving it straight from b in
    // the last step is one.
    const Step steps[] = {
        {WorkspacePoint{30, 32}, true, "a"},  {WorkspacePoint{31, 33}, false, "a"},
        {WorkspacePoint{20, 40}, false, "a"}, {WorkspacePoint{90, 32}, true, "b"},
        {WorkspacePoint{60, 32}, true, std::nullopt}, {std::nullopt, false, std::nullopt},
        {WorkspacePoint{90, 32}, true, "b"},  {std::nullopt, true, std::nullopt},
    };
    for (std::size_t index = 0; index < std::size(steps); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(pointer.update(steps[index].point), steps[index].changed);
        EXPECT_EQ(pointer.hoveredID(), steps[index].hovered);
    }
}

TEST(WorkspaceDockPointerTests, ReductionsKeepTheLaterFrameAndTheLastRealViewport) {
    std::vector<WorkspaceDockFrame> frames{{"a", {0, 0, 52, 52}}};
    // The incoming list names b before a, yet a keeps its first place and takes the later frame,
    // and b comes after it. The comparison below is of whole vectors, so it holds the order as
    // well as the values.
    reduceWorkspaceDockFrames(frames, {{"b", {60, 0, 52, 52}}, {"a", {4, 6, 52, 52}}});
    const std::vector<WorkspaceDockFrame> expected{{"a", {4, 6, 52, 52}}, {"b", {60, 0, 52, 52}}};
    EXPECT_EQ(frames, expected);

    // A null viewport must not wipe out one already known, or the hit test would find nothing
    // until the next real report. Only when no real viewport has come yet does the result stay
    // null.
    EXPECT_EQ(reduceWorkspaceDockViewport(kViewport, WorkspaceRect::null()), kViewport);
    EXPECT_EQ(reduceWorkspaceDockViewport(kViewport, WorkspaceRect{1, 2, 3, 4}), (WorkspaceRect{1, 2, 3, 4}));
    EXPECT_TRUE(reduceWorkspaceDockViewport(WorkspaceRect::null(), WorkspaceRect::null()).isNull());
}

TEST(WorkspaceDockPointerTests, TheArtworkGrowsAndLiftsOnlyWhenHighlightedWithoutReducedMotion) {
    struct Case {
        const char* name;
        WorkspaceDockArtworkFacts facts;
        WorkspaceDockArtworkLook look;
    };
    // The facts read hovered, suggested, running, reduced motion. Reduced motion takes the hovered
    // icon's 1.15 and -1 back to 1 and 0 but leaves the ring's values, so the highlight still
    // shows. The eighth value is 0.55 only where the running value before it is 0 and motion is
    // not reduced; otherwise it is 1. In the last row, suggested wins over running: the dot stays
    // at 0.
    const Case cases[] = {
        {"resting", {false, false, false, false}, {1, 0, 1, 0, false, false, 0, 0.55, 0.19}},
        {"hovered", {true, false, false, false}, {1.15, -1, 1, 1, true, false, 0, 0.55, 0.19}},
        {"hovered, reduced: the ring stays", {true, false, false, true}, {1, 0, 1, 1, true, false, 0, 1, 0}},
        {"running", {false, false, true, false}, {1, 0, 1, 0, false, false, 1, 1, 0.19}},
        {"running, reduced", {false, false, true, true}, {1, 0, 1, 0, false, false, 1, 1, 0}},
        {"suggested: half opacity and the badge", {false, true, false, false}, {1, 0, 0.5, 0, false, true, 0, 0.55, 0.19}},
        {"a suggestion never shows the dot", {true, true, true, false}, {1.15, -1, 0.5, 1, true, true, 0, 0.55, 0.19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspaceDockArtworkLook(c.facts), c.look);
    }
}

TEST(WorkspaceDockPointerTests, APressDarkensAndShrinksUnlessMotionIsReduced) {
    EXPECT_EQ(workspaceDockPressLook(false, false), (WorkspaceDockPressLook{1, 0}));
    EXPECT_EQ(workspaceDockPressLook(true, false), (WorkspaceDockPressLook{0.92, -0.09}));
    // Reduced motion drops the shrinking alone. The darkening of -0.09 remains, so a press can
    // still be seen.
    EXPECT_EQ(workspaceDockPressLook(true, true), (WorkspaceDockPressLook{1, -0.09}));
    EXPECT_EQ(workspaceDockPressLook(false, true), (WorkspaceDockPressLook{1, 0}));
}

TEST(WorkspaceDockPointerTests, TheImageFillsTheDiscEnlargedAboutItsCentre) {
    struct Case {
        const char* name;
        double width, height, side, scale;
        WorkspaceRect rect;
    };
    // The image is first fitted into the side, then scaled, then centred. For 64 × 32 in 44 the
    // fit gives 44 × 22, the scale 1.2 gives 52.8 × 26.4, and the origin is (44 - 52.8) / 2 = -4.4
    // and (44 - 26.4) / 2 = 8.8. An image without width gives an empty rectangle at the centre, so
    // no division by zero reaches the result.
    const Case cases[] = {
        {"a square icon in the dock: 44 × 1.2, centred", 48, 48, 44, 1.2, {-4.4, -4.4, 52.8, 52.8}},
        {"a square icon only fitted", 128, 128, 44, 1, {0, 0, 44, 44}},
        {"a wide icon keeps its aspect", 64, 32, 44, 1.2, {-4.4, 8.8, 52.8, 26.4}},
        {"a tall icon keeps its aspect", 16, 32, 44, 1, {11, 0, 22, 44}},
        {"no image: nothing at the centre", 0, 32, 44, 1.2, {22, 22, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rect = workspaceDockImageRect(c.width, c.height, c.side, c.scale);
        // Products such as 44 × 1.2 are not exact in binary, so the parts are compared within a
        // small tolerance and not as a whole rectangle.
        EXPECT_NEAR(rect.x, c.rect.x, 1e-9);
        EXPECT_NEAR(rect.y, c.rect.y, 1e-9);
        EXPECT_NEAR(rect.width, c.rect.width, 1e-9);
        EXPECT_NEAR(rect.height, c.rect.height, 1e-9);
    }
    // The table above writes 1.2 and 44 as literals; these two checks tie them to the constants.
    EXPECT_DOUBLE_EQ(kWorkspaceDockImageFill, 1.2);
    EXPECT_DOUBLE_EQ(kWorkspaceDockDiscSize, 44);
}

TEST(WorkspaceDockPointerTests, TheGlossRingTurnsFromTheLeadingEdgeToTheDiagonal) {
    struct Case {
        const char* name;
        double turn;
        WorkspaceDockGlossLine line;
    };
    // The turn is held to 0 through 1 and moves both ends in a straight line. At 0.5 the start's y
    // goes half way from 22 to 0, which is 11, and the end's x half way from 22 to 44, which is
    // 33. A turn of 3 counts as 1, and -1 as 0.
    const Case cases[] = {
        {"at rest: leading edge to bottom", 0, {{0, 22}, {22, 44}}},
        {"highlighted: top-leading to bottom-trailing", 1, {{0, 0}, {44, 44}}},
        {"half way", 0.5, {{0, 11}, {33, 44}}},
        {"held to its ends", 3, {{0, 0}, {44, 44}}},
        {"and below", -1, {{0, 22}, {22, 44}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspaceDockGlossLine(c.turn, 44), c.line);
    }
    const std::vector<WorkspaceDockGlossStop> stops{{0, 0.8}, {0.5, 0.16}, {1, 0}};
    EXPECT_EQ(workspaceDockGlossStops(), stops);
    EXPECT_DOUBLE_EQ(kWorkspaceDockGlossWidth, 1.4);
    EXPECT_DOUBLE_EQ(kWorkspaceDockRunningDotSize, 5);
    EXPECT_DOUBLE_EQ(kWorkspaceDockRunningGlowRadius, 2);
    EXPECT_DOUBLE_EQ(kWorkspaceDockRunningGlowOpacity, 0.55);
    EXPECT_DOUBLE_EQ(kWorkspaceDockPressResponse, 0.26);
    EXPECT_DOUBLE_EQ(kWorkspaceDockPressDamping, 0.7);
}

TEST(WorkspaceDockPointerTests, IconsSitInCellsOf60WithTheAddButtonOutsideTheViewport) {
    // Two pinned icons and the add button: 3 × 60 − 8 + 8 = 180 wide.
    const WorkspaceLauncherDock dock(800, 400, 2, true, 0, true);
    // The expected places below hold only for a dock of this width, so the test stops here if the
    // width differs.
    ASSERT_DOUBLE_EQ(dock.size.width, 180);
    const auto geometry = workspaceDockGeometry(dock, 2);
    // Icon n starts at 4 + 60 × n. The add button takes the next cell, 4 + 2 × 60 = 124, and the
    // viewport ends where the second icon does, at 64 + 52 = 116.
    const std::vector<WorkspaceRect> icons{{4, 6, 52, 52}, {64, 6, 52, 52}};
    EXPECT_EQ(geometry.icons, icons);
    EXPECT_EQ(geometry.addButton, (WorkspaceRect{124, 6, 52, 52}));
    EXPECT_EQ(geometry.viewport, (WorkspaceRect{0, 0, 116, 68}));

    // No add button: the whole dock is the viewport.
    const WorkspaceLauncherDock bare(800, 600, 2, true, 0, false);
    const auto bareGeometry = workspaceDockGeometry(bare, 2);
    EXPECT_FALSE(bareGeometry.addButton.has_value());
    EXPECT_EQ(bareGeometry.viewport, (WorkspaceRect{0, 0, 120, 68}));

    // Only the add button: no icons, nothing hovers.
    const WorkspaceLauncherDock empty(800, 400, 0, true, 0, true);
    const auto emptyGeometry = workspaceDockGeometry(empty, 0);
    EXPECT_TRUE(emptyGeometry.icons.empty());
    // The viewport is zero wide but keeps its height; with half-open edges such a rectangle holds
    // no point.
    EXPECT_EQ(emptyGeometry.viewport, (WorkspaceRect{0, 0, 0, 68}));

    // A detached dock has nothing.
    EXPECT_EQ(workspaceDockGeometry(WorkspaceLauncherDock(800, 100, 2, true, 0, true), 2), WorkspaceDockGeometry{});
}

TEST(WorkspaceDockPointerTests, AScrollingStripMovesItsIconsByTheScrollWithinItsContent) {
    // 20 pinned icons in a 400-point panel: the strip scrolls.
    const WorkspaceLauncherDock dock(400, 400, 20, true, 0, true);
    // Without scrolling the offsets below would mean nothing, so the two preconditions are
    // asserted before the table runs.
    ASSERT_TRUE(dock.scrolls);
    ASSERT_DOUBLE_EQ(dock.size.width, 360);
    struct Case {
        double offset;
        double firstX;
    };
    // The offset is held between 0 and the content beyond the strip. The content is 20 × 60 - 8 =
    // 1192 and the strip 360 - 8 - 60 = 292, so the furthest scroll is 900: an offset of 10000
    // puts the first icon at 4 - 900 = -896, and -50 leaves it at 4.
    const Case cases[] = {{0, 4}, {100, -96}, {-50, 4}, {10000, 4 - (20 * 60 - 8 - (360 - 8 - 60))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const auto geometry = workspaceDockGeometry(dock, 20, c.offset);
        EXPECT_DOUBLE_EQ(geometry.icons.front().x, c.firstX);
        EXPECT_DOUBLE_EQ(geometry.stripWidth, 292);
        EXPECT_DOUBLE_EQ(geometry.contentWidth, 1192);
    }
}

TEST(WorkspaceDockPointerTests, OnlyTheHoveredIconGrowsForAPointerPosition) {
    const WorkspaceLauncherDock dock(800, 400, 3, true, 0, true);
    const auto geometry = workspaceDockGeometry(dock, 3);
    struct Case {
        const char* name;
        std::optional<WorkspacePoint> point;
        bool enabled;
        bool reduced;
        std::vector<double> scales;
    };
    // The three icons are centred at x = 30, 90 and 150, and the add button covers 184 to 236. A
    // pointer at 210 is therefore past the strip and scales no icon, and the result has entries
    // for the icons alone.
    const Case cases[] = {
        {"away", std::nullopt, true, false, {1, 1, 1}},
        {"over the first", WorkspacePoint{30, 32}, true, false, {1.15, 1, 1}},
        {"over the middle: its neighbours stay", WorkspacePoint{90, 32}, true, false, {1, 1.15, 1}},
        {"over the last", WorkspacePoint{150, 40}, true, false, {1, 1, 1.15}},
        {"a corner between icons", WorkspacePoint{60, 8}, true, false, {1, 1, 1}},
        {"over the add button", WorkspacePoint{210, 32}, true, false, {1, 1, 1}},
        {"reduced motion", WorkspacePoint{90, 32}, true, true, {1, 1, 1}},
        {"a disabled dock", WorkspacePoint{90, 32}, false, false, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspaceDockIconScales(geometry, c.point, c.enabled, c.reduced), c.scales);
    }
}

} // namespace
} // namespace tessory::app
