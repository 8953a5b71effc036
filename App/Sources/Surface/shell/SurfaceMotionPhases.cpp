#include "Surface/shell/SurfaceMotionPhases.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app::SurfaceMotionPhases {

using boundary::SurfaceStage;

double smooth(double x) noexcept {
    if (!(x > 0)) return 0; // NaN lands here too
    const double clamped = std::min(x, 1.0);
    return clamped * clamped * (3 - 2 * clamped);
}

SurfaceContentPhase expandedLayer(const boundary::SurfaceRenderedMotionValue& motion) noexcept {
    SurfaceContentPhase phase;
    const double e = motion.expansion;
    phase.interactive = motion.isVisible && motion.targetStage == SurfaceStage::controlCenter && e > 0.55;
    phase.opacity = smooth((e - 0.2) / 0.8);
    phase.accessibilityHidden = !phase.interactive;
    return phase;
}

SurfaceContentPhase compactLayer(const boundary::SurfaceRenderedMotionValue& motion) noexcept {
    SurfaceContentPhase phase;
    if (motion.targetStage == SurfaceStage::controlCenter) return phase;
    const double e = motion.expansion;
    const bool inPresence = motion.isVisible && motion.targetStage == SurfaceStage::presence;
    const double faded = smooth(e / 0.3);
    phase.interactive = inPresence && e >= 0 && e < 0.45;
    phase.opacity = 1 - faded;
    phase.accessibilityHidden = !inPresence || faded >= 1;
    return phase;
}

SurfaceInteriorRect expandedInterior(std::optional<boundary::SurfaceDisplaySize> panelSize, double rectWidth,
                                     double screenEdgeInset) noexcept {
    if (!panelSize) return {};
    return {(rectWidth - panelSize->width) * 0.5 + 10, 10, std::max(panelSize->width - 20, 0.0),
            std::max(panelSize->height - std::max(screenEdgeInset, 0.0) - 20, 0.0)};
}

SurfaceInteriorRect expandedInteriorWithinContour(std::optional<boundary::SurfaceDisplaySize> panelSize,
                                                  double rectWidth, double screenEdgeInset, double launcherHeight,
                                                  double finalHeight) noexcept {
    auto rect = expandedInterior(panelSize, rectWidth, screenEdgeInset);
    if (!panelSize || launcherHeight <= 0) return rect;
    // Settled, the home's launcher dock stands in the tab to 5 points above
    // the contour's lower edge (the home's own padding): an interior ending
    // 10 above it would cut the dock's icons and its add button. The sides
    // and the top keep their 10 points. The contour stands on whole pixels,
    // so a final height with a fraction is reached at its pixel below.
    if (panelSize->height > finalHeight - 1) {
        rect.height = std::max(panelSize->height - rect.y, 0.0);
        return rect;
    }
    rect.height = std::clamp(panelSize->height - launcherHeight - 10 - rect.y, 0.0, rect.height);
    return rect;
}

bool showsUpdateGlow(const boundary::SurfaceRenderedChromeValue& chrome, bool updateHasGlow) noexcept {
    return chrome.isVisible && chrome.targetStage != SurfaceStage::hidden && updateHasGlow;
}

} // namespace tessory::app::SurfaceMotionPhases
