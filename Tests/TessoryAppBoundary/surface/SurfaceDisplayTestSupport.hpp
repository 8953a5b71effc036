#pragma once
// Display descriptors shaped like real screens, for the geometry tests.
// Screen space: bottom-left origin, y upward.

#include "TessoryAppBoundary/surface/SurfaceDisplayGeometry.hpp"

#include <string>

namespace tessory::boundary::testing_displays {

// A 14-inch notched laptop panel: the camera housing takes the top 37 points
// between two auxiliary strips; the menu bar sits beside it.
inline SurfaceDisplayDescriptor notched(std::string id = "nsscreen-1", bool isMain = true) {
    SurfaceDisplayDescriptor display;
    display.sessionDisplayID = std::move(id);
    display.frame = {0, 0, 1512, 982};
    display.visibleFrame = {0, 0, 1512, 945};
    display.safeInsets = {37, 0, 0, 0};
    display.auxiliaryTopLeftArea = SurfaceDisplayRect{0, 945, 654, 37};
    display.auxiliaryTopRightArea = SurfaceDisplayRect{858, 945, 654, 37};
    display.scale = 2;
    display.name = "Built-in Retina Display";
    display.isMain = isMain;
    return display;
}

// An external display without a camera housing: a 25-point menu bar and a
// 70-point dock at the bottom.
inline SurfaceDisplayDescriptor plain(std::string id = "nsscreen-2", bool isMain = false,
                                      SurfaceDisplayRect frame = {1512, 0, 1920, 1080}, double scale = 1) {
    SurfaceDisplayDescriptor display;
    display.sessionDisplayID = std::move(id);
    display.frame = frame;
    display.visibleFrame = {frame.x, frame.y + 70, frame.width, frame.height - 70 - 25};
    display.scale = scale;
    display.name = "External Display";
    display.isMain = isMain;
    return display;
}

} // namespace tessory::boundary::testing_displays
