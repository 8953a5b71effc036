/*
 * Paints a glow along the shell's outline, either as a still contour or as a moving contour with
 * three beam layers over it. The item's properties and the shared design choose one of four
 * presentations, and that choice also decides whether the frame timer runs. For each paint,
 * painting() gathers shape, colours and time into a closure that draws from its own copies. The
 * beam layers are built small, cut to bands around the outline that are cached per size and shape,
 * and then enlarged onto the item. The design is decoded once from an embedded resource; without
 * it the glow falls back to built-in colours.
 */
#include "Surface/updates/ProductUpdateGlow.hpp"

#include "Surface/contour/SurfaceShellShape.hpp"

#include <QConicalGradient>
#include <QDateTime>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QRegion>
#include <QResource>
#include <QtQml/qqml.h>

#include <cmath>
#include <memory>

namespace tessory::app {

namespace {

using updates::BeamStopList;
using updates::ProductBeamRenderSpec;

constexpr double kReferenceEpoch = 978'307'200; // 2001-01-01T00:00:00Z in Unix seconds
constexpr int kFrameMilliseconds = 33;          // at most 30 frames a second
// The soft layers (the blurred contour and the three beam layers) are drawn
// at half the resolution and enlarged smoothly: they hold no sharp edge, and
// a frame then touches a quarter of the pixels.
constexpr double kLayerScale = 0.5;

// Wall-clock time, so the phase does not depend on when an item was created: two items painted at
// the same moment show the same angle.
double clockSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch; }

QColor colorOf(const updates::BeamRGBA& color) { return QColor::fromRgbF(color.red, color.green, color.blue, color.alpha); }

// An angular gradient that runs clockwise on screen from `startDegrees`
// (0 at 3 o'clock): Qt's own turns counter-clockwise, so its angle is
// negated and the stops are laid out mirrored.
QConicalGradient clockwise(QPointF centre, double startDegrees, const std::vector<ProductUpdateGlowStop>& stops) {
    // Example with start 0: a stop at 0.25 is stored at 0.75, which Qt reaches after three
    // quarters of a turn counter-clockwise, at 6 o'clock. That is a quarter turn clockwise from 3
    // o'clock, as wanted.
    QConicalGradient gradient(centre, -startDegrees);
    for (const auto& stop : stops) gradient.setColorAt(1.0 - stop.position, stop.color);
    return gradient;
}

// White at each stop's value, at position / 100.
std::vector<ProductUpdateGlowStop> whiteStops(const BeamStopList& stops) {
    std::vector<ProductUpdateGlowStop> result;
    for (const auto& stop : stops) {
        QColor white(Qt::white);
        // The stop's value goes into the alpha alone. Used as a fill it gives a white sheen; used
        // as a mask under DestinationIn, only this alpha counts.
        white.setAlphaF(static_cast<float>(stop[1]));
        result.push_back({stop[0] / 100.0, white});
    }
    return result;
}

QImage transparentImage(QSize size, double scale = 1) {
    // At least one pixel each way, because an image of zero size is null and cannot be painted on.
    // An area of 300 by 80 at scale 0.5 becomes 150 by 40.
    const QSize pixels = (QSizeF(size) * scale).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A Gaussian blur of about `radius`, as a smooth reduction and enlargement.
QImage blurred(const QImage& image, double radius) {
    // Below half a pixel the image is returned as it is, which also keeps a zero radius out of the
    // division. With radius 1.5, an image 150 pixels wide is reduced to 100 and enlarged back to
    // 150.
    if (radius < 0.5) return image;
    const QSize small = (QSizeF(image.size()) / radius).toSize().expandedTo(QSize(1, 1));
    return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Drawn over the item's whole area, whatever the image's own resolution.
void drawLayer(QPainter& painter, QSize size, const QImage& layer) {
    // Enlarging a reduced layer is smooth only if the painter has SmoothPixmapTransform set, as
    // the closures in painting() do first.
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), layer);
}

// Path, width and soften are given in the item's units. The painter's scale shrinks the stroke,
// and soften is multiplied by the same scale, so the look does not depend on the layer's
// resolution.
QImage strokeImage(QSize size, const QPainterPath& path, const QBrush& brush, double width, double soften,
                   double scale = 1) {
    QImage image = transparentImage(size, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.strokePath(path, QPen(brush, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Painting has to be finished before blurred() reads the image or hands it back.
    painter.end();
    return blurred(image, soften * scale);
}

// A thin stroke over a wide blurred one (the still contours), or the
// reverse (the animated contour, thin at the bottom).
void drawContour(QPainter& painter, QSize size, const QPainterPath& path, const QBrush& brush, bool thinOnTop) {
    // Opacities below are multiplied with the one the painter arrived with, and that one is
    // restored at the end, so a caller can go on drawing with it.
    const double opacity = painter.opacity();
    // Both callers clip to the same path, so only the inner half of each stroke is seen: about 3
    // of the 6 units here and 1 of the 2 in the thin line.
    const QImage glow = strokeImage(size, path, brush, 6, 3, kLayerScale);
    const auto thin = [&] {
        painter.setOpacity(opacity * 0.92);
        painter.strokePath(path, QPen(brush, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    if (!thinOnTop) thin();
    painter.setOpacity(opacity * 0.3);
    drawLayer(painter, size, glow);
    if (thinOnTop) thin();
    painter.setOpacity(opacity);
}

std::vector<QColor> designColors(const ProductBeamRenderSpec& design) {
    std::vector<QColor> colors;
    for (const auto& color : design.colors) colors.push_back(colorOf(color));
    return colors;
}

// The pixels where either band has any coverage, one pixel wider all round:
// a layer is seen only there, so its gradients need not be computed elsewhere.
QRegion coverageOf(const QImage& first, const QImage& second) {
    // Both images must have the same size, since the second is read with the first's width and
    // height. painting() makes them with the same size and scale.
    const int width = first.width(), height = first.height();
    std::vector<bool> covered(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), false);
    for (int y = 0; y < height; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(a[x]) == 0 && qAlpha(b[x]) == 0) continue;
            // Marks the pixel and its neighbours, held inside the image: a covered pixel at (5, 5)
            // marks columns 4 to 6 of rows 4 to 6, one at (0, 0) marks only columns and rows 0 and
            // 1.
            for (int dy = std::max(0, y - 1); dy <= std::min(height - 1, y + 1); ++dy) {
                for (int dx = std::max(0, x - 1); dx <= std::min(width - 1, x + 1); ++dx) {
                    covered[static_cast<std::size_t>(dy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(dx)] = true;
                }
            }
        }
    }
    std::vector<QRect> spans; // one band a row, sorted, not overlapping
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            if (!covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]) ++x;
            spans.emplace_back(start, y, x - start, 1);
        }
    }
    QRegion region;
    // setRects expects rectangles ordered by row and then by column without overlap. The scan
    // above yields exactly that order, so it must stay row by row and left to right.
    region.setRects(spans.data(), static_cast<int>(spans.size()));
    return region;
}

// Builds one beam layer in three steps: coloured blobs, an optional white sweep over them, then a
// cut to the rotating mask and to the band. An empty list leaves out its step, so one function
// serves the inner beam (no sweep), the stroke beam (all steps) and the bloom (sweep and band
// only).
QImage beamEdge(QSize size, const QImage& band, const QRegion& coverage, double phase, const std::vector<float>& blobs,
                const BeamStopList& background, const BeamStopList& mask, const std::array<float, 9>& matrix) {
    const QRectF frame(QPointF(0, 0), QSizeF(size));
    const QPointF centre = frame.center();
    QImage layer = transparentImage(size, kLayerScale);
    QPainter painter(&layer);
    // Set before the scale below, because the region counts layer pixels while everything after it
    // is drawn in the item's units. Pixels outside it are never touched and stay transparent from
    // the start.
    painter.setClipRegion(coverage); // in the layer's own pixels
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kLayerScale, kLayerScale);
    painter.setPen(Qt::NoPen);
    // The last blob first, so the first ends on top.
    for (std::size_t end = blobs.size() / 8; end > 0; --end) {
        // Each blob is eight floats: horizontal and vertical radius, centre as fractions of width
        // and height, then red, green, blue and alpha. The division by 8 ignores an incomplete
        // group at the end.
        const float* blob = blobs.data() + (end - 1) * 8;
        const double radius = blob[0];
        // Skips a blob without width, which would otherwise be a divisor in the scaling below.
        if (radius <= 0) continue;
        const auto color = productUpdateGlowFilteredColor(blob[4], blob[5], blob[6], blob[7], matrix);
        QRadialGradient gradient(QPointF(0, 0), radius);
        QColor inside = colorOf(color), outside = inside;
        // The rim keeps the centre's colour and loses only its alpha, so the blob fades without
        // drifting towards another colour.
        outside.setAlphaF(0);
        gradient.setColorAt(0, inside);
        gradient.setColorAt(1, outside);
        painter.save();
        painter.translate(size.width() * blob[2], size.height() * blob[3]);
        // The circle is stretched into an ellipse: with radii 40 and 10 the vertical scale is
        // 0.25, and the gradient is squeezed along with it.
        painter.scale(1, blob[1] / radius);
        painter.setBrush(gradient);
        painter.drawEllipse(QPointF(0, 0), radius, radius);
        painter.restore();
    }
    // The extra quarter turn back puts phase 0 at 12 o'clock. productUpdateGlowFrame states the
    // same angle as conicStartDegrees, so the two expressions have to change together.
    const double conicStart = phase * 360 - 90;
    if (!background.empty()) painter.fillRect(frame, clockwise(centre, conicStart, whiteStops(background)));
    // From here on drawing only removes: DestinationIn keeps what is already painted in proportion
    // to the new alpha. The blobs and the sweep must therefore be complete before this line, and
    // the mask and the band can only cut them down.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    if (!mask.empty()) painter.fillRect(frame, clockwise(centre, conicStart, whiteStops(mask)));
    drawLayer(painter, size, band); // the band has the layer's own resolution
    painter.end();
    return layer;
}

} // namespace

