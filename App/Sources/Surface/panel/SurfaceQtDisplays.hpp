#pragma once
// The one place where Qt's screens meet the surface's model: Qt measures from
// the top left of the virtual desktop with y downward, the model from the
// bottom left of the primary screen with y upward. Every frame, point and
// screen crosses here.
//
// The conversion functions are pure; SurfaceQtDisplayEnvironment reads the
// live screens and the pointer and must be used on the GUI thread.

#include "Surface/contour/PreviewSurfacePanelHandle.hpp"

#include <QPointF>
#include <QRectF>

class QScreen;

namespace tessory::app {

struct SurfaceQtCoordinateSpace {
    // The bottom edge of the primary screen in Qt's coordinates (y + height).
    double primaryBottom = 0;

    boundary::SurfaceDisplayRect toSurface(const QRectF& rect) const noexcept {
        return {rect.x(), primaryBottom - (rect.y() + rect.height()), rect.width(), rect.height()};
    }
    QRectF toQt(const boundary::SurfaceDisplayRect& rect) const noexcept {
        return QRectF(rect.x, primaryBottom - (rect.y + rect.height), rect.width, rect.height);
    }
    boundary::SurfaceDisplayPoint toSurface(const QPointF& point) const noexcept {
        return {point.x(), primaryBottom - point.y()};
    }

    // The space of the running application's primary screen.
    static SurfaceQtCoordinateSpace current();
};

// A screen as the surface sees it. Screens are numbered by their position in
// Qt's list, from 1; the name is the output's name.
boundary::SurfaceScreenRecord surfaceScreenRecord(const QScreen& screen, std::uint32_t number,
                                                  const SurfaceQtCoordinateSpace& space);
std::optional<boundary::SurfaceScreenRecord> surfaceScreenRecord(const QScreen* screen);

class SurfaceQtDisplayEnvironment final : public SurfaceDisplayEnvironment {
public:
    std::vector<boundary::SurfaceScreenRecord> screens() const override;
    std::optional<boundary::SurfaceScreenRecord> mainScreen() const override;
    boundary::SurfaceDisplayPoint mouseLocation() const override;
    bool mouseButtonPressed() const override;
    bool applicationHasModalWindow() const override;
    // The desktop portal's file chooser waits for the user's answer.
    bool savePanelVisible() const override;
    // Qt on X11 offers no reduce-motion setting; the product's animation
    // preference is the user's way to ask for it.
    bool reducesMotion() const override { return false; }
};

} // namespace tessory::app
