#include "Surface/contour/SurfaceContourSpring.hpp"
#include "Surface/contour/SurfaceNativeMaskAnimator.hpp"
#include "Surface/contour/SurfaceShellShape.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tessory::app {
namespace {

using boundary::SurfaceMotionPreference;

TEST(SurfaceStage2MotionProfileTests, DurationFollowsPreferenceWithinBounds) {
    struct Case {
        SurfaceMotionPreference motion;
        double preferred;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& c : std::vector<Case>{{SurfaceMotionPreference::reduceMotion, 0.8, 0.14},
                                           {SurfaceMotionPreference::standard, 0.33, 0.35},
                                           {SurfaceMotionPreference::standard, 0.325, 0.35},
                                           {SurfaceMotionPreference::standard, 0.1, 0.2},
                                           {SurfaceMotionPreference::standard, 2.0, 1.5},
                                           {SurfaceMotionPreference::standard, inf, 0.5},
                                           {SurfaceMotionPreference::standard, std::nan(""), 0.5}}) {
        EXPECT_DOUBLE_EQ(SurfaceStage2MotionProfile::shellDuration(c.motion, c.preferred), c.expected) << c.preferred;
    }
}

TEST(SurfaceContourSpringTests, StartsAtSourceWithVelocityAndEndsExactlyAtTarget) {
    SurfaceContourSpring spring;
    spring.source = {100, 28, 12, 0, 0, 0, 0, 0};
    spring.target = {900, 427, 24, 10, 0, 0, 1, 0};
    spring.initialVelocity = {50, 0, 0, 0, 0, 0, 2, 0};
    spring.duration = 0.5;

    const auto start = spring.sample(0);
    const auto end = spring.sample(0.5);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(start.position[i], spring.source[i], 1e-9) << i;
        EXPECT_NEAR(start.velocity[i], spring.initialVelocity[i], 1e-9) << i;
        EXPECT_EQ(end.position[i], spring.target[i]) << i;
        EXPECT_EQ(end.velocity[i], 0) << i;
    }
    // Just before the end the Hermite terms have removed what was left.
    const auto almost = spring.sample(0.5 - 1e-12);
    EXPECT_NEAR(almost.position[0], 900, 1e-6);
    // Critically damped: moves toward the target without overshooting it here.
    const auto middle = spring.sample(0.25);
    EXPECT_GT(middle.position[0], 100);
    EXPECT_LT(middle.position[0], 900);
}

TEST(SurfaceContourSpringTests, ZeroDurationAnswersTargetAtEveryTime) {
    SurfaceContourSpring spring;
    spring.source = {1, 2, 3, 4, 5, 6, 0, 0};
    spring.target = {8, 7, 6, 5, 4, 3, 1, 0};
    for (const double t : {-1.0, 0.0, 0.3, 9.0}) {
        const auto sample = spring.sample(t);
        EXPECT_EQ(sample.position, spring.target);
        EXPECT_EQ(sample.velocity, SurfaceContourVector{});
    }
}

TEST(SurfaceShellShapeTests, ContourIsCentredHangsFromTheTopAndHasShoulders) {
    const auto contour = surfaceContour(1000, {200, 40, 12, 30, 0, 0, 0, 0}, true);
    EXPECT_EQ(contour.shellRect, QRectF(430, 0, 200, 40));
    // The whole top edge belongs to the surface; the shoulders curve inward below it.
    EXPECT_TRUE(contour.path.contains(QPointF(530, 0.5)));
    EXPECT_FALSE(contour.path.contains(QPointF(431, 5)));
    EXPECT_TRUE(contour.path.contains(QPointF(445, 30)));
    EXPECT_TRUE(contour.path.contains(QPointF(530, 20)));
    EXPECT_FALSE(contour.path.contains(QPointF(530, 45)));
}

// The inset the shape gives what stands beside its sides is where the path's
// sides run: inside it just in from the shoulder, outside it just beyond.
TEST(SurfaceShellShapeTests, ShoulderIsWhereTheBodysSidesStand) {
    struct Case {
        QRectF rect;
        double launcherHeight;
        double shoulder;
    };
    const Case cases[] = {
        {QRectF(0, 0, 760, 520), 36, 12},   // a panel: the full shoulder
        {QRectF(40, 0, 200, 32), 0, 8},     // a low strip: a quarter of its height
        {QRectF(0, 0, 40, 300), 0, 10},     // a narrow body: a quarter of its width
        {QRectF(0, 0, 300, 80), 40, 10},    // the launcher's band is not the body's
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.rect.width());
        const SurfaceShellShape shape{0, QSizeF(0, each.launcherHeight)};
        EXPECT_DOUBLE_EQ(shape.shoulder(each.rect), each.shoulder);
        const QPainterPath path = shape.path(each.rect);
        const double y = each.rect.top() + each.shoulder + 1;
        EXPECT_TRUE(path.contains(QPointF(each.rect.left() + each.shoulder + 0.5, y)));
        EXPECT_FALSE(path.contains(QPointF(each.rect.left() + each.shoulder - 0.5, y)));
        EXPECT_TRUE(path.contains(QPointF(each.rect.right() - each.shoulder - 0.5, y)));
        EXPECT_FALSE(path.contains(QPointF(each.rect.right() - each.shoulder + 0.5, y)));
    }
}