// The outline's bands that the beam layers are seen through; they depend on
// the size and the shape only, so a frame reuses them.
struct ProductUpdateGlowItem::BeamMasks {
    // Size, corner radius and launcher height form the key that painting() compares before it
    // reuses the images.
    QSize size;
    double cornerRadius = 0, launcherHeight = 0;
    QImage inner;  // width 5, softened by 2
    QImage stroke; // the design's border width
    QRegion coverage; // where either band covers, in the layers' pixels
};

std::vector<ProductUpdateGlowStop> productUpdateGlowContourStops(const std::vector<QColor>& colors) {
    std::vector<ProductUpdateGlowStop> stops;
    // Returning early keeps front() off an empty vector. From one colour on, the ring has at least
    // two entries, so the divisor below is never zero.
    if (colors.empty()) return stops;
    auto ring = colors;
    ring.push_back(colors.front()); // closes the ring without a seam
    for (std::size_t index = 0; index < ring.size(); ++index) {
        // Spreads the stops evenly: three colours make a ring of four, at 0, 1/3, 2/3 and 1, the
        // last repeating the first.
        stops.push_back({static_cast<double>(index) / static_cast<double>(ring.size() - 1), ring[index]});
    }
    return stops;
}

std::vector<QColor> productUpdateGlowFallbackColors() { return {QColor(50, 173, 230), QColor(0, 122, 255), Qt::white}; }

