#pragma once
// Points, sizes and rectangles of the workspace, in points as doubles, origin
// top-left, y growing downwards. Rectangles follow the rules of the platform's
// rectangle arithmetic: a rectangle with a negative size is read through its
// standardised form, the null rectangle (infinite origin, zero size) is what an
// empty intersection gives, edges are half-open (a rectangle contains its min
// edges, not its max edges), and two rectangles that only touch do not
// intersect. Pure values; any thread.

#include <cmath>
#include <limits>

namespace tessory::foundation {

struct WorkspacePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const WorkspacePoint&, const WorkspacePoint&) = default;
};

struct WorkspaceSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const WorkspaceSize&, const WorkspaceSize&) = default;
};

struct WorkspaceRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static constexpr WorkspaceRect null() noexcept {
        return {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0, 0};
    }

    bool isNull() const noexcept { return std::isinf(x) && std::isinf(y) && x > 0 && y > 0; }
    // Null, or zero in either extent.
    bool isEmpty() const noexcept { return isNull() || width == 0 || height == 0; }

    double minX() const noexcept { return width < 0 ? x + width : x; }
    double minY() const noexcept { return height < 0 ? y + height : y; }
    double maxX() const noexcept { return width < 0 ? x : x + width; }
    double maxY() const noexcept { return height < 0 ? y : y + height; }
    double midX() const noexcept { return (minX() + maxX()) * 0.5; }
    double midY() const noexcept { return (minY() + maxY()) * 0.5; }
    double absoluteWidth() const noexcept { return std::fabs(width); }
    double absoluteHeight() const noexcept { return std::fabs(height); }

    // The null rectangle when the two do not overlap (touching edges do not).
    WorkspaceRect intersection(const WorkspaceRect& other) const noexcept;
    bool intersects(const WorkspaceRect& other) const noexcept { return !intersection(other).isNull(); }
    // Half-open: min edges inside, max edges outside.
    bool contains(WorkspacePoint point) const noexcept;
    // Shrunk by dx, dy on each side (grown for negative values); a rectangle
    // shrunk past nothing, and the null rectangle, give the null rectangle.
    WorkspaceRect insetBy(double dx, double dy) const noexcept;
    WorkspaceRect offsetBy(double dx, double dy) const noexcept;
    WorkspaceRect unionWith(const WorkspaceRect& other) const noexcept;

    friend bool operator==(const WorkspaceRect&, const WorkspaceRect&) = default;
};

} // namespace tessory::foundation
