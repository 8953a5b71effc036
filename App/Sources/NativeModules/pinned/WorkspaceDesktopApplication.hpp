#pragma once
// An installed application as this platform has it: a desktop entry in one of
// the XDG application folders, standing where an application bundle stands on
// macOS. Its desktop-file id plays the bundle identifier, its Name the display
// name, and its parsed Exec the executable.
//
// validatedDesktopApplication re-checks everything on every call, in this
// order, and throws WorkspaceNativeError("找不到可运行的 App，请重新选择其位置。")
// at the first that fails: the path is absolute; its extension, lower-cased,
// is ".desktop"; the entry can be read (a regular file, no link, within its
// size cap) and parsed; it is an application (Type=Application) that is not
// Hidden; it lies in an application folder, so it has a desktop-file id; its
// Exec names a program; that program is an absolute path, or found in the
// search path, to a regular file this user may execute. Nothing is run.
// Thread-safe: no shared state.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

inline constexpr const char* kWorkspaceNoRunnableAppText = "找不到可运行的 App，请重新选择其位置。";

// Where applications are looked for and what a launched one inherits.
struct WorkspaceDesktopEnvironment {
    // "applications" below $XDG_DATA_HOME (default ~/.local/share), then
    // below each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share),
    // in that order of precedence.
    std::vector<std::filesystem::path> applicationFolders;
    // $PATH, for an Exec that names its program without a folder.
    std::vector<std::filesystem::path> executableSearchPath;
    // The whole environment a launched application starts with.
    std::map<std::string, std::string> launchEnvironment;

    static WorkspaceDesktopEnvironment fromVariables(const std::map<std::string, std::string>& variables);
    // This process's own environment.
    static WorkspaceDesktopEnvironment current();
};

struct WorkspaceDesktopApplication {
    std::filesystem::path path;
    std::string desktopFileID;
    // Name, else the file name without ".desktop"; at most 100 characters.
    std::string name;
    std::filesystem::path executable;
    // The arguments after the program, field codes removed.
    std::vector<std::string> arguments;
    // The entry's Path key, when it names an absolute folder.
    std::optional<std::filesystem::path> workingDirectory;
};

// The desktop-file id of a file below one of the folders ("sub/app.desktop"
// below a folder gives "sub-app.desktop"); the first folder that holds the
// path wins. Nothing for a path outside them.
std::optional<std::string> workspaceDesktopFileID(const std::filesystem::path& path,
                                                  const WorkspaceDesktopEnvironment& environment);

// The program an Exec or TryExec names: an absolute path, or a bare name found
// in the search path, to a regular file this user may execute; nothing else.
std::optional<std::filesystem::path> workspaceExecutableProgram(const std::string& program,
                                                                const WorkspaceDesktopEnvironment& environment);

WorkspaceDesktopApplication validatedDesktopApplication(const std::filesystem::path& path,
                                                        const WorkspaceDesktopEnvironment& environment);

} // namespace tessory::app
