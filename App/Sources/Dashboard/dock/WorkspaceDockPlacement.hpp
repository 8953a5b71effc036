#pragma once
// Where the launcher dock sits: inside the contour's tab under the panel,
// which is centred on the whole panel rather than on the page area beside
// the rail, so the dock takes the tab's place wherever its own container
// lies. Without a tab (a view shown on its own) it sits centred at the
// container's bottom. Pure values; any thread.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"

namespace tessory::app {

struct WorkspaceDockTab {
    double sceneWidth = 0;    // the window the panel's contour is centred in
    double surfaceHeight = 0; // the contour's height with its tab
    double width = 0;         // the tab's width (0: no tab)
    double height = 0;        // the tab's height
};

// The dock's top-left corner in its container's coordinates; `container` is
// the container's rectangle in the window.
foundation::WorkspacePoint workspaceDockOrigin(const foundation::WorkspaceRect& container,
                                               foundation::WorkspaceSize dock, const WorkspaceDockTab& tab) noexcept;

} // namespace tessory::app
