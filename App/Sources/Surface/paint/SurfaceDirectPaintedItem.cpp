#include "Surface/paint/SurfaceDirectPaintedItem.hpp"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <exception>

namespace tessory::app {

namespace {

// Qt's raster engine hands every fill of more than about a hundred spans to
// the global thread pool in pieces and waits for them, unless it runs on one
// of the pool's own threads: a thin rim or a card's shadow layers cost dozens
// of hand-offs each, more than their pixels. The painting runs whole on one
// of the pool's threads instead, where each fill runs in place. The render
// thread waits for it, so the painter is never used by two threads at once.
void paintOnThePool(QPainter& painter, const SurfaceDirectPaintedItem::Painting& painting) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr || pool->contains(QThread::currentThread())) {
        painting(painter);
        return;
    }
    QSemaphore done;
    std::exception_ptr failure;
    pool->start([&] {
        try {
            painting(painter);
        } catch (...) {
            failure = std::current_exception();
        }
        done.release();
    });
    done.acquire();
    if (failure) std::rethrow_exception(failure);
}

// Paints into the software renderer's own painter, within the bounds it
// reports (the renderer repaints only what they cover).
class DirectPaintNode final : public QSGRenderNode {
public:
    explicit DirectPaintNode(QQuickWindow* window) : window_(window) {}

    void set(QSizeF size, SurfaceDirectPaintedItem::Painting painting) {
        size_ = size;
        painting_ = std::move(painting);
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override {
        auto* painter = static_cast<QPainter*>(
            window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
        if (painter == nullptr || !painting_) return;
        const QRegion* clip = state->clipRegion();
        // A clip that leaves nothing (an item wholly outside the panel's
        // interior while it morphs) shows nothing: without a clip set the
        // painting would land on the desktop beside the panel.
        if (clip != nullptr && clip->isEmpty()) return;
        painter->save();
        // The clip is in the window's coordinates: set before the transform.
        if (clip != nullptr) painter->setClipRegion(*clip, Qt::ReplaceClip);
        painter->setTransform(matrix()->toTransform());
        painter->setOpacity(inheritedOpacity());
        paintOnThePool(*painter, painting_);
        painter->restore();
    }
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return QRectF(QPointF(0, 0), size_); }

private:
    QQuickWindow* window_;
    QSizeF size_;
    SurfaceDirectPaintedItem::Painting painting_;
};

bool softwareRenderer(const QQuickWindow& window) {
    const auto* renderer = window.rendererInterface();
    return renderer != nullptr && renderer->graphicsApi() == QSGRendererInterface::Software;
}

} // namespace

SurfaceDirectPaintedItem::SurfaceDirectPaintedItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void SurfaceDirectPaintedItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) update();
}

QSGNode* SurfaceDirectPaintedItem::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
    const QSizeF size(width(), height());
    auto* quickWindow = window();
    if (quickWindow == nullptr || size.width() <= 0 || size.height() <= 0) {
        delete node;
        return nullptr;
    }
    if (softwareRenderer(*quickWindow)) {
        auto* direct = node != nullptr ? static_cast<DirectPaintNode*>(node) : new DirectPaintNode(quickWindow);
        direct->set(size, painting());
        return direct;
    }
    // A GPU renderer: the painting becomes a texture at the device's scale.
    auto* image = node != nullptr ? static_cast<QSGImageNode*>(node) : quickWindow->createImageNode();
    const qreal scale = quickWindow->effectiveDevicePixelRatio();
    QImage canvas(QSize(static_cast<int>(std::ceil(size.width() * scale)), static_cast<int>(std::ceil(size.height() * scale))),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    if (const auto paint = painting()) {
        QPainter painter(&canvas);
        paint(painter);
    }
    image->setTexture(quickWindow->createTextureFromImage(canvas, QQuickWindow::TextureHasAlphaChannel));
    image->setOwnsTexture(true);
    image->setRect(QRectF(QPointF(0, 0), size));
    return image;
}

} // namespace tessory::app
