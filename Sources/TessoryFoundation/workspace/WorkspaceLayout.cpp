/*
 * Turns an offered width into a grid, then answers measurements from it. Both the general
 * constructor and dashboard() sanitise the width and pass it to applyPanelWidth, which fixes the
 * column count and spans. Paddings, content width and column widths are computed on demand from
 * those public fields, so changing a field changes later answers. The static functions depend on
 * their arguments alone.
 */
#include "TessoryFoundation/workspace/WorkspaceLayout.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::foundation {
namespace {

constexpr double kNonFiniteWidth = 1800;

// An absent count stays absent, distinct from a count of zero.
std::optional<int> held(std::optional<int> value, int low, int high) {
    if (!value) return std::nullopt;
    return std::clamp(*value, low, high);
}

} // namespace

void WorkspaceLayout::applyPanelWidth(double width, WorkspaceLayoutCounts counts) {
    panelWidth = width;
    // A column is counted as 212 plus a 12 gap: a width of 1000 gives 964 / 224 = 4.3, so 4
    // columns. Clamping happens before the cast, so the int conversion stays in range.
    const double c = std::trunc((std::max(panelWidth - 48, 1.0) + 12) / 224);
    columns = static_cast<int>(std::clamp(c, 1.0, 5.0));
    accountSpan = static_cast<int>(std::clamp(c, 1.0, 2.0));
    accountItemCount = held(counts.accountItemCount, 1, 18);
    pinnedAppCount = held(counts.pinnedAppCount, 0, 6);
    pluginCount = held(counts.pluginCount, 0, 12);
}

WorkspaceLayout::WorkspaceLayout(double availableWidth, double preferredWidth, bool reservesScreenMargin,
                                 WorkspaceLayoutCounts counts, bool pinsNotes) {
    double available = std::isfinite(availableWidth) ? std::max(availableWidth, 1.0) : kNonFiniteWidth;
    // The margin is 5% up to 32, so 1000 becomes 968 while 400 becomes 380.
    if (reservesScreenMargin) available = std::max(available - std::min(available * 0.05, 32.0), 1.0);
    const double preferred = std::clamp(std::isfinite(preferredWidth) ? preferredWidth : kNonFiniteWidth, 320.0, 2000.0);
    pinsNotesToTrailingEdge = pinsNotes;
    // The floor of 320 applies to the preference alone; a narrower available width still wins.
    applyPanelWidth(std::min(preferred, available), counts);
}

WorkspaceLayout WorkspaceLayout::dashboard(double availableWidth, WorkspaceLayoutCounts counts,
                                           DashboardOptions options) {
    WorkspaceLayout layout;
    layout.pinsNotesToTrailingEdge = options.pinsNotesToTrailingEdge;
    layout.applyPanelWidth(std::isfinite(availableWidth) ? std::clamp(availableWidth, 1.0, 2000.0) : kNonFiniteWidth,
                           counts);
    layout.trailingPaddingLimit = 2;
    layout.operationColumnSpaceRecovered = 12;
    layout.compactAppEntry = options.compactAppEntry;
    layout.inlineChatGPTPlugins = options.inlineChatGPTPlugins;
    layout.centersDashboardPromotion = options.centersPromotion;
    // Must follow the panel width and plugin option, which horizontalPadding reads. A padding of 3
    // gives 4 + 1 = 5; from 6 upwards the result stays 8.
    layout.dashboardRailSpaceRecovered = 4 + std::clamp(layout.horizontalPadding() - 2, 0.0, 4.0);
    return layout;
}

double WorkspaceLayout::dashboardWidth(double panelWidth) noexcept { return std::max(panelWidth - 34 - 36, 1.0); }

double WorkspaceLayout::horizontalPadding() const noexcept {
    // The optional is tested for presence, so a held false also selects the smaller cap of 7.
    const double cap = inlineChatGPTPlugins ? gap - 5 : 12;
    return std::min(0.025 * panelWidth, cap);
}

double WorkspaceLayout::trailingPadding() const noexcept { return std::min(trailingPaddingLimit, horizontalPadding()); }

