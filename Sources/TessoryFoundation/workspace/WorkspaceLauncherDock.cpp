/*
 * Works out the dock's size, scrolling and suggestion count once, in the constructor, and keeps
 * fixed size demands per module in a table. A dock that is refused returns early with its size
 * unset, which is how isAttached tells it apart. Pinned applications claim cells first, then the
 * add button, and suggestions get what is left.
 */
#include "TessoryFoundation/workspace/WorkspaceLauncherDock.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessory::foundation {

WorkspaceLauncherDock::WorkspaceLauncherDock(double panelWidth, double availableHeight, int appCount, bool enabled,
                                             int suggestionCount, bool includesAddButton) {
    const double inner = panelWidth - 40;
    const int apps = std::clamp(appCount, 0, 32);
    const double heightNeeded = includesAddButton ? 260 : 496;
    // The negated comparisons also turn away NaN measures.
    if (!enabled || !(availableHeight >= heightNeeded) || !(inner >= 60)) return;
    const int addSlot = includesAddButton ? 1 : 0;
    showsAddButton = includesAddButton;
    // Icon plus gap is 60, so 360 of inner width gives 6 cells; 4 applications and the add button
    // then leave room for 1 suggestion. Capping before the cast keeps a huge width within int
    // range.
    const double fitting = std::min((inner + iconGap - 2 * sideInset) / 60, static_cast<double>(32 + addSlot));
    const int cells = static_cast<int>(std::trunc(fitting));
    const int room = cells - apps - addSlot;
    visibleSuggestionCount = room < 0 ? 0 : std::min(room, std::clamp(suggestionCount, 0, 3));
    const int total = apps + visibleSuggestionCount + addSlot;
    if (total == 0) return;
    const double needed = total * 60.0 - iconGap + 2 * sideInset;
    size = {std::min(inner, needed), height};
    scrolls = inner < needed;
}

double WorkspaceLauncherDock::canvasHeight(double in) noexcept {
    return std::max(in - canvasTopInset - canvasBottomInset, 0.0);
}

const WorkspaceGeometryDemand& WorkspaceGeometryDemand::forModule(WorkspaceModule module) noexcept {
    // In case order.
    static constexpr std::array<WorkspaceGeometryDemand, kWorkspaceModuleCount> table{{
        {1.0, 220, 138, 220, 138, false},  // user
        {2.4, 440, 236, 128, 40, false},   // accounts
        {1.45, 300, 148, 128, 40, false},  // music
        {0.55, 128, 148, 128, 68, false},  // weather
        {1.8, 260, 180, 128, 40, false},   // notes
        {0.8, 220, 110, 128, 40, true},    // apps
        {1.0, 220, 128, 128, 40, false},   // files
        {1.0, 220, 128, 128, 40, false},   // clipboard
        {0.55, 128, 100, 128, 56, true},   // plugins
    }};
    // Unchecked index: the rows must follow the enum's order.
    return table[workspaceModuleIndex(module)];
}

} // namespace tessory::foundation
