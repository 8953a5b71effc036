#pragma once
// The decisions the shell views draw from, as plain functions the tests call
// without a display: how far each content layer is faded in for the rendered
// expansion, the material of the surface, and where the shell sits in the
// panel. The views only bind to these.

#include "TessoryAppBoundary/surface/SurfaceRenderedMotion.hpp"

namespace tessory::app {

struct SurfaceMorphShellLayout {
    // The compact strip's content fades out over the first third of the morph.
    static double compactOpacity(double expansion) noexcept;
    // The expanded content fades in over the last half, and only while the
    // control centre is the target.
    static double expandedOpacity(const boundary::SurfaceRenderedMotionValue& motion) noexcept;
    // The shell's left edge in the panel: centred, moved by the centre offset.
    static double shellX(double panelWidth, double shellWidth, double centerOffsetX) noexcept;
    // The fill of the surface, one glass for the strip and the panel alike
    // (the chrome's material flag changes nothing): black at 0.74 over the
    // backdrop, whose blur stands here as the dark ground 0x1C1C1E, opaque.
    static unsigned int fillColor(const boundary::SurfaceRenderedChromeValue& chrome) noexcept;
    static constexpr unsigned int backdropColor = 0xFF1C1C1Eu;
    static constexpr double glassBlackOpacity = 0.74;
};

} // namespace tessory::app
