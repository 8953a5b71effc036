/*
 * Renders one layer of the stage, the ground or the dots, into an image and draws that image in
 * the item. A changed property emits lookChanged, which asks for a repaint; painting() then builds
 * a PromotionStageLook and asks the process-wide keeper for its picture, handing it
 * paintPromotionStage as the way to make one. The look is therefore the key as well as the drawing
 * instructions, and whatever affects the pixels has to be part of it.
 */
#include "Surface/promotions/PromotionStagePicture.hpp"

#include "Surface/paint/KeptPictures.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

using Part = PromotionStageLook::Part;

void paintGround(QPainter& painter, const PromotionStageLook& look) {
    const double w = look.size.width(), h = look.size.height();
    const double r = std::clamp(std::min({look.cornerRadius, w / 2, h / 2}), 0.0, w);
    // The gradient runs along (h, -w), at right angles to the top-left to bottom-right diagonal,
    // and reach stretches it until the top-right corner gets exactly `to`. For 200x100, reach is
    // 0.8 and the end point is (80, -60); the top-left and bottom-right corners both get the
    // halfway colour.
    const double reach = 2 * w * h / (w * w + h * h);
    QLinearGradient ground(0, h, h * reach, h - w * reach);
    ground.setColorAt(0, look.from);
    ground.setColorAt(1, look.to);
    // Beside the message the trailing corners are the card's; under it the
    // bottom ones.
    const double topRight = look.wide ? r : 0, bottomRight = r, bottomLeft = look.wide ? 0 : r;
    QPainterPath path;
    // Clockwise from the top-left corner, which is square in both arrangements. A corner with
    // radius 0 needs no arc, since the line before it already ends in the corner.
    path.moveTo(0, 0);
    path.lineTo(w - topRight, 0);
    if (topRight > 0) path.arcTo(QRectF(w - 2 * topRight, 0, 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(w, h - bottomRight);
    if (bottomRight > 0)
        path.arcTo(QRectF(w - 2 * bottomRight, h - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0, -90);
    path.lineTo(bottomLeft, h);
    if (bottomLeft > 0) path.arcTo(QRectF(0, h - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.closeSubpath();
    painter.fillPath(path, ground);
}

void paintDots(QPainter& painter, const PromotionStageLook& look) {
    // One path of every dot, filled once.
    QPainterPath dots;
    // A 40x30 stage gets four dots, at x 10 and 25 and y 8 and 23.
    for (int y = 8; y < look.size.height(); y += 15)
        for (int x = 10; x < look.size.width(); x += 15) dots.addEllipse(QRectF(x, y, 1, 1));
    painter.fillPath(dots, QColor::fromRgbF(1, 1, 1, 0.17f));
}

KeptPictures<PromotionStageLook>& keptPictures() {
    // Built on first use and shared by all stage items, so picturesPainted() counts for the
    // process and not for one item.
    static KeptPictures<PromotionStageLook> pictures(8, "promotion stages");
    return pictures;
}

} // namespace

QImage paintPromotionStage(const PromotionStageLook& look) {
    if (look.size.isEmpty()) return {};
    QImage picture(look.size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; the area outside the rounded corners and between
    // the dots must be cleared to stay see-through.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    if (look.part == Part::ground)
        paintGround(painter, look);
    else
        paintDots(painter, look);
    return picture;
}

PromotionStagePictureItem::PromotionStagePictureItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setEnabled(false);
    connect(this, &PromotionStagePictureItem::lookChanged, this, [this] { update(); });
}

QString PromotionStagePictureItem::part() const {
    return part_ == Part::ground ? QStringLiteral("ground") : QStringLiteral("dots");
}

void PromotionStagePictureItem::setPart(const QString& part) {
    // Any name other than "dots" selects the ground.
    const Part next = part == QLatin1String("dots") ? Part::dots : Part::ground;
    if (next == part_) return;
    part_ = next;
    emit lookChanged();
}

void PromotionStagePictureItem::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    emit lookChanged();
}

void PromotionStagePictureItem::setWide(bool wide) {
    if (wide == wide_) return;
    wide_ = wide;
    emit lookChanged();
}

void PromotionStagePictureItem::setFrom(const QColor& color) {
    if (color == from_) return;
    from_ = color;
    emit lookChanged();
}

void PromotionStagePictureItem::setTo(const QColor& color) {
    if (color == to_) return;
    to_ = color;
    emit lookChanged();
}

SurfaceDirectPaintedItem::Painting PromotionStagePictureItem::painting() const {
    // Rounded up so that a fractional item is fully covered: 100.4 wide gives a 101 pixel picture.
    const QSize size(static_cast<int>(std::ceil(width())), static_cast<int>(std::ceil(height())));
    if (size.isEmpty()) return {};
    PromotionStageLook look{part_, size, cornerRadius_, wide_, from_, to_};
    // The dots do not depend on the ground's look.
    if (part_ == Part::dots) {
        // Looks are compared field by field, so without these resets a colour or radius change
        // would ask for another copy of the same dots.
        look.cornerRadius = 0;
        look.wide = false;
        look.from = look.to = QColor();
    }
    const QImage picture = keptPictures().pictureFor(look, paintPromotionStage);
    // The closure holds its own reference to the pixels, so it does not depend on how long the
    // keeper holds the picture.
    return [picture](QPainter& painter) { painter.drawImage(QPointF(0, 0), picture); };
}

int PromotionStagePictureItem::picturesPainted() noexcept { return keptPictures().painted(); }

void PromotionStagePictureItem::registerType() {
    qmlRegisterType<PromotionStagePictureItem>("Tessory.Shell", 1, 0, "PromotionStagePicture");
}

} // namespace tessory::app
