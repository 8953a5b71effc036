#pragma once
// A QML item drawn with QPainter, like QQuickPaintedItem, but without its
// intermediate image under Qt Quick's software renderer: there the painting
// goes straight into the window's backing store, inside the renderer's own
// clip, so an item whose size changes at every frame of a morph costs one
// pass over its pixels instead of allocating, clearing, painting and then
// blending an image of its whole size. Under a GPU renderer the painting goes
// into an image that becomes the item's texture.
//
// A subclass answers `painting()`: what to draw at the item's current size,
// as a function holding copies of the values it needs (the software renderer
// may call it after the item changed again, and runs it on a thread of the
// global thread pool while its own thread waits): shapes, gradients and
// QImages, no text or QPixmap. Call update() whenever what it draws changes.
// GUI thread only.

#include <QQuickItem>

#include <functional>

class QPainter;

namespace tessory::app {

class SurfaceDirectPaintedItem : public QQuickItem {
    Q_OBJECT

public:
    // Paints in item coordinates, from (0, 0) to the item's size.
    using Painting = std::function<void(QPainter&)>;

    explicit SurfaceDirectPaintedItem(QQuickItem* parent = nullptr);

protected:
    virtual Painting painting() const = 0;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
};

} // namespace tessory::app
