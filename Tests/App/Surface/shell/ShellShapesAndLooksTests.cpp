// The shell's contour (shoulders, lower corners, launcher band), the natural
// content size and the delivery of measurements, the plan palette, and the
// icon and profile buttons' feedback.

#include "Surface/contour/SurfaceShellShape.hpp"
#include "Surface/shell/CodexPlanInk.hpp"
#include "Surface/shell/IconButtonFeedback.hpp"
#include "Surface/shell/NaturalContentLayout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tessory::app {
namespace {

// The shoulder size and lower corner radius as the path shows them, read
// from the on-curve points: the right shoulder's curve ends at
// (maxX − s, minY + s); the leftmost point on the bottom edge is
// (minX + s + r, bottom).
struct Contour {
    // Distance from the rectangle's right edge to where the first curve of the path ends, so it is
    // read from the right shoulder alone.
    double shoulder;
    // Lower left corner radius, found by taking the shoulder off the distance from the left edge
    // to the start of the flat bottom.
    double radius;
    // A y coordinate, not a height. The two agree in the rows below because their rectangles start
    // at y 0.
    double bodyBottom;
};

// Walks the path's elements once, keeping the end of each curve and each plain point, then looks
// for the leftmost kept point on the bottom edge. It relies on the right shoulder being the first
// curve in the path; a shape drawn in another order would give a wrong shoulder.
Contour measure(const QPainterPath& path, const QRectF& rect) {
    std::vector<QPointF> onCurve;
    // Negative means no curve met yet. A path with no curves would keep -1 and so miss the
    // expected values.
    double shoulder = -1;
    for (int index = 0; index < path.elementCount(); ++index) {
        const auto element = path.elementAt(index);
        // QPainterPath stores a cubic curve as three elements: this one holds the first control
        // point, the next the second, and the one at index + 2 the end point.
        if (element.type == QPainterPath::CurveToElement) {
            const QPointF end = path.elementAt(index + 2);
            // Only the first curve sets the shoulder; the later ones add their end points and
            // nothing more.
            if (shoulder < 0) shoulder = rect.right() - end.x();
            onCurve.push_back(end);
            // Steps over the curve's two data elements. Taken as plain points, control points
            // lying on the bottom edge could pass for the corner's end and make the radius read
            // too small.
            index += 2;
        } else {
            onCurve.push_back(element);
        }
    }
    const double bottom = path.boundingRect().bottom();
    double bottomLeft = rect.right();
    for (const auto& point : onCurve)
        if (std::abs(point.y() - bottom) < 1e-9) bottomLeft = std::min(bottomLeft, point.x());
    // For the first row the flat bottom starts at x 40: 40 − 0 − 10 leaves a radius of 30. With
    // square corners it starts right at the shoulder, and the radius comes out as 0.
    return {shoulder, bottomLeft - rect.left() - shoulder, bottom};
}

// Checks how the shoulder and the radius give way when the body is too small for them, and how the
// launcher's height moves the body's bottom up.
TEST(SurfaceShellContourTests, ShouldersAndCornersFollowTheBodySize) {
    struct Row {
        const char* name;
        QRectF rect;
        double corner;
        double launcherHeight;
        Contour expected;
    };
    // In the two low bodies shoulder and radius together fill the height: 10 + 30 = 40 and 4 + 12
    // = 16. In the narrow one they fill half the width, 5 + 5 = 10 of 20, so the left and right
    // corners meet. With room to spare the shoulder is 12. The launcher takes 50 of 100 though 80
    // is asked for, and the full 40 of 120.
    const Row rows[] = {
        {"radius 30 in a body 40 high", {0, 0, 200, 40}, 30, 0, {10, 30, 40}},
        {"a body 16 high limits the radius", {0, 0, 200, 16}, 30, 0, {4, 12, 16}},
        {"a narrow body's corners meet", {0, 0, 20, 40}, 8, 0, {5, 5, 40}},
        {"a negative radius draws square corners", {0, 0, 200, 60}, -3, 0, {12, 0, 60}},
        {"the launcher takes at most half the height", {0, 0, 200, 100}, 20, 80, {12, 20, 50}},
        {"a launcher band below the body", {10, 0, 300, 120}, 16, 40, {12, 16, 80}},
    };
    for (const auto& row : rows) {
        const SurfaceShellShape shape{row.corner, QSizeF(100, row.launcherHeight)};
        const auto path = shape.path(row.rect);
        const auto got = measure(path, row.rect);
        EXPECT_NEAR(got.shoulder, row.expected.shoulder, 1e-9) << row.name;
        EXPECT_NEAR(got.radius, row.expected.radius, 1e-9) << row.name;
        EXPECT_NEAR(got.bodyBottom, row.expected.bodyBottom, 1e-9) << row.name;
        // The top edge runs the rectangle's full width; nothing is drawn below the body.
        EXPECT_NEAR(path.boundingRect().width(), row.rect.width(), 1e-9) << row.name;
        EXPECT_NEAR(path.boundingRect().bottom(), row.expected.bodyBottom, 1e-9) << row.name;
        // One unit in from the left is outside the body near the bottom, because the sides stand
        // in from the rectangle by the shoulder. This fails if the body fills the rectangle's full
        // width.
        EXPECT_FALSE(path.contains(QPointF(row.rect.left() + 1, row.expected.bodyBottom - 1))) << row.name;
        EXPECT_TRUE(path.contains(QPointF(row.rect.center().x(), row.expected.bodyBottom - 1))) << row.name;
    }
}

TEST(SurfaceShellContourTests, RestingContourPaintsTheLauncherAndAMovingOneOnlyHitsIt) {
    // A shell 300 wide and 200 high, with a launcher of 120 by 40. In a window 600 wide both are
    // centred: the shell starts at (600 − 300) / 2 = 150 and the launcher at (600 − 120) / 2 =
    // 240. The launcher occupies the shell's lowest 40, from y 160 to 200.
    const SurfaceContourVector position{300, 200, 20, 0, 120, 40};
    const auto resting = surfaceContour(600, position, true);
    const auto moving = surfaceContour(600, position, false);
    // Stops the test here when there is no rectangle, since the next line dereferences it.
    ASSERT_TRUE(resting.launcherRect);
    EXPECT_EQ(*resting.launcherRect, QRectF(240, 160, 120, 40));
    // Lies below the body, which ends at y 160, so only a painted launcher can hold it.
    const QPointF inLauncher(300, 190);
    EXPECT_TRUE(resting.path.contains(inLauncher));
    EXPECT_FALSE(moving.path.contains(inLauncher));
    // The rectangle is reported in both states, so a moving shell can still be hit there although
    // its path leaves the launcher out.
    EXPECT_EQ(moving.launcherRect, resting.launcherRect);
    EXPECT_EQ(resting.shellRect, QRectF(150, 0, 300, 200));

    // What the window shows: the tab square on the body, its lower corners
    // rounded; a press there still counts as the tab's.
    const QPointF lowerCorner(241, 199), upperCorner(241, 161);
    // One unit in from the tab's lower left corner: inside the square path, cut away in the
    // rounded one. The two paths must stay separate for the press and the picture to differ.
    EXPECT_TRUE(resting.path.contains(lowerCorner));
    EXPECT_FALSE(resting.shown.contains(lowerCorner));
    EXPECT_TRUE(resting.shown.contains(upperCorner));
    EXPECT_TRUE(resting.shown.contains(QPointF(300, 199)));
    // The curve starts this far above the bottom. From here up the side is straight, so a point
    // one unit in is already inside.
    EXPECT_TRUE(resting.shown.contains(QPointF(241, 200 - launcherTabRadius)));
    // Rounding may cut the corners but must not shrink the outline's extent.
    EXPECT_EQ(resting.shown.boundingRect(), resting.path.boundingRect());
    // A moving contour has no tab to round, so both paths are the same.
    EXPECT_EQ(moving.shown, moving.path);

    // A launcher of zero size yields no rectangle, even at rest.
    const auto plain = surfaceContour(600, SurfaceContourVector{300, 200, 20, 0, 0, 0}, true);
    EXPECT_FALSE(plain.launcherRect);
}

// Checks the tab's rounding when width or height can't hold the full radius, by points just inside
// and just outside the curve.
TEST(SurfaceShellContourTests, ATabTooSmallForItsCornersRoundsWhatItCan) {
    struct Row {
        const char* name;
        QRectF tab;
        QPointF outside, inside;
    };
    // The narrow tab, 12 wide, rounds by 6 around (6, 34): (0.5, 39.5) is about 7.8 away and falls
    // outside, (6, 39.5) is 5.5 away and stays in. The short tab rounds by its height of 8 around
    // (8, 0), which leaves (0.5, 7.5) about 10.6 away and outside.
    const Row rows[] = {
        {"narrow: half the width", {0, 0, 12, 40}, {0.5, 39.5}, {6, 39.5}},
        {"short: the whole height", {0, 0, 120, 8}, {0.5, 7.5}, {60, 7.5}},
        {"wide and tall: the dock's radius", {0, 0, 120, 68}, {2, 66}, {2, 68 - launcherTabRadius}},
    };
    for (const auto& row : rows) {
        const auto outline = launcherTabOutline(row.tab);
        EXPECT_EQ(outline.boundingRect(), row.tab) << row.name;
        EXPECT_FALSE(outline.contains(row.outside)) << row.name;
        EXPECT_TRUE(outline.contains(row.inside)) << row.name;
        // The upper corners stay square. Even where the short tab's curve reaches up to its top
        // edge, this point is about 7.5 from the curve's centre and still within 8.
        EXPECT_TRUE(outline.contains(QPointF(0.5, 0.5))) << row.name;
    }
    EXPECT_TRUE(launcherTabOutline(QRectF()).isEmpty());
}

TEST(NaturalContentLayoutTests, WidthIsCappedAndHeightIsTakenAtThatWidth) {
    // Stands in for wrapping text: the narrower the width, the taller the result. A width of 0
    // would divide by zero, and the rows show that the layout asks at 1 instead.
    const auto wrapping = [](double width) { return 10000.0 / width; };
    struct Row {
        const char* name;
        std::optional<double> ideal;
        double maximum;
        NaturalSize expected;
    };
    // The height is asked for at the final width and then rounded up: 317.2 is capped to 300,
    // 10000 / 300 is about 33.3, and 34 results. An ideal of 0 is a child that still gets a width
    // of 1, whereas a missing ideal is no child and gives 0 by 0.
    const Row rows[] = {
        {"ideal 0 lays out 1 wide", 0.0, 300, {1, 10000}},
        {"maximum 0 lays out 1 wide", 200.0, 0, {1, 10000}},
        {"317.2 capped at 300", 317.2, 300, {300, 34}},
        {"fractional ideal rounds up", 99.2, 300, {100, 100}},
        {"no child", std::nullopt, 300, {0, 0}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NaturalContentLayout::naturalSize(row.ideal, row.maximum, wrapping), row.expected) << row.name;
}

// The frame lays the child out where the layout proposes and measures it
// there; a height it read at any other width is no natural size.
TEST(NaturalContentLayoutTests, OnlyAHeightTakenAtTheProposedWidthIsMeasured) {
    struct Row {
        const char* name;
        double ideal, maximum, laidOut, height;
        std::optional<NaturalSize> expected;
    };
    // The laid out width must match the proposed one. An ideal of 99.2 is proposed as 100, so a
    // height read at 99.2 is refused while one read at 100 counts. Accepted heights round up, as
    // 33.4 to 34. NaN equals no width and so gives nothing.
    const Row rows[] = {
        {"317.2 capped at 300, laid out 300", 317.2, 300, 300, 33.4, NaturalSize{300, 34}},
        {"317.2 laid out at its ideal width", 317.2, 300, 317.2, 32, std::nullopt},
        {"317.2 laid out in a wider frame", 317.2, 300, 480, 20, std::nullopt},
        {"317.2 laid out in a narrower frame", 317.2, 300, 250, 40, std::nullopt},
        {"ideal 0 laid out 1 wide", 0, 300, 1, 900.5, NaturalSize{1, 901}},
        {"ideal 0 laid out in its frame", 0, 300, 300, 20, std::nullopt},
        {"maximum 0 laid out 1 wide", 200, 0, 1, 900, NaturalSize{1, 900}},
        {"maximum below 0 laid out 1 wide", 200, -5, 1, 900, NaturalSize{1, 900}},
        {"fractional ideal laid out rounded up", 99.2, 300, 100, 50, NaturalSize{100, 50}},
        {"fractional ideal laid out unrounded", 99.2, 300, 99.2, 50, std::nullopt},
        {"no width at all", 120, 300, std::nan(""), 50, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(NaturalContentLayout::measuredAt(row.ideal, row.maximum, row.laidOut, row.height), row.expected)
            << row.name;
    }
    // The same proposals checked directly, since the refusals above depend on them.
    EXPECT_EQ(NaturalContentLayout::proposedWidth(317.2, 300), 300);
    EXPECT_EQ(NaturalContentLayout::proposedWidth(0, 300), 1);
    EXPECT_EQ(NaturalContentLayout::proposedWidth(200, 0), 1);
}

TEST(NaturalContentLayoutTests, OnlyTheCurrentIdentityIsDeliveredAndOnlyWhenItChanged) {
    // Measurements are kept by panel, and each holds an identity, a size and an optional reserved
    // height.
    PanelNaturalMeasurements accumulated{{"modal", {"sheet", {10, 10}, std::nullopt}}};
    // Merging adds a new panel beside the old one, and the next merge replaces the entry of a
    // panel already there. Two entries remain, with the modal at its later size.
    NaturalContentLayout::merge(accumulated, {{"page-panel", {"home", {300, 200}, 150.0}}});
    NaturalContentLayout::merge(accumulated, {{"modal", {"sheet", {20, 20}, std::nullopt}}});
    ASSERT_EQ(accumulated.size(), 2u);
    EXPECT_EQ(accumulated.at("modal").size, (NaturalSize{20, 20}));

    // The last argument is what was delivered before; nullopt stands for nothing yet, so a
    // matching identity goes through.
    const auto delivered = NaturalContentLayout::delivery(accumulated, "page-panel", "home", std::nullopt);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->reservedBodyHeight, 150.0);
    // The panel is measured but under "home", so a request for "settings" gets nothing rather than
    // another page's size.
    EXPECT_FALSE(NaturalContentLayout::delivery(accumulated, "page-panel", "settings", std::nullopt));
    // Handing back the same measurement as the previous one delivers nothing, so an unchanged size
    // causes no second delivery.
    EXPECT_FALSE(NaturalContentLayout::delivery(accumulated, "page-panel", "home", delivered));
    EXPECT_FALSE(NaturalContentLayout::delivery({}, "page-panel", "home", std::nullopt));
}

TEST(CodexPlanInkTests, EveryPlanHasItsColour) {
    using boundary::CodexPlanStyle;
    EXPECT_EQ(CodexPlanInk::colour(CodexPlanStyle::plus), (PlanInkColour{0.58, 0.77, 0.99}));
    EXPECT_EQ(CodexPlanInk::colour(CodexPlanStyle::eduPlus), (PlanInkColour{0.29, 0.87, 0.5}));
    // An unknown plan takes the free plan's colour instead of having one of its own.
    EXPECT_EQ(CodexPlanInk::colour(CodexPlanStyle::unknown), CodexPlanInk::colour(CodexPlanStyle::free));
    EXPECT_EQ(CodexPlanInk::hexColour(CodexPlanStyle::pro), "#D9B5FF");
    EXPECT_EQ(CodexPlanInk::hexColour(CodexPlanStyle::proMax), "#FCBA73");
    // Every other plan is told apart from its neighbours.
    for (const auto style : platform::allCases<CodexPlanStyle>()) {
        // These two share the free colour and would fail the comparison. Every remaining style is
        // held against free, so one that falls back to that colour is reported by its raw value.
        if (style == CodexPlanStyle::free || style == CodexPlanStyle::unknown) continue;
        EXPECT_NE(CodexPlanInk::colour(style), CodexPlanInk::colour(CodexPlanStyle::free)) << platform::toRaw(style);
    }
}

TEST(IconButtonFeedbackTests, FeedbackNeedsEveryLayerVisible) {
    struct Row {
        const char* name;
        IconButtonFacts facts;
        double base;
        IconButtonLook expected;
    };
    // The two sets differ only in the fifth and sixth flags: the fifth makes the hover, the sixth
    // the press.
    const IconButtonFacts hover{true, true, true, true, true, false, false, false};
    const IconButtonFacts press{true, true, true, true, false, true, false, false};
    // Takes the facts by value, so a row changes its own copy and hover and press stay as they are
    // for the rows after it.
    auto with = [](IconButtonFacts facts, auto change) {
        change(facts);
        return facts;
    };
    // A hidden window ends a hover but not a standard press; a workspace press ends when
    // rootVisible is false. The base opacity is the plate's at rest, and a press replaces it: base
    // 0.1 gives 0.24, not 0.34. Both workspace and reduced motion turn animation off.
    const Row rows[] = {
        {"rest", {}, 0, {false, false, 1, 0, 0, 0, 1, true}},
        {"hover", hover, 0, {true, false, 1, 0.18, 0.24, 0.06, 1, true}},
        {"press", press, 0, {false, true, 1, 0.24, 0, 0, 0.97, true}},
        {"hover in a hidden window", with(hover, [](auto& f) { f.windowVisible = false; }), 0,
         {false, false, 1, 0, 0, 0, 1, true}},
        {"standard press in a hidden window still shows", with(press, [](auto& f) { f.windowVisible = false; }), 0,
         {false, true, 1, 0.24, 0, 0, 0.97, true}},
        {"workspace press in a hidden window shows nothing",
         with(press, [](auto& f) { f.workspace = true; f.rootVisible = false; }), 0,
         {false, false, 1, 0, 0, 0, 1, false}},
        {"workspace hover brightens only", with(hover, [](auto& f) { f.workspace = true; }), 0,
         {true, false, 1, 0, 0, 0.1, 1, false}},
        {"disabled is dimmed without feedback",
         with(hover, [](auto& f) { f.enabled = false; f.pressed = true; }), 0,
         {false, false, 0.45, 0, 0, 0, 1, true}},
        {"reduced motion keeps the plate, drops the scale",
         with(press, [](auto& f) { f.reducedMotion = true; }), 0.1, {false, true, 1, 0.24, 0, 0, 1, false}},
        {"base opacity at rest", {}, 0.3, {false, false, 1, 0.3, 0, 0, 1, true}},
    };
    for (const auto& row : rows) {
        const auto got = IconButtonFeedback::look(row.facts, row.base);
        EXPECT_EQ(got.hoverActive, row.expected.hoverActive) << row.name;
        EXPECT_EQ(got.pressActive, row.expected.pressActive) << row.name;
        EXPECT_DOUBLE_EQ(got.opacity, row.expected.opacity) << row.name;
        EXPECT_DOUBLE_EQ(got.plateOpacity, row.expected.plateOpacity) << row.name;
        EXPECT_DOUBLE_EQ(got.borderOpacity, row.expected.borderOpacity) << row.name;
        EXPECT_DOUBLE_EQ(got.brightness, row.expected.brightness) << row.name;
        EXPECT_DOUBLE_EQ(got.scale, row.expected.scale) << row.name;
        EXPECT_EQ(got.animates, row.expected.animates) << row.name;
    }
    // With the first argument false the other two don't matter. Once it is true, either of them
    // being false is enough to make the root count as hidden.
    EXPECT_TRUE(IconButtonFeedback::rootVisible(false, false, false));
    EXPECT_TRUE(IconButtonFeedback::rootVisible(true, true, true));
    EXPECT_FALSE(IconButtonFeedback::rootVisible(true, true, false));
    EXPECT_FALSE(IconButtonFeedback::rootVisible(true, false, true));
}

// A press outranks a hover: with both set, the avatar shrinks to 0.96 and drops its lift. Compact
// glyphs move less, 1.025 against 1.08. Reduced motion holds scale and offset still but keeps
// brightness and disc, so feedback remains.
TEST(IconButtonFeedbackTests, PointerGlyphGrowsLiftsAndSinks) {
    const struct {
        const char* name;
        bool hovered, pressed, compact, reduced;
        double scale, offset, brightness, disc;
    } rows[] = {
        {"avatar hover", true, false, false, false, 1.08, -1, 0.11, 0.11},
        {"avatar press while hovered", true, true, false, false, 0.96, 0, -0.06, 0.17},
        {"compact hover", true, false, true, false, 1.025, -1, 0.11, 0.11},
        {"compact press", false, true, true, false, 0.98, 0, -0.06, 0.17},
        {"reduced hover neither grows nor lifts", true, false, false, true, 1, 0, 0.11, 0.11},
        {"rest", false, false, false, false, 1, 0, 0, 0},
    };
    for (const auto& row : rows) {
        const auto got = IconButtonFeedback::pointerGlyph(row.hovered, row.pressed, row.compact, row.reduced);
        EXPECT_DOUBLE_EQ(got.scale, row.scale) << row.name;
        EXPECT_DOUBLE_EQ(got.offsetY, row.offset) << row.name;
        EXPECT_DOUBLE_EQ(got.brightness, row.brightness) << row.name;
        EXPECT_DOUBLE_EQ(got.discOpacity, row.disc) << row.name;
        EXPECT_EQ(got.animates, !row.reduced) << row.name;
    }
    // Six true flags give no feedback while the first two are false.
    const auto inactive = IconButtonFeedback::profileFeedback(false, false, true, true, true, true, true, true);
    EXPECT_FALSE(inactive.hovered);
    EXPECT_FALSE(inactive.pressed);
    const auto avatar = IconButtonFeedback::profileFeedback(true, true, true, true, true, true, true, false);
    EXPECT_TRUE(avatar.hovered);
    EXPECT_FALSE(avatar.compactMotion);
    // The second flag alone doesn't make a press: with the first and sixth false, none is
    // reported.
    EXPECT_FALSE(IconButtonFeedback::profileFeedback(false, true, true, true, true, false, true, true).pressed);
}

} // namespace
} // namespace tessory::app
