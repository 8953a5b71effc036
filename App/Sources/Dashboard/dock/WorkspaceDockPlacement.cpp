#include "Dashboard/dock/WorkspaceDockPlacement.hpp"

namespace tessory::app {

foundation::WorkspacePoint workspaceDockOrigin(const foundation::WorkspaceRect& container,
                                               foundation::WorkspaceSize dock, const WorkspaceDockTab& tab) noexcept {
    if (tab.width <= 0 || tab.height <= 0 || tab.sceneWidth <= 0)
        return {(container.width - dock.width) / 2, container.height - dock.height};
    // The tab is centred under the contour, which is centred in the window;
    // the dock fills the tab's height from its bottom.
    const double tabCentre = tab.sceneWidth / 2;
    const double tabBottom = tab.surfaceHeight;
    return {tabCentre - dock.width / 2 - container.x, tabBottom - dock.height - container.y};
}

} // namespace tessory::app
