/*
 * Paints a QImage as a round picture cropped evenly about its centre, and makes the item known to
 * QML together with two singletons that other views use. A newly set image is stored, announced
 * through imageChanged and drawn by the repaint that update() schedules. Registration runs once,
 * whether the application's start or a page model asks for it first.
 */
#include "UserAccountViews/model/UserAvatarPictureItem.hpp"

#include "UserAccountViews/model/CatalogSymbols.hpp"
#include "UserAccountViews/model/HelpTipRules.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtQml/qqml.h>

#include <algorithm>
#include <mutex>

namespace tessory::app {

UserAvatarPictureItem::UserAvatarPictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void UserAvatarPictureItem::setImage(const QImage& image) {
    // Copies of one QImage share their cache key, so passing the same picture on repeatedly costs
    // nothing. Equal pixels decoded a second time have another key and are painted again.
    if (image.cacheKey() == image_.cacheKey()) return;
    image_ = image;
    emit imageChanged();
    update();
}

void UserAvatarPictureItem::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    if (image_.isNull() || side <= 0) return;
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    // Fill the square: the image's shorter side spans it, the longer is cropped evenly.
    const double scale = std::max(side / image_.width(), side / image_.height());
    // In a 100 by 60 item the square has side 60 and starts at x 20. A 200 by 50 image gets scale
    // 1.2, is drawn 240 by 60 from x -70, and the clip cuts off what lies outside the circle.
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
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterType<UserAvatarPictureItem>("Tessory.UserAvatar", 1, 0, "UserAvatarPicture");
        qmlRegisterSingletonType<CatalogSymbols>("Tessory.UserAvatar", 1, 0, "CatalogSymbols",
                                                 [](QQmlEngine*, QJSEngine*) -> QObject* { return new CatalogSymbols; });
        qmlRegisterSingletonType<HelpTipRules>("Tessory.Help", 1, 0, "HelpTipRules",
                                               [](QQmlEngine*, QJSEngine*) -> QObject* { return new HelpTipRules; });
    });
}

namespace {

// Every program that links the views can load them: the card is also drawn
// inside views that register nothing of their own (the workspace's pages).
void registerAvatarPictureAtStart() { UserAvatarPictureItem::registerType(); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerAvatarPictureAtStart)

} // namespace tessory::app
