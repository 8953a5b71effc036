#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "Surface/panel/ShellRulesQml.hpp"

#include "Surface/panel/SurfaceShellShape.hpp"

#include <QPainter>
#include <QtQml/qqml.h>

namespace tessory::app {

SurfaceShellShapeItem::SurfaceShellShapeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &SurfaceShellShapeItem::shapeChanged, this, [this] { update(); });
}

void SurfaceShellShapeItem::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const SurfaceShellShape shape{cornerRadius_, QSizeF(0, launcherHeight_)};
    painter->fillPath(shape.path(boundingRect()), color_);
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

void SurfaceShellShapeItem::registerType() {
    qmlRegisterType<SurfaceShellShapeItem>("Tessory.Shell", 1, 0, "SurfaceShellShape");
    ShellRulesQml::registerType();
}

} // namespace tessory::app