TEST(SurfaceShellShapeTests, LauncherTabIsDrawnOnlyAtRest) {
    const SurfaceContourVector vector{400, 300, 20, 0, 120, 40, 1, 0};
    const auto resting = surfaceContour(400, vector, true);
    const auto moving = surfaceContour(400, vector, false);
    ASSERT_TRUE(resting.launcherRect);
    EXPECT_EQ(*resting.launcherRect, QRectF(140, 260, 120, 40));
    EXPECT_TRUE(resting.path.contains(QPointF(200, 290)));
    EXPECT_FALSE(moving.path.contains(QPointF(200, 290)));
}

class RecordingHost final : public SurfaceMaskHost {
public:
    QSizeF bounds{1000, 600};
    int applied = 0;
    // The bounds each morph began towards, and how many contours had been
    // applied when it did.
    std::vector<std::pair<QRectF, int>> morphs;
    QSizeF maskBounds() const override { return bounds; }
    void applyContour(const SurfaceContour&) override { ++applied; }
    void morphTowards(const QRectF& targetBounds) override { morphs.emplace_back(targetBounds, applied); }
};

TEST(SurfaceNativeMaskAnimatorTests, SettleOfAnOlderMorphIsIgnored) {
    RecordingHost host;
    SurfaceNativeMaskAnimator animator;
    animator.snap(host, {QSizeF(200, 28), 12, 0, {}, 0});
    animator.begin(host, {QSizeF(800, 427), 24, 0, {}, 1}, 0.5, 1, 0, 10.0);
    animator.begin(host, {QSizeF(200, 28), 12, 0, {}, 0}, 0.5, 2, 1, 10.1);
    animator.settle(1);
    EXPECT_EQ(animator.token(), std::optional<std::uint64_t>(2));
    EXPECT_TRUE(animator.sample(10.2));
    animator.settle(2);
    EXPECT_FALSE(animator.token());
    EXPECT_FALSE(animator.sample(10.2));
    EXPECT_EQ(animator.presentationRect(), QRectF(400, 0, 200, 28));
}

TEST(SurfaceNativeMaskAnimatorTests, MorphStartsFromWhatIsOnScreen) {
    RecordingHost host;
    SurfaceNativeMaskAnimator animator;
    animator.snap(host, {QSizeF(200, 28), 12, 0, {}, 0});
    animator.begin(host, {QSizeF(800, 400), 24, 0, {}, 1}, 1.0, 1, 0, 0.0);
    const auto first = animator.sample(0.0);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->size.width(), 200);
    animator.renderFrame(0.5);
    const auto shown = animator.presentationRect();
    ASSERT_TRUE(shown);
    // Redirected half way: the new spring starts at the drawn width, not at a target.
    animator.begin(host, {QSizeF(200, 28), 12, 0, {}, 0}, 1.0, 2, 1, 0.5);
    EXPECT_NEAR(animator.sample(0.5)->size.width(), shown->width(), 1e-9);
}

TEST(SurfaceNativeMaskAnimatorTests, ChangedHostBoundsJumpToTheTarget) {
    RecordingHost host;
    SurfaceNativeMaskAnimator animator;
    animator.snap(host, {QSizeF(200, 28), 12, 0, {}, 0});
    host.bounds = QSizeF(1400, 600);
    animator.begin(host, {QSizeF(800, 400), 24, 0, {}, 1}, 0.5, 7, 0, 0.0);
    EXPECT_FALSE(animator.token());
    EXPECT_FALSE(animator.sample(0.1));
    EXPECT_EQ(animator.presentationRect(), QRectF(300, 0, 800, 400));
}

// The panel's window grows once, at a morph's start, to hold where the
// contour goes (the resting contour of the target, its launcher tab too).
TEST(SurfaceNativeMaskAnimatorTests, AMorphTellsTheHostWhereItGoesBeforeItsFirstFrame) {
    RecordingHost host;
    SurfaceNativeMaskAnimator animator;
    animator.snap(host, {QSizeF(200, 28), 12, 0, {}, 0});
    const int snapped = host.applied;
    animator.begin(host, {QSizeF(800, 400), 24, 0, QSizeF(120, 20), 1}, 0.5, 1, 0, 0.0);
    ASSERT_EQ(host.morphs.size(), 1u);
    EXPECT_EQ(host.morphs[0].second, snapped);
    const auto resting = surfaceContour(1000, {800, 400, 24, 0, 120, 20, 1, 0}, true).path.boundingRect();
    EXPECT_EQ(host.morphs[0].first, resting);
    EXPECT_TRUE(host.morphs[0].first.contains(QRectF(100, 0, 800, 400)));
    // A snap runs no morph: its contour is applied at once.
    animator.snap(host, {QSizeF(200, 28), 12, 0, {}, 0});
    EXPECT_EQ(host.morphs.size(), 1u);
}

TEST(SurfaceNativeMaskAnimatorTests, HitTestKnowsOnlyWhatIsOnScreen) {
    RecordingHost host;
    SurfaceNativeMaskAnimator animator;
    EXPECT_FALSE(animator.containsIfKnown(QPointF(500, 10)));
    animator.snap(host, {QSizeF(200, 28), 12, 0, {}, 0});
    EXPECT_EQ(animator.containsIfKnown(QPointF(500, 10)), std::optional(true));
    EXPECT_EQ(animator.containsIfKnown(QPointF(500, 100)), std::optional(false));
    EXPECT_EQ(animator.containsIfKnown(QPointF(100, 10)), std::optional(false));
}

} // namespace
} // namespace tessory::app
