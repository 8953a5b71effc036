#include "Surface/updates/ProductUpdateGlow.hpp"

#include "Surface/panel/SurfaceShellShape.hpp"

#include <QConicalGradient>
#include <QPainter>
#include <QtQml/qqml.h>

namespace tessory::app {

std::vector<ProductUpdateGlowStop> productUpdateGlowContourStops(const std::vector<QColor>& colors) {
    std::vector<ProductUpdateGlowStop> stops;
    if (colors.empty()) return stops;
    auto ring = colors;
    ring.push_back(colors.front()); // closes the ring without a seam
    for (std::size_t index = 0; index < ring.size(); ++index) {
        stops.push_back({static_cast<double>(index) / static_cast<double>(ring.size() - 1), ring[index]});
    }
    return stops;
}

std::vector<QColor> productUpdateGlowFallbackColors() { return {QColor(50, 173, 230), QColor(0, 122, 255), Qt::white}; }

ProductUpdateGlowItem::ProductUpdateGlowItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    connect(this, &ProductUpdateGlowItem::shapeChanged, this, [this] { update(); });
}

SurfaceDirectPaintedItem::Painting ProductUpdateGlowItem::painting() const {
    return [shape = SurfaceShellShape{cornerRadius_, QSizeF(0, launcherHeight_)}, bounds = boundingRect()](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = shape.path(bounds);
        // Qt's conical gradient turns counter-clockwise from 3 o'clock: the stops
        // are laid out mirrored so that the colours run clockwise on screen.
        QConicalGradient gradient(bounds.center(), 0);
        for (const auto& stop : productUpdateGlowContourStops(productUpdateGlowFallbackColors())) {
            gradient.setColorAt(1.0 - stop.position, stop.color);
        }
        const QBrush brush(gradient);
        // The opacities below are the glow's own, under the item's.
        const double opacity = painter.opacity();
        // The blurred wide stroke, as widening strokes of falling opacity.
        for (int step = 0; step < 4; ++step) {
            painter.setOpacity(opacity * 0.3 / 4);
            painter.strokePath(path, QPen(brush, 6 + 2 * step, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        painter.setOpacity(opacity * 0.92);
        painter.strokePath(path, QPen(brush, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
}

void ProductUpdateGlowItem::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    emit shapeChanged();
}

void ProductUpdateGlowItem::setLauncherHeight(double height) {
    if (height == launcherHeight_) return;
    launcherHeight_ = height;
    emit shapeChanged();
}

void ProductUpdateGlowItem::registerType() {
    qmlRegisterType<ProductUpdateGlowItem>("Tessory.Shell", 1, 0, "ProductUpdateGlow");
}

} // namespace tessory::app
