#pragma once
// Which card's slot a dragged, floating card has entered: the card whose
// centre line its leading edge crossed most recently, with 4 points of
// hysteresis for the card previewed now and deterministic tie-breaks; the
// source itself while the floating card still covers more than half of its
// own slot; nothing otherwise. Works on the frames frozen at drag start. Pure;
// any thread; never fails (unusable input gives no target).

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"
#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

namespace tessory::app {

struct WorkspaceModuleAvoidance {
    static std::optional<foundation::WorkspaceModule>
    target(foundation::WorkspaceModule source, const foundation::WorkspaceRect& floating,
           const foundation::WorkspaceModuleMap<foundation::WorkspaceRect>& frames,
           const foundation::WorkspaceRect& viewport, const std::vector<foundation::WorkspaceModule>& visualOrder,
           std::optional<foundation::WorkspaceModule> previous);
};

} // namespace tessory::app
