#include "TessoryAppBoundary/surface/SurfaceDisplayGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tessory::boundary {

namespace {

bool allFinite(std::initializer_list<double> values) noexcept {
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

} // namespace

bool SurfaceDisplaySize::isValid() const noexcept { return allFinite({width, height}) && width > 0 && height > 0; }

bool SurfaceDisplayInsets::isValid() const noexcept {
    return allFinite({top, left, bottom, right}) && top >= 0 && left >= 0 && bottom >= 0 && right >= 0;
}

bool SurfaceDisplayRect::isValid() const noexcept {
    return allFinite({x, y, width, height}) && width > 0 && height > 0;
}

bool SurfaceDisplayRect::contains(const SurfaceDisplayPoint& point) const noexcept {
    return point.x >= x && point.x <= maxX() && point.y >= y && point.y <= maxY();
}

bool SurfaceDisplayRect::contains(const SurfaceDisplayRect& other) const noexcept {
    return other.x >= x && other.y >= y && other.maxX() <= maxX() && other.maxY() <= maxY();
}

std::optional<SurfaceDisplayRect> SurfaceDisplayRect::intersection(const SurfaceDisplayRect& other) const noexcept {
    const double left = std::max(x, other.x);
    const double bottom = std::max(y, other.y);
    const double right = std::min(maxX(), other.maxX());
    const double top = std::min(maxY(), other.maxY());
    const double overlapWidth = right - left;
    const double overlapHeight = top - bottom;
    if (!(overlapWidth > 0) || !(overlapHeight > 0)) return std::nullopt;
    return SurfaceDisplayRect{left, bottom, overlapWidth, overlapHeight};
}

std::optional<SurfaceDisplayRect> SurfaceDisplayRect::inset(const SurfaceDisplayInsets& insets) const noexcept {
    if (!insets.isValid()) return std::nullopt;
    const SurfaceDisplayRect result{x + insets.left, y + insets.bottom, width - insets.left - insets.right,
                                    height - insets.top - insets.bottom};
    if (!allFinite({result.x, result.y, result.width, result.height})) return std::nullopt;
    if (!(result.width > 0) || !(result.height > 0)) return std::nullopt;
    return result;
}

double SurfaceDisplayRect::squaredDistance(const SurfaceDisplayPoint& point) const noexcept {
    const double dx = midX() - point.x;
    const double dy = midY() - point.y;
    return dx * dx + dy * dy;
}

std::optional<SurfaceDisplayRect> SurfaceDisplayRect::renderedFrame(const SurfaceDisplayRect& envelope,
                                                                    const SurfaceDisplaySize& size,
                                                                    double centerOffsetX) noexcept {
    if (!envelope.isValid() || !size.isValid() || !std::isfinite(centerOffsetX)) return std::nullopt;
    const SurfaceDisplayRect result{envelope.midX() + centerOffsetX - size.width / 2, envelope.maxY() - size.height,
                                    size.width, size.height};
    if (!allFinite({result.x, result.y, result.maxX(), result.maxY()})) return std::nullopt;
    return result;
}

std::ostream& operator<<(std::ostream& stream, const SurfaceDisplayRect& rect) {
    return stream << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << ")";
}

std::ostream& operator<<(std::ostream& stream, const SurfaceDisplaySize& size) {
    return stream << size.width << " x " << size.height;
}

SurfaceDisplayRect SurfaceDisplayDescriptor::safeInsetFrame() const noexcept {
    return frame.inset(safeInsets).value_or(SurfaceDisplayRect::zero());
}

SurfaceDisplayRect SurfaceDisplayDescriptor::usableFrame() const noexcept {
    return safeInsetFrame().intersection(visibleFrame).value_or(SurfaceDisplayRect::zero());
}

bool SurfaceDisplayDescriptor::hasPublicTopOcclusion() const noexcept {
    return safeInsets.top > 0 || auxiliaryTopLeftArea.has_value() || auxiliaryTopRightArea.has_value();
}

double SurfaceDisplayDescriptor::screenEdgeContentInset() const noexcept {
    if (!hasPublicTopOcclusion()) return 0;
    const SurfaceDisplayRect usable = usableFrame();
    const double usableTop = usable == SurfaceDisplayRect::zero() ? 0 : usable.maxY();
    const double inset = frame.maxY() - usableTop;
    return inset > 0 ? inset : 0;
}

bool SurfaceDisplayDescriptor::isValid() const noexcept {
    if (sessionDisplayID.empty() || name.empty()) return false;
    if (!frame.isValid()) return false;
    if (!visibleFrame.isValid() || !frame.contains(visibleFrame)) return false;
    const auto safe = frame.inset(safeInsets);
    if (!safe) return false;
    if (!safe->intersection(visibleFrame)) return false;
    if (!std::isfinite(scale) || !(scale > 0)) return false;
    for (const auto& area : {auxiliaryTopLeftArea, auxiliaryTopRightArea}) {
        if (area && (!area->isValid() || !frame.contains(*area))) return false;
    }
    return true;
}

bool SurfaceDisplayInventory::isValid() const {
    std::set<std::string> identifiers;
    for (const auto& display : displays) {
        if (!display.isValid()) return false;
        if (!identifiers.insert(display.sessionDisplayID).second) return false;
    }
    return true;
}

namespace {

// A strict weak order over all doubles, numbers that are not numbers last, so
// that sorting an unchecked inventory stays well defined.
int compareCoordinates(double left, double right) noexcept {
    const bool leftNaN = std::isnan(left);
    const bool rightNaN = std::isnan(right);
    if (leftNaN || rightNaN) return static_cast<int>(leftNaN) - static_cast<int>(rightNaN);
    return left < right ? -1 : (right < left ? 1 : 0);
}

} // namespace

bool surfaceDisplayPrecedes(const SurfaceDisplayDescriptor& left, const SurfaceDisplayDescriptor& right) noexcept {
    if (const int order = compareCoordinates(left.frame.x, right.frame.x)) return order < 0;
    if (const int order = compareCoordinates(left.frame.y, right.frame.y)) return order < 0;
    return left.sessionDisplayID < right.sessionDisplayID;
}

} // namespace tessory::boundary
