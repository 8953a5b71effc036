/*
 * Works out the settings' geometry and number texts by plain arithmetic. The content width W comes
 * first; the framed width, the column choice and the System arrangement each read that W, and the
 * arrangement then picks a grid. The readings turn a number into text with its unit.
 */
#include "Surface/settings/SettingsLayout.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessory::app {

namespace {

// A whole number of points, cut toward zero; a non-finite width reads 0.
long long wholePoints(double value) noexcept {
    // Checked first, because NaN passes through clamp and casting it to an integer is undefined.
    if (!std::isfinite(value)) return 0;
    // The clamp keeps the cast within the range of long long; 712.9 gives 712 and -3.7 gives -3.
    return static_cast<long long>(std::trunc(std::clamp(value, -1e15, 1e15)));
}

std::string filled(std::string_view templateText, const std::string& value) {
    std::string text(templateText);
    const auto at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

} // namespace

double SettingsLayout::contentWidth(double expandedSurfaceWidth, double navigationGap) noexcept {
    // A surface of 1100 with a gap of 20 gives 1100 - 44 - 56 = 1000, less 48 for both insets =
    // 952: side by side and wide. A tiny surface gives 1 - 48 = -47, which framedWidth lifts to 1.
    return std::max(expandedSurfaceWidth - 44 - (navigationGap + 36), 1.0) - 2 * kContentInset;
}

double SettingsLayout::framedWidth(double contentWidth) noexcept { return std::max(contentWidth, 1.0); }

SettingsLayout::Columns SettingsLayout::columns(double contentWidth) noexcept {
    return contentWidth >= kTwoColumnWidth ? Columns::sideBySide : Columns::stacked;
}

SettingsLayout::SystemArrangement SettingsLayout::systemArrangement(double contentWidth) noexcept {
    if (contentWidth >= kSystemWideWidth) return SystemArrangement::wide;
    if (contentWidth >= kSystemMediumWidth) return SystemArrangement::medium;
    return SystemArrangement::narrow;
}

SettingsLayout::SystemGrid SettingsLayout::systemGrid(SystemArrangement arrangement) noexcept {
    switch (arrangement) {
    case SystemArrangement::wide: return {3, 24, 18};
    case SystemArrangement::medium: return {2, 24, 18};
    case SystemArrangement::narrow: return {1, 24, 18};
    }
    // Reached only by a value outside the enum; the defaults equal the narrow grid.
    return {};
}

std::string SettingsReadings::seconds(double seconds, product::ProductLanguage language) {
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", std::isfinite(seconds) ? seconds : 0.0);
    const auto unit = product::ProductStrings::text("秒", language);
    return std::string(number) + " " + std::string(unit.view());
}

std::string SettingsReadings::panelWidth(double width) { return std::to_string(wholePoints(width)) + " pt"; }

std::string SettingsReadings::panelWidthDetail(double panelWidth, product::ProductLanguage language) {
    const auto text = product::ProductStrings::text("当前屏幕上的面板宽度为 %d pt。", language);
    return filled(text.view(), std::to_string(wholePoints(panelWidth)));
}

} // namespace tessory::app
