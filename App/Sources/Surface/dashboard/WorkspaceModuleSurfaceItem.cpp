#include "Surface/dashboard/WorkspaceModuleSurfaceItem.hpp"

#include "Dashboard/cards/WorkspaceCardSurface.hpp"
#include "Dashboard/cards/WorkspaceDashboardServices.hpp"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtQml/qqml.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace tessory::app {

namespace {

QColor colorOf(const WorkspaceColorStop& stop) {
    return QColor::fromRgbF(static_cast<float>(stop.red), static_cast<float>(stop.green),
                            static_cast<float>(stop.blue), static_cast<float>(stop.alpha));
}

QPainterPath contour(const QRectF& card, double corner = kWorkspaceCardCornerRadius) {
    const double radius = std::min({corner, card.width() / 2, card.height() / 2});
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    return path;
}

// A soft shadow of the contour: layers from `radius` inside the edge to
// `radius` outside it, so the edge ramps down like a blur; together the
// layers reach the shadow's opacity where they all overlap.
void paintShadow(QPainter& painter, const QRectF& card, const WorkspaceSurfaceShadow& shadow) {
    constexpr int layers = 8;
    const double each = 1 - std::pow(1 - shadow.opacity, 1.0 / layers);
    const double level = shadow.white;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level),
                                      static_cast<float>(each)));
    for (int index = 0; index < layers; ++index) {
        const double spread = shadow.radius * (2.0 * (index + 0.5) / layers - 1);
        const QRectF box = card.translated(shadow.dx, shadow.dy).adjusted(-spread, -spread, spread, spread);
        if (box.width() <= 0 || box.height() <= 0) continue;
        // Inner layers keep the card's own corner: a smaller radius would
        // square them, and an offset shadow shows them past the card's corner.
        const double radius = std::max(std::min({kWorkspaceCardCornerRadius + std::max(spread, 0.0), box.width() / 2,
                                                 box.height() / 2}), 0.0);
        painter.drawRoundedRect(box, radius, radius);
    }
}

// Painted from the render thread under a GPU renderer.
std::atomic<int> groundsPaintedSoFar{0};

} // namespace

// A painted ground kept as an image: made on its first paint and copied
// while it stays at the same fraction of a pixel (the whole-pixel place may
// change). Only for a painter that merely translates, at one device pixel a
// point; anything else is painted directly. A ground seen at another
// fraction is painted directly (it moves) until it is seen there twice in a
// row (it rests again), then kept anew. Used by one render node's painting at
// a time.
class WorkspaceModuleSurfaceItem::KeptGround {
public:
    template <typename Paint>
    bool copy(QPainter& painter, const QSizeF& size, const Paint& paint) {
        const QTransform device = painter.deviceTransform();
        if (device.type() > QTransform::TxTranslate || painter.device() == nullptr ||
            painter.device()->devicePixelRatioF() != 1.0) {
            return false;
        }
        const QPointF whole(std::floor(device.dx()), std::floor(device.dy()));
        const QPointF fraction(device.dx() - whole.x(), device.dy() - whole.y());
        if (image_.isNull() || fraction != fraction_) {
            const bool resting = image_.isNull() || fraction == seenFraction_;
            seenFraction_ = fraction;
            if (!resting) return false;
            make(size, fraction, paint);
        }
        painter.save();
        painter.setWorldTransform(QTransform::fromTranslate(whole.x(), whole.y()) * device.inverted() *
                                      painter.worldTransform(),
                                  false);
        painter.drawImage(QPointF(-margin_, -margin_), image_);
        painter.restore();
        return true;
    }

private:
    template <typename Paint>
    void make(const QSizeF& size, QPointF fraction, const Paint& paint) {
        fraction_ = fraction;
        // The shadows reach past the item: the image holds all of them.
        margin_ = 1;
        for (const auto& shadow : workspaceModuleSurfaceShadows()) {
            margin_ = std::max(margin_, static_cast<int>(std::ceil(shadow.radius + std::max(std::abs(shadow.dx),
                                                                                             std::abs(shadow.dy)))) + 1);
        }
        image_ = QImage(static_cast<int>(std::ceil(size.width())) + 2 * margin_ + 1,
                        static_cast<int>(std::ceil(size.height())) + 2 * margin_ + 1,
                        QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        QPainter onto(&image_);
        onto.translate(fraction + QPointF(margin_, margin_));
        paint(onto);
    }

    QPointF seenFraction_;
    QPointF fraction_;
    int margin_ = 0;
    QImage image_;
};

WorkspaceModuleSurfaceItem::~WorkspaceModuleSurfaceItem() = default;

WorkspaceModuleSurfaceItem::WorkspaceModuleSurfaceItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setEnabled(false);
    connect(this, &WorkspaceModuleSurfaceItem::lookChanged, this, [this] { update(); });
}

void WorkspaceModuleSurfaceItem::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    emit lookChanged();
}

