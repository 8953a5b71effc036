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
    options.creationMode = 0700;
    // The kernel narrows the modes itself; it refuses links, not owners.
    options.ancestorOwner = platform::OwnerRule::anyone;
    options.leafOwner = platform::OwnerRule::anyone;
    options.leafForbiddenPermissions = 0;
    return options;
}

} // namespace

std::filesystem::path standardized(const std::filesystem::path& path) {
    auto normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::optional<platform::UniqueFd> openDirectory(const std::filesystem::path& path, bool createLeaf) {
    auto chain = platform::openDirectoryChain(path.string(), walkOptions(createLeaf));
    if (!chain) return std::nullopt;
    return std::move(*chain).takeDescriptor();
}

std::optional<platform::UniqueFd> openChildDirectory(int parent, const std::string& name, bool createLeaf) {
    auto chain = platform::openDirectoryChainAt(parent, name, walkOptions(createLeaf));
    if (!chain) return std::nullopt;
    return std::move(*chain).takeDescriptor();
}

bool isSymbolicLinkAt(int directory, const std::string& name) {
    struct stat status {};
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

bool entryExistsAt(int directory, const std::string& name) {
    struct stat status {};
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace tessory::foundation::rootpath
