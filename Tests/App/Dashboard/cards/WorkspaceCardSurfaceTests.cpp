// The card's ground and its pointer light: the light's radius for the card's
// size, how it turns on, follows and fades, and the surface's greys.

#include "Dashboard/cards/WorkspaceCardSurface.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessory::app {
namespace {

using foundation::WorkspacePoint;

// Checks the pure functions behind a card's look with fixed tables of inputs and exact results.
// The light is a small state, on or off plus a place, and a step function turns the current state,
// the pointer and a permission into the next state with its two durations. Radius and colour stops
// are plain values that depend only on their arguments, so the tests need no window and no set-up
// and can run in any order.
TEST(WorkspaceCardSurfaceTests, TheLightsRadiusFollowsTheCardsSizeWithinItsBounds) {
    struct Case {
        double width, height, radius;
    };
    // 200x120 gives 102, which is 0.85 of the height, and 100x400 gives 70, which is 0.7 of the
    // width, so the tighter side decides. 40x30 and the empty card both stop at the floor of 36,
    // and 400x300 stops at the ceiling of 132.
    for (const auto& item : std::vector<Case>{{200, 120, 102}, {40, 30, 36}, {400, 300, 132}, {100, 400, 70},
                                              {0, 0, 36}}) {
        EXPECT_DOUBLE_EQ(workspaceCardLightRadius(item.width, item.height), item.radius)
            << item.width << "x" << item.height;
    }
}

TEST(WorkspaceCardSurfaceTests, TheLightAppearsUnderThePointerGlidesAfterItAndFadesInPlace) {
    struct Case {
        const char* what;
        WorkspaceCardLightState current;
        // An empty location means the pointer has left the card.
        std::optional<WorkspacePoint> location;
        bool enabled;
        WorkspaceCardLightStep expected;
    };
    const WorkspaceCardLightState dark{false, {0, 0}};
    const WorkspaceCardLightState lit{true, {10, 10}};
    // In each expected step the first number times the move and the second the fade. Entering has
    // a move of 0, so the light does not slide in from its old place; leaving keeps 10,10, so it
    // fades where it stood.
    const std::vector<Case> cases{
        {"enters: jumps there and fades in", dark, WorkspacePoint{40, 20}, true, {{true, {40, 20}}, 0, 120}},
        {"moves: glides", lit, WorkspacePoint{12, 14}, true, {{true, {12, 14}}, 70, 0}},
        {"leaves: fades out where it was", lit, std::nullopt, true, {{false, {10, 10}}, 0, 220}},
        {"leaves while dark: nothing", dark, std::nullopt, true, {dark, 0, 0}},
        {"not allowed: stays dark", dark, WorkspacePoint{40, 20}, false, {{false, {40, 20}}, 0, 0}},
        {"no longer allowed: off at once", lit, WorkspacePoint{12, 14}, false, {{false, {12, 14}}, 0, 0}},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(workspaceCardLightStep(item.current, item.location, item.enabled), item.expected) << item.what;
    }
}

TEST(WorkspaceCardSurfaceTests, TheLightIsACoolGreyFadingToClear) {
    const auto& stops = workspaceCardLightStops();
    EXPECT_EQ(stops[0], (WorkspaceColorStop{0, 0.55, 0.61, 0.69, 0.11}));
    EXPECT_EQ(stops[1], (WorkspaceColorStop{0.5, 0.55, 0.61, 0.69, 0.045}));
    EXPECT_DOUBLE_EQ(stops[2].alpha, 0);
}

TEST(WorkspaceCardSurfaceTests, TheSurfaceBrightensWhenExpandedAndWithIncreasedContrast) {
    struct Case {
        bool expanded, contrast;
        double first, middle, last;
    };
    // Expanding adds 0.012 to a stop and increased contrast adds 0.035, and the two add up: 0.219
    // becomes 0.266 with both.
    for (const auto& item : std::vector<Case>{{false, false, 0.219, 0.165, 0.132},
                                              {true, false, 0.231, 0.177, 0.144},
                                              {false, true, 0.254, 0.2, 0.167},
                                              {true, true, 0.266, 0.212, 0.179}}) {
        const auto stops = workspaceModuleSurfaceStops(item.expanded, item.contrast);
        // Each stop is probed through a different channel, with a tolerance because sums of such
        // fractions are not exact in binary.
        EXPECT_NEAR(stops[0].red, item.first, 1e-9);
        EXPECT_NEAR(stops[1].green, item.middle, 1e-9);
        EXPECT_NEAR(stops[2].blue, item.last, 1e-9);
        EXPECT_DOUBLE_EQ(stops[1].location, 0.53);
        for (const auto& stop : stops) EXPECT_DOUBLE_EQ(stop.alpha, 1);
    }
    // The wide drop shadow reaches furthest: 11 past the edge, moved by 7.
    EXPECT_DOUBLE_EQ(workspaceModuleSurfaceShadowReach(), 18);
}

} // namespace
} // namespace tessory::app
