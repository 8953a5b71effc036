#pragma once
// When the dashboard's module services may run, and the card light's router.
//
// Services run only while the dashboard is on screen in the control-centre
// stage and their module is enabled: the applications scan and the running
// applications, music polled every second, weather refreshed every 300 s.
// Outside that nothing polls, so the hidden panel costs no CPU.
//
// The card light: which card the pointer lights, given in that card's own
// coordinates, inside the card's rounded contour (corner radius 18) only; off
// entirely when motion or transparency is reduced, utility actions are
// disabled, the user rearranges or drags, files are dragged over the panel, or
// a note is edited or created. Pure values; GUI thread for the router.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"
#include "TessoryFoundation/workspace/WorkspaceModule.hpp"
#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

#include <chrono>
#include <optional>

namespace tessory::app {

struct WorkspaceDashboardServiceFacts {
    bool panelVisible = false;
    bool controlCentreTarget = false;
    foundation::WorkspaceModuleSet enabledModules;
};

struct WorkspaceDashboardServices {
    bool applications = false; // scan once, track running pinned applications
    bool music = false;
    bool weather = false;
    friend bool operator==(const WorkspaceDashboardServices&, const WorkspaceDashboardServices&) = default;
};

inline constexpr std::chrono::seconds kWorkspaceMusicPollInterval{1};
inline constexpr std::chrono::seconds kWorkspaceWeatherRefreshInterval{300};

bool workspaceServicesVisible(const WorkspaceDashboardServiceFacts& facts);
WorkspaceDashboardServices workspaceDashboardServices(const WorkspaceDashboardServiceFacts& facts);

// What closes the dock picker as the dashboard changes: a change of the
// expansion in force, the add button going away, the arrangement being
// unlocked, utility actions becoming disabled, the dashboard going away.
struct WorkspaceDockPickerFacts {
    bool shown = false;
    std::optional<foundation::WorkspaceModule> acceptedExpandedModule;
    bool showsAddButton = false;
    bool arrangementUnlocked = false;
    bool utilityActionsDisabled = false;
    friend bool operator==(const WorkspaceDockPickerFacts&, const WorkspaceDockPickerFacts&) = default;
};
bool workspaceDockPickerCloses(const WorkspaceDockPickerFacts& before, const WorkspaceDockPickerFacts& after);

struct WorkspaceCardLightFacts {
    bool reduceMotion = false;          // the creator's decision
    bool systemReduceMotion = false;
    bool productReduceMotion = false;
    bool reduceTransparency = false;
    bool utilityActionsDisabled = false;
    bool arrangementUnlocked = false;
    bool dragInFlight = false;
    bool fileDropTargeted = false;
    bool noteEditing = false;
    bool noteCreating = false;
};
bool workspaceAllowsCardLight(const WorkspaceCardLightFacts& facts);

inline constexpr double kWorkspaceCardCornerRadius = 18;
// Inside the rounded rectangle of `frame`.
bool workspaceCardContourContains(const foundation::WorkspaceRect& frame, foundation::WorkspacePoint point);

class WorkspaceCardLightRouter {
public:
    struct Light {
        foundation::WorkspaceModule module;
        foundation::WorkspacePoint location; // in the card's coordinates
        friend bool operator==(const Light&, const Light&) = default;
    };
    // The pointer at `point` in the coordinates of the plan`s frames; true when
    // the light changed.
    bool track(foundation::WorkspacePoint point, const foundation::WorkspaceModuleMap<foundation::WorkspaceRect>& frames);
    // Puts the light out; true when one was lit.
    bool clear();
    const std::optional<Light>& light() const noexcept { return light_; }

private:
    std::optional<Light> light_;
};

} // namespace tessory::app
