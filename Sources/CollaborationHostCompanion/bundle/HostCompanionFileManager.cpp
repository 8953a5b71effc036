/*
 * Wraps POSIX and std::filesystem calls for looking at, listing, reading and removing items, and
 * turns their failures into filesystem_error. Apart from itemExists, which follows links, the
 * operations look at the item itself, so a link is seen as a link. The methods share no state and
 * can be called in any order.
 */
#include "CollaborationHostCompanion/bundle/HostCompanionFileManager.hpp"

#include "TessoryPlatform/base/EnvironmentVariable.hpp"
#include "TessoryPlatform/files/FileBelowRoot.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tessory::hostcompanion {

namespace {

// Takes the errno value by copy, so later library calls cannot change the code that is reported.
[[noreturn]] void failWith(int error, const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

} // namespace

HostCompanionFileManager& HostCompanionFileManager::standard() {
    static HostCompanionFileManager manager;
    return manager;
}

// Any stat failure gives false, a parent folder that may not be searched as well as a missing
// item.
bool HostCompanionFileManager::itemExists(const std::filesystem::path& path) const {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

HostCompanionItemAttributes HostCompanionFileManager::attributes(const std::filesystem::path& path) const {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) failWith(errno, "attributes", path);
    HostCompanionItemAttributes attributes;
    attributes.type = S_ISREG(status.st_mode)   ? HostCompanionItemAttributes::Type::regular
                      : S_ISDIR(status.st_mode) ? HostCompanionItemAttributes::Type::directory
                      : S_ISLNK(status.st_mode) ? HostCompanionItemAttributes::Type::symbolicLink
                                                : HostCompanionItemAttributes::Type::other;
    // Drops the file type bits and keeps setuid, setgid and sticky beside the access bits: mode
    // 0100644 gives 0644.
    attributes.permissions = status.st_mode & 07777;
    attributes.owner = status.st_uid;
    return attributes;
}

// Gives the text stored in the link, unresolved: a relative target is relative to the link's own
// folder. Throws when the path is not a link.
std::filesystem::path HostCompanionFileManager::destinationOfSymbolicLink(const std::filesystem::path& path) const {
    return std::filesystem::read_symlink(path);
}

std::vector<HostCompanionListedItem> HostCompanionFileManager::listRecursively(const std::filesystem::path& folder) const {
    std::vector<HostCompanionListedItem> items;
    // No skip_permission_denied: an unreadable folder throws instead of
    // hiding what it holds.
    for (std::filesystem::recursive_directory_iterator walk(folder), end; walk != end; ++walk) {
        // symlink_status keeps a link to a regular file from being listed as a regular file.
        const auto status = walk->symlink_status();
        items.push_back({walk->path(), std::filesystem::is_regular_file(status), std::filesystem::is_symlink(status)});
    }
    return items;
}

std::string HostCompanionFileManager::readBelow(const std::filesystem::path& root,
                                                const std::vector<std::string>& components, std::size_t maximum) const {
    // Guards the two lines below: end() - 1 and back() are undefined on an empty vector.
    if (components.empty()) failWith(EINVAL, "read", root);
    // For {"a", "b", "c.json"} the folders are {"a", "b"} and the file is "c.json".
    const std::vector<std::string> folders(components.begin(), components.end() - 1);
    try {
        return platform::readFileBelowRootAtMost(root, folders, components.back(), maximum);
    } catch (const platform::FileBelowRootError& error) {
        auto path = root;
        for (const auto& component : components) path /= component;
        // Callers can tell an unsafe path (ELOOP) from the other read failures, which all become
        // EIO.
        failWith(error.errorCase() == platform::FileBelowRootErrorCase::unsafePath ? ELOOP : EIO, "read", path);
    }
}

void HostCompanionFileManager::removeItem(const std::filesystem::path& path) const {
    // unlink and rmdir themselves, not remove(), which calls them inside the
    // C library where no interposed recorder sees it.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) failWith(errno, "remove", path);
    // A link to a folder is not S_ISDIR under lstat, so it is unlinked and its target stays. rmdir
    // refuses a folder that still holds items.
    if ((S_ISDIR(status.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) != 0) failWith(errno, "remove", path);
}

std::filesystem::path HostCompanionFileManager::temporaryDirectory() const {
    const auto value = platform::environmentVariable("TMPDIR");
    // An empty or relative value falls through to /tmp. Whether the folder exists is not checked.
    if (value && value->starts_with('/')) return std::filesystem::path(*value);
    return "/tmp";
}

} // namespace tessory::hostcompanion
