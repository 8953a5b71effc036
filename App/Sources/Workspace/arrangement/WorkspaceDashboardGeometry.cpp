#include "Workspace/arrangement/WorkspaceDashboardGeometry.hpp"

namespace tessory::app {

WorkspaceModuleGeometry workspaceDashboardGeometry(const WorkspaceDashboardPlanInputs& plan,
                                                   const WorkspaceDashboardMeasurement& measured) {
    // The canvas's contribution: its cards and the inputs they were laid out from.
    WorkspaceModuleGeometry canvas;
    canvas.canvas = measured.canvas;
    canvas.layoutOrder = plan.order;
    canvas.layout = plan.layout;
    canvas.boundedHeight = plan.boundedHeight;
    canvas.enabledModules = plan.boardModules;
    WorkspaceModuleGeometry merged;
    merged.merge(canvas);
    if (!plan.acceptedExpandedModule) {
        for (const auto& [module, frame] : measured.cards) {
            WorkspaceModuleGeometry card;
            card.frames.set(module, {frame});
            merged.merge(card);
        }
    }
    // The dashboard area's own rectangles replace whatever came up the tree.
    merged.viewport = measured.viewport;
    merged.root = measured.root;
    return merged;
}

} // namespace tessory::app
