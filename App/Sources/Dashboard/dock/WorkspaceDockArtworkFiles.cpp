/*
 * Maps a dock item to its icon file in two steps: find the entry's Icon value, then resolve it
 * through the icon folders. Both public functions look in the scan by entry path first; only the
 * pinned one can fall back to reading the entry from disk.
 */
#include "Dashboard/dock/WorkspaceDockArtworkFiles.hpp"

#include "NativeModules/pinned/WorkspaceApplicationReference.hpp"

#include <exception>

namespace tessory::app {

namespace {

std::optional<std::filesystem::path> iconOfEntry(const std::string& path, const WorkspaceDockArtworkSources& sources) {
    // An entry the scan holds is settled here even when its icon resolves to nothing; it is not
    // read again.
    if (const auto found = sources.scan.iconByPath.find(path); found != sources.scan.iconByPath.end()) {
        return workspaceApplicationIconFile(found->second, sources.icons);
    }
    const auto read = readWorkspaceApplicationCandidate(path, sources.environment);
    if (!read || read->icon.empty()) return std::nullopt;
    return workspaceApplicationIconFile(read->icon, sources.icons);
}

} // namespace

std::optional<std::filesystem::path> workspaceSuggestedAppIconFile(const WorkspaceAppCandidate& candidate,
                                                                   const WorkspaceDockArtworkSources& sources) {
    // A suggestion is matched by its exact path string, and a miss ends the lookup without reading
    // the entry.
    const auto found = sources.scan.iconByPath.find(candidate.path);
    if (found == sources.scan.iconByPath.end()) return std::nullopt;
    return workspaceApplicationIconFile(found->second, sources.icons);
}

std::optional<std::filesystem::path> workspacePinnedAppIconFile(const WorkspacePinnedApp& app,
                                                                const WorkspaceDockArtworkSources& sources) {
    std::string path;
    try {
        path = decodeWorkspaceApplicationReference(app.bookmark).path;
    } catch (const std::exception&) {
        return std::nullopt; // a reference that does not decode shows the placeholder
    }
    if (path.empty()) return std::nullopt;
    return iconOfEntry(path, sources);
}

} // namespace tessory::app
