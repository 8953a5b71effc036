#pragma once
// The update glow around the panel's outline while an update is offered or
// on its way in ("ProductUpdateGlow" in "Tessory.Shell"). No beam-design
// resource ships with the application, so the glow draws its fixed contour:
// an angular gradient of cyan, blue and white that closes on cyan again,
// starting at 3 o'clock and running clockwise; a 6-point stroke softened by a
// 3-point blur at opacity 0.3 under a 2-point stroke at opacity 0.92. It takes
// no part in hit testing and is hidden from accessibility. It follows the
// contour while a morph runs, so it paints straight into the window (see
// SurfaceDirectPaintedItem). GUI thread only.

#include "Surface/panel/SurfaceDirectPaintedItem.hpp"

#include <QColor>

#include <vector>

namespace tessory::app {

struct ProductUpdateGlowStop {
    double position; // 0...1 clockwise from 3 o'clock
    QColor color;
    friend bool operator==(const ProductUpdateGlowStop&, const ProductUpdateGlowStop&) = default;
};

// The contour's colours: each colour of `colors` at an even step, then the
// first again at 1 (one colour: it twice).
std::vector<ProductUpdateGlowStop> productUpdateGlowContourStops(const std::vector<QColor>& colors);
// The fixed contour's colours: the platform's cyan, blue and white.
std::vector<QColor> productUpdateGlowFallbackColors();

class ProductUpdateGlowItem : public SurfaceDirectPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(double launcherHeight READ launcherHeight WRITE setLauncherHeight NOTIFY shapeChanged)

public:
    explicit ProductUpdateGlowItem(QQuickItem* parent = nullptr);

    double cornerRadius() const noexcept { return cornerRadius_; }
    void setCornerRadius(double radius);
    double launcherHeight() const noexcept { return launcherHeight_; }
    void setLauncherHeight(double height);

    static void registerType();

signals:
    void shapeChanged();

protected:
    Painting painting() const override;

private:
    double cornerRadius_ = 0;
    double launcherHeight_ = 0;
};

} // namespace tessory::app
