#pragma once
// The shell's outline as a QML item ("SurfaceShellShape" in "Tessory.Shell"):
// draws the same outline that shapes the panel window, filled with a colour.
// It follows the contour at every frame of a morph, so it paints straight
// into the window (see SurfaceDirectPaintedItem). GUI thread only.

#include "Surface/paint/SurfaceDirectPaintedItem.hpp"

#include <QColor>

namespace tessory::app {

class SurfaceShellShapeItem : public SurfaceDirectPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(double launcherHeight READ launcherHeight WRITE setLauncherHeight NOTIFY shapeChanged)
    // The launcher tab hanging below the body, centred; none when 0.
    Q_PROPERTY(double launcherWidth READ launcherWidth WRITE setLauncherWidth NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    // A thin line just inside the outline (the glass's rim); none when transparent.
    Q_PROPERTY(QColor rimColor READ rimColor WRITE setRimColor NOTIFY shapeChanged)
    // How far the body's sides stand inside the item's box (the shoulder):
    // what is drawn beside a side, a hover tip, keeps this much further in.
    Q_PROPERTY(double bodyInset READ bodyInset NOTIFY bodyInsetChanged)

public:
    explicit SurfaceShellShapeItem(QQuickItem* parent = nullptr);

    double cornerRadius() const noexcept { return cornerRadius_; }
    void setCornerRadius(double radius);
    double launcherHeight() const noexcept { return launcherHeight_; }
    void setLauncherHeight(double height);
    double launcherWidth() const noexcept { return launcherWidth_; }
    void setLauncherWidth(double width);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor rimColor() const { return rimColor_; }
    void setRimColor(const QColor& color);
    double bodyInset() const noexcept { return bodyInset_; }

    // Makes the types of "Tessory.Shell" (this one and the ShellRules
    // singleton) known to QML; call once before loading views.
    static void registerType();

signals:
    void shapeChanged();
    void bodyInsetChanged();

protected:
    Painting painting() const override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void updateBodyInset();

    double cornerRadius_ = 0;
    double bodyInset_ = 0;
    double launcherHeight_ = 0;
    double launcherWidth_ = 0;
    QColor color_ = Qt::black;
    QColor rimColor_ = Qt::transparent;
};

} // namespace tessory::app
