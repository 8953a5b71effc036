// The monitor face's geometry and light: the chamfer and the corner radius
// with its cap, the tube's breaks with their floor, the running light's turn
// and flash through time (negative and non-finite times included), and when a
// lamp may move at all.

#include "Surface/accounts/CodexMonitorCardSurface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::app {
namespace {

TEST(CodexMonitorFramePath, ChamfersAndRoundsEachOfTheEightCornersWithACappedRadius) {
    const CodexCardRect rect{0, 0, 100, 60};
    EXPECT_DOUBLE_EQ(codexMonitorChamfer(rect), 8.7);
    const auto steps = codexMonitorFramePath(rect);
    ASSERT_EQ(steps.size(), 17u);
    // Starts 2.5 points (0.3 x 8.7 = 2.61, capped) from P0 towards P7.
    const double away = 2.5 / std::sqrt(2.0);
    EXPECT_FALSE(steps[0].curve);
    EXPECT_NEAR(steps[0].to.x, 8.7 - away, 1e-9);
    EXPECT_NEAR(steps[0].to.y, away, 1e-9);
    // The first corner: a line to 2.5 before P0, a curve round P0 to 2.5 after it.
    EXPECT_EQ(steps[2].control, (CodexMonitorPoint{8.7, 0}));
    EXPECT_TRUE(steps[2].curve);
    EXPECT_NEAR(steps[2].to.x, 8.7 + 2.5, 1e-9);
    EXPECT_NEAR(steps[2].to.y, 0, 1e-9);
    // A degenerate rectangle still makes finite points.
    for (const auto& step : codexMonitorFramePath({5, 5, 0, 0})) {
        EXPECT_TRUE(std::isfinite(step.to.x) && std::isfinite(step.to.y));
    }
}

TEST(CodexMonitorLightPipe, BreaksTheMiddleOfEachSideAndNeverByLessThanTwoPoints) {
    struct Case {
        CodexCardRect rect;
        double halfBreak;
    };
    for (const auto& c : {Case{{0, 0, 100, 60}, 2.7}, Case{{0, 0, 40, 40}, 2}, Case{{10, 20, 200, 100}, 4.5}}) {
        SCOPED_TRACE(c.rect.width);
        const auto runs = codexMonitorLightPipeRuns(c.rect);
        const double midY = c.rect.y + c.rect.height / 2;
        ASSERT_EQ(runs[0].size(), 6u);
        ASSERT_EQ(runs[1].size(), 6u);
        EXPECT_NEAR(runs[0].front().y, midY - c.halfBreak, 1e-9);
        EXPECT_NEAR(runs[0].back().y, midY - c.halfBreak, 1e-9);
        EXPECT_NEAR(runs[1].front().y, midY + c.halfBreak, 1e-9);
        EXPECT_NEAR(runs[1].back().y, midY + c.halfBreak, 1e-9);
        EXPECT_EQ(runs[0].front().x, c.rect.x);
        EXPECT_EQ(runs[1].front().x, c.rect.maxX());
    }
}

TEST(CodexRunningLampLight, TurnsOnceEverySixSecondsFromNinetyDegreesAndFlashesOnceInEleven) {
    struct Case {
        double seconds;
        double angle;
        double flicker;
    };
    for (const auto& c : {Case{0, 90, 0}, Case{1.5, 180, 0}, Case{4, 330, 0.044}, Case{4.2, 342, 0.044 * 0.48},
                          Case{-1.5, 0, 0}, Case{6, 90, 0}, Case{15, 270, 0.044}}) {
        SCOPED_TRACE(c.seconds);
        const auto light = codexRunningLampLight(c.seconds);
        EXPECT_NEAR(light.angle, c.angle, 1e-9);
        EXPECT_NEAR(light.flicker, c.flicker, 1e-9);
    }
    EXPECT_EQ(codexRunningLampLight(std::numeric_limits<double>::quiet_NaN()), (CodexMonitorLight{90, 0}));
    EXPECT_EQ(codexRunningLampLight(std::numeric_limits<double>::infinity()), (CodexMonitorLight{90, 0}));
}

TEST(CodexMonitorMotion, OnlyARunningOrStandbyLampOnScreenMovesAndNeverUnderReducedMotion) {
    const CodexMonitorMotionFacts live{"running", true, true, true, false, false};
    EXPECT_TRUE(codexAnimatesRunningLamp(live));
    EXPECT_FALSE(codexPulsesStandbyLamp(live));
    struct Case {
        const char* name;
        void (*change)(CodexMonitorMotionFacts&);
    };
    for (const auto& c : {Case{"reduced", [](auto& f) { f.reduceMotion = true; }},
                          Case{"offScreen", [](auto& f) { f.inViewport = false; }},
                          Case{"unmounted", [](auto& f) { f.mounted = false; }},
                          Case{"motionHidden", [](auto& f) { f.lampMotionVisible = false; }},
                          Case{"failed", [](auto& f) { f.lamp = "connectionFailed"; }}}) {
        SCOPED_TRACE(c.name);
        auto facts = live;
        c.change(facts);
        EXPECT_FALSE(codexAnimatesRunningLamp(facts));
        facts.lamp = facts.lamp == "running" ? "standby" : facts.lamp;
        facts.pointerLights = true;
        EXPECT_FALSE(codexPulsesStandbyLamp(facts));
    }
    auto standby = live;
    standby.lamp = "standby";
    EXPECT_FALSE(codexPulsesStandbyLamp(standby)) << "no glint without the pointer's light";
    standby.pointerLights = true;
    EXPECT_TRUE(codexPulsesStandbyLamp(standby));
    EXPECT_EQ(codexStandbyFlicker(true, true), 0.075);
    EXPECT_EQ(codexStandbyFlicker(true, false), 0);
    EXPECT_EQ(codexStandbyFlicker(false, true), 0);
    EXPECT_TRUE(codexMonitorTubeLit("standby"));
    EXPECT_FALSE(codexMonitorTubeLit("unknown"));
    EXPECT_NEAR(codexPointerLightAngle(1, 0.5), 0, 1e-9);
    EXPECT_NEAR(codexPointerLightAngle(0.5, 1), 90, 1e-9);
}

TEST(CodexMonitorMetrics, AnExpandedFaceHasTheThickerTubeAndWiderMargins) {
    EXPECT_EQ(CodexMonitorMetrics::of(true, 2), (CodexMonitorMetrics{20, 14, 9, 2.2}));
    EXPECT_EQ(CodexMonitorMetrics::of(false, 1), (CodexMonitorMetrics{8.5, 5.2, 3.5, 1.1}));
}

} // namespace
} // namespace tessory::app
