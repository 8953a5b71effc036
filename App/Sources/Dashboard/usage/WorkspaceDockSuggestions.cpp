/*
 * Turns what the user runs into suggestions for the dock: it maps the front application to a
 * catalogue entry, reads the stored usage table within its limits, and filters a ranked list
 * against the pins. The ranking happens between the last two steps, outside these functions, which
 * keep no state.
 */
#include "Dashboard/usage/WorkspaceDockSuggestions.hpp"

#include <algorithm>
#include <set>

namespace tessory::app {

WorkspaceRunningApplication workspaceCatalogueActivation(const WorkspaceRunningApplication& front,
                                                         const WorkspaceApplicationScan& scan) {
    WorkspaceRunningApplication translated = front;
    // Both fields are cleared before the search, so a front application without a match does not
    // keep its executable path as if it were a catalogue path.
    translated.bundleIdentifier.reset();
    translated.bundlePath.reset();
    if (!front.bundlePath) return translated;
    for (const auto& entry : scan.entries) {
        const auto program = scan.programByPath.find(entry.path);
        // The first entry in scan order wins when several entries share one program.
        if (program == scan.programByPath.end() || program->second != *front.bundlePath) continue;
        translated.bundleIdentifier = entry.identifier;
        translated.bundlePath = entry.path;
        break;
    }
    return translated;
}

WorkspaceLoadedUsage workspaceLoadedUsage(const std::optional<platform::Bytes>& stored, platform::SwiftDate now) {
    if (!stored || stored->size() > kWorkspaceAppUsageStoredBytes) return {};
    const std::string_view text(reinterpret_cast<const char*>(stored->data()), stored->size());
    const auto decoded = WorkspaceAppUsageRules::decode(text);
    if (!decoded) return {};
    WorkspaceLoadedUsage loaded;
    loaded.usage = WorkspaceAppUsageRules::boundedUsage(*decoded, now);
    // Comparing the sizes is enough to notice dropped records: 12 decoded and 10 kept sets the
    // flag.
    loaded.pruned = loaded.usage.size() != decoded->size();
    return loaded;
}

std::vector<WorkspaceAppCandidate> workspaceDockSuggestions(const std::vector<WorkspaceAppCandidate>& ranked,
                                                            const std::vector<WorkspacePinnedApp>& pinned) {
    // Returning here also keeps the unsigned subtraction below from wrapping when there are more
    // pins than the limit. With 30 pins the room is min(2, 3) = 2.
    if (pinned.size() >= kWorkspacePinnedAppLimit) return {};
    const std::size_t room = std::min(kWorkspacePinnedAppLimit - pinned.size(), kWorkspaceDockSuggestions);
    std::set<std::string, std::less<>> pinnedIDs;
    for (const auto& app : pinned) pinnedIDs.insert(WorkspaceAppUsageRules::lowercased(app.bundleIdentifier));
    std::vector<WorkspaceAppCandidate> suggestions;
    for (const auto& candidate : ranked) {
        if (suggestions.size() >= room) break;
        // Both sides are lower-cased, so ids that differ only in case count as the same
        // application. A skipped candidate takes no room.
        if (pinnedIDs.contains(WorkspaceAppUsageRules::lowercased(candidate.identifier))) continue;
        suggestions.push_back(candidate);
    }
    return suggestions;
}

} // namespace tessory::app
