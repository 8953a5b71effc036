#include "Surface/model/QtCompactTextMeasure.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>

#include <cmath>

namespace tessory::app {

double QtCompactTextMeasure::width(std::string_view text, double pointSize, Weight weight) const {
    QFont font = QGuiApplication::font();
    if (pointSize > 0) font.setPointSizeF(pointSize);
    font.setWeight(weight == Weight::medium ? QFont::Medium : QFont::Normal);
    // Whole points, rounded up, so a text measured here always fits the room it was given.
    return std::ceil(
        QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

double qtProductFactTextWidth(const std::string& text, bool semibold) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(11);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Medium);
    return std::ceil(QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text)));
}

} // namespace tessory::app
