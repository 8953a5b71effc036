#include "Surface/icons/IconPicture.hpp"

#include "Surface/paint/KeptPictures.hpp"

#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtQml>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace tessory::app {
namespace {

using IconKey = std::tuple<QString, double, double, double, QRgb, double, bool, bool, double>;

IconKey iconKeyOf(const IconLook& look) {
    return {look.role,        look.width,  look.height, look.devicePixelRatio, look.color.rgba(),
            look.strokeWidth, look.filled, look.solid,  look.secondaryOpacity};
}

std::atomic<int> iconsStroked{0};

QImage strokeIcon(const boundary::TessoryIconDefinition& definition, const IconLook& look) {
    ++iconsStroked;
    // Whole pixels of the size rounded, as a canvas holds its picture; the
    // strokes keep the exact size and the item draws the picture at it.
    const auto side = [&](double units) {
        return std::max(1, static_cast<int>(std::lround(std::lround(units) * look.devicePixelRatio)));
    };
    const QSize pixels(side(look.width), side(look.height));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(look.devicePixelRatio);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The grid keeps its proportions in a frame of another shape, centred in it.
    const auto placement = iconPlacement(look.width, look.height);
    painter.translate(placement.x, placement.y);
    painter.scale(placement.scale, placement.scale);
    QPen pen(look.color, look.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // One path for the whole icon in one colour; one per layer when the
    // secondary layer is lighter.
    const bool layered = look.secondaryOpacity < 1;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    bool closed = false;
    double alpha = 1;
    const auto draw = [&] {
        // The filled appearance fills the closed shapes beneath the line; a
        // solid icon fills them whole.
        if (look.solid && closed) {
            painter.setOpacity(alpha);
            painter.fillPath(path, look.color);
        } else if (look.filled && closed) {
            painter.setOpacity(alpha * 0.35);
            painter.fillPath(path, look.color);
        }
        painter.setOpacity(alpha);
        painter.strokePath(path, pen);
        closed = false;
    };
    bool first = true;
    for (const auto& element : definition.elements) {
        if (layered) {
            if (!first) draw();
            path = QPainterPath();
            path.setFillRule(Qt::WindingFill);
            alpha = element.secondary ? look.secondaryOpacity : 1;
        }
        first = false;
        for (const auto& command : element.commands) {
            using Kind = boundary::TessoryIconCommand::Kind;
            switch (command.kind) {
            case Kind::move: path.moveTo(command.x, command.y); break;
            case Kind::line: path.lineTo(command.x, command.y); break;
            case Kind::cubic:
                path.cubicTo(command.x1, command.y1, command.x2, command.y2, command.x, command.y);
                break;
            case Kind::close:
                path.closeSubpath();
                closed = true;
                break;
            }
        }
    }
    draw();
    return picture;
}

} // namespace

int iconPicturesMade() { return iconsStroked; }

IconPlacement iconPlacement(double width, double height) noexcept {
    if (!(width > 0) || !(height > 0)) return {};
    const double side = std::min(width, height);
    return {.scale = side / 24, .x = (width - side) / 2, .y = (height - side) / 2};
}

QImage iconPicture(const IconLook& look) {
    if (!(look.width > 0) || !(look.height > 0) || !(look.devicePixelRatio > 0)) return {};
    const auto role = platform::fromRaw<boundary::TessoryIconRole>(look.role.toStdString());
    if (!role) return {};
    // Pictures are asked for on the render thread and in tests on the GUI one.
    static std::mutex guard;
    static std::map<IconKey, QImage> made;
    static const bool registered = (registerKeptPictureMap("icons", guard, made), true);
    (void)registered;
    const std::lock_guard lock(guard);
    auto key = iconKeyOf(look);
    if (const auto found = made.find(key); found != made.end()) return found->second;
    // The panel shows a few hundred looks; a user trying colour after colour
    // does not grow the store without end.
    if (made.size() >= static_cast<std::size_t>(kIconPicturesKept)) made.clear();
    return made.emplace(std::move(key), strokeIcon(boundary::TessoryIconCatalog::definition(*role), look)).first->second;
}

IconPictureItem::IconPictureItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

IconLook IconPictureItem::look(double devicePixelRatio) const {
    return {role_, width(), height(), devicePixelRatio, color_, strokeWidth_, filled_, solid_, secondaryOpacity_};
}

void IconPictureItem::changed() {
    // A view sets the look one property at a time while it is made: only
    // the look the item has when it is drawn is stroked.
    emit pictureChanged();
    update();
}

void IconPictureItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) update();
}

QSGNode* IconPictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    QQuickWindow* shownIn = window();
    const QImage picture = shownIn ? iconPicture(look(shownIn->effectiveDevicePixelRatio())) : QImage();
    if (picture.isNull()) {
        delete node;
        shownKey_ = 0;
        return nullptr;
    }
    if (!node) {
        node = shownIn->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    if (picture.cacheKey() != shownKey_ || !node->texture()) {
        node->setTexture(shownIn->createTextureFromImage(picture));
        shownKey_ = picture.cacheKey();
        ++shown_;
    }
    node->setRect(boundingRect());
    return node;
}

#define TESSORY_ICON_SETTER(name, member, type)                                                                        \
    void IconPictureItem::name(type value) {                                                                           \
        if (member == value) return;                                                                                   \
        member = value;                                                                                                \
        changed();                                                                                                     \
    }
TESSORY_ICON_SETTER(setPictureRole, role_, const QString&)
TESSORY_ICON_SETTER(setPictureColor, color_, const QColor&)
TESSORY_ICON_SETTER(setPictureStrokeWidth, strokeWidth_, double)
TESSORY_ICON_SETTER(setPictureFilled, filled_, bool)
TESSORY_ICON_SETTER(setPictureSolid, solid_, bool)
TESSORY_ICON_SETTER(setPictureSecondaryOpacity, secondaryOpacity_, double)
#undef TESSORY_ICON_SETTER

void IconPictureItem::registerType() {
    static std::once_flag once;
    std::call_once(once, [] { qmlRegisterType<IconPictureItem>("Tessory.Icons", 1, 0, "IconPicture"); });
}

namespace {
// Every program that links the views can load them.
void registerIconPictureAtStart() { IconPictureItem::registerType(); }
} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerIconPictureAtStart)

} // namespace tessory::app
