/*
 * Turns the morph's expansion and the panel's measurements into opacities, a left edge and a fill
 * colour, each from its arguments and constants alone, with no state kept between calls.
 */
#include "Surface/contour/SurfaceMorphShellLayout.hpp"

#include <algorithm>
#include <cmath>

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

// Black laid over an opaque ground leaves 1 - 0.74 = 0.26 of each channel: 0x1C (28) becomes 7.28,
// rounded to 7, and 0x1E (30) becomes 7.8, rounded to 8, giving 0xFF070708.
unsigned int SurfaceMorphShellLayout::fillColor(const boundary::SurfaceRenderedChromeValue&) noexcept {
    const auto over = [](unsigned int channel) {
        return static_cast<unsigned int>(std::lround(channel * (1 - glassBlackOpacity)));
    };
    return 0xFF000000u | over((backdropColor >> 16) & 0xFF) << 16 | over((backdropColor >> 8) & 0xFF) << 8 |
           over(backdropColor & 0xFF);
}

} // namespace tessory::app