// The order of the tests is the order of precedence. A missing design beats everything, reduced
// motion beats a frozen time, and a frozen time that is not finite counts as none.
ProductUpdateGlowPresentation productUpdateGlowPresentation(bool hasDesign, bool reducedMotion,
                                                            std::optional<double> frozenTime) {
    if (!hasDesign) return ProductUpdateGlowPresentation::fallbackContour;
    if (reducedMotion) return ProductUpdateGlowPresentation::staticContour;
    if (frozenTime && std::isfinite(*frozenTime)) return ProductUpdateGlowPresentation::still;
    return ProductUpdateGlowPresentation::animated;
}

ProductUpdateGlowFrame productUpdateGlowFrame(const ProductBeamRenderSpec& design, double seconds) {
    ProductUpdateGlowFrame frame;
    const double turns = seconds / design.defaults.durationRotate;
    // Keeps the fraction of the current turn: with a rotation of 2 seconds, second 5 is 2.5 turns
    // and gives phase 0.5, so the contour starts at 180 degrees and the conic at 90.
    frame.phase = turns - std::trunc(turns);
    const double c = std::cos(seconds * 6.283185307179586 / design.defaults.rotateHueShiftPeriod);
    // Swings the hue between -30 and +30 degrees: a cosine of 1 gives -30, 0 gives 0 and -1 gives
    // +30. The cosine eases the turn at both ends, and its period is independent of the rotation.
    frame.hueDegrees = (1 - c) * 60 * 0.5 - 30;
    const double brightness = design.theme.brightness.value_or(design.defaults.brightnessFallback);
    frame.matrix = updates::BeamColorMatrix::composed(frame.hueDegrees, brightness, design.theme.saturation);
    frame.contourStartDegrees = frame.phase * 360;
    frame.conicStartDegrees = frame.phase * 360 - 90;
    return frame;
}

