#pragma once
// What pressing an add button of the pinned applications does (the entry
// row's and the dock's): the picker above the dock opens only while the dock
// shows its add button and a suggestion may be pinned; the installed
// applications are scanned again then, unless the list is full or its
// configuration must first be read again. Pure values; any thread.

#include "Dashboard/usage/WorkspaceDockSuggestions.hpp"

#include <cstddef>

namespace tessory::app {

struct WorkspaceAppPickFacts {
    bool showsAddButton = false;      // the launcher dock draws its add button
    bool canAddSuggestedApp = false;  // nothing holds the workspace
    std::size_t pinnedCount = 0;
    bool configurationNeedsRecovery = false;
};

struct WorkspaceAppPick {
    bool opensPicker = false;
    bool rescans = false;

    friend bool operator==(const WorkspaceAppPick&, const WorkspaceAppPick&) = default;
};

WorkspaceAppPick workspacePickApplication(const WorkspaceAppPickFacts& facts) noexcept;

// Whether an add of one application may go on now (asked when it is chosen
// and again once the chosen application is read back): never while the
// workspace holds its dock; a dock suggestion then always; a pick from the
// applications list only while the picker above the dock is open with the
// dock's add button drawn (the home always stands over the account footer,
// so the list is never the expanded applications card's own).
struct WorkspaceAppSelectionFacts {
    bool canAddSuggestedApp = false;
    bool fromDetail = false;         // chosen in the applications list, not the dock
    bool dockPickerShown = false;
    bool showsAddButton = false;     // the launcher dock draws its add button
};
bool workspacePermitsAppSelection(const WorkspaceAppSelectionFacts& facts) noexcept;

} // namespace tessory::app
