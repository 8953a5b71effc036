/*
 * Turns a source URL into a small shared image when the source is set, and turns the item's look
 * into a self-contained closure when a painting is asked for. The setters store a value and
 * signal, and the signal schedules the repaint. The closure paints in a fixed order, disc, border,
 * then gloss, each setting its own opacity from the one the painter arrived with. The running dot
 * follows the same pattern without any state beyond its size.
 */
#include "Surface/dashboard/WorkspaceDockArtworkItem.hpp"

#include "Dashboard/dock/WorkspaceDockPointer.hpp"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QUrl>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

// Icons are drawn at most 44 × 1.2 points; read at up to twice that, for a
// screen of two pixels a point.
constexpr int kLargestIconPixels = 128;
constexpr int kKeptIcons = 128;

// The images read so far, by file and its last change: every icon of the
// same application (the dock, its suggestions) shares one, and a redrawn
// dock reads nothing again.
QImage iconImage(const QString& source) {
    // Only file URLs lead to a read: a bare path such as /icons/a.png has no file scheme, so it
    // gives a null image just as a web address does.
    const QString path = QUrl(source).isLocalFile() ? QUrl(source).toLocalFile() : QString();
    if (path.isEmpty()) return {};
    const QFileInfo file(path);
    if (!file.isFile()) return {};
    // The size joins the time stamp so that a file rewritten within one tick of the clock, but
    // with another length, still gets a new key. Entries under old keys are not removed here; they
    // fall out as the cache fills.
    const QString key = path + QLatin1Char('\n') + QString::number(file.lastModified().toMSecsSinceEpoch()) +
                        QLatin1Char('\n') + QString::number(file.size());
    // Each image is inserted at the default cost of 1, so the limit counts images, not bytes, and
    // the least recently used goes first.
    static QCache<QString, QImage> kept(kKeptIcons);
    // Returned by value because the cache may delete its own object on a later insert; the copy
    // shares the pixels.
    if (const QImage* found = kept.object(key)) return *found;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A large or drawn (vector) icon is read at the size it is shown at.
    const QSize natural = reader.size();
    // A 512 × 256 picture is decoded at 128 × 64. A vector icon is scaled up as well, so a 16 × 16
    // one becomes 128 × 128 instead of being enlarged from 16 pixels when drawn.
    if (natural.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize) &&
        (natural.width() > kLargestIconPixels || natural.height() > kLargestIconPixels ||
         reader.format() == "svg" || reader.format() == "svgz")) {
        reader.setScaledSize(natural.scaled(kLargestIconPixels, kLargestIconPixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    // A failed read is not kept, so the next request for the file tries again.
    if (image.isNull()) return {};
    // Catches large pictures whose reader could not scale while decoding.
    if (image.width() > kLargestIconPixels || image.height() > kLargestIconPixels) {
        image = image.scaled(kLargestIconPixels, kLargestIconPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // The cache takes ownership of the new object.
    kept.insert(key, new QImage(image));
    return image;
}

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(std::clamp(opacity, 0.0, 1.0))); }

} // namespace

WorkspaceDockArtworkItem::WorkspaceDockArtworkItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setEnabled(false);
    connect(this, &WorkspaceDockArtworkItem::lookChanged, this, [this] { update(); });
}

void WorkspaceDockArtworkItem::setSource(const QString& source) {
    if (source == source_) return;
    source_ = source;
    // Replaced before the signal, since `ready` shares that signal and must already tell of the
    // new image.
    image_ = iconImage(source);
    emit sourceChanged();
    update();
}

void WorkspaceDockArtworkItem::set(double& field, double value) {
    // The setters clamp first, so asking for an opacity of 1.5 while it stands at 1 changes
    // nothing and causes no repaint.
    if (field == value) return;
    field = value;
    emit lookChanged();
}

void WorkspaceDockArtworkItem::setFillScale(double scale) { set(fillScale_, std::max(scale, 0.0)); }
void WorkspaceDockArtworkItem::setImageOpacity(double opacity) { set(imageOpacity_, std::clamp(opacity, 0.0, 1.0)); }
void WorkspaceDockArtworkItem::setGlossOpacity(double opacity) { set(glossOpacity_, std::clamp(opacity, 0.0, 1.0)); }
void WorkspaceDockArtworkItem::setGlossTurn(double turn) { set(glossTurn_, std::clamp(turn, 0.0, 1.0)); }

