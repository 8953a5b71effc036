#pragma once
// The guards of the workspace's navigation: whether unfinished work holds the
// user on the workspace, whether the expanded card may change, whether a
// pointer exit must not collapse the panel, and whether the application may
// quit. Each tests its conditions in a fixed order over a value of facts the
// model gathers; the modules that own a fact (notes, the application picker,
// the login item, the user's own account) fill it in once they exist, and it
// reads false until then.
//
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace tessory::app {

enum class WorkspaceModule : std::uint8_t { user, accounts, music, weather, notes, apps, files, clipboard, plugins };

struct WorkspaceNavigationFacts {
    // Navigation.
    std::optional<WorkspaceModule> expandedModule;
    std::set<WorkspaceModule> enabledModules{WorkspaceModule::user,  WorkspaceModule::accounts, WorkspaceModule::music,
                                             WorkspaceModule::weather, WorkspaceModule::notes, WorkspaceModule::apps,
                                             WorkspaceModule::files, WorkspaceModule::clipboard,
                                             WorkspaceModule::plugins};
    bool homePage = true;
    bool aiWorkspacePage = false;

    // Arrangement.
    bool arrangementUnlocked = false;
    bool moduleDragInFlight = false;
    bool permissionRequestInFlight = false;

    // Notes.
    bool notesBlocksDeparture = false;
    bool notesDraftPresent = false;
    bool notesBusy = false;
    bool notesOverviewReadInFlight = false;
    bool notesEditing = false;
    bool notesRecoveredDraft = false;
    bool notesDeleteConfirmationCandidate = false;
    bool notesWritePending = false;
    bool notesQuickSaveInFlight = false;

    // Accounts.
    bool accountImportPresented = false;
    bool accountAddPresented = false;
    bool accountRemovalPending = false;
    bool accountControllerEngaged = false;

    // Other work that holds the panel.
    bool fileReceptionBusy = false;
    bool appPickerAddRequestsActive = false;
    // The dock's app picker is open over the home.
    bool dockPickerPresented = false;
    bool externalConfigurationPickerInFlight = false;
    bool diagnosticExportInFlight = false;
    bool loginItemOffersFirstChoice = false;
    bool iconColorEditorPresented = false;
    bool aiRequestingNotifications = false;
    bool updateInstallationLocked = false;

    // The user's profile card.
    bool userProfilePresented = false;
    // The profile's own answer (`WorkspaceProfileRules`), filled in by the
    // model with the profile's facts.
    bool userProfileAllowsHoverCollapse = true;
};

// What the dock's rule reads besides the navigation facts.
struct WorkspaceDockInteractionFacts {
    // The rendered chrome shows the workspace wholly open.
    bool workspaceFullyExpanded = false;
    bool naturalModalShown = false;
    bool quitConfirmationInactive = true;
    // A text entry of the surface is open (the add-account choice aside).
    bool surfaceTextEntry = false;
};

class WorkspaceNavigationGates {
public:
    WorkspaceNavigationGates() = delete;

    // The dashboard's cards: the enabled modules without the applications
    // (they live in the launcher dock), and without the plug-ins when the
    // accounts card is shown (it carries them).
    static std::set<WorkspaceModule> cardModules(const std::set<WorkspaceModule>& enabled);

    static bool departureBlocked(const WorkspaceNavigationFacts& facts) noexcept;

    // Whether the expanded card may become `target` (nothing: collapse).
    // `fitsWithRoom` answers whether the viewport can show `target` expanded;
    // it is asked only when room is required.
    static bool permitsCardTransition(const WorkspaceNavigationFacts& facts, std::optional<WorkspaceModule> target,
                                      bool requiresRoom, bool fitsWithRoom);

    // Whether the launcher dock may follow the pointer and open its picker:
    // only on the wholly open home with the applications module on, and
    // while nothing else of the panel holds the user or could not close.
    static bool permitsDockInteraction(const WorkspaceNavigationFacts& facts,
                                       const WorkspaceDockInteractionFacts& dock);

    // Whether a pointer exit must not collapse the panel.
    static bool hoverExitTransactionInFlight(const WorkspaceNavigationFacts& facts) noexcept;

    enum class HomePageChange : std::uint8_t {
        permitted,
        refusedSilently,
        // Refused: the blocked departure is reported.
        refusedByDeparture,
    };
    // Whether the home's offer may take the panel to `target` (the market):
    // not while an update installs or the quit dialog is open, nor while
    // unfinished work holds the workspace, nor while its card may not close.
    static HomePageChange homePageChange(const WorkspaceNavigationFacts& facts, bool quitConfirmationInactive,
                                         std::string_view target);

    enum class TerminationVerdict : std::uint8_t {
        permitted,
        // Refused without a notice (the system's prompt is open).
        refusedSilently,
        // Refused: the notes controller tells the user.
        refusedByNotes,
        // Refused: the blocked departure is reported.
        refusedByDeparture,
    };
    // Whether the application may quit, once the quick-note draft was flushed
    // (`quickDraftUnstored`: the flush failed and a draft is still unstored;
    // the notes controller shows its own error).
    static TerminationVerdict termination(const WorkspaceNavigationFacts& facts, bool quickDraftUnstored) noexcept;
};

} // namespace tessory::app
