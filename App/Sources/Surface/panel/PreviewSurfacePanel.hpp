#pragma once
// The one floating panel of the surface on the xcb platform: a frameless Qt
// Quick window that stays above other windows, has no taskbar entry, is placed
// by the application itself (the window manager does not move it out of the
// top band), and never takes focus unless the stage's policy allows it and a
// click asks for it.
//
// It is the first filter of the surface's events: a left press is admitted
// only where it lies on the visible contour (elsewhere it is dropped, and its
// release forms no click); after the views have seen an admitted press and its
// release, a single or double click (not a triple) becomes a click candidate
// for the coordinator. The window's shape is the contour, so what is drawn is
// what takes presses. It keeps the keys held while it has the keyboard (a
// pointer exit waits for them), runs the Escape chain before any view sees
// the key (a module drag's Escape, the quit confirmation, an input method's
// composition, the surface's own presentations, the account card) and offers
// a plain Space to the focused expand control.
//
// The coordinator places the panel on the placement envelope and speaks in
// its coordinates (frame, mask bounds, contour, view points); the platform
// window covers only the part of it that SurfacePanelWindowFit asks for, and
// the views' root keeps the envelope's size, shifted so that everything stays
// where the envelope puts it. GUI thread only; the coordinator owns the panel.

#include "Surface/contour/PreviewSurfacePanelHandle.hpp"
#include "Surface/panel/SurfaceFrameIncubation.hpp"
#include "Surface/panel/SurfacePanelInput.hpp"

#include "TessoryPlatform/runtime/Scheduler.hpp"

#include <QKeyEvent>
#include <QPainterPath>
#include <QQuickView>

#include <functional>

namespace tessory::app {

class PreviewPanelCoordinator;
class PanelModel;

class PreviewSurfacePanel final : public QQuickView, public PreviewSurfacePanelHandle, public SurfaceMaskHost {
    Q_OBJECT
    // The outline is on its way: the contour still morphs, or the window
    // has yet to take the frame of a contour that moved (it shrinks a while
    // after the contour rests). Until then the panel's points may still move
    // on the screen, and a press the display server placed against the
    // window's frame from before reaches the views after the window moved.
    Q_PROPERTY(bool outlineMoving READ outlineMoving)

public:
    static constexpr const char* kIdentifier = "TessoryNextPreview";
    static constexpr const char* kFallbackTitle = "Tessory Preview";

    // The panel's title, which is also its accessible name (a window's name
    // on AT-SPI): the application's display name when one was given (it
    // stands for the bundle's display name), otherwise "Tessory Preview".
    static QString title(const std::optional<QString>& displayName);
    // The display name the application was given, if any (Qt answers the
    // application name when none was set, which is no display name), else
    // the build's configured display name.
    static std::optional<QString> applicationDisplayName();

    PreviewSurfacePanel(PreviewPanelCoordinator& coordinator, PanelModel& panelModel);
    ~PreviewSurfacePanel() override;

    // PreviewSurfacePanelHandle
    boundary::SurfaceDisplayRect frame() const override;
    void setFrame(const boundary::SurfaceDisplayRect& frame) override;
    bool isVisible() const override;
    void orderFront() override;
    void orderOut() override;
    bool isKeyWindow() const override;
    void makeKey() override;
    void resignKey() override;
    void setAllowsKeyWindow(bool allows) override;
    std::optional<boundary::SurfaceScreenRecord> screen() const override;
    SurfaceMaskHost& maskHost() override { return *this; }
    bool hasActiveKeyPress() override;
    bool inputMethodComposing() const override { return composing_; }
    bool textEntryFocused() const override;
    void clearFocusedView() override;
    std::optional<QRectF> dropZone(DropZone zone) const override;

    // SurfaceMaskHost
    QSizeF maskBounds() const override;
    void applyContour(const SurfaceContour& contour) override;
    void morphTowards(const QRectF& targetBounds) override;

    bool outlineMoving() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The window's part of the envelope for the contour now; `settled`: the
    // contour stopped moving, so the window may shrink. True when it moved.
    bool fitWindow(bool settled);
    // The contour as the window's shape, in the window's coordinates.
    void applyMask();
    // The views' root: the envelope's size, at the envelope's origin.
    void placeRoot();
    // The window's top left on the screen, as the panel placed it last.
    QPoint windowOrigin() const;
    // From the window's coordinates to the envelope's.
    QPointF toEnvelope(QPointF point) const { return point + QPointF(windowRect_.topLeft()); }
    double uptime() const;
    // The Escape chain and Space on the shell; true when the key was taken.
    bool keyPressed(QKeyEvent& key);

    PreviewPanelCoordinator& coordinator_;
    // In Qt's screen space; empty until the coordinator places the panel.
    QRect envelope_;
    // The window's part of the envelope, in the envelope's coordinates.
    QRect windowRect_;
    QRectF contourBounds_;
    // Where the running morph goes; empty once the contour settled.
    QRectF morphBounds_;
    QPainterPath contourPath_;
    platform::TimerHandle settle_;
    bool allowsKeyWindow_ = false;
    bool shellMouseDownWasAdmitted_ = false;
    int clickCount_ = 0;
    SurfaceClickCounter clicks_;
    SurfacePanelKeyRecord keys_;
    // An input method's composition is open in a field of the panel.
    bool composing_ = false;
    // Makes the expanded content in slices between the morph's frames.
    SurfaceFrameIncubation incubation_{*engine(), *this};
};

} // namespace tessory::app
