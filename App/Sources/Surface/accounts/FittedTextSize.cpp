#include "Surface/accounts/FittedTextSize.hpp"

#include <QFont>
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

} // namespace tessory::app
