/*
 * Decides whether a desktop file describes an application that can be launched, and gathers what
 * launching needs. A WorkspaceDesktopEnvironment is built first, from the process's variables or a
 * given map; it supplies the application folders that give a file its id and the search path that
 * finds its program. validatedDesktopApplication() then runs the checks in turn, and one that
 * fails ends in the shared no-runnable-app error.
 */
#include "NativeModules/pinned/WorkspaceDesktopApplication.hpp"

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "TessoryPlatform/desktopentry/DesktopEntry.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdlib>

extern char** environ;

namespace tessory::app {
namespace {

constexpr std::size_t kLongestName = 100;

// Splits a colon-separated list and keeps its order: "/a::b:/c" gives /a and /c, as the empty
// piece and "b" are not absolute. An empty list gives no folders.
std::vector<std::filesystem::path> splitFolders(const std::string& list) {
    std::vector<std::filesystem::path> folders;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        // The last piece has no colon after it; ending it at the list's size puts the next start
        // past the size, which stops the loop.
        if (end == std::string::npos) end = list.size();
        const std::filesystem::path folder(list.substr(start, end - start));
        // Relative entries are ignored, as the base directory rules require.
        if (folder.is_absolute()) folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

// An unset variable and an empty one look the same to callers, so both lead to the same fallback.
std::string variable(const std::map<std::string, std::string>& variables, const char* name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
}

[[noreturn]] void noRunnableApp() { throw WorkspaceNativeError(kWorkspaceNoRunnableAppText); }

// stat follows links, so a program reached through a symbolic link counts. The regular-file test
// is needed because directories usually carry execute permission too, and AT_EACCESS checks with
// the effective user and group, as starting the program would.
bool isExecutableRegularFile(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

} // namespace

// Folder order is precedence: the user's data folder goes first, so the id lookup tries it before
// the system folders. Without an absolute XDG_DATA_HOME or HOME there is simply no user folder.
WorkspaceDesktopEnvironment WorkspaceDesktopEnvironment::fromVariables(
    const std::map<std::string, std::string>& variables) {
    WorkspaceDesktopEnvironment environment;
    std::filesystem::path dataHome(variable(variables, "XDG_DATA_HOME"));
    if (!dataHome.is_absolute()) {
        const std::filesystem::path home(variable(variables, "HOME"));
        dataHome = home.is_absolute() ? home / ".local/share" : std::filesystem::path();
    }
    if (!dataHome.empty()) environment.applicationFolders.push_back(dataHome / "applications");
    std::string dataDirs = variable(variables, "XDG_DATA_DIRS");
    // The default replaces only an unset or empty list. A list with nothing but relative entries
    // stays without system folders.
    if (dataDirs.empty()) dataDirs = "/usr/local/share/:/usr/share/";
    for (const auto& folder : splitFolders(dataDirs)) environment.applicationFolders.push_back(folder / "applications");
    environment.executableSearchPath = splitFolders(variable(variables, "PATH"));
    environment.launchEnvironment = variables;
    return environment;
}

WorkspaceDesktopEnvironment WorkspaceDesktopEnvironment::current() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        // Only the first equals sign separates, so "A=b=c" gives A the value "b=c". Entries with
        // no name are skipped, and emplace keeps the first of two with the same name.
        if (equals == std::string_view::npos || equals == 0) continue;
        variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return fromVariables(variables);
}

std::optional<std::filesystem::path> workspaceExecutableProgram(const std::string& program,
                                                    const WorkspaceDesktopEnvironment& environment) {
    // A slash means a path and not a name, so the search path is not used. A relative one such as
    // "bin/tool" is refused, since its meaning would change with the working directory.
    if (program.find('/') != std::string::npos) {
        const std::filesystem::path path(program);
        if (!path.is_absolute() || !isExecutableRegularFile(path)) return std::nullopt;
        return path;
    }
    for (const auto& folder : environment.executableSearchPath) {
        const auto candidate = folder / program;
        if (isExecutableRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

// Builds the id from the path below the first application folder that holds the file, joining its
// parts with dashes: kde/player.desktop becomes kde-player.desktop. A file outside these folders
// has no id.
std::optional<std::string> workspaceDesktopFileID(const std::filesystem::path& path,
                                                  const WorkspaceDesktopEnvironment& environment) {
    const auto file = path.lexically_normal();
    for (const auto& folder : environment.applicationFolders) {
        std::error_code error;
        // The folder has its links resolved while the file is only tidied lexically, so a file
        // under a linked folder matches only if its path is already given in canonical form.
        auto root = std::filesystem::weakly_canonical(folder, error);
        if (error) continue;
        const auto relative = file.lexically_relative(root);
        // A relative path that starts with ".." lies outside this folder, so the next one is
        // tried.
        if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") continue;
        std::string id;
        for (const auto& part : relative) {
            if (part == "." || part.empty()) continue;
            if (!id.empty()) id += '-';
            id += part.string();
        }
        if (!id.empty()) return id;
    }
    return std::nullopt;
}

// The checks that need only the path come before the file is read, and the program is looked up
// last, once the entry has an id and a parsed command.
WorkspaceDesktopApplication validatedDesktopApplication(const std::filesystem::path& path,
                                                        const WorkspaceDesktopEnvironment& environment) {
    if (path.empty() || !path.is_absolute()) noRunnableApp();
    if (platform::lowercased(path.extension().string()) != ".desktop") noRunnableApp();
    std::optional<platform::DesktopEntry> entry;
    try {
        entry = platform::readDesktopEntryFile(path);
    } catch (const platform::DesktopEntryError&) {
        noRunnableApp();
    }
    if (!entry || entry->rawValue("Type") != "Application" || entry->booleanValue("Hidden")) noRunnableApp();
    auto id = workspaceDesktopFileID(path, environment);
    if (!id || id->empty()) noRunnableApp();
    std::optional<std::vector<std::string>> exec;
    try {
        exec = entry->execArguments();
    } catch (const platform::DesktopEntryError&) {
        noRunnableApp();
    }
    if (!exec) noRunnableApp();
    auto program = workspaceExecutableProgram(exec->front(), environment);
    if (!program) noRunnableApp();

    WorkspaceDesktopApplication application;
    application.path = path;
    application.desktopFileID = std::move(*id);
    std::optional<std::string> name;
    try {
        name = entry->stringValue("Name");
    } catch (const platform::DesktopEntryError&) {
        // An unreadable name does not refuse the application. It falls back to the file name
        // without its last extension, so org.example.Player.desktop shows as org.example.Player.
        name.reset();
    }
    if (!name) name = path.stem().string();
    try {
        application.name = std::string(platform::characterPrefix(*name, kLongestName));
    } catch (const std::exception&) {
        noRunnableApp(); // a file name that is no text
    }
    // The command's first word is replaced by the path found for it and left out of the arguments:
    // "player --open x" found in /usr/bin gives /usr/bin/player with "--open" and "x".
    application.executable = std::move(*program);
    application.arguments.assign(exec->begin() + 1, exec->end());
    if (auto folder = entry->stringValue("Path"); folder && std::filesystem::path(*folder).is_absolute()) {
        application.workingDirectory = std::filesystem::path(*folder);
    }
    return application;
}

} // namespace tessory::app
