#pragma once
// Remembers the last two plan requests with their plans, so a redraw with an
// input seen just before costs one or two comparisons and no planning. A hit
// on the older entry swaps the two; a third distinct input evicts the entry
// that answered less recently. Inputs compare exactly (no tolerance on the
// height). Not synchronised: one owner, one thread.

#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

namespace tessory::foundation {

class WorkspaceViewportPlanCache {
public:
    // The reference stays valid until the next call; copy the plan to keep it.
    const WorkspaceViewportPlan& plan(const WorkspaceLayout& layout, double availableHeight,
                                      const WorkspaceModuleOrder& order, WorkspaceModuleSet enabledModules,
                                      std::optional<WorkspaceModule> expandedModule);

    // How many plans were computed (for tests and benchmarks).
    std::size_t computedPlanCount() const noexcept { return computed_; }

private:
    struct Input {
        WorkspaceLayout layout;
        double height;
        WorkspaceModuleOrder order;
        WorkspaceModuleSet modules;
        std::optional<WorkspaceModule> selection;
        bool matches(const WorkspaceLayout& otherLayout, double otherHeight, const WorkspaceModuleOrder& otherOrder,
                     WorkspaceModuleSet otherModules, std::optional<WorkspaceModule> otherSelection) const {
            return height == otherHeight && modules == otherModules && selection == otherSelection &&
                   order == otherOrder && layout == otherLayout;
        }
    };
    struct Entry {
        Input input;
        WorkspaceViewportPlan plan;
    };

    std::optional<Entry> current_;
    std::optional<Entry> previous_;
    std::size_t computed_ = 0;
};

} // namespace tessory::foundation
