#include "ApplicationIcon.hpp"

#include <QPainter>

#include <sstream>

namespace tessory::app {

namespace {

// In a unit square: the tile and, inside its margin, the status mark's
// rounded bar (14 by 8 at 2,5 of its 18-point box, corners of 3).
constexpr double kTileRadius = 0.22;
constexpr double kMargin = 0.14;
constexpr double kMarkBox = 1.0 - 2 * kMargin;
constexpr double kBarX = kMargin + kMarkBox * 2 / 18;
constexpr double kBarY = kMargin + kMarkBox * 5 / 18;
constexpr double kBarWidth = kMarkBox * 14 / 18;
constexpr double kBarHeight = kMarkBox * 8 / 18;
constexpr double kBarRadius = kMarkBox * 3 / 18;
const QColor kTile(0x1c, 0x1c, 0x1e);
const QColor kMark(0xf5, 0xf5, 0xf7);

} // namespace

QImage applicationIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(size, size);
    painter.setBrush(kTile);
    painter.drawRoundedRect(QRectF(0, 0, 1, 1), kTileRadius, kTileRadius);
    painter.setBrush(kMark);
    painter.drawRoundedRect(QRectF(kBarX, kBarY, kBarWidth, kBarHeight), kBarRadius, kBarRadius);
    painter.end();
    return image;
}

std::string applicationIconSvg() {
    constexpr double unit = 256;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        << "  <rect width=\"256\" height=\"256\" rx=\"" << kTileRadius * unit << "\" fill=\"" << kTile.name().toStdString()
        << "\"/>\n"
        << "  <rect x=\"" << kBarX * unit << "\" y=\"" << kBarY * unit << "\" width=\"" << kBarWidth * unit
        << "\" height=\"" << kBarHeight * unit << "\" rx=\"" << kBarRadius * unit << "\" fill=\""
        << kMark.name().toStdString() << "\"/>\n"
        << "</svg>\n";
    return svg.str();
}

} // namespace tessory::app
