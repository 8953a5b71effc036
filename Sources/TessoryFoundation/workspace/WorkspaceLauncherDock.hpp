#pragma once
// The launcher dock under the workspace (pinned applications, up to three
// suggestions, an add button) and each module's geometry demand, measured
// before anything is drawn. Pinned applications are never dropped to make
// room: the row scrolls instead. Pure values; any thread.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"
#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

namespace tessory::foundation {

struct WorkspaceLauncherDock {
    static constexpr double height = 68;
    static constexpr double iconSize = 52;
    static constexpr double iconGap = 8;
    static constexpr double sideInset = 4;
    static constexpr double bottomInset = 10;
    static constexpr double artworkSize = 44;
    static constexpr double canvasTopInset = 8;
    static constexpr double canvasBottomInset = 7;
    static constexpr double homeShellInset = 5;
    static constexpr double homeBodyHeight = 427;

    WorkspaceLauncherDock(double panelWidth, double availableHeight, int appCount, bool enabled, int suggestionCount,
                          bool includesAddButton);

    bool isAttached() const noexcept { return size.height > 0; }
    // Height − 8 − 7, at least 0.
    static double canvasHeight(double in) noexcept;

    WorkspaceSize size;
    bool scrolls = false;
    int visibleSuggestionCount = 0;
    bool showsAddButton = false;

    friend bool operator==(const WorkspaceLauncherDock&, const WorkspaceLauncherDock&) = default;
};

struct WorkspaceGeometryDemand {
    double preferredWidthWeight;
    double minimumNormalWidth;
    double minimumNormalHeight;
    double minimumCompactWidth;
    double minimumCompactHeight;
    bool allowsVerticalStack;

    static const WorkspaceGeometryDemand& forModule(WorkspaceModule module) noexcept;

    friend bool operator==(const WorkspaceGeometryDemand&, const WorkspaceGeometryDemand&) = default;
};

} // namespace tessory::foundation
