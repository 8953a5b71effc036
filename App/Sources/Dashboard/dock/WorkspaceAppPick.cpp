#include "Dashboard/dock/WorkspaceAppPick.hpp"

namespace tessory::app {

WorkspaceAppPick workspacePickApplication(const WorkspaceAppPickFacts& facts) noexcept {
    if (!facts.showsAddButton || !facts.canAddSuggestedApp) return {};
    return {.opensPicker = true,
            .rescans = facts.pinnedCount < kWorkspacePinnedAppLimit && !facts.configurationNeedsRecovery};
}

} // namespace tessory::app