// Applies the nine values as three rows, one for each output channel, and clamps the sums to 0..1:
// a factor of 1.5 on a red of 0.8 gives 1.2 and is held at 1. Alpha passes through unchanged.
updates::BeamRGBA productUpdateGlowFilteredColor(double red, double green, double blue, double alpha,
                                                 const std::array<float, 9>& m) {
    const auto clamp = [](double value) { return std::max(std::min(value, 1.0), 0.0); };
    const auto at = [&m](int index) { return static_cast<double>(m[static_cast<std::size_t>(index)]); };
    return {clamp(at(0) * red + at(1) * green + at(2) * blue), clamp(at(3) * red + at(4) * green + at(5) * blue),
            clamp(at(6) * red + at(7) * green + at(8) * blue), alpha};
}

ProductUpdateGlowItem::ProductUpdateGlowItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    frames_.setInterval(kFrameMilliseconds);
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, [this] { update(); });
    // Corner radius and launcher height change only what is drawn. The look also decides which
    // presentation applies, so its handler re-checks the timer before it repaints.
    connect(this, &ProductUpdateGlowItem::shapeChanged, this, [this] { update(); });
    connect(this, &ProductUpdateGlowItem::lookChanged, this, [this] {
        followClock();
        update();
    });
}

// Null when the design is switched off or could not be loaded. Otherwise the pointer refers to a
// static object that is never replaced, so it stays valid for later calls.
const updates::ProductBeamRenderSpec* ProductUpdateGlowItem::design() const {
    if (!designed_) return nullptr;
    const auto& shared = updates::ProductBeamSpec::shared();
    return shared ? &*shared : nullptr;
}

ProductUpdateGlowPresentation ProductUpdateGlowItem::currentPresentation() const {
    // A frozenTime_ that is NaN or infinite stands for "not frozen" and is passed on as no value.
    return productUpdateGlowPresentation(design() != nullptr, reducedMotion_,
                                         std::isfinite(frozenTime_) ? std::optional(frozenTime_) : std::nullopt);
}

QString ProductUpdateGlowItem::presentation() const {
    switch (currentPresentation()) {
    case ProductUpdateGlowPresentation::fallbackContour: return QStringLiteral("fallbackContour");
    case ProductUpdateGlowPresentation::staticContour: return QStringLiteral("staticContour");
    case ProductUpdateGlowPresentation::still: return QStringLiteral("still");
    case ProductUpdateGlowPresentation::animated: return QStringLiteral("animated");
    }
    return {};
}

// The timeline runs only while the animated glow shows: on a window that is
// shown, with an outline to follow.
void ProductUpdateGlowItem::followClock() {
    const bool shown = isVisible() && width() > 0 && height() > 0 && window() != nullptr && window()->isVisible();
    const bool run = shown && currentPresentation() == ProductUpdateGlowPresentation::animated;
    // Starting a running QTimer restarts its interval, so repeated calls must not reach start()
    // while it is active, or they would push the next frame back.
    if (run && !frames_.isActive()) frames_.start();
    if (!run && frames_.isActive()) frames_.stop();
}

