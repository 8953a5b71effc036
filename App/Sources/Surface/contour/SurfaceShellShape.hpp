#pragma once
// The outline of the surface: a body whose top edge runs the full width and
// whose shoulders curve inward, with rounded bottom corners, and an optional
// launcher tab centred below the body. The same outline is drawn by the views
// and used as the panel window's shape, so what is drawn is exactly what takes
// presses. Coordinates are the view's: origin top left, y downward.
// Pure functions; any thread.

#include "Surface/contour/SurfaceContourSpring.hpp"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tessory::app {

struct SurfaceShellShape {
    double cornerRadius = 0;
    QSizeF launcherSize;

    // The body in `rect`; the band of the launcher's height at the bottom of
    // `rect` stays empty (the launcher width is not used here).
    QPainterPath path(const QRectF& rect) const;
    // How far the body's sides stand inside `rect` below the top edge's
    // curve (the shoulder): what a view drawn beside a side keeps clear of.
    double shoulder(const QRectF& rect) const;
};

// The radius of the launcher tab's lower corners: the dock that fills the
// tab draws its own ground with it.
inline constexpr double launcherTabRadius = 16;

// The resting launcher tab as the window shows it: `tab` with its upper edge
// square on the body and its lower corners rounded as the dock's ground is. A
// window with no compositor behind it cannot leave the tab's square corners
// see-through, so they are cut from what it shows instead.
QPainterPath launcherTabOutline(const QRectF& tab);

struct SurfaceContour {
    QPainterPath path;
    // The launcher tab: part of `path` when the contour rests; while it moves
    // the tab is not drawn but still counts for presses.
    std::optional<QRectF> launcherRect;
    // The surface's rectangle (body and launcher band).
    QRectF shellRect;
    // What the window shows: `path` with a resting tab's lower corners
    // rounded (`launcherTabOutline`).
    QPainterPath shown;
};

// The contour of a contour vector in a host of the given width: the shell
// centred at the host's middle plus the vector's centre offset, hanging from
// y = 0. `resting` adds the launcher tab to the drawn path; a moving contour
// clamps its inputs (each side at least 1, the rest at least 0).
SurfaceContour surfaceContour(double hostWidth, const SurfaceContourVector& position, bool resting);

} // namespace tessory::app
