/*
 * Answers pointer questions from the values passed in; the one state kept is the dwell's start
 * time. surfaceContains settles points outside the frame or above the launcher band itself and
 * passes the rest to funnelContains. There the allowed half width runs linearly from the contour's
 * to the launcher's.
 */
#include "Surface/decisions/SurfaceHoverRules.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

bool SurfaceHoverExitDwell::elapse(double nowUptime, double delaySeconds) noexcept {
    if (!startedAt_) startedAt_ = nowUptime;
    // The start survives a true answer, so later times stay true until reset: begun at 10 with a
    // delay of 0.5, it holds from 10.5 on.
    return nowUptime >= *startedAt_ + delaySeconds;
}

bool SurfaceHoverRules::hoverExitBlocked(const SurfaceHoverExitFacts& facts) noexcept {
    return facts.panelHasSheet || facts.applicationHasModalWindow || facts.fileDragHoldsSurface ||
           facts.storagePickerInFlight || facts.quitConfirmationHoldsSurface || facts.updateInstallationLocked ||
           facts.mouseButtonPressed || facts.savePanelVisible || facts.panelHasActiveKeyPress ||
           facts.inputMethodComposing || facts.workspaceHoverExitTransactionInFlight;
}

bool SurfaceHoverRules::samplesPointer(const SurfacePointerSamplingFacts& facts) noexcept {
    using boundary::SurfaceStage;
    return facts.notchVisible && !facts.interactionStopped && facts.panelVisible && facts.surfaceVisible &&
           facts.stage != SurfaceStage::hidden && (facts.stage == SurfaceStage::controlCenter || facts.contourAnimating);
}

bool SurfaceHoverRules::funnelContains(const SurfaceLauncherFunnel& funnel,
                                       const boundary::SurfaceDisplayPoint& point) noexcept {
    const double lh = funnel.launcherHeight;
    const double lw = funnel.launcherWidth;
    if (!(lh > 0) || !std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    // How far the point lies below the line `lh` above the contour's bottom edge.
    const double depth = funnel.presented.y + lh - point.y;
    // A launcher height of 5 or less fails here, so the division below never meets zero.
    if (!(depth >= 0 && depth < lh - kFunnelEndBand)) return false;
    const double half = std::max(funnel.presented.width * 0.5 - kFunnelSideMargin, 0.0);
    // With a surface 400 wide and a launcher 200 wide and 65 high, half is 188; at depth 30 of 60
    // the reach is 188 + 0.5 * (100 - 188) = 144.
    const double reach = half + depth / (lh - kFunnelEndBand) * (lw * 0.5 - half);
    return reach >= std::abs(point.x - funnel.presented.midX());
}

bool SurfaceHoverRules::surfaceContains(const boundary::SurfaceDisplayRect& frame, double launcherWidth,
                                        double launcherHeight, const boundary::SurfaceDisplayPoint& point) noexcept {
    if (!frame.contains(point)) return false;
    // Without a launcher height there is no band, and the whole frame counts.
    if (!(launcherHeight > 0) || point.y >= frame.y + launcherHeight) return true;
    return funnelContains({frame, launcherWidth, launcherHeight}, point);
}

} // namespace tessory::app
