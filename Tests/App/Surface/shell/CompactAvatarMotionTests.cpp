// The avatar's ring, the guest's blink and bob, and the equaliser bars.

#include "Surface/shell/CompactAvatarMotion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::app {
namespace {

using boundary::SurfaceStage;
namespace Motion = CompactAvatarMotion;

// The first row favours a turning ring in every input, and each later row changes a single input
// from it, so a failing row names the condition that broke. Reduced motion still leaves a ring,
// though a still one.
TEST(CompactAvatarMotionTests, OnlyASignedInUserAtRestingPresenceHasARing) {
    const CompactAvatarLightFacts lit{true, true, false, true};
    boundary::SurfaceRenderedMotionValue resting;
    resting.isVisible = true;
    resting.targetStage = SurfaceStage::presence;
    struct Row {
        const char* name;
        CompactAvatarLightFacts facts;
        double expansion;
        SurfaceStage stage;
        bool visible;
        CompactAvatarLightMode mode;
    };
    // Works on a copy of lit, so a change made for one row cannot leak into the next.
    auto facts = [lit](auto change) {
        auto f = lit;
        change(f);
        return f;
    };
    using Mode = CompactAvatarLightMode;
    // Expansion has a half-open range: 0 and 0.44 give a ring, while 0.45 and -0.1 give none.
    const Row rows[] = {
        {"signed in at rest", lit, 0, SurfaceStage::presence, true, Mode::animated},
        {"0.44 still turns", lit, 0.44, SurfaceStage::presence, true, Mode::animated},
        {"0.45 is gone", lit, 0.45, SurfaceStage::presence, true, Mode::none},
        {"reduced motion: still ring", facts([](auto& f) { f.reducedMotion = true; }), 0, SurfaceStage::presence,
         true, Mode::staticContour},
        {"guest or signed out", facts([](auto& f) { f.isAuthenticated = false; }), 0, SurfaceStage::presence, true,
         Mode::none},
        {"notch hidden", facts([](auto& f) { f.notchVisible = false; }), 0, SurfaceStage::presence, true, Mode::none},
        {"surface hidden", facts([](auto& f) { f.surfaceVisible = false; }), 0, SurfaceStage::presence, true,
         Mode::none},
        {"motion invisible", lit, 0, SurfaceStage::presence, false, Mode::none},
        {"quick", lit, 0, SurfaceStage::quick, true, Mode::none},
        {"negative expansion", lit, -0.1, SurfaceStage::presence, true, Mode::none},
    };
    for (const auto& row : rows) {
        auto motion = resting;
        motion.expansion = row.expansion;
        motion.targetStage = row.stage;
        motion.isVisible = row.visible;
        EXPECT_EQ(Motion::lightMode(row.facts, motion), row.mode) << row.name;
    }
}

TEST(CompactAvatarMotionTests, RingAngleFollowsTheWallClock) {
    // The ring turns by -90 degrees a second, one turn in 4 seconds. 6 seconds leaves 2 after a
    // whole turn, hence -180; -1 wraps to 3 seconds, hence -270. Infinity and NaN must give 0, not
    // a NaN angle.
    const struct {
        double seconds, degrees;
    } rows[] = {{0, 0}, {1, -90}, {4, 0}, {6, -180}, {-1, -270}, {std::numeric_limits<double>::infinity(), 0},
                {std::nan(""), 0}};
    for (const auto& row : rows) EXPECT_NEAR(Motion::ringAngleDegrees(row.seconds), row.degrees, 1e-9) << row.seconds;
    // A ring made again a turn later shows the same angle.
    EXPECT_NEAR(Motion::ringAngleDegrees(1001.3), Motion::ringAngleDegrees(1005.3), 1e-9);
}

TEST(CompactAvatarMotionTests, GuestBlinksOncePerCycleAndBobsAtMostThreePoints) {
    // The blink repeats every 3.6 seconds and is deepest at 2.48, where the eyes keep 0.12 of
    // their height. At 2.54 they are halfway open again: 1 - 0.88 * 0.5 = 0.56. A negative time
    // must give open eyes.
    const struct {
        double elapsed, eyes;
    } rows[] = {{2.48, 0.12}, {2.30, 1}, {2.70, 1}, {0, 1}, {2.48 + 3.6, 0.12}, {-5, 1}, {2.54, 1 - 0.88 * 0.5}};
    for (const auto& row : rows) EXPECT_NEAR(Motion::guestEyeHeight(row.elapsed), row.eyes, 1e-9) << row.elapsed;
    // An input of 40 gives 1.4, or 0.035 for each unit; at that rate 120 would give 4.2, so the
    // cap of 3 applies.
    EXPECT_DOUBLE_EQ(Motion::guestBobHeight(120), 3);
    EXPECT_NEAR(Motion::guestBobHeight(40), 1.4, 1e-12);
    // The four calls after this one each flip one argument of the single combination that lets the
    // guest move.
    EXPECT_TRUE(Motion::guestIdleMotion(true, true, false, false));
    EXPECT_FALSE(Motion::guestIdleMotion(true, false, false, false));
    EXPECT_FALSE(Motion::guestIdleMotion(true, true, true, false));
    EXPECT_FALSE(Motion::guestIdleMotion(true, true, false, true));
    EXPECT_FALSE(Motion::guestIdleMotion(false, true, false, false));
}

TEST(CompactAvatarMotionTests, EqualiserBarsStayBetweenThreeAndTenAndStandStillWhenReduced) {
    // Samples about 11 seconds at 18 frames a second, since the limits must hold at any moment and
    // not just at the start.
    for (int frame = 0; frame < 200; ++frame) {
        for (const double bar : Motion::equaliserBars(frame / 18.0, false)) {
            EXPECT_GE(bar, 3);
            EXPECT_LE(bar, 10);
        }
    }
    // The expected heights have no time term, so 123.4 must make no difference. The sine runs from
    // -1 to 1, which maps to 3 to 10; bar 0 stands at (0 + 1) * 3.5 + 3 = 6.5.
    const auto still = Motion::equaliserBars(123.4, true);
    for (int index = 0; index < 4; ++index)
        EXPECT_DOUBLE_EQ(still[index], (std::sin(1.7 * index) + 1) * 3.5 + 3) << index;
    EXPECT_TRUE(Motion::equaliserRuns(false, SurfaceStage::presence, true));
    EXPECT_FALSE(Motion::equaliserRuns(true, SurfaceStage::presence, true));
    EXPECT_FALSE(Motion::equaliserRuns(false, SurfaceStage::quick, true));
    EXPECT_FALSE(Motion::equaliserRuns(false, SurfaceStage::presence, false));
}

} // namespace
} // namespace tessory::app
