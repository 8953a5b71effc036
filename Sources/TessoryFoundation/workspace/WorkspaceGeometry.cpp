/*
 * Implements the rectangle operations on top of the min, max and absolute-size accessors, so
 * negative sizes are normalised before any arithmetic. Each operation deals with the null
 * rectangle first, because its infinite origin would otherwise spread into the results.
 */
#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"

#include <algorithm>

namespace tessory::foundation {

WorkspaceRect WorkspaceRect::intersection(const WorkspaceRect& other) const noexcept {
    if (isNull() || other.isNull()) return null();
    const double left = std::max(minX(), other.minX());
    const double right = std::min(maxX(), other.maxX());
    const double top = std::max(minY(), other.minY());
    const double bottom = std::min(maxY(), other.maxY());
    // Rectangles of positive size that only share an edge do not meet; a
    // zero-size rectangle on or inside the other still does.
    const bool bothWide = absoluteWidth() > 0 && other.absoluteWidth() > 0;
    const bool bothHigh = absoluteHeight() > 0 && other.absoluteHeight() > 0;
    // Spans 0 to 10 and 10 to 20 give left and right 10 and are null, but a zero-width rectangle
    // at 10 yields a zero-width result.
    if ((right == left && bothWide) || (bottom == top && bothHigh)) return null();
    if (right < left || bottom < top) return null();
    return {left, top, right - left, bottom - top};
}

// A rectangle of zero width or height contains no point, not even its origin.
bool WorkspaceRect::contains(WorkspacePoint point) const noexcept {
    if (isNull()) return false;
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

WorkspaceRect WorkspaceRect::insetBy(double dx, double dy) const noexcept {
    if (isNull()) return null();
    const double newWidth = absoluteWidth() - 2 * dx;
    const double newHeight = absoluteHeight() - 2 * dy;
    // With width 10, dx 5 leaves a valid zero width, while dx 6 gives -2 and so null.
    if (newWidth < 0 || newHeight < 0) return null();
    return {minX() + dx, minY() + dy, newWidth, newHeight};
}

// The result has non-negative sizes even when this rectangle did not.
WorkspaceRect WorkspaceRect::offsetBy(double dx, double dy) const noexcept {
    if (isNull()) return null();
    return {minX() + dx, minY() + dy, absoluteWidth(), absoluteHeight()};
}

WorkspaceRect WorkspaceRect::unionWith(const WorkspaceRect& other) const noexcept {
    // Null acts as the neutral element, and the other rectangle comes back unchanged, negative
    // sizes included.
    if (isNull()) return other;
    if (other.isNull()) return *this;
    const double left = std::min(minX(), other.minX());
    const double top = std::min(minY(), other.minY());
    return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
}

} // namespace tessory::foundation
