#pragma once
// How a module card's ground and its pointer light look: the dark surface
// (a diagonal grey gradient, a highlight and two drop shadows, a sheen along
// the top edge, a little brighter when expanded or with increased contrast)
// and the soft light under the pointer (its radius for the card's size, its
// colour stops, and how it moves, turns on and fades). The views draw these
// values; nothing here draws. Pure values; any thread.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"

#include <array>
#include <optional>

namespace tessory::app {

struct WorkspaceColorStop {
    double location = 0;
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    friend bool operator==(const WorkspaceColorStop&, const WorkspaceColorStop&) = default;
};

// The light's radius in a card of this size: 0.7 of its width or 0.85 of its
// height, at most 132 and at least 36.
double workspaceCardLightRadius(double width, double height) noexcept;
// Centre to edge: a cool grey at 0.11, at 0.045 half-way, clear at the rim.
const std::array<WorkspaceColorStop, 3>& workspaceCardLightStops() noexcept;

struct WorkspaceCardLightState {
    bool lit = false;
    foundation::WorkspacePoint centre; // card coordinates
    friend bool operator==(const WorkspaceCardLightState&, const WorkspaceCardLightState&) = default;
};
// One change of the pointer's location over a card (none: it left the card).
// A light that turns on shows directly under the pointer; a lit one glides
// after it; leaving fades it out in place. Without `enabled` nothing animates
// and the light stays (or goes) dark.
struct WorkspaceCardLightStep {
    WorkspaceCardLightState next;
    int centreAnimationMs = 0; // 0: the centre jumps
    int fadeMs = 0;            // 0: no fade (or no change of `lit`)
    friend bool operator==(const WorkspaceCardLightStep&, const WorkspaceCardLightStep&) = default;
};
WorkspaceCardLightStep workspaceCardLightStep(const WorkspaceCardLightState& current,
                                              std::optional<foundation::WorkspacePoint> location, bool enabled) noexcept;
inline constexpr int kWorkspaceCardLightGlideMs = 70;
inline constexpr int kWorkspaceCardLightFadeInMs = 120;
inline constexpr int kWorkspaceCardLightFadeOutMs = 220;

// The surface's three opaque greys (white levels) from the top-left to the
// bottom-right corner, at 0, 0.53 and 1.
std::array<WorkspaceColorStop, 3> workspaceModuleSurfaceStops(bool expanded, bool increasedContrast) noexcept;
struct WorkspaceSurfaceShadow {
    double white = 0; // 1: a highlight, 0: a shadow
    double opacity = 0;
    double radius = 0;
    double dx = 0;
    double dy = 0;
    friend bool operator==(const WorkspaceSurfaceShadow&, const WorkspaceSurfaceShadow&) = default;
};
// In drawing order: a highlight up and to the left, a tight and a wide drop.
const std::array<WorkspaceSurfaceShadow, 3>& workspaceModuleSurfaceShadows() noexcept;
// The card the pointer drags floats over the others: black at 0.22, radius
// 12, 5 down.
inline constexpr WorkspaceSurfaceShadow kWorkspaceDraggedCardShadow{0, 0.22, 12, 0, 5};
// The sheen: white at 0.078 fading to clear, centred near the top-left corner
// (unit point of the card), reaching 0.78 of the card's size.
struct WorkspaceSurfaceSheen {
    double centreX = 0.15;
    double centreY = 0.01;
    double endRadiusFraction = 0.78;
    double opacity = 0.078;
};
inline constexpr WorkspaceSurfaceSheen kWorkspaceSurfaceSheen{};
// The cards' shadows reach this far past their edges.
double workspaceModuleSurfaceShadowReach() noexcept;
// What a card draws past its edges: the cards stand 8 or more apart and
// above the dock by 7, so each takes less than half the narrowest gap. The
// shadows are cut there, where what is left of them on the dark panel is
// too faint to see.
inline constexpr double kWorkspaceModuleSurfaceRoom = 3;

} // namespace tessory::app
