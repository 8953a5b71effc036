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
    // The fill of the surface: the compact strip is black like the camera
    // housing it continues; the expanded material is a dark grey.
    static unsigned int fillColor(const boundary::SurfaceRenderedChromeValue& chrome) noexcept;
};

} // namespace tessory::app
