// The cross-fade of the two content layers along the expansion, with the
// moments each takes clicks and is announced; the expanded interior; the
// update glow; and the content key's equality.

#include "Surface/shell/SurfaceMotionPhases.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::app {
namespace {

using boundary::SurfaceRenderedMotionValue;
using boundary::SurfaceStage;
namespace Phases = SurfaceMotionPhases;

// Leaves every field it doesn't set at its default. Visibility defaults to true here, so a row
// that passes no third argument tests the expansion and stage rules alone.
SurfaceRenderedMotionValue motion(double expansion, SurfaceStage target, bool visible = true) {
    SurfaceRenderedMotionValue value;
    value.expansion = expansion;
    value.targetStage = target;
    value.isVisible = visible;
    return value;
}

// The curve is 3x² - 2x³ between 0 and 1: at 0.25 that is 0.1875 - 0.03125 = 0.15625, the one row
// that tells it from a straight line. NaN has its own row because it fails every comparison, so an
// ordinary clamp would let it through into an opacity.
TEST(SurfaceMotionPhasesTests, SmoothStepClampsAndTreatsUndefinedAsZero) {
    const struct {
        double x, expected;
    } rows[] = {{-1, 0}, {0, 0}, {0.5, 0.5}, {1, 1}, {2, 1}, {std::nan(""), 0}, {0.25, 0.15625}};
    for (const auto& row : rows) EXPECT_DOUBLE_EQ(Phases::smooth(row.x), row.expected) << row.x;
}

// The expected values follow two ramps: the compact layer fades out over expansion 0 to 0.3, the
// expanded one fades in over 0.2 to 1. At 0.4 the compact layer is past its end, while the
// expanded one stands at smooth(0.2 / 0.8) = smooth(0.25).
TEST(SurfaceMotionPhasesTests, LayersFadeAndTakeClicksAtTheirThresholds) {
    struct Row {
        const char* name;
        SurfaceRenderedMotionValue motion;
        double compactOpacity;
        bool compactInteractive;
        bool compactHidden;
        double expandedOpacity;
        bool expandedInteractive;
    };
    // The rows sit on and around the limits. The compact layer takes clicks at 0.4 but not at
    // 0.45; the expanded one needs more than 0.55, so 0.55 itself is refused. Target stage and
    // visibility gate the clicks as well, while opacity follows the expansion alone.
    const Row rows[] = {
        {"presence at rest", motion(0, SurfaceStage::presence), 1, true, false, 0, false},
        {"a fifth of the way at presence", motion(0.2, SurfaceStage::presence), 1 - Phases::smooth(2.0 / 3), true,
         false, 0, false},
        {"presence past 0.3 is silent but still clickable", motion(0.4, SurfaceStage::presence), 0, true, true,
         Phases::smooth(0.25), false},
        {"presence at 0.45 takes no clicks", motion(0.45, SurfaceStage::presence), 0, false, true,
         Phases::smooth(0.3125), false},
        {"halfway to the control centre", motion(0.5, SurfaceStage::controlCenter), 0, false, true,
         Phases::smooth(0.375), false},
        {"0.55 exactly takes no clicks", motion(0.55, SurfaceStage::controlCenter), 0, false, true,
         Phases::smooth(0.4375), false},
        {"0.6 takes clicks", motion(0.6, SurfaceStage::controlCenter), 0, false, true, Phases::smooth(0.5), true},
        {"open control centre", motion(1, SurfaceStage::controlCenter), 0, false, true, 1, true},
        {"invisible control centre", motion(1, SurfaceStage::controlCenter, false), 0, false, true, 1, false},
        {"invisible presence", motion(0, SurfaceStage::presence, false), 1, false, true, 0, false},
        {"quick at rest is shown but not clickable", motion(0, SurfaceStage::quick), 1, false, true, 0, false},
    };
    for (const auto& row : rows) {
        const auto compact = Phases::compactLayer(row.motion);
        const auto expanded = Phases::expandedLayer(row.motion);
        // A tolerance rather than equality, since a ramp's division may round differently from the
        // quotient written in the row.
        EXPECT_NEAR(compact.opacity, row.compactOpacity, 1e-12) << row.name;
        EXPECT_EQ(compact.interactive, row.compactInteractive) << row.name;
        EXPECT_EQ(compact.accessibilityHidden, row.compactHidden) << row.name;
        EXPECT_NEAR(expanded.opacity, row.expandedOpacity, 1e-12) << row.name;
        EXPECT_EQ(expanded.interactive, row.expandedInteractive) << row.name;
        // The expanded layer is announced exactly while it takes clicks, so it needs no column of
        // its own. The compact layer does: at 0.4 it is clickable and hidden at once.
        EXPECT_EQ(expanded.accessibilityHidden, !row.expandedInteractive) << row.name;
    }
    // The rows take their expected opacities from smooth itself; these two pin plain numbers. At
    // 0.5 the expanded layer has smooth(0.375), about 0.316; at 0.2 the compact one has 1 -
    // smooth(2/3), about 0.259.
    EXPECT_NEAR(Phases::expandedLayer(motion(0.5, SurfaceStage::controlCenter)).opacity, 0.32, 0.005);
    EXPECT_NEAR(Phases::compactLayer(motion(0.2, SurfaceStage::presence)).opacity, 0.26, 0.005);
}

TEST(SurfaceMotionPhasesTests, NoExpansionLeavesBothLayersClickableAtOnce) {
    for (int step = 0; step <= 100; ++step) {
        // Dividing whole steps, rather than adding 0.01 repeatedly, lands on the same doubles as
        // the literals 0.45 and 0.55, so the limits themselves are tried.
        const double e = step / 100.0;
        for (const auto target : {SurfaceStage::presence, SurfaceStage::quick, SurfaceStage::controlCenter}) {
            const auto m = motion(e, target);
            EXPECT_FALSE(Phases::compactLayer(m).interactive && Phases::expandedLayer(m).interactive) << e;
        }
    }
}

// The panel is centred in the given width, then drawn in by 10 on each side. For 400 in 420, x is
// 10 + 10 = 20 and the width 380; the height loses both margins and the inset, 300 - 20 - 8 = 272.
TEST(SurfaceMotionPhasesTests, InteriorSitsTenPointsInsideThePanel) {
    using Size = boundary::SurfaceDisplaySize;
    struct Row {
        const char* name;
        std::optional<Size> panel;
        double rectWidth;
        double inset;
        SurfaceInteriorRect expected;
    };
    const Row rows[] = {
        {"400 by 300 in 420 with inset 8", Size{400, 300}, 420, 8, {20, 10, 380, 272}},
        {"no size: empty", std::nullopt, 420, 8, {}},
        {"a negative inset counts as 0", Size{100, 50}, 100, -4, {10, 10, 80, 30}},
        {"too small: zero extent", Size{12, 12}, 12, 0, {10, 10, 0, 0}},
    };
    for (const auto& row : rows) EXPECT_EQ(Phases::expandedInterior(row.panel, row.rectWidth, row.inset), row.expected) << row.name;
    EXPECT_TRUE(Phases::expandedInterior(std::nullopt, 10, 0).isEmpty());
}

// Short of its final height the contour's tab is narrower than the content:
// the interior ends above the body, so no card shows beside the tab.
TEST(SurfaceMotionPhasesTests, InteriorStaysInsideAGrowingContour) {
    using Size = boundary::SurfaceDisplaySize;
    struct Row {
        const char* name;
        std::optional<Size> panel;
        double launcherHeight;
        double finalHeight;
        SurfaceInteriorRect expected;
    };
    // While growing, the height gives up the tab and both margins: 318 - 42 - 20 = 256. Once
    // settled with a tab, only the top margin goes: 495 - 10 = 485. A panel of 601 counts as
    // settled against 601.769, one of 600 does not.
    const Row rows[] = {
        {"at the final height: 10 inside the sides and top, down to the tab's lower edge", Size{1224, 495}, 68, 495,
         {38, 10, 1204, 485}},
        {"at the final height without a tab: 10 inside on every side", Size{1224, 495}, 0, 495, {38, 10, 1204, 475}},
        {"a final height with a fraction, reached at its pixel: settled", Size{1224, 601}, 68, 601.769,
         {38, 10, 1204, 591}},
        {"a pixel short of it: still growing", Size{1224, 600}, 68, 601.769, {38, 10, 1204, 512}},
        {"growing: above the body", Size{826, 318}, 42, 495, {237, 10, 806, 256}},
        {"no tab: the whole interior", Size{826, 318}, 0, 495, {237, 10, 806, 298}},
        {"a tab taller than the body: nothing", Size{100, 30}, 40, 495, {600, 10, 80, 0}},
        {"no size: empty", std::nullopt, 42, 495, {}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Phases::expandedInteriorWithinContour(row.panel, 1280, 0, row.launcherHeight, row.finalHeight),
                  row.expected)
            << row.name;
    }
}

TEST(SurfaceMotionPhasesTests, GlowNeedsAVisibleChromeNotHeadingToHidden) {
    boundary::SurfaceRenderedChromeValue chrome;
    chrome.isVisible = true;
    chrome.targetStage = SurfaceStage::quick;
    EXPECT_TRUE(Phases::showsUpdateGlow(chrome, true));
    EXPECT_FALSE(Phases::showsUpdateGlow(chrome, false));
    chrome.targetStage = SurfaceStage::hidden;
    EXPECT_FALSE(Phases::showsUpdateGlow(chrome, true));
    // The stage goes back to one that allows the glow before visibility is cleared, so the refusal
    // below can come from visibility alone.
    chrome.targetStage = SurfaceStage::controlCenter;
    chrome.isVisible = false;
    EXPECT_FALSE(Phases::showsUpdateGlow(chrome, true));
}

TEST(SurfaceMotionPhasesTests, ContentKeyDiffersInEachField) {
    const SurfaceExpandedContentKey base;
    // Each call changes a fresh copy, so one field alone must make the keys unequal. A field added
    // to the key needs its own line here, or leaving it out of the comparison goes unnoticed.
    auto differs = [&](auto change) {
        auto key = base;
        change(key);
        return key != base;
    };
    EXPECT_TRUE(differs([](auto& k) { k.revision = 1; }));
    EXPECT_TRUE(differs([](auto& k) { k.accountSwitchTarget = "seat"; }));
    EXPECT_TRUE(differs([](auto& k) { k.accountInlineRoute = "summary"; }));
    EXPECT_TRUE(differs([](auto& k) { k.recoveryReviewPresented = true; }));
    EXPECT_TRUE(differs([](auto& k) { k.contentWidth = 1; }));
    EXPECT_TRUE(differs([](auto& k) { k.maximumHeight = 1; }));
    EXPECT_TRUE(differs([](auto& k) { k.diagnosticExportMessage = ""; }));
    EXPECT_TRUE(differs([](auto& k) { k.diagnosticHasGaps = true; }));
    // An inequality that always answered true would pass every line above; two default keys must
    // still compare equal.
    EXPECT_EQ(base, SurfaceExpandedContentKey{});
}

} // namespace
} // namespace tessory::app
