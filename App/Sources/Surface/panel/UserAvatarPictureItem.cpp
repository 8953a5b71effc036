/*
 * Paints an image, cropped to fill and clipped to a circle, in the largest centred square the item
 * can hold; a new image triggers a repaint.
 */
#include "Surface/panel/UserAvatarPictureItem.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QtQml/qqml.h>

#include <algorithm>

namespace tessory::app {

UserAvatarPictureItem::UserAvatarPictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void UserAvatarPictureItem::setImage(const QImage& image) {
    // The key identifies the image data, not its look: a shared copy is skipped, while equal
    // pixels loaded a second time count as new.
    if (image.cacheKey() == image_.cacheKey()) return;
    image_ = image;
    emit imageChanged();
    update();
}

void UserAvatarPictureItem::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    // A null image has zero width and height, so this also guards the divisions below.
    if (image_.isNull() || side <= 0) return;
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    // Fill the square: the image's shorter side spans it, the longer is cropped evenly.
    const double scale = std::max(side / image_.width(), side / image_.height());
    const QSizeF drawn(image_.width() * scale, image_.height() * scale);
    const QRectF target(square.center().x() - drawn.width() / 2, square.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    QPainterPath circle;
    circle.addEllipse(square);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(circle);
    painter->drawImage(target, image_);
}

void UserAvatarPictureItem::registerType() {
    qmlRegisterType<UserAvatarPictureItem>("Tessory.Shell", 1, 0, "UserAvatarPicture");
}

} // namespace tessory::app
