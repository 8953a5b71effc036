/*
 * Computes the card's geometry, visible columns and enabled controls from plain facts, without
 * touching any view. The state function decides whether plugin choices survive a change, and its
 * result feeds the layout through the facts. The heading functions work separately: the title room
 * is computed first and then passed to the fit.
 */
#include "Dashboard/board/WorkspaceChatGPTCardLayout.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

using foundation::WorkspaceModule;

WorkspaceChatGPTCardState workspaceChatGPTCardStateAfter(const WorkspaceChatGPTCardState& state,
                                                         std::optional<WorkspaceModule> previousAccepted,
                                                         std::optional<WorkspaceModule> accepted,
                                                         bool pluginsEnabled) {
    // A module change or disabled plugins resets the whole state, so no old selection can open the
    // plugins panel.
    if (previousAccepted != accepted || !pluginsEnabled) return {};
    return state;
}

WorkspaceChatGPTCardLayout workspaceChatGPTCardLayout(const WorkspaceChatGPTCardFacts& facts) noexcept {
    using Layout = WorkspaceChatGPTCardLayout;
    Layout layout;
    const double width = std::max(facts.width, 0.0);
    const bool isAccounts = facts.module == WorkspaceModule::accounts;
    const bool hasSelection = facts.state.selectedChatGPTPluginID.has_value();
    // The row and the body each give up a gap of 4 besides the footer or header; clamping keeps
    // small cards from getting negative heights.
    layout.rowHeight = std::max(facts.height - Layout::footerHeight - 4, 0.0);
    layout.bodyHeight = std::max(layout.rowHeight - Layout::headerHeight - 4, 0.0);
    // Outside the accounts module the panel always counts as open. Within it, a selected plugin
    // opens the panel even when the show flag is off.
    layout.pluginsPanelOpen =
        !isAccounts || (facts.pluginsEnabled && (facts.state.showsChatGPTPlugins || hasSelection));
    layout.sideBySide = isAccounts && facts.pluginsEnabled && width >= Layout::sideBySideMinimumWidth;
    layout.accountsWidth = layout.sideBySide ? std::min(width, Layout::sideBySideAccountsWidth) : width;
    layout.showsPluginsToggle = facts.pluginsEnabled && !layout.sideBySide;
    if (facts.pluginsEnabled) {
        // This is the case in which the toggle is shown, and the header gives up 24 for it: a
        // width of 300 leaves 276.
        layout.headerWidth = layout.sideBySide ? layout.accountsWidth : std::max(layout.accountsWidth - 24, 0.0);
    } else {
        layout.headerWidth = std::max(layout.accountsWidth, 0.0);
    }
    layout.showsAccountsColumn = !layout.pluginsPanelOpen;
    // Side by side with the panel closed shows both columns; an open panel hides the accounts
    // column, and plugins then take the full width.
    layout.showsPluginsColumn = facts.pluginsEnabled && (layout.sideBySide || layout.pluginsPanelOpen);
    if (layout.showsPluginsColumn) {
        layout.pluginsWidth = layout.showsAccountsColumn
                                  ? std::max(width - layout.accountsWidth - Layout::columnSpacing, 0.0)
                                  : width;
    }
    layout.showsBackButton =
        layout.showsPluginsColumn && isAccounts && facts.state.showsChatGPTPlugins && !hasSelection;
    layout.showsPluginsHeading = layout.showsPluginsColumn && !hasSelection;
    layout.footerWidth = std::min(width, Layout::footerMaximumWidth);
    layout.footerY = layout.rowHeight + 4;
    layout.footerEnabled = !(facts.utilityActionsDisabled || facts.notesBlockDeparture);
    layout.pluginsToggleEnabled = facts.canCollapse;
    layout.pluginsColumnEnabled = !(facts.arrangementUnlocked || facts.dragInFlight || facts.utilityActionsDisabled ||
                                    facts.notesBlockDeparture);
    return layout;
}

WorkspaceHeadingFit workspaceHeadingFit(std::span<const double> widths, double room) noexcept {
    using Fit = WorkspaceHeadingFit;
    // Entry 0 of widths belongs to the full size and each later entry to one pixel less, so the
    // first match is the largest size that fits. Widths that are not finite and positive are
    // skipped, and a short span ends the search early.
    for (int size = Fit::fullPixelSize; size >= Fit::leastPixelSize; --size) {
        const auto index = static_cast<std::size_t>(Fit::fullPixelSize - size);
        if (index >= widths.size()) break;
        const double width = widths[index];
        if (std::isfinite(width) && width > 0 && width <= room) return {size, false};
    }
    return {Fit::leastPixelSize, true};
}

double workspaceHeadingTitleRoom(double rowWidth) noexcept {
    // Zero room lets no width fit, so the heading falls back to its least size.
    if (!std::isfinite(rowWidth)) return 0;
    return std::max(rowWidth - kWorkspaceHeadingGlyph - kWorkspaceHeadingSpacing, 0.0);
}

} // namespace tessory::app