void WorkspaceModuleSurfaceItem::setIncreasedContrast(bool increased) {
    if (increased == increasedContrast_) return;
    increasedContrast_ = increased;
    emit lookChanged();
}

void WorkspaceModuleSurfaceItem::setGroundShown(bool shown) {
    if (shown == groundShown_) return;
    groundShown_ = shown;
    emit lookChanged();
}

void WorkspaceModuleSurfaceItem::set(double& field, double value) {
    if (field == value) return;
    field = value;
    emit lookChanged();
}

void WorkspaceModuleSurfaceItem::setLightX(double x) { set(lightX_, x); }
void WorkspaceModuleSurfaceItem::setLightY(double y) { set(lightY_, y); }
void WorkspaceModuleSurfaceItem::setLightOpacity(double opacity) { set(lightOpacity_, std::clamp(opacity, 0.0, 1.0)); }

double WorkspaceModuleSurfaceItem::cornerRadius() noexcept { return kWorkspaceCardCornerRadius; }
double WorkspaceModuleSurfaceItem::shadowReach() noexcept { return kWorkspaceModuleSurfaceRoom; }

SurfaceDirectPaintedItem::Painting WorkspaceModuleSurfaceItem::painting() const {
    const double reach = shadowReach();
    const QRectF card(reach, reach, width() - 2 * reach, height() - 2 * reach);
    if (card.width() <= 0 || card.height() <= 0) return {};
    const auto stops = workspaceModuleSurfaceStops(expanded_, increasedContrast_);
    const QPointF light(reach + lightX_, reach + lightY_);
    const double lightOpacity = lightOpacity_;
    const bool groundShown = groundShown_;
    const QSizeF size(width(), height());
    // The ground (shadows, fill, sheen) depends on the card's size and look
    // alone, but the renderer repaints it at every frame of the panel's
    // morph: its sixteen shadow layers are most of a frame's work. It is
    // kept as an image from its first paint and copied, also after the light
    // moved; a new size or look paints it anew, and a ground that moves by a
    // fraction of a pixel at every frame is painted directly, as an image
    // would be made anew each time.
    if (!keptGround_ || keptSize_ != size || keptStops_ != stops) {
        keptGround_ = std::make_shared<KeptGround>();
        keptSize_ = size;
        keptStops_ = stops;
    }
    auto kept = keptGround_;
    return [card, reach, stops, light, lightOpacity, groundShown, size, kept](QPainter& painter) {
        const auto paintGround = [&](QPainter& onto) {
            ++groundsPaintedSoFar;
            onto.setRenderHint(QPainter::Antialiasing, true);
            const QPainterPath shape = contour(card);
            // The shadows end where the card's room past its edges ends,
            // rounded as the card is: the renderer cuts at the item's square
            // edge, and the highlight cut square there read as a square tile
            // behind the rounded card.
            onto.save();
            onto.setClipPath(contour(card.adjusted(-reach, -reach, reach, reach), kWorkspaceCardCornerRadius + reach),
                             Qt::IntersectClip);
            for (const auto& shadow : workspaceModuleSurfaceShadows()) paintShadow(onto, card, shadow);
            onto.restore();

            QLinearGradient fill(card.topLeft(), card.bottomRight());
            for (const auto& stop : stops) fill.setColorAt(stop.location, colorOf(stop));
            onto.fillPath(shape, fill);

            // The sheen: an ellipse of the card's proportions around a point
            // near the top-left corner.
            const auto& sheen = kWorkspaceSurfaceSheen;
            QRadialGradient shine(QPointF(0, 0), 1);
            shine.setColorAt(0, QColor::fromRgbF(1, 1, 1, static_cast<float>(sheen.opacity)));
            shine.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
            QBrush shineBrush(shine);
            shineBrush.setTransform(QTransform::fromTranslate(card.x() + sheen.centreX * card.width(),
                                                              card.y() + sheen.centreY * card.height())
                                        .scale(std::max(sheen.endRadiusFraction * card.width(), 1.0),
                                               std::max(sheen.endRadiusFraction * card.height(), 1.0)));
            onto.fillPath(shape, shineBrush);
        };
        if (groundShown && !kept->copy(painter, size, paintGround)) paintGround(painter);

        if (lightOpacity <= 0) return;
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QPainterPath shape = contour(card);
        const double radius = workspaceCardLightRadius(card.width(), card.height());
        QRadialGradient glow(light, radius);
        for (const auto& stop : workspaceCardLightStops()) glow.setColorAt(stop.location, colorOf(stop));
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.setOpacity(painter.opacity() * lightOpacity);
        painter.fillRect(QRectF(light.x() - radius, light.y() - radius, 2 * radius, 2 * radius), glow);
        painter.restore();
    };
}

int WorkspaceModuleSurfaceItem::groundsPainted() noexcept { return groundsPaintedSoFar.load(); }

void WorkspaceModuleSurfaceItem::registerType() {
    qmlRegisterType<WorkspaceModuleSurfaceItem>("Tessory.Shell", 1, 0, "WorkspaceModuleSurface");
}

} // namespace tessory::app
