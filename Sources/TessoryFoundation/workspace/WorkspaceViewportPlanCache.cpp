/*
 * Looks in two slots before planning, so the planner runs only when neither stored input matches.
 */
#include "TessoryFoundation/workspace/WorkspaceViewportPlanCache.hpp"

#include <utility>

namespace tessory::foundation {

const WorkspaceViewportPlan& WorkspaceViewportPlanCache::plan(const WorkspaceLayout& layout, double availableHeight,
                                                              const WorkspaceModuleOrder& order,
                                                              WorkspaceModuleSet enabledModules,
                                                              std::optional<WorkspaceModule> expandedModule) {
    if (current_ && current_->input.matches(layout, availableHeight, order, enabledModules, expandedModule))
        return current_->plan;
    if (previous_ && previous_->input.matches(layout, availableHeight, order, enabledModules, expandedModule)) {
        std::swap(current_, previous_);
        return current_->plan;
    }
    // Planning finishes before either slot changes, so an exception here leaves both entries as
    // they were.
    WorkspaceViewportPlan computed(layout, availableHeight, order, enabledModules, expandedModule);
    ++computed_;
    // This has to come before emplace(), which destroys the old contents of current_. The move
    // leaves current_ engaged but moved-from until then.
    previous_ = std::move(current_);
    current_.emplace(Entry{Input{layout, availableHeight, order, enabledModules, expandedModule}, std::move(computed)});
    return current_->plan;
}

} // namespace tessory::foundation
