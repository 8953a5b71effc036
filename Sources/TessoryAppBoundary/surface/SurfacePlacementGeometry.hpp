#pragma once
// The geometry of a commit: which display the surface goes to and what that
// display implies for the panel model (menu-bar height, the band content must
// avoid, the workspace's available size); the surface's target frame and the
// envelope (the panel's own frame, large enough for the largest surface the
// display allows, hanging from the same top edge); and the presented frame,
// what is on screen in the middle of any animation, so that the next morph
// starts there.
//
// The coordinator owns the sequence: select the display, hand the metrics to the
// panel model (which may then change its presentation and maximum sizes), read
// the model again, place. Each step here is a pure function; any thread.
// Coordinates are the bottom-left-origin screen space of SurfaceDisplayGeometry.

#include "TessoryAppBoundary/surface/SurfaceDisplayGeometry.hpp"
#include "TessoryAppBoundary/surface/SurfaceDisplayPlacement.hpp"
#include "TessoryAppBoundary/surface/SurfacePresentationCatalog.hpp"
#include "TessoryAppBoundary/surface/SurfaceRenderedMotion.hpp"
#include "TessoryAppBoundary/surface/SurfaceStage.hpp"

#include <optional>
#include <string>

namespace tessory::boundary {

// What the chosen display means for the panel model.
struct SurfaceDisplayMetrics {
    SurfaceDisplaySelection selection;
    // The band above the visible frame, at least 24 points (also without a menu bar).
    double menuBarHeight = 0;
    // The display's scale, taken unchanged.
    double backingScale = 1;
    // The display's screen-edge content inset.
    double screenEdgeContentInset = 0;
    // The safe-inset frame within the visible frame; nothing when they do not meet.
    std::optional<SurfaceDisplayRect> usableRect;
    // Whole pixels: the width an even number of pixels, 12 points clear of each
    // side; the height from the usable bottom to the top band. May be negative
    // for a display that leaves no room; the model bounds it.
    double workspaceAvailableWidth = 0;
    double workspaceAvailableHeight = 0;

    friend bool operator==(const SurfaceDisplayMetrics&, const SurfaceDisplayMetrics&) = default;
};

struct SurfacePlacementFrames {
    // The surface's target frame.
    SurfaceDisplayRect surfaceFrame;
    // The panel's frame.
    SurfaceDisplayRect envelopeFrame;
    // The surface's centre right of the envelope's centre (0 when centred).
    double renderedSurfaceCenterOffsetX = 0;
    // The display to remember for the next commit.
    std::string selectedDisplayID;

    friend bool operator==(const SurfacePlacementFrames&, const SurfacePlacementFrames&) = default;
};

class SurfacePlacementGeometry {
public:
    SurfacePlacementGeometry() = delete;

    static constexpr double kMinimumMenuBarHeight = 24;
    // 12 points at each side of the usable width.
    static constexpr double kWorkspaceHorizontalAllowance = 24;

    // The selection context of a commit: the panel's frame counts only while the
    // surface is visible; the pointer's display is looked up in `inventory`.
    static SurfaceDisplaySelectionContext selectionContext(SurfaceStage stage,
                                                           const std::optional<SurfaceDisplayRect>& panelFrame,
                                                           const std::optional<std::string>& selectedDisplayID,
                                                           const std::optional<std::string>& invocationDisplayID,
                                                           const std::optional<SurfaceDisplayPoint>& mouseLocation,
                                                           const SurfaceDisplayInventory& inventory);

    // Nothing when no display can be selected.
    static std::optional<SurfaceDisplayMetrics> selectDisplay(const SurfaceDisplayInventory& inventory,
                                                              const SurfaceDisplaySelectionContext& context);

    // Places the surface and the envelope on the selected display, both hanging
    // from the screen's top edge with no gap. `contentFrameSize` is the panel
    // frame size for the content (presentation width, inset + presentation
    // height); the surface width is rounded up to an even number of pixels and
    // kept within `maximumSurfaceWidth`. The envelope is `maximumSurfaceWidth` by
    // inset + `maximumSurfaceHeight`. Nothing when either placement is refused.
    static std::optional<SurfacePlacementFrames> placeSurface(const SurfaceDisplayMetrics& metrics,
                                                              const SurfaceDisplaySize& contentFrameSize,
                                                              double maximumSurfaceWidth, double maximumSurfaceHeight);

    // The model's presentation with its bounds replaced by the presented frame:
    // centred on the anchor, the frame's width, its height less the inset (at
    // least 1). Everything else is the model's.
    static SurfacePresentationValues presentationValues(const SurfacePresentationValues& modelPresentation,
                                                        const SurfaceDisplayRect& presentedFrame,
                                                        double screenEdgeContentInset) noexcept;

    // What is on screen now: the animator's rectangle when it has one (already in
    // screen coordinates), else the rendered size hanging from the window frame's
    // top edge at the rendered centre offset, else the window frame.
    static SurfaceDisplayRect currentPresentationFrame(const std::optional<SurfaceDisplayRect>& animatedFrame,
                                                       const SurfaceDisplayRect& windowFrame,
                                                       const SurfaceRenderedMotionValue& rendered) noexcept;
};

} // namespace tessory::boundary
