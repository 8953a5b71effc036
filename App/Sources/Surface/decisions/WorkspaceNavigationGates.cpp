/*
 * Decides which moves of the workspace are allowed while work is open. departureBlocked is the
 * common test; permitsCardTransition builds on it for expanding a card or, with no target,
 * collapsing it. homePageChange and permitsDockInteraction ask about that collapse after checks of
 * their own. Hover exit has its own list of holds, and termination returns the first refusal that
 * applies.
 */
#include "Surface/decisions/WorkspaceNavigationGates.hpp"

namespace tessory::app {

// The apps module never becomes a card, and accounts displaces plugins: apps, accounts, plugins
// and notes leave accounts and notes.
std::set<WorkspaceModule> WorkspaceNavigationGates::cardModules(const std::set<WorkspaceModule>& enabled) {
    auto cards = enabled;
    cards.erase(WorkspaceModule::apps);
    if (enabled.contains(WorkspaceModule::accounts)) cards.erase(WorkspaceModule::plugins);
    return cards;
}

bool WorkspaceNavigationGates::departureBlocked(const WorkspaceNavigationFacts& facts) noexcept {
    return facts.arrangementUnlocked || facts.moduleDragInFlight || facts.notesBlocksDeparture ||
           facts.notesDraftPresent;
}

WorkspaceNavigationGates::HomePageChange WorkspaceNavigationGates::homePageChange(const WorkspaceNavigationFacts& facts,
                                                                                 bool quitConfirmationInactive,
                                                                                 std::string_view target) {
    // The update lock is tested here because permitsCardTransition does not look at it for a
    // collapse.
    if (facts.updateInstallationLocked || !quitConfirmationInactive) return HomePageChange::refusedSilently;
    // Asked ahead of the transition so that this cause gets its own verdict. What the transition
    // can still refuse below is an open account form or a pending removal, and that stays silent.
    if (departureBlocked(facts)) return HomePageChange::refusedByDeparture;
    if (!permitsCardTransition(facts, std::nullopt, true, true) || target == "accountQueue") {
        return HomePageChange::refusedSilently;
    }
    return HomePageChange::permitted;
}

bool WorkspaceNavigationGates::permitsCardTransition(const WorkspaceNavigationFacts& facts,
                                                     std::optional<WorkspaceModule> target, bool requiresRoom,
                                                     bool fitsWithRoom) {
    const bool blocked = departureBlocked(facts);
    const bool accountOverlay = facts.accountImportPresented || facts.accountAddPresented || facts.accountRemovalPending;
    // No target means collapsing to the plain home. The two room arguments are not read in that
    // case.
    if (!target) {
        if (blocked || accountOverlay) return false;
    } else if (!cardModules(facts.enabledModules).contains(*target)) {
        return false;
    }
    const auto current = facts.expandedModule;
    if (target) {
        // Staying on the open card is allowed even with work open, no room or an update
        // installing, since nothing moves.
        if (current == target) return true;
        if (requiresRoom && !fitsWithRoom) return false;
        if (facts.updateInstallationLocked) return false;
        // Decided before the overlay test below, so an open account form or pending removal does
        // not keep the user from the accounts card.
        if (*target == WorkspaceModule::accounts) return !blocked;
    }
    if (!target && !current) return true;
    if (accountOverlay) return false;
    // Notes that are busy, edited or hold a draft may always be reached from another card, though
    // a draft blocks departures elsewhere; otherwise the user could not get back to finish it. A
    // card drag in flight still falls through to the refusal.
    if (target == WorkspaceModule::notes && !facts.moduleDragInFlight &&
        (facts.notesBusy || facts.notesDraftPresent || facts.notesEditing || facts.notesRecoveredDraft)) {
        return true;
    }
    return !blocked;
}

bool WorkspaceNavigationGates::permitsDockInteraction(const WorkspaceNavigationFacts& facts,
                                                      const WorkspaceDockInteractionFacts& dock) {
    // The closing call asks whether the workspace could collapse, which adds the notes, drag and
    // remaining account conditions to those listed here.
    return facts.homePage && dock.workspaceFullyExpanded && facts.enabledModules.contains(WorkspaceModule::apps) &&
           !facts.arrangementUnlocked && !dock.naturalModalShown && dock.quitConfirmationInactive &&
           !facts.updateInstallationLocked && !dock.surfaceTextEntry && !facts.accountAddPresented &&
           permitsCardTransition(facts, std::nullopt, true, true);
}

bool WorkspaceNavigationGates::hoverExitTransactionInFlight(const WorkspaceNavigationFacts& facts) noexcept {
    // Some facts hold only in pairs: an account form counts while the controller is engaged, and
    // busy notes count unless an overview read is running. A pending account removal holds by
    // itself.
    if (facts.moduleDragInFlight || facts.fileReceptionBusy || facts.permissionRequestInFlight ||
        (facts.homePage && facts.appPickerAddRequestsActive) || facts.externalConfigurationPickerInFlight ||
        facts.diagnosticExportInFlight || facts.loginItemOffersFirstChoice || facts.iconColorEditorPresented ||
        facts.accountRemovalPending ||
        ((facts.accountAddPresented || facts.accountImportPresented) && facts.accountControllerEngaged) ||
        facts.notesDeleteConfirmationCandidate || facts.notesWritePending ||
        (facts.notesBusy && !facts.notesOverviewReadInFlight) ||
        (facts.aiWorkspacePage && facts.aiRequestingNotifications)) {
        return true;
    }
    return facts.userProfilePresented && !facts.userProfileAllowsHoverCollapse;
}

WorkspaceNavigationGates::TerminationVerdict
WorkspaceNavigationGates::termination(const WorkspaceNavigationFacts& facts, bool quickDraftUnstored) noexcept {
    // The order fixes the verdict: a quick save in flight with a draft present gives
    // refusedByNotes, not refusedByDeparture, and a permission request silences both.
    if (facts.permissionRequestInFlight) return TerminationVerdict::refusedSilently;
    if (facts.notesQuickSaveInFlight) return TerminationVerdict::refusedByNotes;
    if (quickDraftUnstored) return TerminationVerdict::refusedSilently;
    if (departureBlocked(facts)) return TerminationVerdict::refusedByDeparture;
    return TerminationVerdict::permitted;
}

} // namespace tessory::app
