#pragma once
// What the dock adds after the pinned applications: up to three ranked
// applications that are not pinned, from the use this user made of them.
//
// The application in front is known here by its executable (from /proc); it
// counts for the catalogue entry whose program is that executable, so the
// usage rules see the entry's desktop-file id and path as they would a
// bundle's. One that matches no entry is passed on without an identifier,
// which the rules ignore (and which ends the current stay in front).
//
// The stored usage table is a data value of at most 65,536 bytes; anything
// longer or not the table's JSON reads as an empty table (and the stored
// bytes stay until the next counted use). Pure functions.

#include "Dashboard/catalogue/WorkspaceApplicationCatalogue.hpp"
#include "NativeModules/pinned/WorkspacePinnedApp.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "Workspace/usage/WorkspaceAppUsage.hpp"

#include <optional>
#include <vector>

namespace tessory::app {

inline constexpr const char* kWorkspaceAppUsageKey = "dev2.workspace.appUse.v1";
inline constexpr std::size_t kWorkspaceAppUsageStoredBytes = 65'536;
inline constexpr std::size_t kWorkspaceDockSuggestions = 3;
inline constexpr std::size_t kWorkspacePinnedAppLimit = 32;

WorkspaceRunningApplication workspaceCatalogueActivation(const WorkspaceRunningApplication& front,
                                                         const WorkspaceApplicationScan& scan);

struct WorkspaceLoadedUsage {
    WorkspaceAppUsageRecord usage;
    // Records were dropped: the bounded table is to be written back.
    bool pruned = false;
};
WorkspaceLoadedUsage workspaceLoadedUsage(const std::optional<platform::Bytes>& stored, platform::SwiftDate now);

// The first min(32 - pinned, 3) ranked candidates whose lower-cased id is no
// pinned application's.
std::vector<WorkspaceAppCandidate> workspaceDockSuggestions(const std::vector<WorkspaceAppCandidate>& ranked,
                                                            const std::vector<WorkspacePinnedApp>& pinned);

} // namespace tessory::app
