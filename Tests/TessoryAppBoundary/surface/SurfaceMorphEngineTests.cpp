// Presentation values per state, interpolation, and morph transactions: tokens,
// supersession, durations and sampling. The catalogue's numbers and the
// midpoints checked here are exact in binary floating point, so they compare
// exactly.

#include "TessoryAppBoundary/surface/SurfaceMorphEngine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::boundary {
namespace {

using Stage = SurfaceStage;
using Visible = VisibleSurfaceStage;

// A visible stage supplies its own remembered stage, so the second argument matters only for
// hidden, where visibleStage gives no value. Hidden without that argument remembers presence.
PreviewSurfaceState atMorphEngine(Stage stage, Visible remembered = Visible::presence) {
    return {stage, visibleStage(stage).value_or(remembered), ActivityMode::idle};
}

SurfacePresentationValues values(SurfaceSyntheticBounds bounds, double corner, double priority, double shell,
                                 double level, double status, double detail, bool interactive) {
    // The one interactive argument fills both flags, hit testing and accessibility visibility, so
    // expected values built here cannot tell the two apart. Cases where they might differ have to
    // check the fields singly.
    return {bounds, corner, priority, shell, level, status, detail, interactive, interactive};
}

TEST(SurfacePresentationCatalogTests, TargetValuesPerState) {
    // The bounds are centred on x = 0, so x is minus half the width: -120 for a width of 240. The
    // same holds for the 360 and 520 wide stages, which lets a morph grow evenly to both sides.
    EXPECT_EQ(SurfacePresentationCatalog::target(atMorphEngine(Stage::presence)),
              values({-120, 0, 240, 64}, 20, 1, 1, 1, 0, 0, true));
    EXPECT_EQ(SurfacePresentationCatalog::target(atMorphEngine(Stage::quick)),
              values({-180, 0, 360, 144}, 22, 2, 1, 1, 1, 0, true));
    EXPECT_EQ(SurfacePresentationCatalog::target(atMorphEngine(Stage::controlCenter)),
              values({-260, 0, 520, 280}, 24, 3, 1, 1, 1, 1, true));
    // Hiding keeps the frame of the stage it left and fades everything out.
    EXPECT_EQ(SurfacePresentationCatalog::target(atMorphEngine(Stage::hidden, Visible::quick)),
              values({-180, 0, 360, 144}, 22, 2, 0, 0, 0, 0, false));
    // Ten different numbers pin the order of the array: the four bounds first, then the six
    // scalars in declaration order. The two flags are left out, as they have no number to
    // interpolate.
    EXPECT_EQ(values({1, 2, 3, 4}, 5, 6, 7, 8, 9, 10, true).numericValues(),
              (std::array<double, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(SurfacePresentationCatalogTests, InterpolationIsLinearAndBooleansNeedBothEnds) {
    const auto presence = SurfacePresentationCatalog::target(atMorphEngine(Stage::presence));
    const auto controlCenter = SurfacePresentationCatalog::target(atMorphEngine(Stage::controlCenter));
    const auto half = SurfacePresentationInterpolator::interpolate(presence, controlCenter, 0.5);
    // Each number is the mean of its ends: x = (-120 - 260) / 2 = -190, width = (240 + 520) / 2 =
    // 380, height = (64 + 280) / 2 = 172. Both ends are interactive, so the flags stay true.
    EXPECT_EQ(half, values({-190, 0, 380, 172}, 22, 2, 1, 1, 0.5, 0.5, true));

    const auto hiddenQuick = SurfacePresentationCatalog::target(atMorphEngine(Stage::hidden, Visible::quick));
    const auto quick = SurfacePresentationCatalog::target(atMorphEngine(Stage::quick));
    // Progress is clamped to 0 through 1, and at either limit the result equals that end
    // completely, flags included. At 0 the quick state is therefore still interactive although the
    // target is not.
    EXPECT_EQ(SurfacePresentationInterpolator::interpolate(quick, hiddenQuick, 0), quick);
    EXPECT_EQ(SurfacePresentationInterpolator::interpolate(quick, hiddenQuick, -3), quick);
    EXPECT_EQ(SurfacePresentationInterpolator::interpolate(quick, hiddenQuick, 1), hiddenQuick);
    EXPECT_EQ(SurfacePresentationInterpolator::interpolate(quick, hiddenQuick, 7), hiddenQuick);
    // Neither hits nor accessibility while a morph out of (or into) hidden runs.
    for (double progress : {1e-9, 0.25, 0.999}) {
        const auto sample = SurfacePresentationInterpolator::interpolate(quick, hiddenQuick, progress);
        EXPECT_FALSE(sample.isHitTestEnabled);
        EXPECT_FALSE(sample.isAccessibilityVisible);
        const auto back = SurfacePresentationInterpolator::interpolate(hiddenQuick, quick, progress);
        EXPECT_FALSE(back.isHitTestEnabled);
    }
    // A progress that is no number settles instead of leaking a non-number.
    const auto undefined =
        SurfacePresentationInterpolator::interpolate(presence, controlCenter, std::numeric_limits<double>::quiet_NaN());
    // NaN fails every ordered comparison, so clamping by comparison alone would not catch it.
    // Settling on the target leaves the surface in a finished state.
    EXPECT_EQ(undefined, controlCenter);
}

TEST(SurfaceMorphEngineTests, TokensSupersedeEarlierTransactions) {
    SurfaceMorphEngine engine;
    const auto start = SurfacePresentationCatalog::target(PreviewSurfaceState::initial());
    const auto firstPlan =
        SurfaceTransitionReducer::plan(SurfaceRequest::showPresence(), PreviewSurfaceState::initial());
    const auto first = engine.begin(firstPlan, start, SurfaceMotionPreference::standard);
    // A default engine hands out 1 as its first token; each begin then moves to the next one.
    EXPECT_EQ(first.token, 1u);
    EXPECT_EQ(first.from, start);
    EXPECT_EQ(first.target, SurfacePresentationCatalog::target(atMorphEngine(Stage::presence)));
    EXPECT_EQ(first.plan, firstPlan);
    EXPECT_TRUE(engine.isCurrent(first));
    // The settled presentation is granted only to the current transaction, so a late completion of
    // a superseded morph cannot overwrite the newer one, as the empty result further down shows.
    EXPECT_EQ(engine.settledPresentation(first), first.target);

    // A refused plan still takes a new token and supersedes the previous one.
    const auto refused = SurfaceTransitionReducer::plan(SurfaceRequest::collapse(), atMorphEngine(Stage::presence));
    // Sampling is static and needs only the transaction, not the engine's current token. That is
    // why the midpoint can be taken here and why the superseded transaction still yields its
    // target below.
    const auto midway = SurfaceMorphEngine::presentation(first, 0.5);
    const auto second = engine.begin(refused, midway, SurfaceMotionPreference::standard);
    EXPECT_EQ(second.token, 2u);
    EXPECT_EQ(second.duration, 0);
    EXPECT_EQ(second.from, midway); // the new morph continues from what was on screen
    EXPECT_FALSE(engine.isCurrent(first));
    EXPECT_EQ(engine.settledPresentation(first), std::nullopt);
    EXPECT_EQ(engine.settledPresentation(second), second.target);
    // A stale transaction can still be sampled.
    EXPECT_EQ(SurfaceMorphEngine::presentation(first, 1), first.target);

    // The counter is unsigned, so the step past the maximum is well defined and gives 0. Tokens
    // must not be ordered by size to decide which is newer.
    SurfaceMorphEngine wrapping{std::numeric_limits<std::uint64_t>::max()};
    EXPECT_EQ(wrapping.begin(refused, midway, SurfaceMotionPreference::standard).token, 0u);
}

TEST(SurfaceMorphEngineTests, DurationFollowsPathLengthAndMotion) {
    struct Case {
        SurfaceRequest request;
        PreviewSurfaceState from;
        double standard;
    };
    // Both requests that open the control center take 0.24, whether from hidden or from presence.
    // The moves from presence to quick, from quick to hidden and from hidden back to presence take
    // 0.18, and requests that change nothing or are invalid take 0.
    const auto request = SurfaceRequest::request;
    for (const Case& c :
         {Case{request(Stage::controlCenter), atMorphEngine(Stage::hidden), 0.24},
          Case{request(Stage::controlCenter), atMorphEngine(Stage::presence), 0.24},
          Case{request(Stage::quick), atMorphEngine(Stage::presence), 0.18}, Case{SurfaceRequest::hide(), atMorphEngine(Stage::quick), 0.18},
          Case{SurfaceRequest::restore(), atMorphEngine(Stage::hidden), 0.18}, Case{request(Stage::quick), atMorphEngine(Stage::quick), 0},
          Case{SurfaceRequest::invalid(), atMorphEngine(Stage::quick), 0}}) {
        SCOPED_TRACE(testing::Message() << c.request << " from " << c.from);
        SurfaceMorphEngine engine;
        const auto plan = SurfaceTransitionReducer::plan(c.request, c.from);
        const auto from = SurfacePresentationCatalog::target(c.from);
        // The comparison is exact, so the engine has to return the very double the literal
        // denotes, not a sum that merely comes close.
        EXPECT_EQ(engine.begin(plan, from, SurfaceMotionPreference::standard).duration, c.standard);
        // The same plan and start values are used again, so only the motion preference can account
        // for the different duration.
        const auto reduced = engine.begin(plan, from, SurfaceMotionPreference::reduceMotion);
        EXPECT_EQ(reduced.duration, 0);
        // Reduced motion samples the target at every progress, also at 0.
        EXPECT_EQ(SurfaceMorphEngine::presentation(reduced, 0), reduced.target);
    }
}

TEST(SurfaceMorphEngineTests, HidingFromQuickFadesOutInTheQuickFrame) {
    SurfaceMorphEngine engine;
    const auto plan = SurfaceTransitionReducer::plan(SurfaceRequest::hide(), atMorphEngine(Stage::quick));
    const auto transaction =
        engine.begin(plan, SurfacePresentationCatalog::target(atMorphEngine(Stage::quick)), SurfaceMotionPreference::standard);
    // Only the opacities and flags differ from the start values. Bounds, corner and priority equal
    // those of quick, so the surface does not shrink or jump while it fades.
    EXPECT_EQ(transaction.target, values({-180, 0, 360, 144}, 22, 2, 0, 0, 0, 0, false));
    // Progress 0 returns the start values, which are still interactive. From the first step on,
    // the flags need both ends, and the hidden target has them off, so clicks stop long before the
    // shell has faded.
    EXPECT_TRUE(SurfaceMorphEngine::presentation(transaction, 0).isHitTestEnabled);
    EXPECT_FALSE(SurfaceMorphEngine::presentation(transaction, 0.01).isHitTestEnabled);
    EXPECT_FALSE(SurfaceMorphEngine::presentation(transaction, 0.01).isAccessibilityVisible);
    // Shell opacity runs from 1 to 0, so a quarter of the way leaves 1 - 0.25 = 0.75. This check
    // allows a few units in the last place, unlike the exact comparisons elsewhere.
    EXPECT_DOUBLE_EQ(SurfaceMorphEngine::presentation(transaction, 0.25).shellOpacity, 0.75);
}

} // namespace
} // namespace tessory::boundary
