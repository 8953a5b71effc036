/*
 * Finds the project kit's manifest and turns bundled paths into file locations below the bundle
 * folder. The manifest is first checked, then read and decoded; a resource location is built from
 * path components that have been checked one by one. All of it rests on one optional folder, fixed
 * at construction, and an empty one is answered with an error or an empty result. The process-wide
 * bundle is located at its first use.
 */
#include "CollaborationProjectKit/resources/CollaborationProjectKitResources.hpp"

#include "TessoryPlatform/files/FileBelowRoot.hpp"
#include "TessoryPlatform/files/ResourceBundleLocation.hpp"

#include <sys/stat.h>

namespace tessory::collaboration {

CollaborationProjectKitBundle::CollaborationProjectKitBundle(std::optional<std::filesystem::path> folder)
    : folder_(std::move(folder)) {}

CollaborationProjectKitBundle CollaborationProjectKitBundle::besideExecutable(const std::filesystem::path& executable) {
    return CollaborationProjectKitBundle(platform::findResourceBundle(executable, kBundleName));
}

std::filesystem::path CollaborationProjectKitBundle::manifestURL() const {
    using Error = CollaborationProjectKitResourceError;
    if (!folder_) throw Error(Error::Case::missingManifest);
    auto manifest = *folder_ / kSubdirectory / kManifestName;
    // lstat examines the name itself, so a manifest.json that is a symbolic link is not a regular
    // file and counts as missing.
    struct stat status {};
    if (::lstat(manifest.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw Error(Error::Case::missingManifest);
    }
    return manifest;
}

CollaborationManifest CollaborationProjectKitBundle::loadManifest() const {
    // Called for its checks alone: it throws when folder_ is empty, which makes the dereference
    // below valid, and it reports an absent manifest as missingManifest rather than as a read
    // failure.
    manifestURL();
    std::string bytes;
    try {
        bytes = platform::readFileBelowRoot(*folder_, {std::string(kSubdirectory)}, kManifestName,
                                            CollaborationManifest::kMaximumBytes);
    } catch (const platform::FileBelowRootError&) {
        // Reached when the file passed the check above but the read itself failed.
        throw CollaborationManifestError("the collaboration manifest cannot be read");
    }
    return CollaborationManifest::decode(bytes);
}

// Splits "schemas/task.json" into "schemas" and "task.json"; "a//b", "a/", "./a" and "../a" give
// nothing. A returned list has at least one component.
std::optional<std::vector<std::string>> CollaborationProjectKitBundle::pathComponents(std::string_view bundledPath) {
    if (bundledPath.empty() || bundledPath.front() == '/') return std::nullopt;
    std::vector<std::string> components;
    std::size_t start = 0;
    // For "a/b" the first pass takes "a" and moves start to 2; the second finds no slash, takes
    // "b" and ends. After a trailing slash the last component is empty and is refused.
    while (true) {
        const auto end = bundledPath.find('/', start);
        const auto component = bundledPath.substr(start, end == std::string_view::npos ? end : end - start);
        // A NUL byte would end the name early once the path is handed to a C function.
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        components.emplace_back(component);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return components;
}

std::optional<std::filesystem::path> CollaborationProjectKitBundle::url(const CollaborationResourceEntry& entry) const {
    if (entry.inclusion != CollaborationResourceInclusion::included || !entry.bundledPath) return std::nullopt;
    const auto root = resourceFolder();
    if (!root) return std::nullopt;
    const auto components = pathComponents(*entry.bundledPath);
    if (!components) return std::nullopt;
    // The location is only put together here; whether a file exists there is not checked.
    auto location = *root / kSubdirectory;
    for (const auto& component : *components) location /= component;
    return location;
}

const CollaborationProjectKitBundle& CollaborationProjectKitResources::bundle() {
    // Found once per process (a static's initialisation runs once, thread-safe).
    static const CollaborationProjectKitBundle located = [] {
        // If the executable's path is unknown, the process gets a bundle without a folder.
        const auto executable = platform::runningExecutable();
        return executable ? CollaborationProjectKitBundle::besideExecutable(*executable)
                          : CollaborationProjectKitBundle(std::nullopt);
    }();
    return located;
}

} // namespace tessory::collaboration
