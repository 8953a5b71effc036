#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "Surface/panel/PanelContentRetention.hpp"
#include "Surface/panel/ShellRulesQml.hpp"

#include "Surface/panel/SurfaceShellShape.hpp"
#include "Surface/updates/ProductUpdateGlow.hpp"

#include <QPainter>
#include <QtQml/qqml.h>

namespace tessory::app {

SurfaceShellShapeItem::SurfaceShellShapeItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {
    connect(this, &SurfaceShellShapeItem::shapeChanged, this, [this] { update(); });
}

SurfaceDirectPaintedItem::Painting SurfaceShellShapeItem::painting() const {
    return [shape = SurfaceShellShape{cornerRadius_, QSizeF(0, launcherHeight_)}, bounds = boundingRect(),
            color = color_, rim = rimColor_](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = shape.path(bounds);
        painter.fillPath(path, color);
        if (rim.alpha() == 0) return;
        // 1.5 points inside the outline: a 3-point line clipped to the shape.
        painter.setClipPath(path, Qt::IntersectClip);
        painter.strokePath(path, QPen(rim, 3));
    };
}

void SurfaceShellShapeItem::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    emit shapeChanged();
}

void SurfaceShellShapeItem::setLauncherHeight(double height) {
    if (height == launcherHeight_) return;
    launcherHeight_ = height;
    emit shapeChanged();
}

void SurfaceShellShapeItem::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit shapeChanged();
}

void SurfaceShellShapeItem::setRimColor(const QColor& color) {
    if (color == rimColor_) return;
    rimColor_ = color;
    emit shapeChanged();
}

void SurfaceShellShapeItem::registerType() {
    qmlRegisterType<SurfaceShellShapeItem>("Tessory.Shell", 1, 0, "SurfaceShellShape");
    ShellRulesQml::registerType();
    PanelContentRetentionQml::registerType();
    ProductUpdateGlowItem::registerType();
}

} // namespace tessory::app
