#pragma once
// Size arithmetic for content-driven panels: bounded column and grid widths and
// the bounded size of the expanded panel, and the shoulder and corner radius of
// the shell contour for a size. Pure functions; any thread. Inputs that are not
// numbers are raised to the stated floor (a maximum that is not a number counts
// as the floor too), so no result is a value that is no number.

#include "TessoryAppBoundary/surface/SurfaceDisplayGeometry.hpp"

#include <vector>

namespace tessory::boundary {

class ContentDrivenPanelLayout {
public:
    ContentDrivenPanelLayout() = delete;

    // Each width rounded up to a whole number, at least 1 (1 for one that is not
    // finite), at most the maximum (itself at least 1).
    static std::vector<double> columnWidths(const std::vector<double>& idealWidths, double maximumWidth);

    // The widths plus the spacing between them fit within the maximum.
    static bool columnsFitSideBySide(const std::vector<double>& widths, double maximumWidth, double spacing) noexcept;

    // min(itemCount, maximumColumns), at least 1, items wide with spacing between.
    static double gridWidth(int itemCount, int maximumColumns, double itemWidth, double spacing) noexcept;

    // Rows of at least one item in at least one column; zero items give one row.
    static int gridRowCount(int itemCount, int columns) noexcept;

    // Each side: the content rounded up plus its insets, at least 1, at most its
    // maximum (itself at least 1).
    static SurfaceDisplaySize boundedSize(double contentWidth, double contentHeight, double horizontalInsets,
                                          double verticalInsets, double maximumWidth, double maximumHeight) noexcept;
};

struct SurfaceShellParameters {
    double shoulder = 0;
    double cornerRadius = 0;

    // The shoulder is a quarter of the smaller side, at most 12; the radius is
    // the requested one (0 when not positive) within what the size leaves.
    SurfaceShellParameters(double width, double height, double requestedCornerRadius) noexcept;

    friend bool operator==(const SurfaceShellParameters&, const SurfaceShellParameters&) = default;
};

} // namespace tessory::boundary
