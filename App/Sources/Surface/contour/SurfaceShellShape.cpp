/*
 * Builds the surface's outline from a contour vector. surfaceContour places the rectangle,
 * SurfaceShellShape draws the body above the launcher band, and the tab goes into that band when
 * the contour rests. Both limit the launcher's height to half the rectangle in the same way, so
 * the tab's top meets the body's bottom edge; a change to one limit needs the same change in the
 * other.
 */
#include "Surface/contour/SurfaceShellShape.hpp"

#include <algorithm>

namespace tessory::app {

// The smallest of a quarter of the body's height, a quarter of the width and 12: a body 200 by 32
// without a launcher gives min(8, 50, 12) = 8.
double SurfaceShellShape::shoulder(const QRectF& rect) const {
    const double launcher = std::max(0.0, std::min(rect.height() / 2, launcherSize.height()));
    return std::max(0.0, std::min({(rect.height() - launcher) / 4, rect.width() / 4, 12.0}));
}

QPainterPath SurfaceShellShape::path(const QRectF& rect) const {
    const double minX = rect.left();
    const double maxX = rect.right();
    const double minY = rect.top();
    const double launcher = std::max(0.0, std::min(rect.height() / 2, launcherSize.height()));
    const double bottom = rect.bottom() - launcher;
    const double shoulder = this->shoulder(rect);
    // The radius gets only what the shoulder leaves of the height and half the width, so the
    // curves cannot cross: 200 by 32 with shoulder 8 allows at most min(24, 92) = 24.
    const double radius = std::max(0.0,
                                   std::min({rect.height() - launcher - shoulder, (rect.width() - 2 * shoulder) / 2,
                                             std::max(cornerRadius, 0.0)}));
    QPainterPath path;
    path.moveTo(minX, minY);
    path.lineTo(maxX, minY);
    path.quadTo(maxX - shoulder, minY, maxX - shoulder, minY + shoulder);
    path.lineTo(maxX - shoulder, bottom - radius);
    path.quadTo(maxX - shoulder, bottom, maxX - shoulder - radius, bottom);
    path.lineTo(minX + shoulder + radius, bottom);
    path.quadTo(minX + shoulder, bottom, minX + shoulder, bottom - radius);
    path.lineTo(minX + shoulder, minY + shoulder);
    path.quadTo(minX + shoulder, minY, minX, minY);
    path.closeSubpath();
    return path;
}

QPainterPath launcherTabOutline(const QRectF& tab) {
    QPainterPath outline;
    if (tab.isEmpty()) return outline;
    const double radius = std::min({launcherTabRadius, tab.width() / 2, tab.height()});
    const double minX = tab.left();
    const double maxX = tab.right();
    const double bottom = tab.bottom();
    outline.moveTo(minX, tab.top());
    outline.lineTo(maxX, tab.top());
    outline.lineTo(maxX, bottom - radius);
    // Qt counts angles counter-clockwise from three o'clock, so the negative sweep runs clockwise
    // from the right side to the bottom, the direction the outline already takes.
    outline.arcTo(QRectF(maxX - 2 * radius, bottom - 2 * radius, 2 * radius, 2 * radius), 0, -90);
    outline.lineTo(minX + radius, bottom);
    outline.arcTo(QRectF(minX, bottom - 2 * radius, 2 * radius, 2 * radius), 270, -90);
    outline.closeSubpath();
    return outline;
}

SurfaceContour surfaceContour(double hostWidth, const SurfaceContourVector& position, bool resting) {
    double width = position[0];
    double height = position[1];
    double corner = position[2];
    double launcherWidth = position[4];
    double launcherHeight = position[5];
    if (!resting) {
        width = std::max(width, 1.0);
        height = std::max(height, 1.0);
        corner = std::max(corner, 0.0);
        launcherWidth = std::max(launcherWidth, 0.0);
        launcherHeight = std::max(launcherHeight, 0.0);
    }
    SurfaceContour contour;
    contour.shellRect = QRectF(position[3] + hostWidth / 2 - width / 2, 0, width, height);
    const SurfaceShellShape shape{corner, QSizeF(launcherWidth, launcherHeight)};
    contour.path = shape.path(contour.shellRect);
    // Copied before the tab is added, because path takes the tab's full rectangle for presses and
    // shown takes the rounded one.
    contour.shown = contour.path;
    const double tabWidth = std::max(0.0, std::min(contour.shellRect.width(), launcherWidth));
    const double tabHeight = std::max(0.0, std::min(contour.shellRect.height() * 0.5, launcherHeight));
    if (tabWidth > 0 && tabHeight > 0) {
        const QRectF tab(contour.shellRect.center().x() - tabWidth / 2, contour.shellRect.bottom() - tabHeight,
                         tabWidth, tabHeight);
        contour.launcherRect = tab;
        if (resting) {
            contour.path.addRect(tab);
            contour.shown.addPath(launcherTabOutline(tab));
        }
    }
    contour.path.setFillRule(Qt::WindingFill);
    contour.shown.setFillRule(Qt::WindingFill);
    return contour;
}

} // namespace tessory::app