SurfaceDirectPaintedItem::Painting WorkspaceDockArtworkItem::painting() const {
    const double side = std::min(width(), height());
    if (side <= 0) return {};
    // The largest centred square: an item of 60 × 44 gives a side of 44 starting at x = 8.
    const QRectF disc((width() - side) / 2, (height() - side) / 2, side, side);
    // The closure gets copies and never touches the item, so later setter calls cannot alter a
    // painting already handed out.
    const QImage image = image_;
    const double fill = fillScale_;
    const double imageOpacity = imageOpacity_;
    const double glossOpacity = glossOpacity_;
    const double glossTurn = glossTurn_;
    return [disc, side, image, fill, imageOpacity, glossOpacity, glossTurn](QPainter& painter) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // setOpacity replaces the painter's opacity instead of multiplying it, so each part below
        // multiplies by this value itself.
        const double inherited = painter.opacity();
        // The grey ground and the image, clipped to the circle.
        const auto paintDisc = [&](QPainter& onto, const QRectF& square) {
            QPainterPath round;
            round.addEllipse(square);
            onto.fillPath(round, QColor::fromRgbF(0.76f, 0.76f, 0.76f, 1));
            if (image.isNull()) return;
            const auto at = workspaceDockImageRect(image.width(), image.height(), side, fill);
            // Saved and restored around the clip, which would otherwise also cut the border and
            // gloss drawn later.
            onto.save();
            onto.setClipPath(round, Qt::IntersectClip);
            onto.drawImage(QRectF(square.x() + at.x, square.y() + at.y, at.width, at.height), image);
            onto.restore();
        };
        if (imageOpacity >= 1) {
            paintDisc(painter, disc);
        } else if (imageOpacity > 0) {
            // Faded as one picture, so the ground does not show through the image.
            const double scale = std::max(1.0, std::sqrt(std::abs(painter.deviceTransform().determinant())));
            // The layer matches device pixels: at a scale of 2 the determinant is 4, its root 2,
            // and a side of 44 needs 88 pixels. Scales below 1 count as 1.
            const int pixels = static_cast<int>(std::ceil(side * scale));
            QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                // The inner block ends this painter before the layer is drawn onto the other one.
                QPainter onto(&layer);
                onto.setRenderHint(QPainter::Antialiasing, true);
                onto.setRenderHint(QPainter::SmoothPixmapTransform, true);
                // Uses the rounded pixel count, not `scale`, so the disc fills the layer exactly:
                // 44 at 1.1 is 48.4, rounded up to 49, and the factor is 49 / 44.
                onto.scale(pixels / side, pixels / side);
                paintDisc(onto, QRectF(0, 0, side, side));
            }
            painter.setOpacity(inherited * imageOpacity);
            painter.drawImage(disc, layer);
        }

        // The dark border, inside the circle's edge.
        painter.setOpacity(inherited);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.22f), 1));
        // A stroke lies half on each side of its path, so moving a line of width 1 in by 0.5 keeps
        // it within the disc.
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));

        // The gloss ring.
        if (glossOpacity > 0) {
            const auto line = workspaceDockGlossLine(glossTurn, side);
            // The line's ends are relative to the disc's corner, while the painter works in the
            // item's coordinates.
            QLinearGradient gradient(disc.topLeft() + QPointF(line.start.x, line.start.y),
                                     disc.topLeft() + QPointF(line.end.x, line.end.y));
            for (const auto& stop : workspaceDockGlossStops()) gradient.setColorAt(stop.position, white(stop.whiteOpacity));
            const double half = kWorkspaceDockGlossWidth / 2;
            painter.setOpacity(inherited * glossOpacity);
            painter.setPen(QPen(QBrush(gradient), kWorkspaceDockGlossWidth));
            painter.drawEllipse(disc.adjusted(half, half, -half, -half));
        }
        painter.restore();
    };
}

WorkspaceDockRunningDotItem::WorkspaceDockRunningDotItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setEnabled(false);
}

SurfaceDirectPaintedItem::Painting WorkspaceDockRunningDotItem::painting() const {
    const QPointF centre(width() / 2, height() / 2);
    return [centre](QPainter& painter) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QColor green(0x34, 0xc7, 0x59);
        const double dot = kWorkspaceDockRunningDotSize / 2;
        const double blur = kWorkspaceDockRunningGlowRadius;
        // The glow: the dot's shadow blurred by its radius, strongest at the
        // dot's edge and gone `blur` beyond it.
        const double reach = dot + blur;
        QRadialGradient glow(centre, reach);
        QColor strong = green;
        strong.setAlphaF(static_cast<float>(kWorkspaceDockRunningGlowOpacity));
        QColor gone = green;
        gone.setAlphaF(0);
        glow.setColorAt(0, strong);
        // Full strength holds until half a blur inside the dot's edge, then fades to nothing at
        // `reach`. With a dot of 2.5 and a blur of 2, say, the stop is 1.5 / 4.5, a third of the
        // way out. The stop needs a blur of at most twice `dot`, as Qt ignores negative positions.
        glow.setColorAt((dot - blur / 2) / reach, strong);
        glow.setColorAt(1, gone);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, reach, reach);
        // The solid dot goes on last and covers the middle of the glow.
        painter.setBrush(green);
        painter.drawEllipse(centre, dot, dot);
        painter.restore();
    };
}

// Registers both item types, so one call serves the dot too; it has to run before QML that names
// them is loaded.
void WorkspaceDockArtworkItem::registerType() {
    qmlRegisterType<WorkspaceDockArtworkItem>("Tessory.Shell", 1, 0, "WorkspaceDockArtwork");
    qmlRegisterType<WorkspaceDockRunningDotItem>("Tessory.Shell", 1, 0, "WorkspaceDockRunningDot");
}

} // namespace tessory::app
