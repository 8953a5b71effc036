#pragma once
// How the shell's chrome follows the rendered motion: the cross-fade between
// the compact strip and the expanded content with the moments each takes
// clicks and is announced, the interior the expanded content is cut to, the
// update glow's presence, and the key whose change alone rebuilds the
// expanded content (so a morph's sixty frames a second never rebuild it).
//
// Pure functions over values; any thread. The views bind to the answers.

#include "TessoryAppBoundary/surface/SurfaceRenderedMotion.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tessory::app {

struct SurfaceContentPhase {
    double opacity = 0;
    bool interactive = false;
    bool accessibilityHidden = true;

    friend bool operator==(const SurfaceContentPhase&, const SurfaceContentPhase&) = default;
};

struct SurfaceInteriorRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
    friend bool operator==(const SurfaceInteriorRect&, const SurfaceInteriorRect&) = default;
};

// What makes the expanded content rebuild: a page switch (through the
// revision), an account switch target or inline route, the recovery review,
// the content size or the size limits, the diagnostics export state.
struct SurfaceExpandedContentKey {
    std::uint64_t revision = 0;
    std::optional<std::string> accountSwitchTarget;
    std::optional<std::string> accountInlineRoute;
    bool recoveryReviewPresented = false;
    double contentWidth = 0;
    double contentHeight = 0;
    double maximumWidth = 0;
    double maximumHeight = 0;
    double menuBarHeight = 0;
    double edgeInset = 0;
    bool diagnosticExportInFlight = false;
    std::optional<std::string> diagnosticExportMessage;
    // The coverage's own text form, nothing when none was measured.
    std::optional<std::string> diagnosticCoverage;
    bool diagnosticEnabled = false;
    bool diagnosticHasGaps = false;

    friend bool operator==(const SurfaceExpandedContentKey&, const SurfaceExpandedContentKey&) = default;
};

namespace SurfaceMotionPhases {

// x²(3 − 2x) over x clamped to [0, 1]; a value below 0 or not a number is 0.
double smooth(double x) noexcept;

// The expanded layer fades in over 20 %…100 % of the expansion and takes
// clicks past 55 % of a visible morph to the control centre; the compact
// layer fades out over the first 30 % and takes clicks below 45 % at
// presence. Between 45 % and 55 % neither takes clicks.
SurfaceContentPhase expandedLayer(const boundary::SurfaceRenderedMotionValue& motion) noexcept;
SurfaceContentPhase compactLayer(const boundary::SurfaceRenderedMotionValue& motion) noexcept;

// The expanded content's interior in a rectangle `rectWidth` wide: 10 points
// inside the panel's sides and top and above the screen-edge inset; empty
// when no size was rendered yet.
SurfaceInteriorRect expandedInterior(std::optional<boundary::SurfaceDisplaySize> panelSize, double rectWidth,
                                     double screenEdgeInset) noexcept;
// The same with the launcher's tab below the body. While the contour is
// still short of its final height the tab is far narrower than the content,
// so the interior ends 10 points above the body's lower edge and nothing is
// drawn beside the growing tab, outside the contour. At its final height the
// interior keeps its 10 points inside the sides and the top and reaches the
// tab's lower edge, where the dock stands. Without a tab it is the interior
// above.
SurfaceInteriorRect expandedInteriorWithinContour(std::optional<boundary::SurfaceDisplaySize> panelSize,
                                                  double rectWidth, double screenEdgeInset, double launcherHeight,
                                                  double finalHeight) noexcept;

// The update glow shows only on a visible chrome whose target is not hidden.
bool showsUpdateGlow(const boundary::SurfaceRenderedChromeValue& chrome, bool updateHasGlow) noexcept;

} // namespace SurfaceMotionPhases

} // namespace tessory::app
