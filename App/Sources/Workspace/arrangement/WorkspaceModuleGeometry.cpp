/*
 * Folds one contribution into the value it is called on: present inputs overwrite, absent ones
 * leave the earlier value, and frames accumulate per module.
 */
#include "Workspace/arrangement/WorkspaceModuleGeometry.hpp"

namespace tessory::app {

void WorkspaceModuleGeometry::merge(const WorkspaceModuleGeometry& later) {
    if (!later.viewport.isNull()) viewport = later.viewport;
    if (!later.root.isNull()) root = later.root;
    if (!later.canvas.isNull()) canvas = later.canvas;
    if (later.layoutOrder) layoutOrder = later.layoutOrder;
    if (later.layout) layout = later.layout;
    if (later.boundedHeight) boundedHeight = later.boundedHeight;
    if (later.enabledModules) enabledModules = later.enabledModules;
    for (auto module : later.frames.keys().members()) {
        const auto& reported = *later.frames.find(module);
        std::vector<foundation::WorkspaceRect> gathered;
        if (const auto* existing = frames.find(module)) gathered = *existing;
        // Two frames already reveal a duplicate, so longer lists are cut: one frame held and five
        // reported leave three.
        for (std::size_t index = 0; index < reported.size() && index < 2; ++index) gathered.push_back(reported[index]);
        frames.set(module, std::move(gathered));
    }
}

} // namespace tessory::app
