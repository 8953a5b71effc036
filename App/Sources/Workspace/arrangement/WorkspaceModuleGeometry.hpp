#pragma once
// The card geometry the dashboard measured: every frame each card reported,
// the visible viewport, the hosting root and the grid canvas, and the inputs
// the cards were laid out from. Contributions from several views merge into
// one value (later non-null rectangles and present inputs replace earlier
// ones; each module's frames gather, at most two per contribution), so a
// module reported twice ends with two frames, which the arrangement refuses.
// Pure value; any thread.

#include "TessoryFoundation/workspace/WorkspaceLayout.hpp"
#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <vector>

namespace tessory::app {

struct WorkspaceModuleGeometry {
    foundation::WorkspaceModuleMap<std::vector<foundation::WorkspaceRect>> frames;
    foundation::WorkspaceRect viewport = foundation::WorkspaceRect::null();
    foundation::WorkspaceRect root = foundation::WorkspaceRect::null();
    foundation::WorkspaceRect canvas = foundation::WorkspaceRect::null();
    std::optional<foundation::WorkspaceModuleOrder> layoutOrder;
    std::optional<foundation::WorkspaceLayout> layout;
    std::optional<double> boundedHeight;
    std::optional<foundation::WorkspaceModuleSet> enabledModules;

    // Folds a later contribution into this value.
    void merge(const WorkspaceModuleGeometry& later);

    friend bool operator==(const WorkspaceModuleGeometry&, const WorkspaceModuleGeometry&) = default;
};

} // namespace tessory::app