double WorkspaceLayout::contentWidth() const noexcept {
    return std::max(panelWidth - horizontalPadding() - trailingPadding(), 1.0);
}

double WorkspaceLayout::width(int span) const noexcept {
    const int s = std::clamp(span, 1, columns);
    // Gaps come off before the split: content 976 in 4 columns gives (976 - 36) / 4 = 235, and a
    // span of 2 is 470 + 12 = 482.
    const double column = std::max((contentWidth() - gap * (columns - 1)) / columns, 1.0);
    return s * column + (s - 1) * gap;
}

double WorkspaceLayout::columnsTotalWidth() const noexcept { return columns * width(1) + (columns - 1) * gap; }

double WorkspaceLayout::notesWidthTierContentWidth() const noexcept {
    const double w = std::max(panelWidth - operationColumnSpaceRecovered, 1.0);
    return std::max(w - 2 * std::min(0.025 * w, 12.0), 1.0);
}

std::vector<std::vector<WorkspaceModule>> WorkspaceLayout::rows(const std::vector<WorkspaceModule>& modules) const {
    std::vector<std::vector<WorkspaceModule>> result;
    std::vector<WorkspaceModule> remaining = modules;
    while (!remaining.empty()) {
        std::vector<WorkspaceModule> row;
        int capacity = columns;
        // The search restarts at the front after each pick, so a later small module can overtake
        // one that is too wide. With 3 columns and an accounts span of 2, user, weather, accounts,
        // music becomes user, weather, music and then accounts.
        for (;;) {
            auto fits = std::find_if(remaining.begin(), remaining.end(), [&](WorkspaceModule module) {
                return module == WorkspaceModule::accounts ? capacity >= accountSpan : capacity > 0;
            });
            // An empty row takes any module, so every row holds at least one.
            if (fits == remaining.end() && row.empty()) fits = remaining.begin();
            if (fits == remaining.end()) break;
            capacity -= *fits == WorkspaceModule::accounts ? accountSpan : 1;
            row.push_back(*fits);
            remaining.erase(fits);
            if (remaining.empty()) break;
        }
        result.push_back(std::move(row));
    }
    return result;
}

double WorkspaceLayout::widePromotionMinimumWidth(double height) noexcept { return std::max(2 * height, 360.0); }

double WorkspaceLayout::promotionMediaAspectRatio(bool wide) noexcept { return wide ? 4 : 1.5; }

// The ratio is picked from the offered box, then the width is limited so that neither side
// overflows. A box of 400 by 100 is wide and stays 400 by 100; 300 by 100 gives 150 by 100.
WorkspaceSize WorkspaceLayout::promotionMediaSize(WorkspaceSize in) noexcept {
    const bool wide = in.width >= widePromotionMinimumWidth(in.height);
    const double ratio = promotionMediaAspectRatio(wide);
    const double mediaWidth = std::min(in.height * ratio, in.width);
    return {mediaWidth, mediaWidth / ratio};
}

int WorkspaceLayout::launcherPreviewSlots(double contentWidth) noexcept {
    if (!(contentWidth >= 58)) return 0;
    // Tiles of 58 with gaps of 6 need 64n - 6, so 186 is the least width for 3 slots.
    return static_cast<int>(std::min(std::floor((contentWidth + 6) / 64), 3.0));
}

int WorkspaceLayout::visibleLauncherCount(int count, double contentWidth) noexcept {
    if (count < 1 || !(contentWidth >= 58)) return 0;
    const double fits = std::floor((contentWidth + 6) / 64);
    return static_cast<int>(std::min(fits, static_cast<double>(count)));
}

int WorkspaceLayout::launcherPreviewItemCount(int count, int slots) noexcept {
    // When not everything fits, one slot is held back: 5 items in 3 slots show 2, but 3 items show
    // 3. The final floor covers zero slots.
    if (count > slots) slots -= 1;
    return std::max(std::min(slots, count), 0);
}

} // namespace tessory::foundation
