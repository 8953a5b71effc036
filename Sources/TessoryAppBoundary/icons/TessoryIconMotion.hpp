#pragma once
// The motion of icon elements: the pose each element holds while its icon is
// active, and its pose at any moment after the icon became active or inactive.
// Effects that pop, fade, spin or shake play only on activation and drop to
// rest at once on deactivation; fill, nudge, handle lift and gear ease back.
// Pure functions; any thread. An element whose delay is outside 0 to 0.4 or
// whose offsets are not finite, and any non-finite input, give the rest pose.

#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"

#include <ostream>
#include <vector>

namespace tessory::boundary {

// The transform and opacities of one element at one moment.
struct TessoryIconPose {
    // Degrees about the effect's origin.
    double rotation = 0;
    double scaleX = 1;
    double scaleY = 1;
    // Grid units; negative y is up.
    double translationX = 0;
    double translationY = 0;
    double opacity = 1;
    double fillOpacity = 0;

    static constexpr TessoryIconPose rest() noexcept { return {}; }

    bool isFinite() const noexcept;

    friend bool operator==(const TessoryIconPose&, const TessoryIconPose&) = default;
};

std::ostream& operator<<(std::ostream& stream, const TessoryIconPose& pose);

struct TessoryIconPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const TessoryIconPoint&, const TessoryIconPoint&) = default;
};

class TessoryIconMotion {
public:
    TessoryIconMotion() = delete;

    // Seconds.
    static double duration(TessoryIconEffect effect) noexcept;
    // The point (grid units) the effect scales and rotates about.
    static TessoryIconPoint origin(TessoryIconEffect effect) noexcept;
    // The pose held while the icon is active.
    static TessoryIconPose target(const TessoryIconElement& element) noexcept;

    // The pose `elapsed` seconds after the icon became active (`entering`) or
    // inactive, starting from the pose `from` it had at that moment.
    static TessoryIconPose sample(const TessoryIconElement& element, double elapsed, bool entering,
                                  const TessoryIconPose& from) noexcept;

    // Seconds after which every element has settled (0 for none).
    static double totalDuration(const std::vector<TessoryIconElement>& elements, bool entering) noexcept;

    // The timing curves, exposed for their own checks: cubic Bezier curves from
    // (0, 0) to (1, 1); 0 at or below 0, 1 at or above 1.
    enum class Curve { ease, overshoot, easeInOut };
    static double curveValue(Curve curve, double progress) noexcept;
};

} // namespace tessory::boundary
