#pragma once
// The look of a surface state: its frame in the synthetic space, corner radius,
// layout priority, the opacity of the shell and its three content layers, and
// whether it takes hits and is visible to accessibility; with linear
// interpolation between two looks. Pure values and functions; any thread.

#include "TessoryAppBoundary/surface/SurfaceStage.hpp"
#include "TessoryAppBoundary/surface/SurfaceTargetCatalog.hpp"

#include <array>
#include <ostream>

namespace tessory::boundary {

enum class SurfaceMotionPreference { standard, reduceMotion };

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::SurfaceMotionPreference> {
    static constexpr std::array<std::pair<boundary::SurfaceMotionPreference, std::string_view>, 2> entries{{
        {boundary::SurfaceMotionPreference::standard, "standard"},
        {boundary::SurfaceMotionPreference::reduceMotion, "reduceMotion"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

struct SurfacePresentationValues {
    // x from the top-centre anchor, the top edge at y = 0.
    SurfaceSyntheticBounds bounds;
    double cornerRadius = 0;
    double layoutPriority = 0;
    double shellOpacity = 0;
    double levelSummaryOpacity = 0;
    double statusSummaryOpacity = 0;
    double detailSlotOpacity = 0;
    bool isHitTestEnabled = false;
    bool isAccessibilityVisible = false;

    // Bounds x, y, width, height, then corner radius, layout priority and the
    // four opacities.
    std::array<double, 10> numericValues() const noexcept;

    // Floating-point fields compare by value.
    friend bool operator==(const SurfacePresentationValues&, const SurfacePresentationValues&) = default;
};

std::ostream& operator<<(std::ostream& stream, const SurfacePresentationValues& values);

class SurfacePresentationCatalog {
public:
    SurfacePresentationCatalog() = delete;

    // The look of the state's stage; a hidden state keeps the frame of its last
    // visible stage with everything faded out.
    static SurfacePresentationValues target(const PreviewSurfaceState& state);
};

class SurfacePresentationInterpolator {
public:
    SurfacePresentationInterpolator() = delete;

    // Progress at or below 0 gives `from`, at or above 1 gives `to`; in between
    // every number is linear and each Boolean holds only when it holds at both
    // ends. A progress that is not a number gives `to`: a morph whose progress
    // cannot be computed settles rather than showing a value that is no number.
    static SurfacePresentationValues interpolate(const SurfacePresentationValues& from,
                                                 const SurfacePresentationValues& to, double progress) noexcept;
};

} // namespace tessory::boundary
