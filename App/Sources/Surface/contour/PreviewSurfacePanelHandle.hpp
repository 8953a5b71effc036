#pragma once
// What the panel coordinator needs of the window system, as small interfaces
// with a Qt side (the floating panel and the screens) and a test side.
//
// Frames and points are in the surface's screen space: points, origin at the
// bottom left of the primary screen, y upward. The Qt side converts to and
// from Qt's top-left space in one place (SurfaceQtDisplays).

#include "Surface/contour/SurfaceNativeMaskAnimator.hpp"
#include "TessoryAppBoundary/surface/SurfaceDisplayAdapter.hpp"
#include "TessoryAppBoundary/surface/SurfaceDisplayGeometry.hpp"

#include <QRectF>

#include <optional>
#include <vector>

namespace tessory::app {

// The one floating panel. Main thread only.
class PreviewSurfacePanelHandle {
public:
    virtual ~PreviewSurfacePanelHandle() = default;

    virtual boundary::SurfaceDisplayRect frame() const = 0;
    virtual void setFrame(const boundary::SurfaceDisplayRect& frame) = 0;
    virtual bool isVisible() const = 0;
    // Shows the panel above other windows without activating the application.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isKeyWindow() const = 0;
    virtual void makeKey() = 0;
    virtual void resignKey() = 0;
    // Whether the panel may take keyboard focus at all.
    virtual void setAllowsKeyWindow(bool allows) = 0;
    // The screen the panel is on, when it is on one.
    virtual std::optional<boundary::SurfaceScreenRecord> screen() const = 0;
    // The view whose shape is the surface's contour.
    virtual SurfaceMaskHost& maskHost() = 0;
    // A key is held down while the panel has the keyboard (a key whose
    // release it never saw stops counting after a few seconds).
    virtual bool hasActiveKeyPress() { return false; }
    // An input method composes text in a field of the panel.
    virtual bool inputMethodComposing() const { return false; }
    // A text field or area of the panel has the keyboard.
    virtual bool textEntryFocused() const { return false; }
    // Leaves no view of the panel with the keyboard focus.
    virtual void clearFocusedView() {}
    // Where a drop zone of the views lies now, in the panel's view (the
    // mask's coordinates, top-left origin); nothing while it is not shown.
    enum class DropZone { tray, avatar };
    virtual std::optional<QRectF> dropZone(DropZone zone) const {
        (void)zone;
        return std::nullopt;
    }
};

// The displays, the pointer, the system's motion setting and whether the
// application is in a modal state.
class SurfaceDisplayEnvironment {
public:
    virtual ~SurfaceDisplayEnvironment() = default;

    virtual std::vector<boundary::SurfaceScreenRecord> screens() const = 0;
    virtual std::optional<boundary::SurfaceScreenRecord> mainScreen() const = 0;
    virtual boundary::SurfaceDisplayPoint mouseLocation() const = 0;
    // A mouse button is held (a drag may be in progress).
    virtual bool mouseButtonPressed() const { return false; }
    // A window of the application is modal.
    virtual bool applicationHasModalWindow() const { return false; }
    // A save or open dialog the application asked for is shown.
    virtual bool savePanelVisible() const { return false; }
    // The desktop asks applications to reduce motion.
    virtual bool reducesMotion() const = 0;
};

} // namespace tessory::app
