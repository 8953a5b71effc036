// Rectangles, descriptor validity and the derived frames of a display, and the
// panel size arithmetic. Values here are small sums and halvings, exact in
// binary floating point, so they compare exactly.

#include "TessoryAppBoundary/surface/ContentDrivenPanelLayout.hpp"
#include "TessoryAppBoundary/surface/SurfaceDisplayGeometry.hpp"

#include "TessoryAppBoundary/surface/SurfaceDisplayTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::boundary {
namespace {

using namespace testing_displays;
// Both constants sit at namespace scope, so the lambdas in the descriptor cases can use them
// without a capture and still convert to plain function pointers. NaN needs cases of its own
// because every ordered comparison with it is false, so a check such as width <= 0 alone lets it
// through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(SurfaceDisplayRectTests, EdgesTouchingAndContainment) {
    const SurfaceDisplayRect left{0, 0, 100, 100};
    const SurfaceDisplayRect right{100, 0, 100, 100};
    EXPECT_EQ(left.intersection(right), std::nullopt); // sharing an edge is no overlap
    // Containment includes the edges although intersection refuses a shared one, so the point at x
    // = 100 belongs to both rectangles. Code that looks up the display under a point must
    // therefore break ties itself.
    EXPECT_TRUE(left.contains(SurfaceDisplayPoint{100, 50}));
    EXPECT_TRUE(right.contains(SurfaceDisplayPoint{100, 50}));
    EXPECT_FALSE(left.contains(SurfaceDisplayPoint{100.0001, 50}));
    // The x ranges 0 to 100 and 50 to 150 share 50 to 100, and the y range 25 to 75 lies wholly
    // inside, which leaves a 50 by 50 overlap at (50, 25).
    EXPECT_EQ(left.intersection(SurfaceDisplayRect{50, 25, 100, 50}), (SurfaceDisplayRect{50, 25, 50, 50}));
    EXPECT_TRUE(left.contains(SurfaceDisplayRect{0, 0, 100, 100}));
    EXPECT_FALSE(left.contains(SurfaceDisplayRect{0, 0, 100, 100.5}));
    EXPECT_EQ(left.center(), (SurfaceDisplayPoint{50, 50}));
    // The distance is measured from the centre, not from the nearest edge: the point lies inside
    // the rectangle, yet 3 x 3 + 4 x 4 gives 25.
    EXPECT_EQ(left.squaredDistance({53, 54}), 25);
    EXPECT_FALSE((SurfaceDisplayRect{0, 0, kNaN, 1}).isValid());
    EXPECT_FALSE((SurfaceDisplayRect{0, 0, 0, 1}).isValid());
}

TEST(SurfaceDisplayRectTests, InsetRefusesNegativeOrConsumingInsets) {
    const SurfaceDisplayRect frame{10, 20, 100, 50};
    // The insets are ordered top, left, bottom, right, and y grows upward, so the bottom inset
    // moves the origin: x = 10 + 1, y = 20 + 2, width = 100 - 1 - 3, height = 50 - 5 - 2. Four
    // different values make a swapped pair visible.
    EXPECT_EQ(frame.inset({5, 1, 2, 3}), (SurfaceDisplayRect{11, 22, 96, 43}));
    EXPECT_EQ(frame.inset({-0.0, 0, 0, 0}), frame); // negative zero counts as 0
    EXPECT_EQ(frame.inset({-1, 0, 0, 0}), std::nullopt);
    // Left and right together take 50 + 50 of the 100 points. A width of exactly 0 already counts
    // as consumed, so the result is empty rather than a rectangle without area.
    EXPECT_EQ(frame.inset({0, 50, 0, 50}), std::nullopt);
    EXPECT_EQ(frame.inset({0, kNaN, 0, 0}), std::nullopt);
    EXPECT_EQ((SurfaceDisplayRect{0, 0, kInfinity, 10}).inset({}), std::nullopt);
}

TEST(SurfaceDisplayRectTests, RenderedFrameHangsFromTheEnvelopesTopEdge) {
    // The frame is centred and then shifted by the offset, x = (400 - 100) / 2 + 10 = 160. Its top
    // meets the envelope's top, so y = 200 - 50 = 150.
    EXPECT_EQ(SurfaceDisplayRect::renderedFrame({0, 0, 400, 200}, {100, 50}, 10),
              (SurfaceDisplayRect{160, 150, 100, 50}));
    EXPECT_EQ(SurfaceDisplayRect::renderedFrame({0, 0, 400, 200}, {0, 50}, 0), std::nullopt);
    EXPECT_EQ(SurfaceDisplayRect::renderedFrame({0, 0, 0, 200}, {10, 50}, 0), std::nullopt);
    EXPECT_EQ(SurfaceDisplayRect::renderedFrame({0, 0, 400, 200}, {10, 50}, kNaN), std::nullopt);
    EXPECT_EQ(SurfaceDisplayRect::renderedFrame({0, 0, 400, 200}, {10, 50}, kInfinity), std::nullopt);
}

