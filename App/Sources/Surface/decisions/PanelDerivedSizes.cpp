/*
 * Plain arithmetic on the heights, widths and flags passed in, with no state between calls. The
 * workspace's width and utility row switch layout on the same `wide` test, so they change
 * together. The account grid's height is its natural height cut to a limit that already leaves out
 * the utility row and the extras.
 */
#include "Surface/decisions/PanelDerivedSizes.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app::PanelDerivedSizes {

double clipboardPageBodyHeight(double maximumSurfaceHeight, double pageChromeHeight, std::size_t itemCount) noexcept {
    // An empty list still gets one row's height; 3 items give 3 * 38 + 128 = 242.
    const auto rows = static_cast<double>(std::clamp<std::size_t>(itemCount, 1, 10));
    return std::min(std::max(maximumSurfaceHeight - pageChromeHeight, 1.0), rows * 38 + 128);
}

double workspaceNaturalWidth(double maximumSurfaceWidth, bool accountPoolEnabled, std::size_t savedAccounts) noexcept {
    const double dashboard = wide(maximumSurfaceWidth) ? 680 + 25 : 340;
    // Eight accounts make 8 * 74 + 64 = 656, under the wide dashboard's 705, so the strip sets the
    // width only on narrower displays, from 4 accounts (360 against 340).
    const double accounts =
        accountPoolEnabled ? static_cast<double>(std::min<std::size_t>(savedAccounts, 8)) * 74 + 64 : 0;
    return std::max(accounts, dashboard) + 44;
}

double workspaceUtilityHeight(double maximumSurfaceWidth, double moduleHeight) noexcept {
    const bool isWide = wide(maximumSurfaceWidth);
    // A module 200 high gives a band of 104 + 28 = 132, or 132 * 2 + 12 = 276 when stacked.
    return (std::max(moduleHeight - 96, 72.0) + 28) * (isWide ? 1 : 2) + (isWide ? 0 : 12);
}

double accountGridWidth(double expandedSurfaceWidth, double maximumSurfaceWidth, double navigationGap,
                        bool onAccountOverview) noexcept {
    const double width = std::max(1.0, expandedSurfaceWidth - 44 - (navigationGap + 36));
    if (!onAccountOverview) return width;
    return std::min(width, std::max(1.0, maximumSurfaceWidth - 44 - 48 - (navigationGap + 36)));
}

double accountExtrasHeight(bool hasDiscoveredLocalLogin, bool authorizing, bool importing) noexcept {
    // Authorizing wins when both run, so the two heights do not add up.
    return (hasDiscoveredLocalLogin ? 92 : 0) + (authorizing ? 60 : importing ? 38 : 0);
}

double accountGridHeightLimit(double maximumSurfaceHeight, double utilityHeight, double extrasHeight) noexcept {
    return std::max(1.0, maximumSurfaceHeight - 20 - 45 - utilityHeight - 25 - 36 - extrasHeight);
}

double accountGridHeight(double naturalHeight, double limit) noexcept { return std::min(limit, naturalHeight); }

double settingsControlNaturalWidth(product::ProductLanguage language,
                                   const std::function<double(std::string_view)>& measure) {
    // The language, theme and motion choices of the appearance section.
    static constexpr std::string_view kLabels[] = {"跟随系统", "简体中文", "English", "跟随系统", "减少动态效果"};
    double widest = 0;
    // Calling an empty std::function would throw, so without a measure the result is just the 36.
    if (measure) {
        for (const auto label : kLabels) {
            const double width = measure(product::ProductStrings::text(label, language).str());
            if (std::isfinite(width)) widest = std::max(widest, std::ceil(width));
        }
    }
    return widest + 36;
}

} // namespace tessory::app::PanelDerivedSizes
