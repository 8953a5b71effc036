#pragma once
// Turns the window system's screens into the plain display inventory that
// selection and placement work on, and finds the display under a point.
//
// The window-system side reads its screens into `SurfaceScreenRecord`s (already
// in the bottom-left-origin screen space of SurfaceDisplayGeometry) and hands
// them over; everything from there on is decided here. Each screen is known by
// its display number: the session display identifier is "nsscreen-" followed by
// that number in decimal, formed anew on every read. A screen without a number
// is invisible to the surface.
//
// The adapter counts its reads; use it from the thread that owns the panel.

#include "TessoryAppBoundary/surface/SurfaceDisplayGeometry.hpp"
#include "TessoryAppBoundary/surface/SurfacePresentationCatalog.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::boundary {

// One screen as the window system reports it.
struct SurfaceScreenRecord {
    // Nothing for a screen that reports no display number.
    std::optional<std::uint32_t> displayNumber;
    SurfaceDisplayRect frame;
    SurfaceDisplayRect visibleFrame;
    SurfaceDisplayInsets safeAreaInsets;
    // As reported; an empty rectangle counts as none.
    std::optional<SurfaceDisplayRect> auxiliaryTopLeftArea;
    std::optional<SurfaceDisplayRect> auxiliaryTopRightArea;
    double backingScaleFactor = 1;
    std::string localizedName;

    friend bool operator==(const SurfaceScreenRecord&, const SurfaceScreenRecord&) = default;
};

class SurfaceDisplayAdapter {
public:
    static constexpr const char* kUnnamedDisplayName = "Unnamed Display";

    // Raised by 1 on every inventory read; the inventory carries it.
    std::uint64_t generation() const noexcept { return generation_; }

    // The screens, in the window system's order, as an inventory with the next
    // generation. `mainScreen` is the screen the system reports as main, if any.
    SurfaceDisplayInventory inventory(const std::vector<SurfaceScreenRecord>& screens,
                                      const std::optional<SurfaceScreenRecord>& mainScreen);

    // "nsscreen-<number>", or nothing without a screen or a number.
    static std::optional<std::string> sessionDisplayID(const std::optional<SurfaceScreenRecord>& screen);

    // The identifier of the display whose frame holds the point, edges included;
    // on a shared edge, the display first by frame x, then y, then identifier.
    static std::optional<std::string> displayID(const SurfaceDisplayPoint& point,
                                                const SurfaceDisplayInventory& inventory);

private:
    std::uint64_t generation_ = 0;
};

// A display chosen at launch by its position among the screens. No launch
// argument names one: start-up resolves its empty list, and every list, to
// nothing, so the coordinator starts without a display selection.
struct PreviewSurfaceDisplayLaunchSelection {
    std::int64_t stableIndex = 0;

    static std::optional<PreviewSurfaceDisplayLaunchSelection> resolve(const std::vector<std::string>& arguments);

    friend bool operator==(const PreviewSurfaceDisplayLaunchSelection&,
                           const PreviewSurfaceDisplayLaunchSelection&) = default;
};

// A motion preference forced at launch; like the display, none from any
// list, so the effective motion follows the user's and the system's setting.
namespace PreviewSurfaceMotionLaunchSelection {
std::optional<SurfaceMotionPreference> resolve(const std::vector<std::string>& arguments);
} // namespace PreviewSurfaceMotionLaunchSelection

} // namespace tessory::boundary
