/*
 * Works out panel sizes from content by plain arithmetic, without keeping state. Counts and sizes
 * that are too small are mostly raised to 1 and not reported as errors.
 */
#include "TessoryAppBoundary/surface/ContentDrivenPanelLayout.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::boundary {

namespace {

// `value` raised to `floor`; a value that is not a number gives the floor.
double atLeast(double value, double floor) noexcept { return value >= floor ? value : floor; }

} // namespace

std::vector<double> ContentDrivenPanelLayout::columnWidths(const std::vector<double>& idealWidths,
                                                           double maximumWidth) {
    const double maximum = atLeast(maximumWidth, 1);
    std::vector<double> widths;
    widths.reserve(idealWidths.size());
    for (const double ideal : idealWidths) {
        // Rounding up keeps a fraction from being cut off: 80.2 becomes 81, or 60 under a maximum
        // of 60. Infinity and NaN give 1.
        const double rounded = std::isfinite(ideal) ? atLeast(std::ceil(ideal), 1) : 1;
        widths.push_back(std::min(rounded, maximum));
    }
    return widths;
}

bool ContentDrivenPanelLayout::columnsFitSideBySide(const std::vector<double>& widths, double maximumWidth,
                                                    double spacing) noexcept {
    double total = 0;
    for (const double width : widths) total += width;
    // Spacing lies only between columns. Without the guard, size() - 1 would wrap to a huge number
    // for an empty list.
    if (!widths.empty()) total += spacing * static_cast<double>(widths.size() - 1);
    return total <= maximumWidth;
}

double ContentDrivenPanelLayout::gridWidth(int itemCount, int maximumColumns, double itemWidth,
                                           double spacing) noexcept {
    // At least one column is counted, so spacing is never multiplied by a negative number. Five
    // items, at most 3 columns, width 40 and spacing 8 give 136.
    const int columns = std::max(std::min(itemCount, maximumColumns), 1);
    return itemWidth * columns + spacing * (columns - 1);
}

int ContentDrivenPanelLayout::gridRowCount(int itemCount, int columns) noexcept {
    const int perRow = std::max(columns, 1);
    const int items = std::max(itemCount, 1);
    // A part-filled row counts as a row: 7 items in 3 columns take 3. No items still take one.
    return items / perRow + (items % perRow == 0 ? 0 : 1);
}

SurfaceDisplaySize ContentDrivenPanelLayout::boundedSize(double contentWidth, double contentHeight,
                                                         double horizontalInsets, double verticalInsets,
                                                         double maximumWidth, double maximumHeight) noexcept {
    const auto side = [](double content, double insets, double maximum) {
        // Content is rounded up before the insets are added: 100.3 with insets of 16 gives 117, or
        // 110 under that maximum.
        return std::min(atLeast(std::ceil(content) + insets, 1), atLeast(maximum, 1));
    };
    return {side(contentWidth, horizontalInsets, maximumWidth), side(contentHeight, verticalInsets, maximumHeight)};
}

SurfaceShellParameters::SurfaceShellParameters(double width, double height, double requestedCornerRadius) noexcept
    : shoulder(std::min(std::min(width / 4, height / 4), 12.0)) {
    const double requested = requestedCornerRadius > 0 ? requestedCornerRadius : 0;
    // Uses the shoulder set above. For 200 by 32 the shoulder is 8, so a requested radius of 30 is
    // held to 24.
    cornerRadius = std::min({(width - 2 * shoulder) / 2, height - shoulder, requested});
}

} // namespace tessory::boundary
