#include "Surface/panel/SurfaceMorphShellLayout.hpp"

#include <algorithm>

namespace tessory::app {

double SurfaceMorphShellLayout::compactOpacity(double expansion) noexcept {
    return std::clamp(1 - expansion * 3, 0.0, 1.0);
}

double SurfaceMorphShellLayout::expandedOpacity(const boundary::SurfaceRenderedMotionValue& motion) noexcept {
    if (motion.targetStage != boundary::SurfaceStage::controlCenter) {
        // Leaving the control centre: gone at once, so nothing half-faded takes clicks.
        return 0;
    }
    return std::clamp((motion.expansion - 0.5) * 2, 0.0, 1.0);
}

double SurfaceMorphShellLayout::shellX(double panelWidth, double shellWidth, double centerOffsetX) noexcept {
    return panelWidth / 2 + centerOffsetX - shellWidth / 2;
}

unsigned int SurfaceMorphShellLayout::fillColor(const boundary::SurfaceRenderedChromeValue& chrome) noexcept {
    return chrome.expandedMaterial ? 0xFF1C1C1Eu : 0xFF000000u;
}

} // namespace tessory::app
