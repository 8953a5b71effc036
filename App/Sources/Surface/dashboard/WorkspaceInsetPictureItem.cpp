/*
 * Paints a plate that looks pressed into its background: a faint diagonal gradient with a dark
 * shade along the top left and a light one along the bottom right. The item gathers its size and
 * settings into one value, asks a shared store for the picture made from it, and returns a closure
 * that draws that picture. Setters signal only on a real change, and the signal schedules the
 * repaint.
 */
#include "Surface/dashboard/WorkspaceInsetPictureItem.hpp"

#include "Surface/paint/KeptPictures.hpp"

#include <QImage>
#include <QJSValue>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtQml/qqml.h>

#include <algorithm>
#include <utility>

namespace tessory::app {

namespace {

using Step = WorkspaceInsetPictureItem::Step;

// Everything the picture depends on, and the key it is kept under. The painting functions take no
// other input, so a new setting that affects the pixels must be added here, or plates that differ
// only in it would count as equal.
struct Look {
    // The item's size, and the picture's in whole pixels.
    QSizeF extent;
    QSize size;
    double radius = 0;
    double shadowScale = 0;
    double lightShadeOpacity = 0;
    std::vector<Step> steps;
    bool operator==(const Look&) const = default;
};

// The plate's outline in the box (x, y, w, h): its shape scaled from the
// plate's size to the box, or a rounded rectangle.
QPainterPath outline(const Look& look, double x, double y, double w, double h, double r) {
    QPainterPath path;
    const double width = look.extent.width();
    const double height = look.extent.height();
    // The corner radius matters only on this path; a shape given by steps carries its own corners.
    if (look.steps.empty() || width <= 0 || height <= 0) {
        path.addRoundedRect(QRectF(x, y, w, h), r, r);
        return path;
    }
    const double sx = w / width;
    const double sy = h / height;
    for (std::size_t i = 0; i < look.steps.size(); ++i) {
        const Step& step = look.steps[i];
        // For a plate 100 wide and a box 110 wide starting at -5, the scale is 1.1 and a step at x
        // = 50 lands at -5 + 55 = 50, so the outline grows about its middle.
        const QPointF to(x + step.x * sx, y + step.y * sy);
        // The first step places the pen whatever its `curve` flag says.
        if (i == 0) path.moveTo(to);
        else if (step.curve) path.quadTo(QPointF(x + step.cx * sx, y + step.cy * sy), to);
        else path.lineTo(to);
    }
    path.closeSubpath();
    return path;
}

QPainter& begin(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    return painter;
}

// A shade: the shape in `colour`, less eight copies of it moved by the
// shade's offset, grown from half the blur's spread outside to half inside.
QImage shade(const Look& look, const QColor& colour, double dx, double dy, double blur) {
    QImage layer(look.size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    begin(painter);
    const double width = look.extent.width();
    const double height = look.extent.height();
    painter.fillPath(outline(look, 0, 0, width, height, look.radius), colour);
    // From here on painting erases: only the alpha of what is drawn counts, so the black below
    // leaves no colour behind.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    // Each copy leaves 55% of what it covers, so where all eight overlap 0.55 to the eighth, under
    // 1%, remains, and where fewer reach the shade stays stronger. That makes the soft edge.
    painter.setOpacity(0.45);
    constexpr int steps = 8;
    const double spread = 2 * blur * look.shadowScale;
    for (int i = 0; i < steps; ++i) {
        // With a blur of 6.4 and a shadow scale of 1 the spread is 12.8, and `grow` runs from 5.6
        // down to -5.6 in steps of 1.6.
        const double grow = spread / 2 - (i + 0.5) * spread / steps;
        // The box grows on both sides, hence twice `grow` in its size. The radius follows it but
        // stops at 0 when the copy shrinks by more than the radius.
        painter.fillPath(outline(look, dx * look.shadowScale - grow, dy * look.shadowScale - grow, width + 2 * grow,
                                 height + 2 * grow, std::max(look.radius + grow, 0.0)),
                         QColor(Qt::black));
    }
    return layer;
}

QImage paintPicture(const Look& look) {
    QImage picture(look.size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    begin(painter);
    const double width = look.extent.width();
    const double height = look.extent.height();
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.09f));
    gradient.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, 0.015f));
    gradient.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.02f));
    painter.fillPath(outline(look, 0, 0, width, height, look.radius), gradient);
    // Each shade on its own layer, as it cuts only itself.
    painter.drawImage(0, 0, shade(look, QColor::fromRgbF(0, 0, 0, 0.62f), 3.8, 4.4, 6.4));
    // The negative offset moves the erasing copies up and left, leaving the light rim at the
    // bottom right. An opacity of 0 makes this layer fully transparent.
    painter.drawImage(0, 0, shade(look, QColor::fromRgbF(1, 1, 1, static_cast<float>(look.lightShadeOpacity)), -2.7,
                                  -3.2, 6.1));
    return picture;
}

