/*
 * Paints the shell's outline, joined with its launcher tab, in one colour and an optional rim, and
 * keeps the body inset that neighbouring views read. Each setter drops an equal value, stores a
 * new one and emits shapeChanged; the constructor's connection turns that signal into a repaint
 * and a fresh inset. A resize reaches the inset through geometryChange instead. registerType also
 * registers the other QML types that the views need.
 */
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "Surface/dashboard/WorkspaceDockArtworkItem.hpp"
#include "Surface/dashboard/WorkspaceInsetPictureItem.hpp"
#include "Surface/dashboard/WorkspaceModuleSurfaceItem.hpp"
#include "Surface/panel/PanelContentRetention.hpp"
#include "Surface/panel/ShellRulesQml.hpp"
#include "Surface/panel/SurfaceStageAccessibilityActions.hpp"
#include "Surface/promotions/PromotionRoundedPicture.hpp"
#include "Surface/promotions/PromotionStagePicture.hpp"
#include "Surface/promotions/ShadowPicture.hpp"

#include "Surface/contour/SurfaceShellShape.hpp"
#include "Surface/updates/ProductUpdateGlow.hpp"
#include "Surface/workspace/WorkspaceQuickNoteEditorHost.hpp"
#include "UserAccountViews/model/UserAvatarPictureItem.hpp"

#include <QPainter>

#include <algorithm>
#include <QtQml/qqml.h>

namespace tessory::app {

SurfaceShellShapeItem::SurfaceShellShapeItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {
    // One connection serves all the setters, so a new property that affects the drawing only has
    // to emit shapeChanged to be repainted.
    connect(this, &SurfaceShellShapeItem::shapeChanged, this, [this] {
        update();
        updateBodyInset();
    });
}

void SurfaceShellShapeItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    SurfaceDirectPaintedItem::geometryChange(newGeometry, oldGeometry);
    updateBodyInset();
}

void SurfaceShellShapeItem::updateBodyInset() {
    // The tab width is given as 0 because the shoulder belongs to the body; only the radius, the
    // launcher height and the item's box feed it.
    const double inset = SurfaceShellShape{cornerRadius_, QSizeF(0, launcherHeight_)}.shoulder(boundingRect());
    // Colour changes arrive here too, through shapeChanged. This test keeps them from emitting
    // bodyInsetChanged and waking bindings that only care about geometry.
    if (inset == bodyInset_) return;
    bodyInset_ = inset;
    emit bodyInsetChanged();
}

SurfaceDirectPaintedItem::Painting SurfaceShellShapeItem::painting() const {
    // The closure captures values and never the item, so a painting already handed out keeps its
    // own consistent set even if a setter runs before it is used.
    return [shape = SurfaceShellShape{cornerRadius_, QSizeF(0, launcherHeight_)}, bounds = boundingRect(),
            color = color_, rim = rimColor_, tabWidth = launcherWidth_, tabHeight = launcherHeight_](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path = shape.path(bounds);
        // The launcher tab as the window shows it (the contour's rest).
        const double width = std::clamp(tabWidth, 0.0, bounds.width());
        // The tab takes at most half the box: in a box 60 high, a tab height of 40 is drawn as 30.
        // A negative width or height becomes 0, which leaves the tab out.
        const double height = std::clamp(tabHeight, 0.0, bounds.height() / 2);
        // The tab is united with the body, not just added as a second subpath, so the rim follows
        // one outer outline and draws no line where the two overlap.
        if (width > 0 && height > 0)
            path = path.united(
                launcherTabOutline(QRectF(bounds.center().x() - width / 2, bounds.bottom() - height, width, height)));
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

void SurfaceShellShapeItem::setLauncherWidth(double width) {
    if (width == launcherWidth_) return;
    launcherWidth_ = width;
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
    // Before any window: its accessible elements' factory goes first.
    SurfaceStageAccessibilityActions::registerType();
    ShellRulesQml::registerType();
    PanelContentRetentionQml::registerType();
    ProductUpdateGlowItem::registerType();
    ShadowPictureItem::registerType();
    PromotionStagePictureItem::registerType();
    PromotionRoundedPictureItem::registerType();
    UserAvatarPictureItem::registerType();
    WorkspaceDockArtworkItem::registerType();
    WorkspaceInsetPictureItem::registerType();
    WorkspaceModuleSurfaceItem::registerType();
    WorkspaceQuickNoteEditor::registerType();
}

} // namespace tessory::app