void ProductUpdateGlowItem::itemChange(ItemChange change, const ItemChangeData& value) {
    SurfaceDirectPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // Drops the link to the previous window first; otherwise an item moved between windows
        // would still react to the old one being shown or hidden. A null window means the item
        // left its scene, and no new link is made.
        disconnect(windowShown_);
        if (value.window != nullptr) {
            windowShown_ = connect(value.window, &QWindow::visibleChanged, this, [this] { followClock(); });
        }
    }
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) followClock();
}

void ProductUpdateGlowItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    SurfaceDirectPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only the change between empty and not empty can affect the timer, as followClock() tests for
    // a positive width and height. An ordinary resize leaves it alone.
    if (newGeometry.isEmpty() != oldGeometry.isEmpty()) followClock();
}

// Returns a closure that captures its inputs by value and draws without reading the item. Anything
// new that the drawing needs must be captured here as well.
SurfaceDirectPaintedItem::Painting ProductUpdateGlowItem::painting() const {
    const SurfaceShellShape shape{cornerRadius_, QSizeF(0, launcherHeight_)};
    const QRectF bounds = boundingRect();
    const QSize size = bounds.size().toSize().expandedTo(QSize(1, 1));
    const auto presentation = currentPresentation();
    const auto* spec = design();
    if (presentation == ProductUpdateGlowPresentation::fallbackContour ||
        presentation == ProductUpdateGlowPresentation::staticContour) {
        // The still contours need neither time nor masks. They differ in their colours only: the
        // design's under reduced motion, the built-in ones when there is no design.
        const auto colors = spec && presentation == ProductUpdateGlowPresentation::staticContour
                                ? designColors(*spec)
                                : productUpdateGlowFallbackColors();
        return [shape, bounds, size, colors](QPainter& painter) {
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            const QPainterPath path = shape.path(bounds);
            painter.setClipPath(path, Qt::IntersectClip);
            const QBrush brush(clockwise(bounds.center(), 0, productUpdateGlowContourStops(colors)));
            drawContour(painter, size, path, brush, true);
        };
    }

    // The bands depend on the size and the shape only: made once for them.
    auto& cached = masks_;
    // The border width is not part of the key, because the design is decoded once and stays the
    // same for the life of the process.
    if (!cached || cached->size != size || cached->cornerRadius != cornerRadius_ ||
        cached->launcherHeight != launcherHeight_) {
        // A new object is made instead of changing the cached one, since a closure returned
        // earlier may still hold the old masks and keeps them alive through its shared pointer.
        auto masks = std::make_shared<BeamMasks>();
        masks->size = size;
        masks->cornerRadius = cornerRadius_;
        masks->launcherHeight = launcherHeight_;
        const QPainterPath path = shape.path(bounds);
        masks->inner = strokeImage(size, path, Qt::white, 5, 2, kLayerScale);
        // spec cannot be null here: without a design the presentation is fallbackContour, and that
        // branch has already returned.
        masks->stroke = strokeImage(size, path, Qt::white, spec->borderWidth, 0, kLayerScale);
        masks->coverage = coverageOf(masks->inner, masks->stroke);
        cached = std::move(masks);
    }
    // The time is read when the closure is made, so all layers of one painting show the same
    // moment, and running the closure again would draw the same frame.
    const double seconds = presentation == ProductUpdateGlowPresentation::still ? frozenTime_ : clockSeconds();
    return [shape, bounds, size, masks = cached, design = *spec, strength = strength_, seconds](QPainter& painter) {
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QPainterPath path = shape.path(bounds);
        painter.setClipPath(path, Qt::IntersectClip);
        const auto frame = productUpdateGlowFrame(design, seconds);
        const QBrush contour(
            clockwise(bounds.center(), frame.contourStartDegrees, productUpdateGlowContourStops(designColors(design))));
        // The contour goes down first and the beams on top of it. It is not multiplied by
        // strength, so a strength of 0 removes the beams and leaves the contour.
        drawContour(painter, size, path, contour, false);

        const double opacity = painter.opacity();
        const QImage inner = beamEdge(size, masks->inner, masks->coverage, frame.phase, design.innerBlobs, {}, design.rotate.beamMaskStops,
                                      frame.matrix);
        painter.save();
        painter.setClipPath(path, Qt::IntersectClip); // the inner beam stays inside the outline
        painter.setOpacity(opacity * strength * design.theme.innerOpacity);
        drawLayer(painter, size, inner);
        painter.restore();

        const QImage beam = beamEdge(size, masks->stroke, masks->coverage, frame.phase, design.outerBlobs, design.whiteGradientStops,
                                     design.rotate.beamMaskStops, frame.matrix);
        painter.setOpacity(opacity * strength * design.theme.strokeOpacity);
        drawLayer(painter, size, beam);

        // The blur comes after the cut to the band, so the light spreads past the band's edge; the
        // painter's clip still holds it inside the outline. The blur radius is in the item's
        // units, so 8 becomes 4 pixels in the layer.
        const QImage bloom = blurred(
            beamEdge(size, masks->stroke, masks->coverage, frame.phase, {}, design.bloomGradientStops, {}, frame.matrix),
            design.rotate.bloomBlurPx * kLayerScale);
        painter.setOpacity(opacity * strength * design.theme.bloomOpacity);
        drawLayer(painter, size, bloom);
        painter.setOpacity(opacity);
    };
}

