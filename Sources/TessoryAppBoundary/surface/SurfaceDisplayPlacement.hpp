#pragma once
// Which display the panel lives on, and where exactly its frame goes there.
//
// Selection prefers, in order: the display under the panel's centre, the
// remembered display, the display of the invocation, the display under the
// pointer, the main display, the first display. When the remembered display has
// gone, the panel follows its largest overlap, else the nearest centre, else the
// main display. Placement hangs a panel of the wanted size from the display's
// top edge, centred, 12 points clear of each side of the usable area, snapped
// to the display's pixel grid: sizes and the top and left edges are whole
// pixels (k / scale), never larger than the wanted size.
//
// Pure functions over the values of SurfaceDisplayGeometry; any thread.

#include "TessoryAppBoundary/surface/SurfaceDisplayGeometry.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tessory::boundary {

struct SurfaceDisplaySelectionContext {
    // The panel's current frame, when it has one.
    std::optional<SurfaceDisplayRect> panelFrame;
    // The display the panel was last placed on.
    std::optional<std::string> rememberedDisplayID;
    // The display on which the user invoked the panel.
    std::optional<std::string> invocationDisplayID;
    // The display under the pointer.
    std::optional<std::string> mouseDisplayID;

    friend bool operator==(const SurfaceDisplaySelectionContext&, const SurfaceDisplaySelectionContext&) = default;
};

enum class SurfaceDisplaySelectionReason {
    panelCenter,
    remembered,
    invocation,
    mouse,
    main,
    stableFirst,
    maximumIntersection,
    nearestCenter,
};

} // namespace tessory::boundary

namespace tessory::platform {

template <>
struct RawValueTable<boundary::SurfaceDisplaySelectionReason> {
    static constexpr std::array<std::pair<boundary::SurfaceDisplaySelectionReason, std::string_view>, 8> entries{{
        {boundary::SurfaceDisplaySelectionReason::panelCenter, "panelCenter"},
        {boundary::SurfaceDisplaySelectionReason::remembered, "remembered"},
        {boundary::SurfaceDisplaySelectionReason::invocation, "invocation"},
        {boundary::SurfaceDisplaySelectionReason::mouse, "mouse"},
        {boundary::SurfaceDisplaySelectionReason::main, "main"},
        {boundary::SurfaceDisplaySelectionReason::stableFirst, "stableFirst"},
        {boundary::SurfaceDisplaySelectionReason::maximumIntersection, "maximumIntersection"},
        {boundary::SurfaceDisplaySelectionReason::nearestCenter, "nearestCenter"},
    }};
};

} // namespace tessory::platform

namespace tessory::boundary {

struct SurfaceDisplaySelection {
    SurfaceDisplayDescriptor descriptor;
    SurfaceDisplaySelectionReason reason = SurfaceDisplaySelectionReason::stableFirst;
    // The generation of the inventory the choice was made from.
    std::uint64_t inventoryGeneration = 0;

    friend bool operator==(const SurfaceDisplaySelection&, const SurfaceDisplaySelection&) = default;
};

struct SurfaceDisplayPlacement {
    // In screen coordinates.
    SurfaceDisplayRect frame;
    std::string displayID;
    // The y of the edge the panel hangs from.
    double topBaseline = 0;
    // The placed size differs from the wanted size (shrunk, or snapped to pixels).
    bool didConvergeSize = false;

    friend bool operator==(const SurfaceDisplayPlacement&, const SurfaceDisplayPlacement&) = default;
};

class SurfaceDisplaySelector {
public:
    SurfaceDisplaySelector() = delete;

    // Nothing for an invalid or empty inventory. Carries the inventory's generation.
    static std::optional<SurfaceDisplaySelection> select(const SurfaceDisplayInventory& inventory,
                                                         const SurfaceDisplaySelectionContext& context);
};

class SurfaceDisplayPlacementEngine {
public:
    SurfaceDisplayPlacementEngine() = delete;

    static constexpr double topGap = 8;
    static constexpr double horizontalMargin = 12;

    // Nothing for an invalid size, display or gap, or when the panel cannot be
    // fitted: a usable area 24 points wide or less, no height left under the gap.
    // With `attachToScreenEdge` the panel hangs from the screen's physical top
    // edge (the band beside a camera housing counts as available) and centres on
    // the whole display; otherwise it hangs from the usable area's top edge.
    static std::optional<SurfaceDisplayPlacement> place(const SurfaceDisplaySize& panelSize,
                                                        const SurfaceDisplayDescriptor& display, double topGap,
                                                        bool attachToScreenEdge);
};

} // namespace tessory::boundary
