#pragma once
// What the dashboard hands the arrangement after each layout: the frames its
// cards were measured at, the canvas they are laid out in, the visible module
// area and the hosting root (all in the hosting root's coordinates), joined
// with the inputs the dashboard planned the cards from. The cards' frames
// merge as contributions do (a module measured twice keeps both frames, which
// the arrangement refuses); while a card is expanded no frame is passed, so no
// drag can start then. Pure; any thread.

#include "Workspace/arrangement/WorkspaceModuleGeometry.hpp"

#include <utility>
#include <vector>

namespace tessory::app {

// What the dashboard planned its cards from.
struct WorkspaceDashboardPlanInputs {
    foundation::WorkspaceModuleOrder order;
    foundation::WorkspaceLayout layout;
    double boundedHeight = 0;
    // The modules drawn on the canvas.
    foundation::WorkspaceModuleSet boardModules;
    std::optional<foundation::WorkspaceModule> acceptedExpandedModule;
    friend bool operator==(const WorkspaceDashboardPlanInputs&, const WorkspaceDashboardPlanInputs&) = default;
};

// What the view measured.
struct WorkspaceDashboardMeasurement {
    std::vector<std::pair<foundation::WorkspaceModule, foundation::WorkspaceRect>> cards;
    foundation::WorkspaceRect canvas = foundation::WorkspaceRect::null();
    // The dashboard area above the dock.
    foundation::WorkspaceRect viewport = foundation::WorkspaceRect::null();
    foundation::WorkspaceRect root = foundation::WorkspaceRect::null();
    friend bool operator==(const WorkspaceDashboardMeasurement&, const WorkspaceDashboardMeasurement&) = default;
};

WorkspaceModuleGeometry workspaceDashboardGeometry(const WorkspaceDashboardPlanInputs& plan,
                                                   const WorkspaceDashboardMeasurement& measured);

} // namespace tessory::app
