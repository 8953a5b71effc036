#pragma once
// Where each visible module's card sits in the workspace viewport, how it is
// drawn, and whether everything fits. The plan is a pure function of its
// inputs (layout, viewport height, order, enabled modules, the module asked
// for in detail): no state, no clock, no platform service, so equal inputs
// give equal plans. It never fails: every input yields a plan, and every
// visible module has a frame and a presentation.
//
// Packing: the enabled modules in the user's order (notes last when the layout
// pins it) go into one strip of cards, or two bands, or a uniform grid when
// neither fits; cards are demoted from normal to compact to icon to fit. A
// module asked for in detail is enlarged in place (at least 220 × 136) with
// the least disturbance of the other cards. A promotion band may take the room
// the pinned notes card gives up. Rectangles share the viewport's space:
// origin (0, 0), y downwards. Any thread.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"
#include "TessoryFoundation/workspace/WorkspaceLayout.hpp"
#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <optional>
#include <vector>

namespace tessory::foundation {

class WorkspaceViewportPlan {
public:
    enum class Presentation : std::uint8_t { normal, expanded, compact, icon };
    enum class Mode : std::uint8_t { empty, normal, expanded, smart, insufficientSpace };

    static constexpr double iconMinimum = 52;
    static constexpr double compactMinimumWidth = 128;
    static constexpr double compactMinimumHeight = 40;
    static constexpr double detailMinimum = 136;
    static constexpr double normalMinimumWidth = 220;

    WorkspaceViewportPlan(const WorkspaceLayout& layout, double availableHeight, const WorkspaceModuleOrder& order,
                          WorkspaceModuleSet enabledModules, std::optional<WorkspaceModule> expandedModule);

    struct HomeRequest {
        double availableWidth = 0;
        double availableHeight = 0;
        double preferredWidth = 0;
        WorkspaceModuleOrder order;
        WorkspaceModuleSet enabledModules;
        std::optional<WorkspaceModule> expandedModule;
        WorkspaceLayoutCounts counts;
        bool pinsNotesToTrailingEdge = false;
        bool compactAppEntry = false;
        std::optional<bool> inlineChatGPTPlugins;
        // The height of the home's body the cards are drawn in (427), with
        // what its cards asked the body to grow by and less what the home
        // draws above the cards; the planner never gets more room than that.
        double bodyHeight = 427;
    };
    // The dashboard layout and viewport height derived from the size the panel
    // offers: viewport height max(0, min(availableHeight, bodyHeight) − 25).
    static WorkspaceViewportPlan home(const HomeRequest& request);

    bool permitsDetail() const noexcept { return mode != Mode::insufficientSpace; }
    double height() const noexcept { return bounds.height; }

    WorkspaceRect bounds;
    WorkspaceModuleMap<WorkspaceRect> frames;
    WorkspaceModuleMap<Presentation> presentations;
    std::vector<WorkspaceModule> visualOrder;
    std::vector<WorkspaceRect> regions;
    std::optional<WorkspaceRect> promotionFrame;
    std::optional<WorkspaceRect> launcherShelf;
    Mode mode = Mode::empty;
    double requiredHeight = 0;

    friend bool operator==(const WorkspaceViewportPlan&, const WorkspaceViewportPlan&) = default;

private:
    friend class WorkspaceViewportSolver;
    WorkspaceViewportPlan() = default;
};

} // namespace tessory::foundation
