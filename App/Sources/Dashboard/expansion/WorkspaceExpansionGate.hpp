#pragma once
// The one gate through which a dashboard module becomes the expanded module,
// or the expansion ends, and what a click on a module's tile does.
//
// A request is refused, never queued: while the arrangement is unlocked,
// while a card is dragged, when the viewport has no room for the module
// (the need-more-space notice only for the user's own requests), when notes
// work holds the workspace (the notes controller says why; asked before the
// panel's veto, which would refuse the same change without a word), and when
// the panel vetoes the change. Every refusal leaves the expansion in force as
// it was and says so to the panel again, so the panel's value always equals
// the expansion in force. An accepted change away from music cancels its
// browsing, drops a pending note deletion, and an explicit request for the
// notes reads them once when they were never read.
//
// Pure values; any thread.

#include "TessoryFoundation/workspace/WorkspaceModule.hpp"
#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

#include <optional>

namespace tessory::app {

struct WorkspaceExpansionFacts {
    std::optional<foundation::WorkspaceModule> accepted;   // the expansion in force
    std::optional<foundation::WorkspaceModule> requested;  // absent: collapse
    // From the user's own controls (a tile, a card action, the collapse
    // control), not from the panel changing its value.
    bool explicitNotesRead = false;
    bool arrangementUnlocked = false;
    bool dragActive = false;
    // The viewport has room for the requested module expanded (asked only
    // when a module other than the accepted one is requested).
    bool viewportPermits = true;
    // The panel's veto.
    bool canExpand = true;
    bool notesBlocksDeparture = false;
    // The notes' read check of an explicit notes request.
    bool notesRequiresInitialRead = false;
    bool notesBusy = false;
    bool notesEditing = false;
    bool notesRecoveredDraft = false;
};

struct WorkspaceExpansionDecision {
    enum class Outcome {
        accepted,
        refusedUnlocked,
        refusedDragging,
        refusedNoRoom,
        refusedByPanel,
        refusedByNotes,
    };
    Outcome outcome = Outcome::accepted;
    // Refusals and acceptance alike: whether a module is (about to be)
    // presented expanded, for the panel.
    bool detailPresented = false;
    bool setsNeedsMoreSpace = false;   // an explicit request without room
    bool clearsNeedsMoreSpace = false; // an accepted request
    bool reportsBlockedDeparture = false;
    bool cancelsMusicBrowsing = false;
    bool resetsDeleteCandidate = false;
    bool refreshesNotes = false;

    bool accepted() const noexcept { return outcome == Outcome::accepted; }
    friend bool operator==(const WorkspaceExpansionDecision&, const WorkspaceExpansionDecision&) = default;
};

WorkspaceExpansionDecision workspaceExpansionDecision(const WorkspaceExpansionFacts& facts) noexcept;

// Whether a tile's button is locked: while a card is dragged; otherwise the
// notes tile never is, and any other while notes work holds the workspace,
// the files and clipboard tiles also while utility actions are disabled.
struct WorkspaceTileLockFacts {
    bool dragActive = false;
    bool notesBlocksDeparture = false;
    bool utilityActionsDisabled = false;
};
bool workspaceTileLocked(foundation::WorkspaceModule module, const WorkspaceTileLockFacts& facts) noexcept;

// Whether a minimized tile carries the weather's data credit under its
// button: the weather's compact tile, while there is a snapshot to credit
// (an icon tile is its glyph alone).
bool workspaceTileShowsWeatherAttribution(foundation::WorkspaceModule module,
                                          foundation::WorkspaceViewportPlan::Presentation presentation,
                                          bool hasWeatherSnapshot) noexcept;

// A click on a module's tile or show-all: the files open their page (never
// expanded in place) unless the arrangement is unlocked, a card is dragged or
// utility actions are disabled; every other module asks for its expansion,
// and the clipboard opens its page once that was accepted.
enum class WorkspaceDetailEntry { nothing, openFilesPage, requestExpansion };
struct WorkspaceDetailEntryFacts {
    bool arrangementUnlocked = false;
    bool dragActive = false;
    bool utilityActionsDisabled = false;
};
WorkspaceDetailEntry workspaceDetailEntry(std::optional<foundation::WorkspaceModule> module,
                                          const WorkspaceDetailEntryFacts& facts) noexcept;

// Which view draws one planned module. On the board (the host hands the
// accounts a footer, as the home always does) the unified ChatGPT card draws
// the accounts while they are not expanded and the plugins unless another
// module is expanded; without a footer the plugins draw their own content,
// or their collapse while expanded at a reduced size. A reduced module that
// is not the expansion in force is its tile; anything else its own card (the
// plugins' own card lists them with its own show-all).
enum class WorkspaceModuleView {
    moduleCard,
    unifiedCard,
    unifiedCompactAccounts,
    pluginContent,
    pluginCollapse,
    minimizedTile,
};
struct WorkspaceModuleViewFacts {
    std::optional<foundation::WorkspaceModule> accepted;  // the expansion in force
    bool board = true;                                    // the accounts have a footer
};
WorkspaceModuleView workspaceModuleView(foundation::WorkspaceModule module,
                                        foundation::WorkspaceViewportPlan::Presentation presentation,
                                        const WorkspaceModuleViewFacts& facts) noexcept;

} // namespace tessory::app
