#pragma once
// How much of the placement envelope the panel's window covers. The
// envelope (nearly the whole screen) is where the surface may be drawn; a
// window that always covered it would keep a backing store of the whole
// screen (8 MB at 1920 x 1080) while the surface shows far less of it. So in
// every stage the window covers only the contour, with a margin for the
// spring's overshoot, centred on the envelope's centre line and hanging from
// its top edge. Nothing outside the contour is drawn or takes input (the
// window's shape is the contour): a file drag is offered to the window only
// over the contour, a press held on it keeps the pointer's motion wherever
// it goes, and the launcher's funnel below the open surface is judged from
// the pointer's place on the screen, not from the window's events.
//
// The bounds are the contour on screen and, while a morph runs, the contour
// it moves to, so a morph grows the window once, at its start. The window
// grows at once when the contour needs more than it covers, and shrinks only
// once the contour has settled, so a morph resizes it at most once each way.
// Pure values in the envelope's own coordinates (origin at its top left, y
// downward, whole pixels).

#include <QRect>
#include <QRectF>
#include <QSize>

namespace tessory::app {

struct SurfacePanelWindowFit {
    static constexpr int kMargin = 16;

    // The window the contour's bounds need now.
    static QRect needed(QSize envelope, const QRectF& contourBounds);
    // The window to take: `current` while it holds what is needed (and the
    // contour still moves), else what is needed.
    static QRect next(const QRect& current, const QRect& needed, bool settled);
};

} // namespace tessory::app
