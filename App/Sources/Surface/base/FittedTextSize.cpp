#include "Surface/base/FittedTextSize.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>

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
    // With one size allowed there is nothing to try (and no size under it).
    if (const double widest = advance(text, largest, weight); widest > width && smallest < largest) {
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

const QStringList& FittedTextSize::narrowFamilies() {
    static const QStringList families = [] {
        QStringList found;
        for (const QString& family : QFontDatabase::families()) {
            const QString lower = family.toLower();
            if (!lower.contains(QLatin1String("narrow")) && !lower.contains(QLatin1String("condensed"))) continue;
            if (lower.contains(QLatin1String("serif")) && !lower.contains(QLatin1String("sans"))) continue;
            if (lower.contains(QLatin1String("mono")) || QFontDatabase::isFixedPitch(family)) continue;
            found.push_back(family);
        }
        return found;
    }();
    return families;
}

std::optional<FittedTextSize::Face> FittedTextSize::condensedFace(const QString& text, double width, int pixelSize,
                                                                  int weight) const {
    if (text.isEmpty() || !(width > 0) || !std::isfinite(width) || pixelSize < 1) return std::nullopt;
    const double plain = advance(text, pixelSize, weight);
    if (plain <= width) return std::nullopt;
    const auto asked = static_cast<QFont::Weight>(std::clamp(weight, 1, 1000));
    // Each face measured as the view will ask for it: by its family and style.
    std::optional<Face> narrowest;
    double narrowestWidth = plain;
    const auto consider = [&](const QFont& font) {
        const QFontInfo face(font);
        QFont drawn = QGuiApplication::font();
        drawn.setFamily(face.family());
        drawn.setStyleName(face.styleName());
        drawn.setPixelSize(pixelSize);
        const double advance = QFontMetricsF(drawn).horizontalAdvance(text);
        if (advance < narrowestWidth - 1e-9) {
            narrowest = Face{face.family(), face.styleName()};
            narrowestWidth = advance;
        }
    };
    // The font's own condensed cut, by its stretch ...
    QFont condensed = QGuiApplication::font();
    condensed.setPixelSize(pixelSize);
    condensed.setWeight(asked);
    condensed.setStretch(QFont::Condensed);
    consider(condensed);
    // ... and every narrow family the system has at that weight: the one that
    // sets the text narrowest holds it whole at the readable size, where a
    // wider cut would need its letters drawn closer.
    for (const QString& family : narrowFamilies()) {
        QFont narrow = QGuiApplication::font();
        narrow.setFamily(family);
        narrow.setPixelSize(pixelSize);
        narrow.setWeight(asked);
        if (QFontInfo(narrow).family() != family) continue;
        consider(narrow);
    }
    return narrowest;
}

} // namespace tessory::app