TEST(SurfaceDisplayDescriptorTests, DerivedFramesOfANotchedAndAPlainDisplay) {
    const auto laptop = notched();
    EXPECT_TRUE(laptop.isValid());
    // The top safe inset shortens the frame to 982 - 37 = 945 points, the same height the visible
    // frame has, so the usable frame below comes out equal to both.
    EXPECT_EQ(laptop.safeInsetFrame(), (SurfaceDisplayRect{0, 0, 1512, 945}));
    EXPECT_EQ(laptop.usableFrame(), (SurfaceDisplayRect{0, 0, 1512, 945}));
    EXPECT_TRUE(laptop.hasPublicTopOcclusion());
    EXPECT_EQ(laptop.screenEdgeContentInset(), 37);

    // No camera housing: no inset, whatever the menu bar's height.
    const auto external = plain();
    EXPECT_TRUE(external.isValid());
    EXPECT_FALSE(external.hasPublicTopOcclusion());
    EXPECT_EQ(external.screenEdgeContentInset(), 0);
    EXPECT_EQ(external.usableFrame(), (SurfaceDisplayRect{1512, 70, 1920, 985}));

    // The auxiliary strips alone reveal the housing.
    auto stripsOnly = notched();
    stripsOnly.safeInsets = SurfaceDisplayInsets::zero();
    EXPECT_TRUE(stripsOnly.hasPublicTopOcclusion());
    EXPECT_EQ(stripsOnly.screenEdgeContentInset(), 37); // the visible frame stops under the menu bar
}

TEST(SurfaceDisplayDescriptorTests, InvalidDescriptors) {
    struct Case {
        // A function pointer is enough because no case captures anything. Each function spoils a
        // descriptor that is otherwise valid, so a failure points to the one rule named by the
        // case.
        const char* name;
        void (*breakIt)(SurfaceDisplayDescriptor&);
    };
    const Case cases[] = {
        {"empty identifier", [](SurfaceDisplayDescriptor& d) { d.sessionDisplayID.clear(); }},
        {"empty name", [](SurfaceDisplayDescriptor& d) { d.name.clear(); }},
        {"frame without width", [](SurfaceDisplayDescriptor& d) { d.frame.width = 0; }},
        {"frame not finite", [](SurfaceDisplayDescriptor& d) { d.frame.y = kNaN; }},
        {"visible frame sticking out", [](SurfaceDisplayDescriptor& d) { d.visibleFrame.width = 1512.001; }},
        {"visible frame below the frame", [](SurfaceDisplayDescriptor& d) { d.visibleFrame.y = -0.5; }},
        {"negative safe inset", [](SurfaceDisplayDescriptor& d) { d.safeInsets.left = -1; }},
        {"safe insets consume the frame", [](SurfaceDisplayDescriptor& d) { d.safeInsets.bottom = 945; }},
        {"safe frame misses the visible frame",
         [](SurfaceDisplayDescriptor& d) {
             // Bottom inset 500 leaves a safe frame from y = 500 to 982, while the visible frame
             // ends at y = 400. Each fits the display by itself; the descriptor is refused because
             // the two have no area in common.
             d.safeInsets = {0, 0, 500, 0};
             d.visibleFrame = {0, 0, 1512, 400};
         }},
        {"scale 0", [](SurfaceDisplayDescriptor& d) { d.scale = 0; }},
        {"scale not finite", [](SurfaceDisplayDescriptor& d) { d.scale = kInfinity; }},
        {"auxiliary area beyond the frame",
         [](SurfaceDisplayDescriptor& d) {
             // The strip ends at 858 + 655 = 1513, one point past the display's width of 1512.
             d.auxiliaryTopRightArea = SurfaceDisplayRect{858, 945, 655, 37};
         }},
        {"empty auxiliary area", [](SurfaceDisplayDescriptor& d) { d.auxiliaryTopLeftArea = SurfaceDisplayRect{}; }},
    };
    for (const auto& c : cases) {
        // A fresh descriptor for each case keeps one case's damage from hiding whether the next
        // one is detected.
        auto display = notched();
        c.breakIt(display);
        EXPECT_FALSE(display.isValid()) << c.name;
    }
}

