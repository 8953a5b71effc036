/*
 * Turns an entry's Icon value into an existing image file by probing candidate paths one by one.
 * Every candidate passes through the same file check, and the first that passes is returned, so
 * the order of the loops is the precedence. The folder list is derived from the environment
 * beforehand and passed in.
 */
#include "Dashboard/catalogue/WorkspaceApplicationIcon.hpp"

#include <sys/stat.h>

#include <array>
#include <string>

namespace tessory::app {
namespace {

bool imageFile(const std::filesystem::path& path) {
    const auto extension = path.extension();
    // The comparison is case-sensitive, so ".PNG" is refused, and this happens before the disk is
    // touched.
    if (extension != ".png" && extension != ".svg" && extension != ".xpm") return false;
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file counts; a directory or dangling
    // link does not.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

WorkspaceIconFolders workspaceIconFoldersOf(const WorkspaceDesktopEnvironment& environment) {
    WorkspaceIconFolders folders;
    for (const auto& applications : environment.applicationFolders) {
        // "/usr/share/applications" gives "/usr/share"; the folders keep their precedence order.
        folders.dataFolders.push_back(applications.parent_path());
    }
    return folders;
}

std::optional<std::filesystem::path> workspaceApplicationIconFile(std::string_view icon,
                                                                  const WorkspaceIconFolders& folders) {
    if (icon.empty()) return std::nullopt;
    const std::filesystem::path given{std::string(icon)};
    if (given.is_absolute()) {
        if (imageFile(given)) return given;
        return std::nullopt;
    }
    if (icon.find('/') != std::string_view::npos || icon.front() == '.') return std::nullopt;
    static constexpr std::array<const char*, 8> sizes{"256x256", "128x128", "96x96", "64x64",
                                                      "48x48",   "32x32",   "24x24", "16x16"};
    const std::string name(icon);
    for (const auto& data : folders.dataFolders) {
        const auto theme = data / "icons/hicolor";
        // Sizes are tried inside each folder, so a 16x16 icon in an earlier folder beats a 256x256
        // one in a later folder.
        for (const auto* size : sizes) {
            if (const auto path = theme / size / "apps" / (name + ".png"); imageFile(path)) return path;
        }
        if (const auto path = theme / "scalable/apps" / (name + ".svg"); imageFile(path)) return path;
    }
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        if (const auto path = folders.pixmaps / (name + extension); imageFile(path)) return path;
    }
    return std::nullopt;
}

} // namespace tessory::app
