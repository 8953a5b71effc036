#pragma once
// The workspace grid for the width the panel offers: panel width, columns,
// the accounts span, paddings, gap and module height, and the static measures
// of the pinned-application tiles, the launcher preview and the promotion
// media. Inputs are sanitised (non-finite widths count as 1800, counts are
// held in range), so every layout is usable. Pure value, field-wise equality;
// any thread.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"
#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <optional>
#include <vector>

namespace tessory::foundation {

struct WorkspaceLayoutCounts {
    std::optional<int> accountItemCount;
    std::optional<int> pinnedAppCount;
    std::optional<int> pluginCount;
};

class WorkspaceLayout {
public:
    static constexpr double operationColumnWidth = 36;
    static constexpr double operationColumnGap = 12;
    static constexpr double operationColumnTotalWidth = 48;
    static constexpr double dashboardOperationColumnGap = 0;
    static constexpr double dashboardOperationColumnTotalWidth = 36;
    static constexpr double pinnedAppTileWidth = 58;
    static constexpr double pinnedAppTileGap = 6;
    static constexpr double launcherCardInset = 12;
    static constexpr double moduleGap = 12;

    // The general layout.
    WorkspaceLayout(double availableWidth, double preferredWidth, bool reservesScreenMargin,
                    WorkspaceLayoutCounts counts = {}, bool pinsNotesToTrailingEdge = false);

    struct DashboardOptions {
        bool pinsNotesToTrailingEdge = false;
        bool compactAppEntry = false;
        std::optional<bool> inlineChatGPTPlugins;
        bool centersPromotion = true;
    };
    // The dashboard's layout: no floor of 320 and no screen margin.
    static WorkspaceLayout dashboard(double availableWidth, WorkspaceLayoutCounts counts, DashboardOptions options);
    // The width handed to the dashboard inside a panel: panel − 34 − 36, at least 1.
    static double dashboardWidth(double panelWidth) noexcept;

    double horizontalPadding() const noexcept;
    double trailingPadding() const noexcept;
    double contentWidth() const noexcept;
    double columnsTotalWidth() const noexcept;
    double notesWidthTierContentWidth() const noexcept;
    double width(int span) const noexcept;
    // Greedy rows: each row takes, from the front, every module that still fits.
    std::vector<std::vector<WorkspaceModule>> rows(const std::vector<WorkspaceModule>& modules) const;

    static double widePromotionMinimumWidth(double height) noexcept;
    static double promotionMediaAspectRatio(bool wide) noexcept;
    static WorkspaceSize promotionMediaSize(WorkspaceSize in) noexcept;
    static int launcherPreviewSlots(double contentWidth) noexcept;
    static int visibleLauncherCount(int count, double contentWidth) noexcept;
    static int launcherPreviewItemCount(int count, int slots) noexcept;

    double panelWidth;
    int columns;
    int accountSpan;
    std::optional<int> accountItemCount;
    std::optional<int> pinnedAppCount;
    std::optional<int> pluginCount;
    bool pinsNotesToTrailingEdge;
    double gap = 12;
    double trailingPaddingLimit = 12;
    double dashboardRailSpaceRecovered = 0;
    bool compactAppEntry = false;
    std::optional<bool> inlineChatGPTPlugins;
    bool centersDashboardPromotion = true;
    double operationColumnSpaceRecovered = 0;
    double moduleHeight = 180;

    friend bool operator==(const WorkspaceLayout&, const WorkspaceLayout&) = default;

private:
    WorkspaceLayout() = default;
    void applyPanelWidth(double width, WorkspaceLayoutCounts counts);
};

} // namespace tessory::foundation
