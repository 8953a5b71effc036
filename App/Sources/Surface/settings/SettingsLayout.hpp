#pragma once
// The settings console's shared geometry and readings: the content width W
// every section arranges itself by, the arrangements W chooses, the section
// keys, and the texts of the faders' readings. Pure functions over values;
// any thread.

#include "Surface/base/PreviewSurfaceContent.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tessory::app {

// The items of the System section that can ask for the user's attention, in
// the order the section shows them.
enum class SettingsSystemItem { startup, permissions, updates, accountRecovery };

struct SettingsLayout {
    static constexpr double kContentInset = 24;
    static constexpr double kSectionSpacing = 8;
    // Appearance and panel sections: side by side from this width on.
    static constexpr double kTwoColumnWidth = 900;
    // System section: three columns from kSystemWideWidth, two over one from
    // kSystemMediumWidth, one column below.
    static constexpr double kSystemWideWidth = 920;
    static constexpr double kSystemMediumWidth = 650;

    enum class Columns { sideBySide, stacked };
    enum class SystemArrangement { wide, medium, narrow };

    // W = max(expanded width − 44 − (gap + 36), 1) − 2 × inset; may be below 1.
    static double contentWidth(double expandedSurfaceWidth, double navigationGap) noexcept;
    // What views frame themselves to: max(W, 1).
    static double framedWidth(double contentWidth) noexcept;
    static Columns columns(double contentWidth) noexcept;
    static SystemArrangement systemArrangement(double contentWidth) noexcept;

    // How the System section's three groups stand in an arrangement: columns
    // 24 apart side by side, and 18 between a group and the one below it.
    struct SystemGrid {
        int columns = 1;
        double columnSpacing = 24;
        double rowSpacing = 18;
        bool operator==(const SystemGrid&) const = default;
    };
    static SystemGrid systemGrid(SystemArrangement arrangement) noexcept;
};

struct SettingsSectionKey {
    ProductSettingsSection section;
    std::string_view glyph; // the symbol's name
    std::string_view titleKey; // the Chinese source text
};

inline constexpr std::array<SettingsSectionKey, 4> kSettingsSectionKeys{{
    {ProductSettingsSection::panel, "slider.horizontal.3", "面板"},
    {ProductSettingsSection::appearance, "circle.lefthalf.filled", "外观"},
    {ProductSettingsSection::modules, "square.grid.2x2.fill", "模块"},
    {ProductSettingsSection::system, "gearshape.fill", "系统"},
}};

struct SettingsReadings {
    // "%.2f 秒" in Chinese, "%.2f s" in English (language already resolved).
    static std::string seconds(double seconds, product::ProductLanguage language);
    // The width cut toward zero, then " pt".
    static std::string panelWidth(double width);
    // "当前屏幕上的面板宽度为 %d pt。" translated, then filled with the width
    // cut toward zero.
    static std::string panelWidthDetail(double panelWidth, product::ProductLanguage language);
};

} // namespace tessory::app
