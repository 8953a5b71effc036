#pragma once
// How much of the placement envelope the panel's window covers. The
// envelope (nearly the whole screen) is where the surface may be drawn; a
// window that always covered it would keep a backing store of the whole
// screen while only the strip shows. So while the stage is compact (hidden
// or presence) the window covers only the contour, with a margin for the
// spring's overshoot, centred on the envelope's centre line and hanging from
// its top edge; in every other stage it is the whole envelope, as the views'
// drags and the launcher's funnel expect.
//
// The window grows at once when the contour needs more than it covers, and
// shrinks only once the contour has settled, so a morph resizes it at most
// once each way. Pure values in the envelope's own coordinates (origin at its
// top left, y downward, whole pixels).

#include <QRect>
#include <QRectF>
#include <QSize>

namespace tessory::app {

struct SurfacePanelWindowFit {
    static constexpr int kMargin = 16;

    // The window the contour needs now.
    static QRect needed(QSize envelope, const QRectF& contourBounds, bool compactStage);
    // The window to take: `current` while it holds what is needed (and the
    // contour still moves), else what is needed.
    static QRect next(const QRect& current, const QRect& needed, bool settled);
};

} // namespace tessory::app
