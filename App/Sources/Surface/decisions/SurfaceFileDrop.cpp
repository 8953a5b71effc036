/*
 * Decides whether dragged files are welcome and which zone a pointer position hits.
 * canReceiveFiles looks at the surface's state alone and dropTarget at geometry and permissions
 * alone; neither calls the other, so a caller that needs both answers must ask both.
 */
#include "Surface/decisions/SurfaceFileDrop.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

SurfaceDropRect SurfaceDropRect::intersected(const SurfaceDropRect& other) const noexcept {
    if (null || other.null) return {};
    const double left = std::max(x, other.x);
    const double top = std::max(y, other.y);
    const double right = std::min(x + width, other.x + other.width);
    const double bottom = std::min(y + height, other.y + other.height);
    // Rectangles that just touch pass this test and give a zero-sized result that is not null, and
    // contains still accepts points on that edge.
    if (right < left || bottom < top) return {};
    return {left, top, right - left, bottom - top, false};
}

// All conditions must hold together. No expanded module is as good as the files module; another
// one refuses the files.
bool SurfaceFileDrop::canReceiveFiles(const SurfaceFileReceptionFacts& facts) noexcept {
    return (facts.productPage == "home" || facts.productPage == "files") &&
        (!facts.expandedModule || facts.expandedModule == WorkspaceModule::files) && !facts.naturalModalShown &&
        !facts.trayReceptionBusyOrStopped && facts.notchVisible && facts.panelVisible &&
        !facts.updateInstallationLocked && facts.quitConfirmationInactive && !facts.accountRemovalPending &&
        !facts.surfaceTextEntry && !facts.accountAddPresented;
}

std::optional<WorkspaceNativeFileDropTarget> SurfaceFileDrop::dropTarget(const SurfaceDropZoneFacts& facts,
                                                                         double viewX, double viewY) {
    // The zones are valid only while the root view fills its host.
    if (!facts.workspaceFullyExpanded || facts.root.null || std::abs(facts.root.width - facts.hostWidth) >= 0.5 ||
        std::abs(facts.root.height - facts.hostHeight) >= 0.5) {
        return std::nullopt;
    }
    // Zones are in root space, so the pointer is shifted by the root's origin: with the root at x
    // 10, a view x of 5 becomes 15.
    const double x = facts.root.x + viewX;
    const double y = facts.root.y + viewY;
    // Clipping to the root keeps the part of a zone outside it from catching drops. Without an
    // avatar to give, a point on the avatar can still hit the tray.
    if (facts.avatarDrop && facts.avatar.intersected(facts.root).contains(x, y)) {
        return WorkspaceNativeFileDropTarget::avatarDrop(*facts.avatarDrop);
    }
    if (facts.permitsTrayDrop && facts.tray.intersected(facts.root).contains(x, y)) {
        return WorkspaceNativeFileDropTarget::files();
    }
    return std::nullopt;
}

} // namespace tessory::app
