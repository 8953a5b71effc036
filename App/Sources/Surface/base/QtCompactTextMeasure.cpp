#include "Surface/base/QtCompactTextMeasure.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {
// The panel's points are the views' logical pixels (the views set their
// fonts' pixel sizes): a font point size would measure a third wider than
// what is drawn at the usual 96 dots per inch.
void setSize(QFont& font, double points) {
    if (points > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
}
} // namespace

double QtCompactTextMeasure::width(std::string_view text, double pointSize, Weight weight) const {
    QFont font = QGuiApplication::font();
    setSize(font, pointSize);
    font.setWeight(weight == Weight::medium ? QFont::Medium : QFont::Normal);
    // Whole points, rounded up, so a text measured here always fits the room it was given.
    return std::ceil(
        QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

double qtProductFactTextWidth(const std::string& text, bool semibold) {
    QFont font = QGuiApplication::font();
    setSize(font, 11);
    font.setWeight(semibold ? QFont::Bold : QFont::Medium);
    return std::ceil(QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text)));
}

} // namespace tessory::app
