#include "Surface/dashboard/WorkspaceModuleSurfaceItem.hpp"

#include "Dashboard/cards/WorkspaceCardSurface.hpp"
#include "Dashboard/cards/WorkspaceDashboardServices.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

QColor colorOf(const WorkspaceColorStop& stop) {
    return QColor::fromRgbF(static_cast<float>(stop.red), static_cast<float>(stop.green),
                            static_cast<float>(stop.blue), static_cast<float>(stop.alpha));
}

QPainterPath contour(const QRectF& card) {
    const double radius = std::min({kWorkspaceCardCornerRadius, card.width() / 2, card.height() / 2});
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

} // namespace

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
    return [card, stops, light, lightOpacity](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QPainterPath shape = contour(card);
        for (const auto& shadow : workspaceModuleSurfaceShadows()) paintShadow(painter, card, shadow);

        QLinearGradient fill(card.topLeft(), card.bottomRight());
        for (const auto& stop : stops) fill.setColorAt(stop.location, colorOf(stop));
        painter.fillPath(shape, fill);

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
        painter.fillPath(shape, shineBrush);

        if (lightOpacity <= 0) return;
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

void WorkspaceModuleSurfaceItem::registerType() {
    qmlRegisterType<WorkspaceModuleSurfaceItem>("Tessory.Shell", 1, 0, "WorkspaceModuleSurface");
}

} // namespace tessory::app
