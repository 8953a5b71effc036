#pragma once
// The decisions of the transparent handle laid over a module card while the
// arrangement is unlocked: a press arms it (when a drag may begin now), a
// movement of at least 3 points starts the arrangement's pointer drag once,
// and later events of that drag are forwarded; a refused start does not retry
// until the next press. The Qt drag handler calls these with window
// coordinates. It holds the arrangement weakly. Main thread.

#include "Workspace/arrangement/WorkspaceModuleArrangement.hpp"

#include <string>

namespace tessory::app {

class WorkspaceModuleDragHandle {
public:
    static constexpr std::string_view accessibilityPrefix = "tessory.workspace.reorder.";

    // Copies the surface's fields into the handle, as on every view update.
    void update(foundation::WorkspaceModule module, const std::shared_ptr<WorkspaceModuleArrangement>& arrangement,
                std::function<bool()> canBegin, std::shared_ptr<WorkspacePointerWindow> window);

    void mouseDown(const WorkspacePointerEvent& event);
    void mouseDragged(const WorkspacePointerEvent& event);
    void mouseUp(const WorkspacePointerEvent& event);

    // "tessory.workspace.reorder." followed by the module's raw value.
    std::string accessibilityIdentifier() const;
    // A press is armed and may still become a drag.
    bool armed() const noexcept { return downPoint_.has_value(); }
    bool dragging() const noexcept { return pointerToken_.has_value(); }

private:
    std::optional<foundation::WorkspaceModule> module_;
    std::weak_ptr<WorkspaceModuleArrangement> arrangement_;
    std::function<bool()> canBegin_ = [] { return false; };
    std::weak_ptr<WorkspacePointerWindow> window_;
    std::optional<foundation::WorkspacePoint> downPoint_;
    std::optional<WorkspaceModuleArrangement::Token> pointerToken_;
};

} // namespace tessory::app
