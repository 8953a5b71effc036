// The geometry of a commit: display metrics for the panel model, the surface's
// target frame inside the envelope, and the presented frame. Pixel-snapped
// values at scales 1 and 2 are exact and compare exactly.

#include "TessoryAppBoundary/surface/SurfacePlacementGeometry.hpp"

#include "TessoryAppBoundary/surface/SurfaceDisplayTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

using namespace testing_displays;

// A display without menu bar, dock or notch: its usable width is the frame's.
SurfaceDisplayDescriptor bare(double width, double scale) {
    SurfaceDisplayDescriptor display;
    display.sessionDisplayID = "nsscreen-4";
    display.frame = {0, 0, width, 800};
    display.visibleFrame = display.frame;
    display.scale = scale;
    display.name = "Projector";
    return display;
}

SurfaceDisplayMetrics metricsFor(const SurfaceDisplayDescriptor& display) {
    const auto metrics = SurfacePlacementGeometry::selectDisplay({5, {display}}, {});
    EXPECT_TRUE(metrics.has_value());
    return metrics.value_or(SurfaceDisplayMetrics{});
}

TEST(SurfacePlacementGeometryTests, DisplayMetricsForThePanelModel) {
    const auto laptop = metricsFor(notched());
    EXPECT_EQ(laptop.selection.descriptor, notched());
    EXPECT_EQ(laptop.selection.inventoryGeneration, 5u);
    EXPECT_EQ(laptop.menuBarHeight, 37);
    EXPECT_EQ(laptop.backingScale, 2);
    EXPECT_EQ(laptop.screenEdgeContentInset, 37);
    EXPECT_EQ(laptop.usableRect, (SurfaceDisplayRect{0, 0, 1512, 945}));
    EXPECT_EQ(laptop.workspaceAvailableWidth, 1488);
    EXPECT_EQ(laptop.workspaceAvailableHeight, 945);

    // A display without a menu bar still reports 24 points.
    EXPECT_EQ(metricsFor(bare(1000, 2)).menuBarHeight, 24);

    // The available width is an even number of pixels, 24 points narrower.
    struct Case {
        double usableWidth;
        double scale;
        double available;
    };
    for (const Case& c : {Case{1000, 2, 976}, Case{1000.3, 2, 976}, Case{1001, 1, 976}, Case{1001.5, 2, 977}}) {
        EXPECT_EQ(metricsFor(bare(c.usableWidth, c.scale)).workspaceAvailableWidth, c.available)
            << c.usableWidth << " at scale " << c.scale;
    }
    EXPECT_EQ(SurfacePlacementGeometry::selectDisplay({}, {}), std::nullopt);
}

TEST(SurfacePlacementGeometryTests, SelectionContextOfACommit) {
    const SurfaceDisplayInventory inventory{1, {notched(), plain()}};
    const SurfaceDisplayRect panel{500, 800, 500, 182};
    const auto visible = SurfacePlacementGeometry::selectionContext(SurfaceStage::quick, panel, "nsscreen-1", "x",
                                                                    SurfaceDisplayPoint{1512, 500}, inventory);
    EXPECT_EQ(visible.panelFrame, panel);
    EXPECT_EQ(visible.rememberedDisplayID, "nsscreen-1");
    EXPECT_EQ(visible.invocationDisplayID, "x");
    EXPECT_EQ(visible.mouseDisplayID, "nsscreen-1"); // the shared edge belongs to the left display
    // While hidden the panel's frame does not count: the remembered display decides.
    const auto hidden = SurfacePlacementGeometry::selectionContext(
        SurfaceStage::hidden, panel, std::nullopt, std::nullopt, SurfaceDisplayPoint{2000, 500}, inventory);
    EXPECT_EQ(hidden.panelFrame, std::nullopt);
    EXPECT_EQ(hidden.mouseDisplayID, "nsscreen-2");
    EXPECT_EQ(SurfacePlacementGeometry::selectDisplay(inventory, hidden)->selection.reason,
              SurfaceDisplaySelectionReason::mouse);
}

