/*
 * Derives the menu, its position and the recovery text from the state and facts passed in, keeping
 * nothing between calls. Two busy tests work at different levels: workspaceAccountNavigationBusy()
 * turns off the whole menu, while accountControllerBusy() turns off single entries.
 */
#include "Surface/accounts/WorkspaceAccountMoreMenu.hpp"

#include "Surface/accounts/AccountPanelRules.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Phase = ZudoRerazSurfaceState::Phase;
using Entry = WorkspaceAccountMoreMenu::Entry;

} // namespace

// Idle and refreshing both leave navigation free unless a launch or a recovery review is under
// way; every other phase is busy by itself.
bool workspaceAccountNavigationBusy(const ZudoRerazSurfaceState& state) noexcept {
    const bool elsewhere = state.appLaunchInProgress || state.reviewingAccountRecovery;
    if (state.phase == Phase::idle) return elsewhere;
    return state.phase != Phase::refreshing || elsewhere;
}

WorkspaceAccountMoreMenu workspaceAccountMoreMenu(const ZudoRerazSurfaceState& state,
                                                  const WorkspaceAccountMoreMenuFacts& facts) {
    const bool busy = accountControllerBusy(state);
    WorkspaceAccountMoreMenu menu;
    menu.disabled = workspaceAccountNavigationBusy(state) || facts.updateInstallationLocked || facts.arrangementUnlocked;
    menu.help = guiDisplayRecognitionText(state, facts.english, facts.commandLineHost, facts.loginFileProblem) + "\n" + facts.observationHint;
    if (state.desktopRecoveryAvailable) {
        menu.items.push_back({Entry::reviewAccountOperation, "tessory.account.workspace-more.review", "核对账号操作", busy});
    }
    if (!facts.commandLineHost && !state.currentDisplayMatchedSeatID() && state.desktopHostIsRunning == true) {
        menu.hostSection = std::pair{std::string("在 ChatGPT 头像菜单核对账号与工作区"), facts.observationHint};
    }
    // Has no guard of its own: only the disabled state of the whole menu holds it back.
    menu.items.push_back({Entry::manage, "tessory.account.workspace-more.manage", "管理", false});
    if (!facts.commandLineHost) {
        menu.items.push_back({Entry::openDesktopApplication, "tessory.account.workspace-more.open", "打开 ChatGPT", busy, true});
    }
    if (state.pendingImportRetryCount >= 1) {
        // The save is refused while the panel may not be left: the entry is off then, not a press that does nothing.
        menu.items.push_back(
            {Entry::retrySave, "tessory.account.workspace-more.retry", "重试保存", busy || facts.departureBlocked, true});
    }
    return menu;
}

std::optional<std::string> workspaceAccountRecoveryExplanation(const ZudoRerazSurfaceState& state,
                                                               bool reviewResultHeld) {
    // A held result wins even over a notice from the controller.
    if (reviewResultHeld) return std::nullopt;
    return state.notice.value_or("原账号操作尚待核对。本页只显示保护状态，原记录会继续保留。");
}

// With a header of 200, a menu of 260 and 40 of leading room, the end-aligned place is -60 but the
// room allows only -40, so the menu opens at -40; with 80 of room it opens at -60. A negative room
// counts as 0.
double workspaceAccountMoreMenuX(double headerWidth, double menuWidth, double leadingRoom) noexcept {
    return std::max(headerWidth - menuWidth, -std::max(leadingRoom, 0.0));
}

} // namespace tessory::app
