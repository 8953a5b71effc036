/*
 * Works out where a commit puts the surface, in steps that feed each other: selectionContext
 * gathers the hints for choosing a display, selectDisplay turns the choice into metrics, and
 * placeSurface uses those metrics to frame the surface and its envelope. Two further functions go
 * the other way, from what is on screen back to presentation values a new morph can start from. No
 * state is kept between calls, so the caller carries the metrics from one step to the next.
 */
#include "TessoryAppBoundary/surface/SurfacePlacementGeometry.hpp"

#include "TessoryAppBoundary/surface/SurfaceDisplayAdapter.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::boundary {

SurfaceDisplaySelectionContext SurfacePlacementGeometry::selectionContext(
    SurfaceStage stage, const std::optional<SurfaceDisplayRect>& panelFrame,
    const std::optional<std::string>& selectedDisplayID, const std::optional<std::string>& invocationDisplayID,
    const std::optional<SurfaceDisplayPoint>& mouseLocation, const SurfaceDisplayInventory& inventory) {
    SurfaceDisplaySelectionContext context;
    if (stage != SurfaceStage::hidden) context.panelFrame = panelFrame;
    context.rememberedDisplayID = selectedDisplayID;
    context.invocationDisplayID = invocationDisplayID;
    if (mouseLocation) context.mouseDisplayID = SurfaceDisplayAdapter::displayID(*mouseLocation, inventory);
    return context;
}

std::optional<SurfaceDisplayMetrics>
SurfacePlacementGeometry::selectDisplay(const SurfaceDisplayInventory& inventory,
                                        const SurfaceDisplaySelectionContext& context) {
    auto selection = SurfaceDisplaySelector::select(inventory, context);
    if (!selection) return std::nullopt;
    const SurfaceDisplayDescriptor& display = selection->descriptor;

    SurfaceDisplayMetrics metrics;
    // With a frame top at 900 and a visible top at 870 the band is 30; with both at 900 the
    // minimum of 24 applies.
    metrics.menuBarHeight = std::max(display.frame.maxY() - display.visibleFrame.maxY(), kMinimumMenuBarHeight);
    metrics.backingScale = display.scale;
    metrics.screenEdgeContentInset = display.screenEdgeContentInset();
    const SurfaceDisplayRect safe = display.frame.inset(display.safeInsets).value_or(SurfaceDisplayRect::zero());
    metrics.usableRect = safe.intersection(display.visibleFrame);

    const double scale = metrics.backingScale;
    const double usableWidth =
        metrics.usableRect ? metrics.usableRect->width - kWorkspaceHorizontalAllowance : -kWorkspaceHorizontalAllowance;
    const double usableY = metrics.usableRect ? metrics.usableRect->y : 0;
    // Halving before the floor and doubling after it gives an even pixel count: at scale 1 a width
    // of 975 becomes 487.5, then 487, then 974.
    metrics.workspaceAvailableWidth = std::floor(scale * usableWidth * 0.5) * 2 / scale;
    metrics.workspaceAvailableHeight =
        std::floor(scale * (display.frame.maxY() - usableY - metrics.screenEdgeContentInset)) / scale;
    // Moved last because display refers into selection and is read up to the height above.
    metrics.selection = std::move(*selection);
    return metrics;
}

std::optional<SurfacePlacementFrames> SurfacePlacementGeometry::placeSurface(const SurfaceDisplayMetrics& metrics,
                                                                             const SurfaceDisplaySize& contentFrameSize,
                                                                             double maximumSurfaceWidth,
                                                                             double maximumSurfaceHeight) {
    const SurfaceDisplayDescriptor& display = metrics.selection.descriptor;
    const double scale = metrics.backingScale;
    const double inset = metrics.screenEdgeContentInset;

    // Rounds up to pairs of pixels, so at scale 1 a width of 301 becomes 302. The cap applies
    // after rounding, so a capped width is an even number of pixels only if the maximum is.
    const SurfaceDisplaySize surfaceSize{
        std::min(std::ceil(scale * contentFrameSize.width * 0.5) * 2 / scale, maximumSurfaceWidth),
        contentFrameSize.height};
    const auto surface = SurfaceDisplayPlacementEngine::place(surfaceSize, display, 0, true);
    if (!surface) return std::nullopt;

    // The inset is added here because maximumSurfaceHeight excludes it, whereas
    // contentFrameSize.height already includes it.
    const SurfaceDisplaySize envelopeSize{maximumSurfaceWidth, inset + maximumSurfaceHeight};
    const auto envelope = SurfaceDisplayPlacementEngine::place(envelopeSize, display, 0, true);
    if (!envelope) return std::nullopt;

    return SurfacePlacementFrames{surface->frame, envelope->frame, surface->frame.midX() - envelope->frame.midX(),
                                  display.sessionDisplayID};
}

SurfacePresentationValues
SurfacePlacementGeometry::presentationValues(const SurfacePresentationValues& modelPresentation,
                                             const SurfaceDisplayRect& presentedFrame,
                                             double screenEdgeContentInset) noexcept {
    SurfacePresentationValues values = modelPresentation;
    // A 400 by 232 frame with an inset of 32 gives x -200, y 0, width 400 and height 200; the
    // frame's screen position is dropped.
    values.bounds = {-presentedFrame.width / 2, 0, presentedFrame.width,
                     std::max(presentedFrame.height - screenEdgeContentInset, 1.0)};
    return values;
}

SurfaceDisplayRect
SurfacePlacementGeometry::currentPresentationFrame(const std::optional<SurfaceDisplayRect>& animatedFrame,
                                                   const SurfaceDisplayRect& windowFrame,
                                                   const SurfaceRenderedMotionValue& rendered) noexcept {
    if (animatedFrame) return *animatedFrame;
    // Without a rendered size the window's own size is used, still together with the rendered
    // centre offset.
    const SurfaceDisplaySize size = rendered.size.value_or(SurfaceDisplaySize{windowFrame.width, windowFrame.height});
    return SurfaceDisplayRect::renderedFrame(windowFrame, size, rendered.centerOffsetX).value_or(windowFrame);
}

} // namespace tessory::boundary
