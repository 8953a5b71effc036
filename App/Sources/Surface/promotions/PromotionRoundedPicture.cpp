/*
 * Draws a still picture, or the newest video frame, through a smoothed rounded clip. The setters
 * and takeFrame store state and lead to a repaint; painting() then copies the image and a
 * PromotionRoundedLook into a closure, and paintPromotionRoundedPicture draws from those copies
 * alone. Placement comes from promotionPictureRect, whose empty rectangle means there is nothing
 * to draw.
 */
#include "Surface/promotions/PromotionRoundedPicture.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

// The picture of a "file:" or "qrc:" location; null when none can be read.
QImage promotionPictureAt(const QUrl& source) {
    if (source.isEmpty()) return {};
    // QImage opens compiled resources under a ":" prefix, so "qrc:/a/b.png" becomes ":/a/b.png".
    // Any other scheme that is not a local file leaves the path empty and loads nothing.
    const QString path = source.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + source.path()
                         : source.isLocalFile()                  ? source.toLocalFile()
                                                                 : QString();
    if (path.isEmpty()) return {};
    QImage picture(path);
    return picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QRectF promotionPictureRect(QSizeF picture, const PromotionRoundedLook& look) {
    if (picture.isEmpty() || look.size.isEmpty()) return {};
    // A 200x100 picture in a 100x100 item becomes 100x50 at (0, 25) when fitted, and 200x100 at
    // (-50, 0) when cropped.
    const QSizeF drawn = picture.scaled(look.size, look.crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return {(look.size.width() - drawn.width()) / 2 + look.offsetX, (look.size.height() - drawn.height()) / 2,
            drawn.width(), drawn.height()};
}

void paintPromotionRoundedPicture(QPainter& painter, const QImage& picture, const PromotionRoundedLook& look) {
    const QRectF drawn = promotionPictureRect(QSizeF(picture.size()), look);
    if (drawn.isEmpty() || look.opacity <= 0) return;
    // A cropped picture keeps to the item; a fitted one is rounded where it is drawn.
    const QRectF window = look.crop ? QRectF(QPointF(0, 0), look.size) : drawn.translated(-look.offsetX, 0);
    // The upper bound cannot fall below zero, as std::clamp requires, because an empty item or
    // picture has already returned. A radius of 40 on a 100x50 window becomes 25.
    const double radius = std::clamp(look.radius, 0.0, std::min(window.width(), window.height()) / 2);
    QPainterPath rounded;
    // The clip leaves the offset out in both modes, so the picture slides under a resting shape:
    // fitted to 100 wide with an offset of 30, it covers x 30 to 130 and is cut at 100.
    rounded.addRoundedRect(window, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setClipPath(rounded);
    // setOpacity replaces the painter's value, so the opacity already set there is multiplied in.
    painter.setOpacity(painter.opacity() * std::min(look.opacity, 1.0));
    painter.drawImage(drawn, picture);
    painter.restore();
}

PromotionRoundedPictureItem::PromotionRoundedPictureItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setEnabled(false);
    // Covers the setters that emit lookChanged; setSource and takeFrame do not emit it and call
    // update() themselves.
    connect(this, &PromotionRoundedPictureItem::lookChanged, this, [this] { update(); });
}

void PromotionRoundedPictureItem::setSource(const QUrl& source) {
    if (source == source_) return;
    source_ = source;
    picture_ = promotionPictureAt(source);
    const int status = source.isEmpty() ? 0 : picture_.isNull() ? 3 : 1;
    emit sourceChanged();
    // Going from one readable picture to another keeps status at 1, so only sourceChanged is
    // emitted.
    if (status != status_) {
        status_ = status;
        emit statusChanged();
    }
    update();
}

void PromotionRoundedPictureItem::setRadius(double radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit lookChanged();
}

QString PromotionRoundedPictureItem::fillMode() const { return crop_ ? QStringLiteral("crop") : QStringLiteral("fit"); }

void PromotionRoundedPictureItem::setFillMode(const QString& mode) {
    const bool crop = mode == QLatin1String("crop");
    if (crop == crop_) return;
    crop_ = crop;
    emit lookChanged();
}

void PromotionRoundedPictureItem::setOffsetX(double offset) {
    if (offset == offsetX_) return;
    offsetX_ = offset;
    emit lookChanged();
}

void PromotionRoundedPictureItem::setPictureOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    emit lookChanged();
}

void PromotionRoundedPictureItem::setShowsVideo(bool shows) {
    if (shows == showsVideo_) return;
    showsVideo_ = shows;
    // Without this, showing video again would paint the last frame of the earlier playback until a
    // new one came.
    if (!shows) frame_ = {};
    emit lookChanged();
}

QVideoSink* PromotionRoundedPictureItem::videoSink() {
    // Made on the first request and then reused, so a player keeps feeding the same sink; the item
    // is its parent and deletes it.
    if (!sink_) {
        sink_ = new QVideoSink(this);
        connect(sink_, &QVideoSink::videoFrameChanged, this, &PromotionRoundedPictureItem::takeFrame);
    }
    return sink_;
}

void PromotionRoundedPictureItem::takeFrame(const QVideoFrame& frame) {
    if (!showsVideo_ || !frame.isValid()) return;
    const QImage image = frame.toImage();
    // A frame that cannot be converted leaves the previous one in place.
    if (image.isNull()) return;
    frame_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    update();
}

SurfaceDirectPaintedItem::Painting PromotionRoundedPictureItem::painting() const {
    const QImage picture = showsVideo_ && !frame_.isNull() ? frame_ : picture_;
    if (picture.isNull()) return {};
    const PromotionRoundedLook look{QSizeF(width(), height()), radius_, crop_, offsetX_, opacity_};
    // Captured by value, so later changes to the item do not reach a painting already handed out;
    // copying a QImage shares its pixels.
    return [picture, look](QPainter& painter) { paintPromotionRoundedPicture(painter, picture, look); };
}

void PromotionRoundedPictureItem::registerType() {
    qmlRegisterType<PromotionRoundedPictureItem>("Tessory.Shell", 1, 0, "PromotionRoundedPicture");
}

} // namespace tessory::app