TEST(SurfaceDisplayDescriptorTests, InventoryRefusesSharedIdentifiers) {
    // An inventory without displays is valid here, although the selector returns no selection for
    // it. Validity and having something to select are separate questions.
    EXPECT_TRUE((SurfaceDisplayInventory{}).isValid());
    EXPECT_TRUE((SurfaceDisplayInventory{3, {notched("a"), plain("b")}}).isValid());
    EXPECT_FALSE((SurfaceDisplayInventory{3, {notched("a"), plain("a")}}).isValid());
    // The identifiers differ this time, so the refusal comes from the descriptor with scale 0: one
    // invalid display invalidates the whole inventory.
    auto broken = plain("b");
    broken.scale = 0;
    EXPECT_FALSE((SurfaceDisplayInventory{3, {notched("a"), broken}}).isValid());
}

TEST(ContentDrivenPanelLayoutTests, ColumnsGridsAndBoundedSizes) {
    // Widths round up to whole points and stay between 1 and the limit: 100.2 becomes 101, 900 is
    // cut to 500, and 0.3, NaN and -5 all end at 1.
    EXPECT_EQ(ContentDrivenPanelLayout::columnWidths({100.2, 0.3, kNaN, 900, -5}, 500),
              (std::vector<double>{101, 1, 1, 500, 1}));
    // The minimum of 1 wins over the limit, so even a limit of 0 gives a column with a width.
    EXPECT_EQ(ContentDrivenPanelLayout::columnWidths({30}, 0), (std::vector<double>{1}));
    // Two columns and the one gap between them need 100 + 10 + 100 = 210, and an exact fit counts.
    // Without columns no gap is charged, so the empty list fits into 0.
    EXPECT_TRUE(ContentDrivenPanelLayout::columnsFitSideBySide({100, 100}, 210, 10));
    EXPECT_FALSE(ContentDrivenPanelLayout::columnsFitSideBySide({100, 100}, 209, 10));
    EXPECT_TRUE(ContentDrivenPanelLayout::columnsFitSideBySide({}, 0, 50));
    // The width follows the columns really filled, at most three: seven items need 3 x 100 + 2 x
    // 10 = 320, two items only 210. No items still reserve one column of 100.
    EXPECT_EQ(ContentDrivenPanelLayout::gridWidth(7, 3, 100, 10), 320);
    EXPECT_EQ(ContentDrivenPanelLayout::gridWidth(2, 3, 100, 10), 210);
    EXPECT_EQ(ContentDrivenPanelLayout::gridWidth(0, 3, 100, 10), 100);
    EXPECT_EQ(ContentDrivenPanelLayout::gridRowCount(0, 3), 1);
    EXPECT_EQ(ContentDrivenPanelLayout::gridRowCount(7, 3), 3);
    EXPECT_EQ(ContentDrivenPanelLayout::gridRowCount(6, 3), 2);
    // A column count of 0 is treated as one column, which avoids a division by zero and puts the
    // five items in five rows.
    EXPECT_EQ(ContentDrivenPanelLayout::gridRowCount(5, 0), 5);
    // The height is 50 + 8 = 58, well under its limit of 200, while the width is cut to its limit
    // of 90.
    EXPECT_EQ(ContentDrivenPanelLayout::boundedSize(100.2, 50, 10, 8, 90, 200), (SurfaceDisplaySize{90, 58}));
    EXPECT_EQ(ContentDrivenPanelLayout::boundedSize(-40, kNaN, 10, 8, 0, kNaN), (SurfaceDisplaySize{1, 1}));
}

TEST(ContentDrivenPanelLayoutTests, ShellShoulderAndCornerRadius) {
    const SurfaceShellParameters flat(200, 30, 40);
    // On a shell only 30 high, shoulder and corner share the height: 7.5 + 22.5 = 30, so the
    // requested radius of 40 is reduced. The larger shell has room for its requested 24.
    EXPECT_EQ(flat.shoulder, 7.5);
    EXPECT_EQ(flat.cornerRadius, 22.5);
    const SurfaceShellParameters large(520, 280, 24);
    EXPECT_EQ(large.shoulder, 12);
    EXPECT_EQ(large.cornerRadius, 24);
    EXPECT_EQ(SurfaceShellParameters(520, 280, -3).cornerRadius, 0);
    EXPECT_EQ(SurfaceShellParameters(520, 280, kNaN).cornerRadius, 0);
}

} // namespace
} // namespace tessory::boundary
