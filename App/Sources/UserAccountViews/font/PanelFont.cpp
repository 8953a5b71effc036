/*
 * Sets an ordered pair of sans families, with a sans-serif hint for when neither is found, on the
 * application's default font.
 */
#include "UserAccountViews/font/PanelFont.hpp"

#include <QFont>
#include <QGuiApplication>

namespace tessory::app {

QStringList panelFontFamilies() {
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")};
}

void usePanelFont() {
    QFont font = QGuiApplication::font();
    font.setFamilies(panelFontFamilies());
    font.setStyleHint(QFont::SansSerif);
    QGuiApplication::setFont(font);
}

} // namespace tessory::app
