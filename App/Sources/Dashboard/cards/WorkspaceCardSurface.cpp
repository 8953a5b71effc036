/*
 * Supplies the numbers for a card's surface, shadows and pointer light. The light has no memory
 * here: the caller passes the current state to `workspaceCardLightStep` and must keep the returned
 * `next` for the following call, or glides and fades are judged from a stale state. The fixed
 * tables are static, so the returned references stay valid.
 */
#include "Dashboard/cards/WorkspaceCardSurface.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

// A 200 by 100 card gives 85, limited by its height; a 40 by 30 card would give 25.5 and is raised
// to 36.
double workspaceCardLightRadius(double width, double height) noexcept {
    return std::max(36.0, std::min({0.7 * width, 0.85 * height, 132.0}));
}

const std::array<WorkspaceColorStop, 3>& workspaceCardLightStops() noexcept {
    static constexpr std::array<WorkspaceColorStop, 3> stops{{
        {0, 0.55, 0.61, 0.69, 0.11},
        {0.5, 0.55, 0.61, 0.69, 0.045},
        {1, 0.55, 0.61, 0.69, 0},
    }};
    return stops;
}

WorkspaceCardLightStep workspaceCardLightStep(const WorkspaceCardLightState& current,
                                              std::optional<foundation::WorkspacePoint> location, bool enabled) noexcept {
    WorkspaceCardLightStep step{current, 0, 0};
    if (location) {
        step.next.centre = *location;
        // A light that turns on appears under the pointer instead of sliding in.
        step.centreAnimationMs = current.lit ? kWorkspaceCardLightGlideMs : 0;
    }
    // With no location the centre stays put, so the light fades where it was. When disabled, a lit
    // light goes dark with a fade of 0.
    const bool wanted = location.has_value() && enabled;
    if (wanted != current.lit) {
        step.next.lit = wanted;
        if (enabled) step.fadeMs = wanted ? kWorkspaceCardLightFadeInMs : kWorkspaceCardLightFadeOutMs;
    }
    if (!enabled) step.centreAnimationMs = 0;
    return step;
}

std::array<WorkspaceColorStop, 3> workspaceModuleSurfaceStops(bool expanded, bool increasedContrast) noexcept {
    // Both boosts add up: expanded with increased contrast lifts each grey by 0.047, so the first
    // becomes 0.266.
    const double b = (expanded ? 0.012 : 0) + (increasedContrast ? 0.035 : 0);
    const auto grey = [b](double location, double white) {
        return WorkspaceColorStop{location, white + b, white + b, white + b, 1};
    };
    return {grey(0, 0.219), grey(0.53, 0.165), grey(1, 0.132)};
}

const std::array<WorkspaceSurfaceShadow, 3>& workspaceModuleSurfaceShadows() noexcept {
    static constexpr std::array<WorkspaceSurfaceShadow, 3> shadows{{
        {1, 0.07, 9, -4, -5},
        {0, 0.72, 3, 1, 3},
        {0, 0.56, 11, 4, 7},
    }};
    return shadows;
}

double workspaceModuleSurfaceShadowReach() noexcept {
    double reach = 0;
    // The larger offset is added to each radius; the wide drop decides the result with 11 + 7 =
    // 18.
    for (const auto& shadow : workspaceModuleSurfaceShadows())
        reach = std::max(reach, shadow.radius + std::max(std::abs(shadow.dx), std::abs(shadow.dy)));
    return std::ceil(reach);
}

} // namespace tessory::app
