#include "Surface/accounts/FittedTextSize.hpp"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

// Enough for every distinct text the cards show at once; past it the
// answers start again rather than grow without bound.
constexpr qsizetype kKeptAnswers = 512;

} // namespace

double FittedTextSize::advance(const QString& text, int pixelSize, int weight) const {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    return QFontMetricsF(font).horizontalAdvance(text);
}

int FittedTextSize::pixelSize(const QString& text, double width, int largest, int smallest, int weight) {
    largest = std::max(largest, 1);
    smallest = std::clamp(smallest, 1, largest);
    if (text.isEmpty()) return largest;
    if (!(width > 0) || !std::isfinite(width)) return smallest;
    const Key key{text, width, largest, smallest, weight};
    if (const auto found = answers_.constFind(key); found != answers_.cend()) return *found;

    int size = largest;
    if (const double widest = advance(text, largest, weight); widest > width) {
        // The advance grows about in proportion to the size: start there and
        // correct by whole sizes, since hinting makes it not exactly so.
        size = std::clamp(static_cast<int>(std::floor(largest * width / widest)), smallest, largest - 1);
        while (size > smallest && advance(text, size, weight) > width) --size;
        while (size + 1 < largest && advance(text, size + 1, weight) <= width) ++size;
    }
    if (answers_.size() >= kKeptAnswers) answers_.clear();
    answers_.insert(key, size);
    return size;
}

std::optional<FittedTextSize::Face> FittedTextSize::condensedFace(const QString& text, double width, int pixelSize,
                                                                  int weight) const {
    if (text.isEmpty() || !(width > 0) || !std::isfinite(width) || pixelSize < 1) return std::nullopt;
    const double plain = advance(text, pixelSize, weight);
    if (plain <= width) return std::nullopt;
    QFont condensed = QGuiApplication::font();
    condensed.setPixelSize(pixelSize);
    condensed.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    condensed.setStretch(QFont::Condensed);
    const QFontInfo face(condensed);
    // The face Qt draws for the family and style found, as the view will ask for it.
    QFont drawn = QGuiApplication::font();
    drawn.setFamily(face.family());
    drawn.setStyleName(face.styleName());
    drawn.setPixelSize(pixelSize);
    if (QFontMetricsF(drawn).horizontalAdvance(text) < plain) return Face{face.family(), face.styleName()};
    // A condensed cut the font lists as a family of its own ("DejaVu Sans
    // Condensed"), where the family's style names do not reach it.
    QFont named = QGuiApplication::font();
    named.setFamily(face.family() + QStringLiteral(" Condensed"));
    named.setPixelSize(pixelSize);
    named.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    const QFontInfo namedFace(named);
    if (namedFace.family() != named.family()) return std::nullopt;
    // By its style too, so the view draws this weight of the cut.
    named.setStyleName(namedFace.styleName());
    if (QFontMetricsF(named).horizontalAdvance(text) >= plain) return std::nullopt;
    return Face{named.family(), namedFace.styleName()};
}

} // namespace tessory::app
