/*
 * Answers the dashboard's expansion questions from plain fact structs: whether a requested change
 * goes through, whether a tile is locked, what a click leads to and which view draws a module. No
 * function keeps state or acts; the caller carries out the flags and enum values returned. The
 * answers depend on the order of the checks, since the first match returns.
 */
#include "Dashboard/expansion/WorkspaceExpansionGate.hpp"

namespace tessory::app {

using foundation::WorkspaceModule;

WorkspaceExpansionDecision workspaceExpansionDecision(const WorkspaceExpansionFacts& facts) noexcept {
    using Outcome = WorkspaceExpansionDecision::Outcome;
    const auto& a = facts.accepted;
    const auto& r = facts.requested;
    WorkspaceExpansionDecision decision;
    // A refusal puts the panel back on the expansion in force.
    const auto refuse = [&](Outcome outcome) {
        // Flags set on decision before this runs survive in the returned copy.
        decision.outcome = outcome;
        decision.detailPresented = a.has_value();
        return decision;
    };
    // A collapse or a repeat of the expansion in force needs no room: with music accepted and
    // requested again, a false viewportPermits is ignored.
    const bool permitted = !r || r == a || facts.viewportPermits;
    if (facts.arrangementUnlocked) return refuse(Outcome::refusedUnlocked);
    if (facts.dragActive) return refuse(Outcome::refusedDragging);
    if (!permitted) {
        decision.setsNeedsMoreSpace = facts.explicitNotesRead;
        return refuse(Outcome::refusedNoRoom);
    }
    // Notes work is asked before the panel's veto, which refuses the same
    // change silently: the user is told what holds the workspace.
    if (r != WorkspaceModule::notes && facts.notesBlocksDeparture) {
        // The notes stay presented: the user must settle them first.
        decision.outcome = Outcome::refusedByNotes;
        // A collapse counts as leaving too, since an empty request compares unequal to notes. The
        // true below is set outright, so it holds even when accepted is empty.
        decision.reportsBlockedDeparture = true;
        decision.detailPresented = true;
        return decision;
    }
    // The veto covers collapses and repeated requests as well.
    if (!facts.canExpand) return refuse(Outcome::refusedByPanel);
    decision.outcome = Outcome::accepted;
    decision.detailPresented = r.has_value();
    decision.clearsNeedsMoreSpace = true;
    // Repeating the expansion in force leaves music browsing and the delete candidate alone; a
    // collapse from music cancels browsing.
    if (a != r) {
        decision.cancelsMusicBrowsing = a == WorkspaceModule::music;
        decision.resetsDeleteCandidate = true;
    }
    // Outside the change check, so asking for notes already expanded can still trigger the first
    // read.
    decision.refreshesNotes = r == WorkspaceModule::notes && facts.explicitNotesRead && facts.notesRequiresInitialRead &&
                              !facts.notesBusy && !facts.notesEditing && !facts.notesRecoveredDraft;
    return decision;
}

bool workspaceTileLocked(WorkspaceModule module, const WorkspaceTileLockFacts& facts) noexcept {
    if (facts.dragActive) return true;
    // Tested after the drag but before the notes hold, so the notes tile stays usable while notes
    // work locks the others.
    if (module == WorkspaceModule::notes) return false;
    if (facts.notesBlocksDeparture) return true;
    return (module == WorkspaceModule::files || module == WorkspaceModule::clipboard) && facts.utilityActionsDisabled;
}

bool workspaceTileShowsWeatherAttribution(WorkspaceModule module, foundation::WorkspaceViewportPlan::Presentation presentation,
                                          bool hasWeatherSnapshot) noexcept {
    return module == WorkspaceModule::weather &&
           presentation == foundation::WorkspaceViewportPlan::Presentation::compact && hasWeatherSnapshot;
}

WorkspaceDetailEntry workspaceDetailEntry(std::optional<WorkspaceModule> module,
                                          const WorkspaceDetailEntryFacts& facts) noexcept {
    // An empty module also lands here. The facts are not consulted on this path;
    // workspaceExpansionDecision does its own unlocked and drag checks.
    if (module != WorkspaceModule::files) return WorkspaceDetailEntry::requestExpansion;
    if (facts.arrangementUnlocked || facts.dragActive || facts.utilityActionsDisabled) return WorkspaceDetailEntry::nothing;
    return WorkspaceDetailEntry::openFilesPage;
}

WorkspaceModuleView workspaceModuleView(foundation::WorkspaceModule module,
                                        foundation::WorkspaceViewportPlan::Presentation presentation,
                                        const WorkspaceModuleViewFacts& facts) noexcept {
    using foundation::WorkspaceModule;
    using Presentation = foundation::WorkspaceViewportPlan::Presentation;
    const bool reduced = presentation == Presentation::compact || presentation == Presentation::icon;
    const bool isAccepted = facts.accepted == module;
    if (module == WorkspaceModule::user) return WorkspaceModuleView::moduleCard;
    // Plugins that are compact and not accepted fall through to minimizedTile; accepted ones keep
    // the unified card at that size.
    if (facts.board && module == WorkspaceModule::plugins &&
        (presentation == Presentation::normal || isAccepted))
        return WorkspaceModuleView::unifiedCard;
    // An icon presentation matches neither inner case and ends as minimizedTile.
    if (facts.board && module == WorkspaceModule::accounts && !isAccepted) {
        if (presentation == Presentation::normal) return WorkspaceModuleView::unifiedCard;
        if (presentation == Presentation::compact) return WorkspaceModuleView::unifiedCompactAccounts;
    }
    // At normal size, plugins off the board pass this by and get moduleCard.
    if (!facts.board && module == WorkspaceModule::plugins && reduced)
        return isAccepted ? WorkspaceModuleView::pluginCollapse : WorkspaceModuleView::pluginContent;
    if (reduced && !isAccepted) return WorkspaceModuleView::minimizedTile;
    return WorkspaceModuleView::moduleCard;
}

} // namespace tessory::app
