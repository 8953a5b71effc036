/*
 * Opens a private directory as a descriptor and can later check that a path still leads to it. The
 * constructor and `verifyLocation` share one helper, so both apply the same rules: the path's form
 * first, then the walk, then the access-control list.
 */
#include "TessoryAppStorageRuntime/DesktopSecureDirectory.hpp"

#include "TessoryAppStorageRuntime/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/DesktopSwitchError.hpp"
#include "TessoryPlatform/FileSystemError.hpp"
#include "TessoryPlatform/PosixDirectoryWalk.hpp"
#include "TessoryPlatform/PosixFileCheckError.hpp"
#include "TessoryPlatform/PosixFileIdentity.hpp"

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Code;

platform::UniqueFd openPrivateDirectory(const std::filesystem::path& path, bool createLeaf) {
    const std::string text = path.native();
    if (text.empty() || text.front() != '/') throw DesktopSwitchError(Code::unsafePath);
    // Refused before anything is opened: `/home/a/../b` fails even if it would resolve to an
    // acceptable directory.
    for (const auto& component : path) {
        if (component == "..") throw DesktopSwitchError(Code::unsafePath);
    }

    platform::DirectoryWalkOptions options;
    options.creation = createLeaf ? platform::DirectoryWalkOptions::Creation::leafOnly
                                  : platform::DirectoryWalkOptions::Creation::none;
    options.creationMode = 0700;
    // Ancestors such as `/` normally belong to root, so ownership by the current user is demanded
    // of the leaf alone.
    options.ancestorOwner = platform::OwnerRule::anyone;
    options.leafOwner = platform::OwnerRule::currentUser;
    options.leafForbiddenPermissions = platform::kNoForeignWritePermissions;

    std::optional<platform::DirectoryChain> chain;
    try {
        chain = platform::openDirectoryChain(text, options);
    } catch (const platform::FileCheckError&) {
        throw DesktopSwitchError(Code::unsafePath);
    } catch (const platform::FileSystemError& error) {
        // A component that cannot be opened is refused like a link; creating,
        // flushing and opening "/" itself are storage failures.
        if (error.operation() == "open directory component") throw DesktopSwitchError(Code::unsafePath);
        throw DesktopSwitchError(Code::storage);
    }
    if (!chain) throw DesktopSwitchError(Code::unsafePath);
    platform::UniqueFd descriptor = std::move(*chain).takeDescriptor();
    // Called for its exception only; the identity text is dropped. On a throw, `UniqueFd` closes
    // the descriptor.
    DesktopConfigurationSnapshot::aclIdentity(descriptor.get(), true, platform::currentUserId());
    return descriptor;
}

} // namespace

DesktopSecureDirectory::DesktopSecureDirectory(const std::filesystem::path& path, bool createLeaf)
    : fd_(openPrivateDirectory(path, createLeaf)) {}

void DesktopSecureDirectory::verifyLocation(const std::filesystem::path& path) const {
    // Passing false keeps the check from recreating a directory that has vanished.
    const platform::UniqueFd fresh = openPrivateDirectory(path, false);
    try {
        const auto held = platform::identityOfDescriptor(fd_.get());
        const auto opened = platform::identityOfDescriptor(fresh.get());
        // The held descriptor keeps its inode in use, so a replacement directory cannot have the
        // same number.
        if (!held.sameObject(opened)) throw DesktopSwitchError(Code::unsafePath);
    } catch (const platform::FileSystemError&) {
        throw DesktopSwitchError(Code::unsafePath);
    }
}

} // namespace tessory::storage
