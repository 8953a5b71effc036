#pragma once
// The update glow around the panel's outline while an update is offered or
// on its way in ("ProductUpdateGlow" in "Tessory.Shell"). Its look is the
// beam look shipped with the application (":/tessory/updates/beam-look.json",
// resolved once per process): a conic contour of the design's colours that
// turns once per rotation period, and three beam layers (inner beam, beam
// stroke, bloom) of soft coloured ellipses seen through the outline's stroke
// and a turning angular mask, tinted by a hue that swings ±30° over the hue
// period. Without a design it draws its fixed contour (cyan, blue, white,
// closing on cyan); with reduced motion a still contour of the design's
// colours; with a frozen time one still frame. Angles run clockwise on
// screen from 3 o'clock. The animation runs at most 30 frames a second, on
// the absolute clock (seconds since 2001-01-01 UTC), so every glow is in the
// same phase. It takes no part in hit testing and is hidden from
// accessibility. It paints straight into the window (see
// SurfaceDirectPaintedItem). GUI thread only.

#include "Surface/paint/SurfaceDirectPaintedItem.hpp"
#include "Updates/glow/ProductBeamLook.hpp"

#include <QColor>
#include <QTimer>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tessory::app {

struct ProductUpdateGlowStop {
    double position; // 0...1 clockwise from the gradient's start
    QColor color;
    friend bool operator==(const ProductUpdateGlowStop&, const ProductUpdateGlowStop&) = default;
};

// The contour's colours: each colour of `colors` at an even step, then the
// first again at 1 (one colour: it twice).
std::vector<ProductUpdateGlowStop> productUpdateGlowContourStops(const std::vector<QColor>& colors);
// The fixed contour's colours: the platform's cyan, blue and white.
std::vector<QColor> productUpdateGlowFallbackColors();

enum class ProductUpdateGlowPresentation { fallbackContour, staticContour, still, animated };
ProductUpdateGlowPresentation productUpdateGlowPresentation(bool hasDesign, bool reducedMotion,
                                                            std::optional<double> frozenTime);

// What moves with the time t (seconds): the phase of the turn (the signed
// fraction of t / period), the hue (−30·cos(2πt / hue period)) and the
// colour matrix; the contour gradient starts at phase·360°, the conic
// gradients at phase·360° − 90°.
struct ProductUpdateGlowFrame {
    double phase = 0;
    double hueDegrees = 0;
    std::array<float, 9> matrix{};
    double contourStartDegrees = 0;
    double conicStartDegrees = 0;
};
ProductUpdateGlowFrame productUpdateGlowFrame(const updates::ProductBeamRenderSpec& design, double seconds);

// A blob colour through the matrix, each channel clamped to 0...1.
updates::BeamRGBA productUpdateGlowFilteredColor(double red, double green, double blue, double alpha,
                                                 const std::array<float, 9>& matrix);

class ProductUpdateGlowItem : public SurfaceDirectPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(double launcherHeight READ launcherHeight WRITE setLauncherHeight NOTIFY shapeChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY lookChanged)
    // NaN (the default) or infinite: none; otherwise one still frame at that time.
    Q_PROPERTY(double frozenTime READ frozenTime WRITE setFrozenTime NOTIFY lookChanged)
    Q_PROPERTY(double strength READ strength WRITE setStrength NOTIFY lookChanged)
    // False draws as if no design shipped (the fixed contour).
    Q_PROPERTY(bool designed READ designed WRITE setDesigned NOTIFY lookChanged)
    // "fallbackContour", "staticContour", "still" or "animated".
    Q_PROPERTY(QString presentation READ presentation NOTIFY lookChanged)
    // Whether the timeline runs (the animated glow, shown on a shown window).
    Q_PROPERTY(bool animating READ animating)

public:
    static constexpr double kStrength = 0.7;

    explicit ProductUpdateGlowItem(QQuickItem* parent = nullptr);

    double cornerRadius() const noexcept { return cornerRadius_; }
    void setCornerRadius(double radius);
    double launcherHeight() const noexcept { return launcherHeight_; }
    void setLauncherHeight(double height);
    bool reducedMotion() const noexcept { return reducedMotion_; }
    void setReducedMotion(bool reduced);
    double frozenTime() const noexcept { return frozenTime_; }
    void setFrozenTime(double seconds);
    double strength() const noexcept { return strength_; }
    void setStrength(double strength);
    bool designed() const noexcept { return designed_; }
    void setDesigned(bool designed);
    QString presentation() const;
    bool animating() const { return frames_.isActive(); }

    static void registerType();

signals:
    void shapeChanged();
    void lookChanged();

protected:
    Painting painting() const override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    const updates::ProductBeamRenderSpec* design() const;
    ProductUpdateGlowPresentation currentPresentation() const;
    void followClock();

    struct BeamMasks;

    double cornerRadius_ = 0;
    double launcherHeight_ = 0;
    bool reducedMotion_ = false;
    double frozenTime_ = std::numeric_limits<double>::quiet_NaN();
    double strength_ = kStrength;
    bool designed_ = true;
    QTimer frames_;
    QMetaObject::Connection windowShown_;
    mutable std::shared_ptr<const BeamMasks> masks_;
};

} // namespace tessory::app
