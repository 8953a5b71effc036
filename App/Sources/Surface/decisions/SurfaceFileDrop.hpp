#pragma once
// Files dragged onto the surface: whether the surface can take files now,
// and which drop zone lies under the pointer (the avatar of the workspace
// user card first, then the file tray). Pure decisions over values.

#include "Surface/decisions/WorkspaceProfileEntry.hpp"

#include <optional>

namespace tessory::app {

// Where a drop would land; nothing: no zone under the pointer.
struct WorkspaceNativeFileDropTarget {
    enum class Kind { avatar, files };
    Kind kind = Kind::files;
    // avatar.
    std::optional<WorkspaceAvatarDrop> avatar;

    static WorkspaceNativeFileDropTarget files() { return {}; }
    static WorkspaceNativeFileDropTarget avatarDrop(WorkspaceAvatarDrop drop) {
        return {Kind::avatar, std::move(drop)};
    }
    friend bool operator==(const WorkspaceNativeFileDropTarget&, const WorkspaceNativeFileDropTarget&) = default;
};

struct SurfaceFileReceptionFacts {
    std::string productPage = "home";
    std::optional<WorkspaceModule> expandedModule;
    bool naturalModalShown = false;
    bool trayReceptionBusyOrStopped = false;
    bool notchVisible = true;
    bool panelVisible = false;
    bool updateInstallationLocked = false;
    bool quitConfirmationInactive = true;
    bool accountRemovalPending = false;
    bool surfaceTextEntry = false;
    bool accountAddPresented = false;
};

// A rectangle in the root view's top-left-origin space; null when unset.
struct SurfaceDropRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool null = true;
    bool contains(double px, double py) const noexcept {
        return !null && px >= x && px <= x + width && py >= y && py <= y + height;
    }
    SurfaceDropRect intersected(const SurfaceDropRect& other) const noexcept;
    friend bool operator==(const SurfaceDropRect&, const SurfaceDropRect&) = default;
};

struct SurfaceDropZoneFacts {
    bool workspaceFullyExpanded = false;
    // The root view's own rectangle and the size of the view hosting it.
    SurfaceDropRect root;
    double hostWidth = 0, hostHeight = 0;
    SurfaceDropRect tray;
    SurfaceDropRect avatar;
    // The avatar the dragged files would give, and whether the tray takes files.
    std::optional<WorkspaceAvatarDrop> avatarDrop;
    bool permitsTrayDrop = false;
};

class SurfaceFileDrop {
public:
    SurfaceFileDrop() = delete;

    static bool canReceiveFiles(const SurfaceFileReceptionFacts& facts) noexcept;
    // The zone under a point of the hosting view (top-left origin).
    static std::optional<WorkspaceNativeFileDropTarget> dropTarget(const SurfaceDropZoneFacts& facts, double viewX,
                                                                   double viewY);
};

} // namespace tessory::app
