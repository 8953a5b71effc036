/*
 * Opens directories through the platform's directory walk and answers simple questions about paths
 * and directory entries. The four open functions share one set of walk options and pass through
 * opened, which turns the walk's result into a descriptor with an identity; two of them then drop
 * the identity. An empty result of the walk is passed on as nullopt. The entry checks look a name
 * up relative to an open directory.
 */
#include "TessoryFoundation/consent/StorageRootPathChecks.hpp"

#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace tessory::foundation::rootpath {

namespace {

platform::DirectoryWalkOptions walkOptions(bool createLeaf) {
    platform::DirectoryWalkOptions options;
    options.creation = createLeaf ? platform::DirectoryWalkOptions::Creation::leafOnly
                                  : platform::DirectoryWalkOptions::Creation::none;
    // Octal mode: read, write and search for the owner (4 + 2 + 1 = 7), nothing for group and
    // others.
    options.creationMode = 0700;
    // The kernel narrows the modes itself; it refuses links, not owners.
    options.ancestorOwner = platform::OwnerRule::anyone;
    options.leafOwner = platform::OwnerRule::anyone;
    options.leafForbiddenPermissions = 0;
    return options;
}

} // namespace

// Works on the text alone, without touching the file system: /data/./a/../b/ becomes /data/b. The
// loop stops at one character so that the root / is not emptied.
std::filesystem::path standardized(const std::filesystem::path& path) {
    auto normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

namespace {

std::optional<OpenedDirectory> opened(std::optional<platform::DirectoryChain> chain) {
    if (!chain) return std::nullopt;
    // Read before the next line moves the descriptor out of the chain.
    const auto identity = chain->identity();
    return OpenedDirectory{std::move(*chain).takeDescriptor(), identity};
}

} // namespace

std::optional<OpenedDirectory> openDirectoryWithIdentity(const std::filesystem::path& path, bool createLeaf) {
    return opened(platform::openDirectoryChain(path.string(), walkOptions(createLeaf)));
}

std::optional<OpenedDirectory> openChildDirectoryWithIdentity(int parent, const std::string& name, bool createLeaf) {
    return opened(platform::openDirectoryChainAt(parent, name, walkOptions(createLeaf)));
}

std::optional<platform::UniqueFd> openDirectory(const std::filesystem::path& path, bool createLeaf) {
    auto directory = openDirectoryWithIdentity(path, createLeaf);
    if (!directory) return std::nullopt;
    return std::move(directory->descriptor);
}

std::optional<platform::UniqueFd> openChildDirectory(int parent, const std::string& name, bool createLeaf) {
    auto directory = openChildDirectoryWithIdentity(parent, name, createLeaf);
    if (!directory) return std::nullopt;
    return std::move(directory->descriptor);
}

// Without AT_SYMLINK_NOFOLLOW the link's target would be examined and no link ever reported. A
// missing name gives false.
bool isSymbolicLinkAt(int directory, const std::string& name) {
    struct stat status {};
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// A dangling link counts as existing, since the link itself is examined. Any failure of the call
// gives false.
bool entryExistsAt(int directory, const std::string& name) {
    struct stat status {};
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace tessory::foundation::rootpath
