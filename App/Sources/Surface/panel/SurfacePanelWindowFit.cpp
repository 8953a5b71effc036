#include "Surface/panel/SurfacePanelWindowFit.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

QRect SurfacePanelWindowFit::needed(QSize envelope, const QRectF& contourBounds) {
    if (envelope.isEmpty()) return QRect(QPoint(0, 0), envelope);
    // An empty contour (hidden) still keeps a window of one margin.
    const double centre = envelope.width() / 2.0;
    double halfWidth = kMargin;
    double bottom = kMargin;
    if (contourBounds.isValid() && !contourBounds.isEmpty()) {
        halfWidth = std::max({halfWidth, centre - contourBounds.left() + kMargin, contourBounds.right() - centre + kMargin});
        bottom = std::max(bottom, contourBounds.bottom() + kMargin);
    }
    // Whole pixels, symmetric about the centre line, within the envelope.
    const int width = std::min(envelope.width(), 2 * static_cast<int>(std::ceil(halfWidth)));
    const int height = std::min(envelope.height(), static_cast<int>(std::ceil(bottom)));
    const int left = (envelope.width() - width) / 2;
    return QRect(left, 0, width, height);
}

QRect SurfacePanelWindowFit::next(const QRect& current, const QRect& needed, bool settled) {
    if (settled || current.isEmpty() || !current.contains(needed)) return needed;
    return current;
}

} // namespace tessory::app
