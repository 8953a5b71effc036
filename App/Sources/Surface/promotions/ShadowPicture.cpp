#include "Surface/promotions/ShadowPicture.hpp"

#include "Surface/paint/KeptPictures.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QtQml>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace tessory::app {
namespace {

// Three box blurs in a row come within a few percent of a Gaussian and cost
// the same for any radius (a running sum).
std::array<int, 3> boxesFor(double sigma) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int smaller = static_cast<int>(std::lround(m));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i) sizes[i] = i < smaller ? lower : upper;
    return sizes;
}

// One box pass down every column at once, a row at a time: the picture is
// read row after row (a pass down each column alone would miss the cache on
// every value of a large picture) and each column's running sum is a lane
// of the same loop.
void boxColumns(const float* in, float* out, int width, int height, int half, std::vector<float>& sums) {
    const float scale = 1.0f / static_cast<float>(2 * half + 1);
    sums.assign(static_cast<std::size_t>(width), 0.0f);
    for (int y = 0; y <= half && y < height; ++y) {
        const float* row = in + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) sums[x] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        float* target = out + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) target[x] = sums[x] * scale;
        const int leaving = y - half, entering = y + half + 1;
        if (leaving >= 0) {
            const float* row = in + static_cast<std::ptrdiff_t>(leaving) * width;
            for (int x = 0; x < width; ++x) sums[x] -= row[x];
        }
        if (entering < height) {
            const float* row = in + static_cast<std::ptrdiff_t>(entering) * width;
            for (int x = 0; x < width; ++x) sums[x] += row[x];
        }
    }
}

void transpose(const float* in, float* out, int width, int height) {
    constexpr int tile = 32;
    for (int y0 = 0; y0 < height; y0 += tile)
        for (int x0 = 0; x0 < width; x0 += tile)
            for (int y = y0; y < std::min(height, y0 + tile); ++y)
                for (int x = x0; x < std::min(width, x0 + tile); ++x)
                    out[static_cast<std::ptrdiff_t>(x) * height + y] = in[static_cast<std::ptrdiff_t>(y) * width + x];
}

// The three boxes down the columns, then (on the picture turned on its side)
// along the rows; a box blur's passes along one axis and the other may come
// in either order.
void blur(std::vector<float>& alpha, int width, int height, double sigma) {
    if (sigma <= 0) return;
    std::vector<float> scratch(alpha.size());
    std::vector<float> sums;
    const auto sizes = boxesFor(sigma);
    const auto passes = [&](std::vector<float>& values, int columns, int rows) {
        for (const int size : sizes) {
            const int half = (size - 1) / 2;
            if (half <= 0) continue;
            boxColumns(values.data(), scratch.data(), columns, rows, half, sums);
            values.swap(scratch);
        }
    };
    passes(alpha, width, height);
    std::vector<float> turned(alpha.size());
    transpose(alpha.data(), turned.data(), width, height);
    passes(turned, height, width);
    transpose(turned.data(), alpha.data(), height, width);
}

using LookKey = std::tuple<int, int, double, double, QRgb, double, double>;

LookKey keyOf(const ShadowLook& look) {
    return {look.width, look.height, look.cornerRadius, look.blur, look.color.rgba(), look.plateOffset, look.plateOpacity};
}

std::atomic<int> rendered{0};

QImage render(const ShadowLook& look) {
    ++rendered;
    const int reach = shadowReach(look);
    const int width = look.width + 2 * reach, height = look.height + 2 * reach;
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = std::min({look.cornerRadius, look.width / 2.0, look.height / 2.0});
        QPainterPath card;
        card.addRoundedRect(QRectF(reach, reach, look.width, look.height), r, r);
        painter.fillPath(card, Qt::black);
    }
    std::vector<float> alpha(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) alpha[y * width + x] = line[x] / 255.0f;
    }
    blur(alpha, width, height, look.blur / 2);
    const int step = static_cast<int>(std::lround(look.plateOffset));
    const float opacity = static_cast<float>(look.color.alphaF());
    const float plate = static_cast<float>(look.plateOpacity);
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    const float red = static_cast<float>(look.color.redF()), green = static_cast<float>(look.color.greenF()),
                blue = static_cast<float>(look.color.blueF());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float own = opacity * alpha[y * width + x];
            float behind = 0;
            if (plate > 0 && x >= step && y >= step) behind = opacity * plate * alpha[(y - step) * width + (x - step)];
            // The plate's shadow is drawn over the card's, as the card's
            // shadow came first.
            const float a = std::clamp(behind + own * (1 - behind), 0.0f, 1.0f);
            // Every value is at least 0: adding a half and truncating rounds it
            // to the nearest, without a library call for each channel.
            const auto channel = [&](float c) { return static_cast<int>(255 * c * a + 0.5f); };
            line[x] = qRgba(channel(red), channel(green), channel(blue), static_cast<int>(255 * a + 0.5f));
        }
    }
    return picture;
}

} // namespace

