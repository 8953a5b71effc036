#pragma once
// The rules by which the pointer opens and closes the surface: when an exit
// must not collapse it, when the pointer is sampled at all, how long an exit
// dwells before the surface collapses, and the launcher funnel that keeps a
// pointer on its way down to the dock inside.
//
// Pure functions over values; any thread. The coordinator gathers the facts
// (window, pointer, model) and acts on the answers. Screen coordinates, y
// upward.

#include "TessoryAppBoundary/surface/SurfaceDisplayGeometry.hpp"
#include "TessoryAppBoundary/surface/SurfaceStage.hpp"

#include <optional>

namespace tessory::app {

// What may hold an exit of the pointer, in the order it is tested.
struct SurfaceHoverExitFacts {
    bool panelHasSheet = false;
    bool applicationHasModalWindow = false;
    bool fileDragHoldsSurface = false;
    bool storagePickerInFlight = false;
    bool quitConfirmationHoldsSurface = false;
    bool updateInstallationLocked = false;
    bool mouseButtonPressed = false;
    bool savePanelVisible = false;
    bool panelHasActiveKeyPress = false;
    bool inputMethodComposing = false;
    bool workspaceHoverExitTransactionInFlight = false;

    friend bool operator==(const SurfaceHoverExitFacts&, const SurfaceHoverExitFacts&) = default;
};

// What decides whether the pointer is sampled.
struct SurfacePointerSamplingFacts {
    bool notchVisible = false;
    bool interactionStopped = false;
    bool panelVisible = false;
    bool surfaceVisible = false;
    boundary::SurfaceStage stage = boundary::SurfaceStage::hidden;
    bool contourAnimating = false;

    friend bool operator==(const SurfacePointerSamplingFacts&, const SurfacePointerSamplingFacts&) = default;
};

// The funnel below the open workspace that leads to the launcher dock.
struct SurfaceLauncherFunnel {
    // The surface as drawn now, in screen coordinates.
    boundary::SurfaceDisplayRect presented;
    double launcherWidth = 0;
    double launcherHeight = 0;

    friend bool operator==(const SurfaceLauncherFunnel&, const SurfaceLauncherFunnel&) = default;
};

// How long an exit has waited. Reset on entry, on unknown containment, on key
// input, on a hold, on a blocked exit and by every request.
class SurfaceHoverExitDwell {
public:
    void reset() noexcept { startedAt_.reset(); }
    const std::optional<double>& startedAt() const noexcept { return startedAt_; }

    // Starts the dwell at `nowUptime` when it is unset; answers whether
    // `delaySeconds` have passed since it started.
    bool elapse(double nowUptime, double delaySeconds) noexcept;

private:
    std::optional<double> startedAt_;
};

class SurfaceHoverRules {
public:
    SurfaceHoverRules() = delete;

    static constexpr double kFunnelSideMargin = 12;
    static constexpr double kFunnelEndBand = 5;

    // True while a pointer exit must not collapse the surface.
    static bool hoverExitBlocked(const SurfaceHoverExitFacts& facts) noexcept;

    // True while the pointer must be sampled: the surface is on screen and
    // fully open or moving. Never while it is hidden.
    static bool samplesPointer(const SurfacePointerSamplingFacts& facts) noexcept;

    // Whether a pointer exit stays armed across a commit that keeps the
    // surface fully open. A change the user asked for (a page, a section, a
    // language) can shrink the open surface from under a pointer that did
    // not move: that is no exit, so the exit waits until the pointer has
    // been on the surface again.
    static bool exitStaysArmedAcrossCommit(bool wasFullyOpen, bool staysOpen, std::optional<bool> insideBefore,
                                           bool insideAfter) noexcept {
        return !(wasFullyOpen && staysOpen && insideBefore == true && !insideAfter);
    }

    // Whether the pointer counts as on a surface drawn at `frame` (the
    // contour with the launcher band at its bottom): above the band, or in
    // the band's funnel towards the dock. Beside the dock, in the band's
    // corners, it is off the surface though inside the frame.
    static bool surfaceContains(const boundary::SurfaceDisplayRect& frame, double launcherWidth,
                                double launcherHeight, const boundary::SurfaceDisplayPoint& point) noexcept;

    // Whether a point below the contour lies in the launcher funnel.
    static bool funnelContains(const SurfaceLauncherFunnel& funnel, const boundary::SurfaceDisplayPoint& point) noexcept;
};

} // namespace tessory::app
