/*
 * Two pure decisions over caller-supplied facts: what an add button does, and whether an add may
 * proceed.
 */
#include "Dashboard/dock/WorkspaceAppPick.hpp"

namespace tessory::app {

WorkspaceAppPick workspacePickApplication(const WorkspaceAppPickFacts& facts) noexcept {
    if (!facts.showsAddButton || !facts.canAddSuggestedApp) return {};
    // A count equal to the limit is already full: the picker still opens, but without a rescan.
    return {.opensPicker = true,
            .rescans = facts.pinnedCount < kWorkspacePinnedAppLimit && !facts.configurationNeedsRecovery};
}

bool workspacePermitsAppSelection(const WorkspaceAppSelectionFacts& facts) noexcept {
    if (!facts.canAddSuggestedApp) return false;
    if (!facts.fromDetail) return true;
    return facts.dockPickerShown && facts.showsAddButton;
}

} // namespace tessory::app
