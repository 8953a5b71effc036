#pragma once
// One file drag over the panel, as the window hands its dragging messages
// on: whether the drag is accepted at all, which drop zone lies under the
// pointer, which operation to answer, and when the drag starts and ends. It
// knows nothing of the panel model; each decision and notice is a callback
// the coordinator installs (every default refuses or does nothing).
//
// A drag becomes active at its first acceptable evaluation on the visible
// surface; from then on the pointer may leave the surface (the target is
// then nothing). It stays bound to the first avatar it was offered to. It
// ends once, at exit, end, a failed update check, a refused preparation or
// a drop. GUI thread only; no Qt.

#include "Surface/decisions/SurfaceFileDrop.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

class SurfaceFileDragHost {
public:
    using Paths = std::vector<std::string>;
    struct Offer {
        // The local files the drag carries (anything else is left out).
        Paths paths;
        // The source allows copying.
        bool copyAllowed = false;
        // In the panel's view, top-left origin.
        double x = 0, y = 0;
    };

    std::function<bool()> canReceiveFiles = [] { return false; };
    std::function<bool(double x, double y)> containsDragLocation = [](double, double) { return true; };
    std::function<bool(const Paths&)> acceptsDrag = [](const Paths&) { return false; };
    std::function<std::optional<WorkspaceNativeFileDropTarget>(const Paths&, double x, double y)> dropTarget =
        [](const Paths&, double, double) { return std::nullopt; };
    std::function<void(const std::optional<WorkspaceNativeFileDropTarget>&)> onDragTargetChanged =
        [](const std::optional<WorkspaceNativeFileDropTarget>&) {};
    std::function<bool(const WorkspaceAvatarDrop&)> onReceiveAvatar = [](const WorkspaceAvatarDrop&) { return false; };
    std::function<bool(const WorkspaceAvatarDrop&)> avatarAuthorityStillCurrent = [](const WorkspaceAvatarDrop&) {
        return false;
    };
    std::function<void()> onDragEntered = [] {};
    std::function<void(bool accepted)> onDragFinished = [](bool) {};
    std::function<bool(const Paths&)> onReceiveFiles = [](const Paths&) { return false; };
    // Told before the tray is asked to take a drop.
    std::function<void()> onFilesDropPending = [] {};

    // Whether the offer is answered with a copy.
    bool operation(const Offer& offer);

    // The window's dragging messages; each answers whether a copy is offered.
    bool entered(const Offer& offer) { return operation(offer); }
    bool updated(const Offer& offer);
    void exited() { finish(false); }
    void ended() { finish(false); }
    bool prepare(const Offer& offer);
    // Drops the files where the current target says; answers whether they were taken.
    bool perform(const Offer& offer);

    // Ends the active drag once.
    void finish(bool accepted);

    bool active() const noexcept { return active_; }
    const std::optional<WorkspaceNativeFileDropTarget>& currentTarget() const noexcept { return currentTarget_; }
    const std::optional<WorkspaceAvatarDrop>& boundAvatar() const noexcept { return boundAvatar_; }

private:
    void setTarget(std::optional<WorkspaceNativeFileDropTarget> target);

    std::optional<WorkspaceNativeFileDropTarget> currentTarget_;
    std::optional<WorkspaceAvatarDrop> boundAvatar_;
    bool active_ = false;
};

} // namespace tessory::app