TEST(SurfacePlacementGeometryTests, SurfaceHangsInsideTheEnvelope) {
    const auto laptop = metricsFor(notched());
    // Quick on the notched display: 360 wide, 37 + 144 high; the envelope holds
    // the largest surface, 1200 x (37 + 600).
    const auto frames = SurfacePlacementGeometry::placeSurface(laptop, {360, 181}, 1200, 600);
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(frames->surfaceFrame, (SurfaceDisplayRect{576, 801, 360, 181}));
    EXPECT_EQ(frames->envelopeFrame, (SurfaceDisplayRect{156, 345, 1200, 637}));
    EXPECT_EQ(frames->surfaceFrame.maxY(), frames->envelopeFrame.maxY());
    EXPECT_EQ(frames->renderedSurfaceCenterOffsetX, 0);
    EXPECT_EQ(frames->selectedDisplayID, "nsscreen-1");

    // A content width of 519.3 points becomes 520, at scale 2 and at scale 1.
    for (double scale : {2.0, 1.0}) {
        const auto metrics = metricsFor(bare(1600, scale));
        const auto wide = SurfacePlacementGeometry::placeSurface(metrics, {519.3, 280}, 1200, 700);
        ASSERT_TRUE(wide.has_value());
        EXPECT_EQ(wide->surfaceFrame.width, 520) << scale;
    }
    // ... unless the maximum surface width is smaller.
    const auto capped = SurfacePlacementGeometry::placeSurface(metricsFor(bare(1600, 2)), {519.3, 280}, 500, 700);
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(capped->surfaceFrame.width, 500);
}

TEST(SurfacePlacementGeometryTests, SurfaceOffCentreWhenTheEnvelopeIsClamped) {
    // On a display narrower than the envelope the envelope shrinks to the
    // usable width; both stay centred, so the offset stays 0. An odd-pixel
    // surface on a scale-1 display sits half a point off the envelope's centre.
    const auto metrics = metricsFor(bare(1001, 1));
    const auto frames = SurfacePlacementGeometry::placeSurface(metrics, {300, 100}, 2000, 700);
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(frames->envelopeFrame, (SurfaceDisplayRect{12, 100, 977, 700}));
    EXPECT_EQ(frames->surfaceFrame, (SurfaceDisplayRect{351, 700, 300, 100}));
    EXPECT_EQ(frames->renderedSurfaceCenterOffsetX, 0.5);
}

TEST(SurfacePlacementGeometryTests, RefusedPlacementsGiveNoTargetFrame) {
    const auto laptop = metricsFor(notched());
    EXPECT_EQ(SurfacePlacementGeometry::placeSurface(laptop, {0, 181}, 1200, 600), std::nullopt);
    EXPECT_EQ(SurfacePlacementGeometry::placeSurface(laptop, {360, 181}, 0, 600), std::nullopt);
    EXPECT_EQ(SurfacePlacementGeometry::placeSurface(laptop, {360, 181}, 1200, -37), std::nullopt);
}

TEST(SurfacePlacementGeometryTests, PresentedFrameAndItsPresentationValues) {
    const SurfaceDisplayRect window{156, 345, 1200, 637};
    SurfaceRenderedMotionValue rendered;
    // Before the first commit: the window frame.
    EXPECT_EQ(SurfacePlacementGeometry::currentPresentationFrame(std::nullopt, window, rendered), window);
    rendered.size = SurfaceDisplaySize{400, 200};
    rendered.centerOffsetX = -10;
    EXPECT_EQ(SurfacePlacementGeometry::currentPresentationFrame(std::nullopt, window, rendered),
              (SurfaceDisplayRect{546, 782, 400, 200}));
    // The animator's rectangle wins while a contour animation runs.
    const SurfaceDisplayRect animated{600, 800, 300, 182};
    EXPECT_EQ(SurfacePlacementGeometry::currentPresentationFrame(animated, window, rendered), animated);
    // A rendered size that is no size falls back to the window frame.
    rendered.size = SurfaceDisplaySize{0, 200};
    EXPECT_EQ(SurfacePlacementGeometry::currentPresentationFrame(std::nullopt, window, rendered), window);

    SurfacePresentationValues model;
    model.bounds = {-260, 0, 520, 280};
    model.cornerRadius = 24;
    model.shellOpacity = 1;
    model.isHitTestEnabled = true;
    auto expected = model;
    expected.bounds = {-150, 0, 300, 145};
    EXPECT_EQ(SurfacePlacementGeometry::presentationValues(model, animated, 37), expected);
    expected.bounds = {-150, 0, 300, 1};
    EXPECT_EQ(SurfacePlacementGeometry::presentationValues(model, {0, 0, 300, 20}, 37), expected);
}

} // namespace
} // namespace tessory::boundary
