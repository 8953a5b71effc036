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

} // namespace tessory::app
