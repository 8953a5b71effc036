/*
 * Turns raw mouse events into at most one drag attempt per press. The press point and the drag
 * token carry the state between calls, and the arrangement and window are locked only when needed,
 * so either may already be gone.
 */
#include "Workspace/dragsurface/WorkspaceModuleDragHandle.hpp"

#include <cmath>

namespace tessory::app {

void WorkspaceModuleDragHandle::update(foundation::WorkspaceModule module,
                                       const std::shared_ptr<WorkspaceModuleArrangement>& arrangement,
                                       std::function<bool()> canBegin, std::shared_ptr<WorkspacePointerWindow> window) {
    module_ = module;
    arrangement_ = arrangement;
    // An empty function would throw when called, so it is replaced by one that refuses.
    canBegin_ = canBegin ? std::move(canBegin) : [] { return false; };
    window_ = window;
}

std::string WorkspaceModuleDragHandle::accessibilityIdentifier() const {
    std::string identifier(accessibilityPrefix);
    if (module_) identifier += foundation::workspaceModuleRaw(*module_);
    return identifier;
}

void WorkspaceModuleDragHandle::mouseDown(const WorkspacePointerEvent& event) {
    pointerToken_.reset();
    if (canBegin_())
        downPoint_ = event.windowLocation;
    else
        downPoint_.reset();
}

void WorkspaceModuleDragHandle::mouseDragged(const WorkspacePointerEvent& event) {
    if (pointerToken_) {
        if (auto arrangement = arrangement_.lock()) arrangement->handlePointer(event, *pointerToken_);
        return;
    }
    // Permission is asked again here, as it may have changed since the press.
    if (!canBegin_() || !downPoint_ || !module_) return;
    const double distance = std::hypot(event.windowLocation.x - downPoint_->x, event.windowLocation.y - downPoint_->y);
    // The distance is straight-line: a move of (2, 2) is about 2.83 and stays a press, (2, 3) is
    // about 3.6 and starts.
    if (!(distance >= WorkspaceModuleArrangement::dragThreshold)) return;
    auto arrangement = arrangement_.lock();
    if (!arrangement) return;
    const auto pressedAt = *downPoint_;
    // Disarming before the start is what prevents a retry after a refusal.
    downPoint_.reset();
    pointerToken_ = arrangement->beginPointerDrag(*module_, event, pressedAt, window_.lock());
}

void WorkspaceModuleDragHandle::mouseUp(const WorkspacePointerEvent& event) {
    // The release must reach the arrangement before the token is dropped.
    if (pointerToken_)
        if (auto arrangement = arrangement_.lock()) arrangement->handlePointer(event, *pointerToken_);
    pointerToken_.reset();
    downPoint_.reset();
}

} // namespace tessory::app
