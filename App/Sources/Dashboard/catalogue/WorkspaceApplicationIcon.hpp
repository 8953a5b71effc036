#pragma once
// The image file of an entry's Icon value, found as the icon theme rules
// find it, without any toolkit: an absolute path is used as it is; a bare name
// is looked for in the "hicolor" theme's application icons below each data
// folder's "icons" (the user's first), largest bitmap first, then the
// scalable one, then in /usr/share/pixmaps. Only regular files ending in
// ".png", ".svg" or ".xpm" count, and a name holding a "/" or starting with
// "." (a path in disguise) finds nothing. Thread-safe: no shared state.

#include "NativeModules/pinned/WorkspaceDesktopApplication.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tessory::app {

struct WorkspaceIconFolders {
    // Each data folder, in precedence order (XDG_DATA_HOME, then XDG_DATA_DIRS).
    std::vector<std::filesystem::path> dataFolders;
    std::filesystem::path pixmaps = "/usr/share/pixmaps";
};

// The data folders whose "applications" folders the environment names.
WorkspaceIconFolders workspaceIconFoldersOf(const WorkspaceDesktopEnvironment& environment);

std::optional<std::filesystem::path> workspaceApplicationIconFile(std::string_view icon,
                                                                  const WorkspaceIconFolders& folders);

} // namespace tessory::app