int shadowReach(const ShadowLook& look) {
    return static_cast<int>(std::ceil(1.5 * std::max(0.0, look.blur))) + 2 +
           static_cast<int>(std::ceil(std::max(0.0, look.plateOffset)));
}

int shadowPicturesMade() { return rendered; }

QImage shadowPicture(const ShadowLook& look) {
    if (look.width <= 0 || look.height <= 0) return {};
    static std::mutex guard;
    static std::map<LookKey, QImage> made;
    static const bool registered = (registerKeptPictureMap("shadows", guard, made), true);
    (void)registered;
    const std::lock_guard lock(guard);
    const auto key = keyOf(look);
    if (const auto found = made.find(key); found != made.end()) return found->second;
    // A few looks are shown; a panel resized again and again does not grow
    // the store without end.
    if (made.size() >= 64) made.clear();
    return made.emplace(key, render(look)).first->second;
}

ShadowPictureItem::ShadowPictureItem(QQuickItem* parent) : SurfaceDirectPaintedItem(parent) {}

ShadowLook ShadowPictureItem::look() const {
    return {static_cast<int>(std::lround(shapeWidth_)), static_cast<int>(std::lround(shapeHeight_)), cornerRadius_,
            blur_, color_, plateOffset_, plateOpacity_};
}

int ShadowPictureItem::reach() const { return shadowReach(look()); }

void ShadowPictureItem::changed() {
    // The look is set one property at a time while the item is made: only
    // the look it has when it is painted is blurred, not each one on the way.
    picture_ = QImage();
    const auto shown = look();
    const int reach = shadowReach(shown);
    if (shown.width > 0 && shown.height > 0) setImplicitSize(shown.width + 2 * reach, shown.height + 2 * reach);
    else setImplicitSize(0, 0);
    emit lookChanged();
    update();
}

SurfaceDirectPaintedItem::Painting ShadowPictureItem::painting() const {
    if (picture_.isNull()) picture_ = shadowPicture(look());
    if (picture_.isNull()) return {};
    // The painting holds the kept picture (shared, not copied) and draws it
    // at the item's size, which is the picture's unless a view set another.
    return [picture = picture_, bounds = QRectF(0, 0, width(), height())](QPainter& painter) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (bounds.size() == QSizeF(picture.size())) painter.drawImage(QPointF(0, 0), picture);
        else painter.drawImage(bounds, picture);
    };
}

#define TESSORY_SHADOW_SETTER(name, member, type)                                                                      \
    void ShadowPictureItem::name(type value) {                                                                         \
        if (member == value) return;                                                                                   \
        member = value;                                                                                                \
        changed();                                                                                                     \
    }
TESSORY_SHADOW_SETTER(setShapeWidth, shapeWidth_, double)
TESSORY_SHADOW_SETTER(setShapeHeight, shapeHeight_, double)
TESSORY_SHADOW_SETTER(setCornerRadius, cornerRadius_, double)
TESSORY_SHADOW_SETTER(setBlur, blur_, double)
TESSORY_SHADOW_SETTER(setColor, color_, const QColor&)
TESSORY_SHADOW_SETTER(setPlateOffset, plateOffset_, double)
TESSORY_SHADOW_SETTER(setPlateOpacity, plateOpacity_, double)
#undef TESSORY_SHADOW_SETTER

void ShadowPictureItem::registerType() {
    static std::once_flag once;
    std::call_once(once, [] { qmlRegisterType<ShadowPictureItem>("Tessory.Shadow", 1, 0, "ShadowPicture"); });
}

namespace {
// Every program that links the views can load them.
void registerShadowPictureAtStart() { ShadowPictureItem::registerType(); }
} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerShadowPictureAtStart)

} // namespace tessory::app
