#pragma once
// The outline of the surface: a body whose top edge runs the full width and
// whose shoulders curve inward, with rounded bottom corners, and an optional
// launcher tab centred below the body. The same outline is drawn by the views
// and used as the panel window's shape, so what is drawn is exactly what takes
// presses. Coordinates are the view's: origin top left, y downward.
// Pure functions; any thread.

#include "Surface/panel/SurfaceContourSpring.hpp"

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

struct SurfaceContour {
    QPainterPath path;
    // The launcher tab: part of `path` when the contour rests; while it moves
    // the tab is not drawn but still counts for presses.
    std::optional<QRectF> launcherRect;
    // The surface's rectangle (body and launcher band).
    QRectF shellRect;
};

// The contour of a contour vector in a host of the given width: the shell
// centred at the host's middle plus the vector's centre offset, hanging from
// y = 0. `resting` adds the launcher tab to the drawn path; a moving contour
// clamps its inputs (each side at least 1, the rest at least 0).
SurfaceContour surfaceContour(double hostWidth, const SurfaceContourVector& position, bool resting);

} // namespace tessory::app
