// The hover rules: each hold of a pointer exit on its own, the sampling
// condition (never while hidden), the dwell of an exit, and the launcher funnel.

#include "Surface/decisions/SurfaceHoverRules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::app {
namespace {

using boundary::SurfaceStage;

// Default facts hold nothing, which the first check establishes; otherwise the loop could pass for
// the wrong reason.
TEST(SurfaceHoverRulesTests, EachHoldAloneBlocksAnExit) {
    EXPECT_FALSE(SurfaceHoverRules::hoverExitBlocked({}));
    // Pointers to members let one loop set each flag by itself. The list is written by hand, so a
    // hold added to the facts has to be added here too before it is covered.
    bool SurfaceHoverExitFacts::*const holds[] = {
        &SurfaceHoverExitFacts::panelHasSheet,
        &SurfaceHoverExitFacts::applicationHasModalWindow,
        &SurfaceHoverExitFacts::fileDragHoldsSurface,
        &SurfaceHoverExitFacts::storagePickerInFlight,
        &SurfaceHoverExitFacts::quitConfirmationHoldsSurface,
        &SurfaceHoverExitFacts::updateInstallationLocked,
        &SurfaceHoverExitFacts::mouseButtonPressed,
        &SurfaceHoverExitFacts::savePanelVisible,
        &SurfaceHoverExitFacts::panelHasActiveKeyPress,
        &SurfaceHoverExitFacts::inputMethodComposing,
        &SurfaceHoverExitFacts::workspaceHoverExitTransactionInFlight,
    };
    for (const auto hold : holds) {
        // Made anew on each pass, so exactly one flag is set.
        SurfaceHoverExitFacts facts;
        facts.*hold = true;
        EXPECT_TRUE(SurfaceHoverRules::hoverExitBlocked(facts));
    }
}

TEST(SurfaceHoverRulesTests, PointerIsSampledOnlyWhileOpenOrMoving) {
    // The values are positional and must follow the field order of the facts; several are plain
    // booleans, so a swapped pair would still compile.
    const SurfacePointerSamplingFacts open{true, false, true, true, SurfaceStage::controlCenter, false};
    struct Row {
        const char* name;
        SurfacePointerSamplingFacts facts;
        bool samples;
    };
    auto with = [open](auto change) {
        auto facts = open;
        change(facts);
        return facts;
    };
    // The first row samples at rest, and the others change it. Movement of the contour makes up
    // for the presence stage, which is not sampled at rest, but not for the hidden stage. Each of
    // the last four rows breaks one condition that is required even with the control centre open.
    const Row rows[] = {
        {"open control centre", open, true},
        {"presence at rest", with([](auto& f) { f.stage = SurfaceStage::presence; }), false},
        {"presence while the contour moves", with([](auto& f) {
             f.stage = SurfaceStage::presence;
             f.contourAnimating = true;
         }),
         true},
        {"quick at rest", with([](auto& f) { f.stage = SurfaceStage::quick; }), false},
        {"hidden, even while moving", with([](auto& f) {
             f.stage = SurfaceStage::hidden;
             f.contourAnimating = true;
         }),
         false},
        {"notch off", with([](auto& f) { f.notchVisible = false; }), false},
        {"interaction stopped", with([](auto& f) { f.interactionStopped = true; }), false},
        {"panel not visible", with([](auto& f) { f.panelVisible = false; }), false},
        {"surface not visible", with([](auto& f) { f.surfaceVisible = false; }), false},
    };
    for (const auto& row : rows) EXPECT_EQ(SurfaceHoverRules::samplesPointer(row.facts), row.samples) << row.name;
}

TEST(SurfaceHoverRulesTests, DwellStartsOnceAndElapsesAfterTheDelay) {
    SurfaceHoverExitDwell dwell;
    // The first call both records the start and tests the delay: no time has passed at 10.0, so it
    // answers false.
    EXPECT_FALSE(dwell.elapse(10.0, 0.2));
    ASSERT_TRUE(dwell.startedAt());
    EXPECT_EQ(*dwell.startedAt(), 10.0);
    EXPECT_FALSE(dwell.elapse(10.19, 0.2));
    // The limit itself counts as elapsed. In binary floating point 10.2 - 10.0 falls just short of
    // 0.2, while 10.0 + 0.2 equals 10.2, so a bare comparison of the difference with the delay
    // would fail here.
    EXPECT_TRUE(dwell.elapse(10.2, 0.2));
    // The start stays where the first exit put it.
    EXPECT_EQ(*dwell.startedAt(), 10.0);
    // Forgets the start, so the next exit begins a new dwell at 11.0 instead of counting from
    // 10.0, which would have elapsed at once.
    dwell.reset();
    EXPECT_FALSE(dwell.elapse(11.0, 0.2));
    EXPECT_EQ(*dwell.startedAt(), 11.0);
    // A delay of 0 collapses on the first exit.
    SurfaceHoverExitDwell immediate;
    EXPECT_TRUE(immediate.elapse(3.0, 0));
}

TEST(SurfaceHoverRulesTests, LauncherFunnelNarrowsTowardsTheDock) {
    // A 600-point contour from y 100 to 500, its dock 200 by 45 in the bottom band.
    const SurfaceLauncherFunnel funnel{{100, 100, 600, 400}, 200, 45};
    const double midX = 400;
    struct Row {
        const char* name;
        boundary::SurfaceDisplayPoint point;
        bool inside;
    };
    // At the top the half width is 300 less a margin of 12, so 287 from the centre is in and 289
    // is out. At y 125 it has narrowed to 288 - (288 - 100) / 2 = 194, which separates 193 from
    // 195. At y 104 even the centre is out, and a not-a-number coordinate counts as outside.
    const Row rows[] = {
        {"top of the band, centre", {midX, 145}, true},
        {"top of the band, near the side (half 288)", {midX + 287, 145}, true},
        {"top of the band, beyond the side margin", {midX + 289, 145}, false},
        // depth 20 of 40: half 288 moves half way to the dock's half width 100.
        {"half way down, within", {midX + 193, 125}, true},
        {"half way down, beyond", {midX + 195, 125}, false},
        {"in the end band", {midX, 104}, false},
        {"above the band", {midX, 146}, false},
        {"below the contour", {midX, 90}, false},
        {"not a number", {std::numeric_limits<double>::quiet_NaN(), 125}, false},
    };
    for (const auto& row : rows) EXPECT_EQ(SurfaceHoverRules::funnelContains(funnel, row.point), row.inside) << row.name;
    // A dock without height has no funnel, so even a point at the centre of the contour's bottom
    // edge is outside.
    EXPECT_FALSE(SurfaceHoverRules::funnelContains({{100, 100, 600, 400}, 200, 0}, {midX, 100}));
}

TEST(SurfaceHoverRulesTests, ThePointerBesideTheDockIsOffTheSurfaceThoughInsideItsFrame) {
    // A contour 600 wide over a 100 high launcher band whose dock is 200 wide.
    const boundary::SurfaceDisplayRect frame{100, 100, 600, 400};
    const double midX = frame.midX();
    struct Row {
        const char* name;
        boundary::SurfaceDisplayPoint point;
        bool inside;
    };
    const Row rows[] = {
        {"over the body", {150, 300}, true},
        {"the band's top edge", {150, 200}, true},
        {"beside the dock, low in the band", {150, 120}, false},
        {"over the dock", {midX, 120}, true},
        {"outside the frame", {50, 300}, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SurfaceHoverRules::surfaceContains(frame, 200, 100, row.point), row.inside) << row.name;
    }
    // Without a launcher the frame is the surface.
    EXPECT_TRUE(SurfaceHoverRules::surfaceContains(frame, 0, 0, {150, 120}));
}

// Disarming takes all four conditions: fully open before, open after, pointer known to be inside
// before, and outside after. The first row meets them and each later row breaks one. An unknown
// earlier position counts as not inside, so the exit stays armed rather than being held back on a
// guess.
TEST(SurfaceHoverRulesTests, OnlyAnOpenSurfaceShrinkingFromUnderAStillPointerDisarmsTheExit) {
    struct Row {
        const char* name;
        bool wasFullyOpen, staysOpen;
        std::optional<bool> insideBefore;
        bool insideAfter, armed;
    };
    const Row rows[] = {
        {"shrinks from under the pointer", true, true, true, false, false},
        {"still under the pointer", true, true, true, true, true},
        {"the pointer was already outside", true, true, false, false, true},
        {"the contour could not tell", true, true, std::nullopt, false, true},
        {"collapsing, not shrinking", true, false, true, false, true},
        {"still opening", false, true, true, false, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SurfaceHoverRules::exitStaysArmedAcrossCommit(row.wasFullyOpen, row.staysOpen, row.insideBefore,
                                                                row.insideAfter),
                  row.armed)
            << row.name;
    }
}

} // namespace
} // namespace tessory::app
