// The monitor face's geometry and light: the chamfer and the corner radius
// with its cap, the tube's breaks with their floor, the running light's turn
// and flash through time (negative and non-finite times included), and when a
// lamp may move at all, the speckle on the tube and the lit core's light.

#include "Surface/accounts/CodexMonitorCardSurface.hpp"
#include "Surface/guides/CodexMonitorFrameShape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tessory::app {
namespace {

TEST(CodexMonitorFramePath, ChamfersAndRoundsEachOfTheEightCornersWithACappedRadius) {
    // The card's face is the monitor frame's shape, the one outline the views trace.
    using Kind = CodexMonitorFrameShape::Element::Kind;
    EXPECT_DOUBLE_EQ(CodexMonitorFrameShape::cut(100, 60), 8.7);
    const auto steps = CodexMonitorFrameShape::path(0, 0, 100, 60);
    ASSERT_EQ(steps.size(), 18u); // a start, a line and a curve per corner, the close
    // Starts 2.5 points (0.3 x 8.7 = 2.61, capped) from P0 towards P7.
    const double away = 2.5 / std::sqrt(2.0);
    EXPECT_EQ(steps[0].kind, Kind::move);
    EXPECT_NEAR(steps[0].to.x, 8.7 - away, 1e-9);
    EXPECT_NEAR(steps[0].to.y, away, 1e-9);
    // The first corner: a line to 2.5 before P0, a curve round P0 to 2.5 after it.
    EXPECT_EQ(steps[2].control, (CodexMonitorFrameShape::Point{8.7, 0}));
    EXPECT_EQ(steps[2].kind, Kind::quad);
    EXPECT_NEAR(steps[2].to.x, 8.7 + 2.5, 1e-9);
    EXPECT_NEAR(steps[2].to.y, 0, 1e-9);
    // A degenerate rectangle still makes finite points.
    for (const auto& step : CodexMonitorFrameShape::path(5, 5, 0, 0)) {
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

// The small card's lamp: the current login runs; motion only while the card
// is live, not covered by its removal confirmation, and not reduced.
TEST(CodexMonitorMotion, ASmallCardsLampMovesOnlyWhileLiveUncoveredAndNotReduced) {
    struct Case {
        const char* name;
        bool current;
        const char* lamp;
        bool live, confirming, reduced;
        CodexCompactLampMotion expected;
    } const cases[] = {
        {"the current login runs", true, "standby", true, false, false, {"running", true, false}},
        {"a standby card may glint", false, "standby", true, false, false, {"standby", false, true}},
        {"a running card not current", false, "running", true, false, false, {"running", true, false}},
        {"not live: the panel is not showing its page", true, "running", false, false, false, {"running", false, false}},
        {"not live, standby", false, "standby", false, false, false, {"standby", false, false}},
        {"covered by its removal confirmation", true, "running", true, true, false, {"running", false, false}},
        {"confirming a standby card", false, "standby", true, true, false, {"standby", false, false}},
        {"reduced motion", true, "running", true, false, true, {"running", false, false}},
        {"reduced motion, standby", false, "standby", true, false, true, {"standby", false, false}},
        {"a failed connection never moves", false, "connectionFailed", true, false, false,
         {"connectionFailed", false, false}},
        {"no lamp yet", false, "", true, false, false, {"unknown", false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codexCompactCardLampMotion(c.current, c.lamp, c.live, c.confirming, c.reduced), c.expected);
    }
}

// The overview card's lamp: motion only while the panel shows the page on
// screen, the page lets lamps move, the card's facts are not withheld and
// motion is not reduced.
TEST(CodexMonitorMotion, AnOverviewCardsLampMovesOnlyWhileLiveNotObscuredAndNotReduced) {
    const SurfaceAccountActivity shown{.isLive = true, .acceptsInteraction = true};
    const SurfaceAccountActivity hidden{.isLive = false, .acceptsInteraction = false};
    struct Case {
        const char* name;
        const char* lamp;
        bool pageEligible;
        SurfaceAccountActivity activity;
        bool obscured, reduced;
        CodexCompactLampMotion expected;
    } const cases[] = {
        {"running on the shown page", "running", true, shown, false, false, {"running", true, false}},
        {"standby may glint", "standby", true, shown, false, false, {"standby", false, true}},
        {"the panel hidden", "running", true, hidden, false, false, {"running", false, false}},
        {"the page not eligible", "standby", false, shown, false, false, {"standby", false, false}},
        {"obscured until its save is checked", "running", true, shown, true, false, {"running", false, false}},
        {"obscured, standby", "standby", true, shown, true, false, {"standby", false, false}},
        {"reduced motion", "running", true, shown, false, true, {"running", false, false}},
        {"no lamp yet", "", true, shown, false, false, {"unknown", false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CodexCardLiveGates gates{.pageEligible = c.pageEligible,
                                       .activity = c.activity,
                                       .obscured = c.obscured,
                                       .lampMotionVisible = c.pageEligible};
        EXPECT_EQ(codexExpandableCardLampMotion(c.lamp, gates, c.reduced), c.expected);
    }
}

// A face counts as in view from 1 % of its area inside its viewport on.
TEST(CodexMonitorMotion, AFaceIsInViewFromOnePercentOfItsAreaOn) {
    const CodexCardRect viewport{0, 0, 400, 300};
    const struct {
        const char* name;
        CodexCardRect face;
        bool inView;
    } rows[] = {
        {"wholly inside", {10, 10, 100, 60}, true},
        {"scrolled wholly below", {10, 320, 100, 60}, false},
        {"touching the bottom edge only", {10, 300, 100, 60}, false},
        {"one row of 100 (1 %) inside", {10, 299.4, 100, 60}, true},
        {"a strip under 1 % inside", {10, 299.5, 100, 60}, false},
        {"half across the leading edge", {-50, 10, 100, 60}, true},
        {"left of the viewport", {-120, 10, 100, 60}, false},
        {"an empty face", {10, 10, 0, 60}, false},
    };
    for (const auto& row : rows) EXPECT_EQ(codexMonitorFaceInViewport(row.face, viewport), row.inView) << row.name;
}

// The glass of the expanded and the collapsed face: its corners are cut as
// far inside the tube's chamfers as its nearest side stands from the tube, it
// never leaves the screen rectangle, and a screen wholly clear of the
// chamfers keeps its four corners.
TEST(CodexMonitorGlass, TheGlassFollowsTheTubesChamfersInsideTheScreen) {
    struct Case {
        const char* name;
        CodexCardRect face;
        CodexCardRect screen;
        bool expanded;
        double scale;
        std::size_t points;
    };
    const Case cases[] = {
        // The expanded card of three 64-point columns: 212 by 166, its screen at (23, 18), 166 by 130.
        {"expanded, three columns", {0, 0, 212, 166}, {23, 18, 166, 130}, true, 1, 8},
        {"expanded, one column", {0, 0, 64, 166}, {23, 18, 18, 130}, true, 1, 4},
        {"collapsed 64-point tile", {0, 0, 64, 64}, {12, 10, 40, 44}, false, 1, 8},
        {"a screen in the middle of a large face", {0, 0, 400, 400}, {150, 150, 100, 100}, true, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto metrics = CodexMonitorMetrics::of(c.expanded, c.scale);
        const auto glass = codexMonitorGlassOutline(c.face, c.screen, metrics);
        ASSERT_EQ(glass.size(), c.points);
        // The tube's inner edge and the least margin the screen keeps from it.
        const double edge = metrics.tubeMargin + metrics.tubeWidth / 2;
        const double margin = std::min({c.screen.x - edge, c.screen.y - edge, c.face.width - edge - c.screen.maxX(),
                                        c.face.height - edge - c.screen.maxY()});
        const double tubeChamfer =
            0.145 * std::min(c.face.width - 2 * metrics.tubeMargin, c.face.height - 2 * metrics.tubeMargin);
        for (const auto& p : glass) {
            EXPECT_GE(p.x, c.screen.x - 1e-9);
            EXPECT_LE(p.x, c.screen.maxX() + 1e-9);
            EXPECT_GE(p.y, c.screen.y - 1e-9);
            EXPECT_LE(p.y, c.screen.maxY() + 1e-9);
            // Each corner's diagonal, measured from the tube's centre line:
            // at least half the tube and the margin away.
            const double t = metrics.tubeMargin;
            const double w = c.face.width;
            const double h = c.face.height;
            const double distances[] = {(p.x - t) + (p.y - t) - tubeChamfer, (w - t - p.x) + (p.y - t) - tubeChamfer,
                                        (p.x - t) + (h - t - p.y) - tubeChamfer,
                                        (w - t - p.x) + (h - t - p.y) - tubeChamfer};
            for (const double d : distances) {
                EXPECT_GE(d / std::sqrt(2.0), metrics.tubeWidth / 2 + margin - 1e-6) << p.x << ", " << p.y;
            }
        }
        if (c.points == 4) {
            // Clear of the chamfers: the screen's own corners.
            for (const auto& corner : {CodexMonitorPoint{c.screen.x, c.screen.y}, CodexMonitorPoint{c.screen.maxX(), c.screen.y},
                                       CodexMonitorPoint{c.screen.maxX(), c.screen.maxY()},
                                       CodexMonitorPoint{c.screen.x, c.screen.maxY()}}) {
                EXPECT_NE(std::find(glass.begin(), glass.end(), corner), glass.end()) << corner.x << ", " << corner.y;
            }
        } else {
            // The screen's top-left corner lies over the chamfer: it is cut.
            EXPECT_EQ(std::find(glass.begin(), glass.end(), CodexMonitorPoint{c.screen.x, c.screen.y}), glass.end());
        }
    }
    // A screen outside the face has no glass.
    EXPECT_TRUE(codexMonitorGlassOutline({0, 0, 64, 64}, {100, 100, 10, 10}, CodexMonitorMetrics::of(false, 1)).empty());
}

TEST(CodexMonitorMetrics, AnExpandedFaceHasTheThickerTubeAndWiderMargins) {
    EXPECT_EQ(CodexMonitorMetrics::of(true, 2), (CodexMonitorMetrics{20, 14, 9, 2.2}));
    EXPECT_EQ(CodexMonitorMetrics::of(false, 1), (CodexMonitorMetrics{8.5, 5.2, 3.5, 1.1}));
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

TEST(CodexMonitorGrain, TheGoldenSequenceSpeckleLiesOnlyOnTheTubeAndAlternatesBlackAndWhite) {
    const double width = 100, height = 60, tubeWidth = 5.2, inset = 3.5, dot = 0.7;
    const auto dots = codexMonitorGrainDots(width, height, tubeWidth, inset, dot);
    ASSERT_FALSE(dots.empty());
    EXPECT_LT(dots.size(), static_cast<std::size_t>(kCodexMonitorGrainDotCount)) << "the panel's middle has none";
    const auto runs = codexMonitorLightPipeRuns({inset, inset, width - 2 * inset, height - 2 * inset});
    for (const auto& d : dots) {
        // Which of the 160 it is, from its place in the sequence.
        int index = -1;
        for (int i = 0; i < kCodexMonitorGrainDotCount && index < 0; ++i) {
            const double x = width * (i * 0.61803398875 - std::floor(i * 0.61803398875));
            const double y = height * (i * 0.75487766625 - std::floor(i * 0.75487766625));
            if (std::abs(x - d.x) < 1e-9 && std::abs(y - d.y) < 1e-9) index = i;
        }
        ASSERT_GE(index, 0);
        EXPECT_EQ(d.white, index % 2 == 0) << index;
        // Its centre is within half the tube's width of some run.
        double nearest = 1e9;
        for (const auto& run : runs) {
            for (std::size_t k = 1; k < run.size(); ++k) {
                const auto a = run[k - 1], b = run[k];
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double cx = d.x + dot / 2, cy = d.y + dot / 2;
                const double t = std::clamp(((cx - a.x) * dx + (cy - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                nearest = std::min(nearest, std::hypot(cx - a.x - t * dx, cy - a.y - t * dy));
            }
        }
        EXPECT_LE(nearest, tubeWidth / 2 + 1e-9) << index;
    }
    EXPECT_TRUE(codexMonitorGrainDots(0, 60, tubeWidth, inset, dot).empty());
}

TEST(CodexMonitorCoreLight, TheDiffusionBreaksTheLightAndAnUnlitTubeHasNone) {
    for (const char* lamp : {"connectionFailed", "unknown"}) EXPECT_TRUE(codexMonitorCoreLight(lamp, 90).empty()) << lamp;
    const auto standby = codexMonitorCoreLight("standby", 90);
    ASSERT_FALSE(standby.empty());
    EXPECT_DOUBLE_EQ(standby.front().position, 0);
    EXPECT_DOUBLE_EQ(standby.back().position, 1);
    // At the diffusion's ends the opacity is its own, times 0.92.
    EXPECT_NEAR(standby.front().alpha, 0.92 * 0.5, 1e-9);
    EXPECT_NEAR(standby.back().alpha, 0.92 * 0.5, 1e-9);
    for (const auto& stop : standby) {
        EXPECT_DOUBLE_EQ(stop.red, 0.93);
        EXPECT_DOUBLE_EQ(stop.blue, 1.0);
    }
    // A running light at 90 starts with the spectrum's first colour; turned
    // by 180 degrees the start shows the colour half way round.
    const auto atStart = codexMonitorCoreLight("running", 90);
    EXPECT_DOUBLE_EQ(atStart.front().red, 1);
    EXPECT_DOUBLE_EQ(atStart.front().green, 0.27);
    const auto turned = codexMonitorCoreLight("running", 270);
    EXPECT_NEAR(turned.front().red, 0.3 + (0.1 - 0.3) * 0.5, 1e-9);
    EXPECT_NEAR(turned.front().green, 0.95 + (0.86 - 0.95) * 0.5, 1e-9);
    EXPECT_EQ(codexMonitorCoreLight("running", std::nan("")).front().red, 1) << "a non-finite angle rests at 90";
}

} // namespace
} // namespace tessory::app
