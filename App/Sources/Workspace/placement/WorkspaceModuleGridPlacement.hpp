#pragma once
// The modules of an order on a uniform, unbounded grid of the layout's
// columns: one column per card, `accountSpan` columns for accounts, every card
// `moduleHeight` high. With an expanded module, that card takes min(columns, 2)
// columns and two rows where it stood, and every other card takes the first
// free cell from the top-left, so a later narrow card can fill a hole left
// before a wide one. Frames are relative to the grid's top-left corner. Pure
// value; any thread.

#include "TessoryFoundation/workspace/WorkspaceLayout.hpp"
#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

namespace tessory::app {

class WorkspaceModuleGridPlacement {
public:
    // An expanded module without a frame of its own in the plain placement
    // (it is not in the order) leaves the plain placement unchanged.
    WorkspaceModuleGridPlacement(const foundation::WorkspaceLayout& layout, const foundation::WorkspaceModuleOrder& order,
                                 std::optional<foundation::WorkspaceModule> expandedModule = std::nullopt);

    const foundation::WorkspaceModuleMap<foundation::WorkspaceRect>& frames() const noexcept { return frames_; }
    const std::vector<foundation::WorkspaceModule>& visualOrder() const noexcept { return visualOrder_; }
    double height() const noexcept { return height_; }

private:
    foundation::WorkspaceModuleMap<foundation::WorkspaceRect> frames_;
    std::vector<foundation::WorkspaceModule> visualOrder_;
    double height_ = 0;
};

} // namespace tessory::app
