// Display selection and panel placement on real-shaped displays: a notched
// laptop panel, an external display without a notch, a secondary display with
// an offset origin, and a fractional backing scale.
//
// Floating point: a placed frame is whole pixels, k / scale. At scales 1 and 2
// every such value is exact in binary floating point and the frames compare
// exactly. At a fractional scale (1.5) k / 1.5 is rounded, so those frames are
// checked against the same quotient (exact) and for pixel alignment with a
// tolerance of 1e-9 pixels.

#include "TessoryAppBoundary/surface/SurfaceDisplayPlacement.hpp"

#include "TessoryAppBoundary/surface/SurfaceDisplayTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::boundary {
namespace {

using namespace testing_displays;
using Reason = SurfaceDisplaySelectionReason;
constexpr double kDisplayPlacementNaN = std::numeric_limits<double>::quiet_NaN();

SurfaceDisplayDescriptor displayAt(std::string id, SurfaceDisplayRect frame, bool isMain = false) {
    return plain(std::move(id), isMain, frame);
}

// A secondary display left of and above the main one: its origin is negative in x.
SurfaceDisplayDescriptor offsetSecondary() { return plain("nsscreen-7", false, {-1920, 200, 1920, 1200}); }

// A display scaled to 1.5 pixels per point, without a notch.
SurfaceDisplayDescriptor fractional() {
    SurfaceDisplayDescriptor display = plain("nsscreen-9", false, {0, 0, 1707, 960}, 1.5);
    display.visibleFrame = {0, 0, 1707, 935};
    return display;
}

std::optional<SurfaceDisplaySelection> select(std::vector<SurfaceDisplayDescriptor> displays,
                                              SurfaceDisplaySelectionContext context = {}) {
    return SurfaceDisplaySelector::select({41, std::move(displays)}, context);
}

void expectSelected(const std::optional<SurfaceDisplaySelection>& selection, const std::string& id, Reason reason) {
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(selection->descriptor.sessionDisplayID, id);
    EXPECT_EQ(selection->reason, reason) << platform::toRaw(selection->reason);
    EXPECT_EQ(selection->inventoryGeneration, 41u);
}

TEST(SurfaceDisplaySelectorTests, RefusesEmptyAndInvalidInventories) {
    EXPECT_EQ(select({}), std::nullopt);
    auto broken = plain("b");
    broken.visibleFrame.height += 100; // sticks out of its frame
    EXPECT_EQ(select({notched("a"), broken}), std::nullopt);
    EXPECT_EQ(select({notched("a"), plain("a")}), std::nullopt);
}

TEST(SurfaceDisplaySelectorTests, PreferenceOrderOfTheContext) {
    const std::vector displays = {notched("nsscreen-1", true), plain("nsscreen-2"), offsetSecondary()};
    // No context: the main display.
    expectSelected(select(displays), "nsscreen-1", Reason::main);
    // None main: the first by position (the offset display lies furthest left).
    expectSelected(select({plain("nsscreen-2"), offsetSecondary()}), "nsscreen-7", Reason::stableFirst);

    SurfaceDisplaySelectionContext context;
    context.mouseDisplayID = "nsscreen-2";
    expectSelected(select(displays, context), "nsscreen-2", Reason::mouse);
    context.invocationDisplayID = "nsscreen-7";
    expectSelected(select(displays, context), "nsscreen-7", Reason::invocation);
    context.rememberedDisplayID = "nsscreen-1";
    expectSelected(select(displays, context), "nsscreen-1", Reason::remembered);
    context.panelFrame = SurfaceDisplayRect{2000, 700, 400, 200}; // on the external display
    expectSelected(select(displays, context), "nsscreen-2", Reason::panelCenter);
    // A panel centre on no display falls through to the remembered display.
    context.panelFrame = SurfaceDisplayRect{9000, 9000, 10, 10};
    expectSelected(select(displays, context), "nsscreen-1", Reason::remembered);
    // Unknown invocation and pointer identifiers are passed over.
    expectSelected(select(displays, {std::nullopt, std::nullopt, "gone", "gone-too"}), "nsscreen-1", Reason::main);
}

TEST(SurfaceDisplaySelectorTests, CentreOnASharedEdgeGoesToTheLeftDisplay) {
    const std::vector displays = {displayAt("right", {1000, 0, 1000, 800}), displayAt("left", {0, 0, 1000, 800})};
    expectSelected(select(displays, {SurfaceDisplayRect{900, 300, 200, 100}, std::nullopt, std::nullopt, std::nullopt}),
                   "left", Reason::panelCenter);
}

TEST(SurfaceDisplaySelectorTests, RecoveryAfterTheRememberedDisplayWasRemoved) {
    const auto left = displayAt("b-left", {0, 0, 1000, 800});
    const auto right = displayAt("a-right", {1000, 0, 1000, 800}, true);
    SurfaceDisplaySelectionContext context;
    context.rememberedDisplayID = "removed";
    context.invocationDisplayID = "a-right";
    context.mouseDisplayID = "a-right";

    // Without a panel frame: the main display, never the invocation or pointer display.
    expectSelected(select({left, right}, context), "a-right", Reason::main);
    expectSelected(select({left, displayAt("a-right", right.frame)}, context), "b-left", Reason::stableFirst);

    // Straddling two displays: the larger part wins; equal parts go left.
    context.panelFrame = SurfaceDisplayRect{850, 100, 400, 200};
    expectSelected(select({left, right}, context), "a-right", Reason::maximumIntersection);
    context.panelFrame = SurfaceDisplayRect{800, 100, 400, 200};
    expectSelected(select({right, left}, context), "b-left", Reason::maximumIntersection);

    // Off every display: the nearest centre, even when another display is main.
    context.panelFrame = SurfaceDisplayRect{-900, 300, 100, 100};
    expectSelected(select({left, right}, context), "b-left", Reason::nearestCenter);

    // A panel frame that is no rectangle still selects, never crashes.
    context.panelFrame = SurfaceDisplayRect{kDisplayPlacementNaN, kDisplayPlacementNaN, kDisplayPlacementNaN, kDisplayPlacementNaN};
    EXPECT_TRUE(select({left, right}, context).has_value());
}

struct PlacementCase {
    const char* name;
    SurfaceDisplayDescriptor display;
    SurfaceDisplaySize wanted;
    double gap;
    bool attach;
    SurfaceDisplayRect frame;
    double baseline;
    bool converged;
};

TEST(SurfaceDisplayPlacementEngineTests, PlacesOnRealDisplayShapes) {
    const PlacementCase cases[] = {
        // Hanging from the physical top edge beside the camera housing.
        {"notched, attached", notched(), {420, 180}, 0, true, {546, 802, 420, 180}, 982, false},
        // Under the housing, from the usable top edge with the standard gap.
        {"notched, under the housing",
         notched(),
         {420, 180},
         SurfaceDisplayPlacementEngine::topGap,
         false,
         {546, 757, 420, 180},
         945,
         false},
        {"notched, sub-pixel size", notched(), {420.3, 180.3}, 0, true, {546, 802, 420, 180}, 982, true},
        // The left edge (756 - 210.25) x 2 = 1091.5 pixels rounds half away from zero.
        {"notched, half-pixel size", notched(), {420.75, 180.25}, 0, true, {546, 802, 420.5, 180}, 982, true},
        // Wider than the usable area less the margins: shrinks and keeps 12 points clear.
        {"notched, too wide", notched(), {2000, 100}, 0, true, {12, 882, 1488, 100}, 982, true},
        {"plain, attached", plain(), {600, 300}, 0, true, {2172, 780, 600, 300}, 1080, false},
        {"plain, under the menu bar", plain(), {600, 300}, 8, false, {2172, 747, 600, 300}, 1055, false},
        {"secondary with offset origin", offsetSecondary(), {520, 280}, 0, true, {-1220, 1120, 520, 280}, 1400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = SurfaceDisplayPlacementEngine::place(c.wanted, c.display, c.gap, c.attach);
        ASSERT_TRUE(placement.has_value());
        EXPECT_EQ(placement->frame, c.frame);
        EXPECT_EQ(placement->topBaseline, c.baseline);
        EXPECT_EQ(placement->didConvergeSize, c.converged);
        EXPECT_EQ(placement->displayID, c.display.sessionDisplayID);
    }
}

TEST(SurfaceDisplayPlacementEngineTests, FractionalScaleSnapsToWholePixels) {
    const auto display = fractional();
    const auto placement = SurfaceDisplayPlacementEngine::place({420.3, 180.3}, display, 0, true);
    ASSERT_TRUE(placement.has_value());
    const auto& frame = placement->frame;
    // 630 and 270 pixels; centred at 853.5 points: (853.5 - 210) x 1.5 = 965.25 pixels, rounded.
    EXPECT_EQ(frame.width, 420);
    EXPECT_EQ(frame.height, 180);
    EXPECT_EQ(frame.x, 965.0 / 1.5);
    EXPECT_EQ(frame.y, 780);
    EXPECT_TRUE(placement->didConvergeSize);
    for (const double edge : {frame.x, frame.y, frame.width, frame.height, frame.maxY()}) {
        EXPECT_NEAR(edge * 1.5, std::round(edge * 1.5), 1e-9) << edge;
    }
    EXPECT_LE(frame.maxY(), placement->topBaseline);

    // 1.25: 525.5 points wanted are 656.875 pixels, kept at 656.
    auto quarter = fractional();
    quarter.scale = 1.25;
    const auto snapped = SurfaceDisplayPlacementEngine::place({525.5, 101}, quarter, 8, false);
    ASSERT_TRUE(snapped.has_value());
    EXPECT_EQ(snapped->frame.width, 656 / 1.25);
    EXPECT_NEAR(snapped->frame.x * 1.25, std::round(snapped->frame.x * 1.25), 1e-9);
    EXPECT_NEAR(snapped->frame.y * 1.25, std::round(snapped->frame.y * 1.25), 1e-9);
}

TEST(SurfaceDisplayPlacementEngineTests, RefusesWhatCannotBePlaced) {
    auto narrow = plain("narrow", false, {0, 0, 24, 600});
    narrow.visibleFrame = {0, 0, 24, 575};
    auto barelyWide = plain("wide-enough", false, {0, 0, 25, 600});
    barelyWide.visibleFrame = {0, 0, 25, 575};
    auto invalid = notched();
    invalid.scale = 0;
    struct Case {
        const char* name;
        SurfaceDisplayDescriptor display;
        SurfaceDisplaySize wanted;
        double gap;
        bool attach;
    };
    const Case cases[] = {
        {"usable area 24 points wide", narrow, {10, 10}, 0, true},
        {"no height under the gap", plain(), {100, 100}, 985, false},
        {"negative gap", plain(), {100, 100}, -1, false},
        {"gap not finite", plain(), {100, 100}, kDisplayPlacementNaN, false},
        {"size not finite", plain(), {kDisplayPlacementNaN, 100}, 0, false},
        {"size zero", plain(), {100, 0}, 0, false},
        {"invalid display", invalid, {100, 100}, 0, true},
        // One point of width left, less than a pixel of panel at scale 1.
        {"less than a pixel wide", barelyWide, {0.5, 10}, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SurfaceDisplayPlacementEngine::place(c.wanted, c.display, c.gap, c.attach), std::nullopt) << c.name;
    }
}

} // namespace
} // namespace tessory::boundary
