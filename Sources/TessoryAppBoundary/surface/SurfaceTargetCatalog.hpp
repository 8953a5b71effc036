#pragma once
// The fixed target of each visible stage: the shell's frame in the surface's
// synthetic space (origin at the top-centre anchor, x to the right, every
// stage's top edge at y = 0), its corner radius, layout priority, opacity and
// content layers. The single source of these numbers. Constant data built once
// on first use (thread-safe); any thread.

#include "TessoryAppBoundary/surface/SurfaceStage.hpp"

#include <array>
#include <vector>

namespace tessory::boundary {

struct SurfaceSyntheticBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    std::array<double, 4> values() const noexcept { return {x, y, width, height}; }

    // True when `other` lies within these bounds, edges included.
    bool contains(const SurfaceSyntheticBounds& other) const noexcept {
        return other.x >= x && other.y >= y && other.x + other.width <= x + width &&
            other.y + other.height <= y + height;
    }

    friend bool operator==(const SurfaceSyntheticBounds&, const SurfaceSyntheticBounds&) = default;
};

enum class SurfaceSyntheticAnchor { syntheticTopCenter };

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::SurfaceSyntheticAnchor> {
    static constexpr std::array<std::pair<boundary::SurfaceSyntheticAnchor, std::string_view>, 1> entries{{
        {boundary::SurfaceSyntheticAnchor::syntheticTopCenter, "syntheticTopCenter"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

// Which of the three content layers a stage shows.
struct SurfaceContentVisibility {
    bool levelSummary = false;
    bool statusSummary = false;
    bool detailSlot = false;

    friend bool operator==(const SurfaceContentVisibility&, const SurfaceContentVisibility&) = default;
};

struct SurfaceTargetDescriptor {
    VisibleSurfaceStage stage = VisibleSurfaceStage::presence;
    SurfaceSyntheticBounds bounds;
    SurfaceSyntheticAnchor anchor = SurfaceSyntheticAnchor::syntheticTopCenter;
    double cornerRadius = 0;
    // Larger stages have higher numbers.
    int layoutPriority = 0;
    double shellOpacity = 1;
    SurfaceContentVisibility contentVisibility;

    // Finite bounds with a positive size, a finite corner radius not below 0 and
    // a shell opacity from 0 to 1. Priority and content are not checked.
    bool isValid() const noexcept;

    friend bool operator==(const SurfaceTargetDescriptor&, const SurfaceTargetDescriptor&) = default;
};

class SurfaceTargetCatalog {
public:
    SurfaceTargetCatalog() = delete;

    // Presence, quick, control centre.
    static const std::vector<SurfaceTargetDescriptor>& orderedVisibleDescriptors();

    static const SurfaceTargetDescriptor& descriptor(VisibleSurfaceStage stage);
    // The state's stage, or its last visible stage while hidden.
    static const SurfaceTargetDescriptor& descriptor(const PreviewSurfaceState& state);

    // Exactly three descriptors, each stage's bounds within those of the next.
    static bool satisfiesContainmentInvariants();
    static bool satisfiesContainmentInvariants(const std::vector<SurfaceTargetDescriptor>& descriptors);
};

} // namespace tessory::boundary