KeptPictures<Look>& keptPictures() {
    // One store for the whole process, so plates with equal looks can share a picture.
    static KeptPictures<Look> pictures(16, "inset plates");
    return pictures;
}

} // namespace

WorkspaceInsetPictureItem::WorkspaceInsetPictureItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setEnabled(false);
    connect(this, &WorkspaceInsetPictureItem::lookChanged, this, [this] { update(); });
}

void WorkspaceInsetPictureItem::setRadius(double radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit lookChanged();
}

void WorkspaceInsetPictureItem::setShadowScale(double scale) {
    if (scale == shadowScale_) return;
    shadowScale_ = scale;
    emit lookChanged();
}

void WorkspaceInsetPictureItem::setLightShadeOpacity(double opacity) {
    if (opacity == lightShadeOpacity_) return;
    lightShadeOpacity_ = opacity;
    emit lookChanged();
}

void WorkspaceInsetPictureItem::setShape(const QVariant& shape) {
    QVariant value = shape;
    // An array written in QML may arrive wrapped as a QJSValue, which toList would not unpack.
    if (value.canConvert<QJSValue>()) value = value.value<QJSValue>().toVariant();
    std::vector<Step> steps;
    for (const QVariant& entry : value.toList()) {
        // A missing entry reads as 0 or false, so a step with just x and y is a straight line.
        const QVariantMap step = entry.toMap();
        steps.push_back({step.value(QStringLiteral("x")).toDouble(), step.value(QStringLiteral("y")).toDouble(),
                         step.value(QStringLiteral("curve")).toBool(), step.value(QStringLiteral("cx")).toDouble(),
                         step.value(QStringLiteral("cy")).toDouble()});
    }
    // Stored even when the steps turn out equal, so the value last given is kept although no
    // signal follows.
    shapeValue_ = shape;
    if (steps == steps_) return;
    steps_ = std::move(steps);
    emit lookChanged();
}

SurfaceDirectPaintedItem::Painting WorkspaceInsetPictureItem::painting() const {
    const QSizeF extent(width(), height());
    // Rounds to the nearest pixel: 100.4 becomes 100, and a side under half a point becomes 0 and
    // draws nothing.
    const QSize size = extent.toSize();
    if (size.isEmpty() || extent.width() <= 0 || extent.height() <= 0) return {};
    // Fetched while the painting is being prepared, so the closure has nothing left to do but
    // draw.
    const QImage picture =
        keptPictures().pictureFor({extent, size, radius_, shadowScale_, lightShadeOpacity_, steps_}, paintPicture);
    // Keeps the fractional size, so a picture 100 pixels wide is stretched to fill an item 100.4
    // wide.
    const QRectF box(0, 0, width(), height());
    // Drawn as an image of the item's size is drawn: filtered where the plate
    // stands between pixels.
    return [picture, box](QPainter& painter) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(box, picture);
        painter.restore();
    };
}

int WorkspaceInsetPictureItem::picturesPainted() noexcept { return keptPictures().painted(); }

void WorkspaceInsetPictureItem::registerType() {
    qmlRegisterType<WorkspaceInsetPictureItem>("Tessory.Shell", 1, 0, "WorkspaceInsetPicture");
}

} // namespace tessory::app
