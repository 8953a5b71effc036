#pragma once
// The window side of a card drag: the panel's window, its hosting root view,
// an event monitor that sees the window's mouse and key events before the
// views do, and the notices that end a drag (the application going inactive,
// the window closing, its visibility changing). The surface implements it over
// its Qt window with an event filter; tests use a fixture. Main thread.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"

#include <functional>
#include <optional>

namespace tessory::app {

struct WorkspacePointerEvent {
    enum class Kind { leftMouseDown, leftMouseUp, leftMouseDragged, keyDown, other };
    Kind kind = Kind::other;
    // In the window's coordinates, as the window reports them.
    foundation::WorkspacePoint windowLocation;
    // A key-down of the Escape key.
    bool escape = false;
    // The window the event belongs to (compared with WorkspacePointerWindow::identity()).
    const void* window = nullptr;
};

enum class WorkspaceDragOperation { none, move };

class WorkspacePointerWindow {
public:
    struct HostingRoot {
        foundation::WorkspaceRect bounds;
        bool flipped = true;
    };
    enum class Notice { applicationResignedActive, windowWillClose, occlusionChanged };
    // Answers whether the event passes on to the views (false: consumed).
    using EventHandler = std::function<bool(const WorkspacePointerEvent&)>;

    virtual ~WorkspacePointerWindow() = default;
    virtual const void* identity() const = 0;
    virtual bool isVisible() const = 0;
    // The root view of the window's content, present only while it is the
    // content's only child, covers the content and is shown; its bounds are
    // in its own coordinates.
    virtual std::optional<HostingRoot> hostingRoot() const = 0;
    // A window location in the root view's own coordinates.
    virtual foundation::WorkspacePoint toRoot(foundation::WorkspacePoint windowLocation) const = 0;
    // Starts passing every left mouse down, up and drag and every key down of
    // the window to the handler first; false when no monitor can be installed.
    virtual bool startMonitor(EventHandler handler) = 0;
    virtual void stopMonitor() = 0;
    virtual void startObserving(std::function<void(Notice)> observer) = 0;
    virtual void stopObserving() = 0;
};

} // namespace tessory::app