void ProductUpdateGlowItem::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    emit shapeChanged();
}

void ProductUpdateGlowItem::setLauncherHeight(double height) {
    if (height == launcherHeight_) return;
    launcherHeight_ = height;
    emit shapeChanged();
}

void ProductUpdateGlowItem::setReducedMotion(bool reduced) {
    if (reduced == reducedMotion_) return;
    reducedMotion_ = reduced;
    emit lookChanged();
}

void ProductUpdateGlowItem::setFrozenTime(double seconds) {
    // NaN never equals itself, so the second test is what stops setting NaN over NaN from
    // announcing a change, and with it a repaint, every time.
    if (seconds == frozenTime_ || (std::isnan(seconds) && std::isnan(frozenTime_))) return;
    frozenTime_ = seconds;
    emit lookChanged();
}

void ProductUpdateGlowItem::setStrength(double strength) {
    if (strength == strength_) return;
    strength_ = strength;
    // Strength does not influence the presentation, yet it shares lookChanged with the properties
    // that do; followClock() then finds nothing to start or stop.
    emit lookChanged();
}

void ProductUpdateGlowItem::setDesigned(bool designed) {
    if (designed == designed_) return;
    designed_ = designed;
    emit lookChanged();
}

// Has to run before the engine loads any QML that uses the type, or the import cannot resolve it.
void ProductUpdateGlowItem::registerType() {
    qmlRegisterType<ProductUpdateGlowItem>("Tessory.Shell", 1, 0, "ProductUpdateGlow");
}

} // namespace tessory::app

namespace tessory::updates {

const std::optional<ProductBeamRenderSpec>& ProductBeamSpec::shared() {
    // The resource is part of the executable: one bounded read of its bytes.
    static const std::optional<ProductBeamRenderSpec> shared = [] {
        const QResource resource(QStringLiteral(":/tessory/updates/beam-look.json"));
        if (!resource.isValid()) return std::optional<ProductBeamRenderSpec>();
        // One byte more than the limit is kept, so an oversized resource still reaches decode() as
        // longer than allowed instead of being cut to a length that would look acceptable.
        const QByteArray bytes = resource.uncompressedData().left(
            static_cast<qsizetype>(ProductBeamSpec::kMaximumBytes + 1));
        if (bytes.isEmpty()) return std::optional<ProductBeamRenderSpec>();
        return ProductBeamSpec::decode(
            platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    }();
    return shared;
}

} // namespace tessory::updates
