#pragma once
// The image files of the dock's icons, through the icon theme as the
// catalogue resolves them: a suggestion's from its entry's Icon value as the
// scan read it; a pinned application's from the entry its reference names,
// taken from the scan when the scan holds that entry and otherwise read
// again under the scan's rules (no links, regular files, bounded size). An
// entry that is gone, refused or without an icon gives nothing, and the dock
// shows its placeholder. Reads files; any thread.

#include "Dashboard/catalogue/WorkspaceApplicationCatalogue.hpp"
#include "Dashboard/catalogue/WorkspaceApplicationIcon.hpp"
#include "NativeModules/pinned/WorkspacePinnedApp.hpp"

#include <filesystem>
#include <optional>

namespace tessory::app {

struct WorkspaceDockArtworkSources {
    const WorkspaceApplicationScan& scan;
    const WorkspaceDesktopEnvironment& environment;
    const WorkspaceIconFolders& icons;
};

std::optional<std::filesystem::path> workspaceSuggestedAppIconFile(const WorkspaceAppCandidate& candidate,
                                                                   const WorkspaceDockArtworkSources& sources);

std::optional<std::filesystem::path> workspacePinnedAppIconFile(const WorkspacePinnedApp& app,
                                                                const WorkspaceDockArtworkSources& sources);

} // namespace tessory::app
