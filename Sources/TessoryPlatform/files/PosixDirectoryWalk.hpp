#pragma once
// Opening a directory by walking its path one component at a time through
// descriptors, so no symbolic link is ever followed and the result cannot be
// redirected by renaming an ancestor afterwards.
//
// Every component is opened with O_NOFOLLOW|O_DIRECTORY|O_CLOEXEC relative to
// its parent's descriptor; a link (also a link to a good directory) or a
// non-directory anywhere is refused. Each opened descriptor is compared with
// the name's own status in its parent (device, inode, owner, mode), so a swap
// between the open and the check is caught. Missing components can be created
// (mode exactly as asked, each followed by a flush of its parent).
//
// The chain keeps every descriptor open: revalidate() proves later that each
// name still leads to the same directory with the same owner and mode. "." and
// ".." components are refused, never resolved.
// Errors: FileCheckError for what is refused (links, owners, permissions,
// changes, bad paths), FileSystemError for failing system calls.
// Thread-safety: a chain is a plain object; one thread at a time.

#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

struct DirectoryWalkOptions {
    enum class Creation { none, leafOnly, allMissing };
    Creation creation = Creation::none;
    std::uint32_t creationMode = 0700;
    OwnerRule ancestorOwner = OwnerRule::anyone; // every component before the last
    OwnerRule leafOwner = OwnerRule::currentUser;
    std::uint32_t leafForbiddenPermissions = kNoForeignWritePermissions;
    GroupWriteRule leafGroupWrite = GroupWriteRule::refused;
    std::size_t maximumComponents = 64;
};

struct DirectoryBinding {
    int parent; // descriptor the component was opened through
    std::string name;
    int descriptor;
    FileIdentity identity; // at opening
};

class DirectoryChain {
public:
    DirectoryChain(DirectoryChain&&) noexcept = default;
    DirectoryChain& operator=(DirectoryChain&&) noexcept = default;

    // The walked directory (the last component).
    int descriptor() const noexcept { return bindings_.back().descriptor; }
    const FileIdentity& identity() const noexcept { return bindings_.back().identity; }
    std::span<const DirectoryBinding> bindings() const noexcept { return bindings_; }

    // Each name still leads to its directory, with the same device, inode,
    // owner and mode as at opening; else FileCheckError(changed).
    void revalidate() const;

    // Hands over the walked directory's descriptor and closes the others.
    UniqueFd takeDescriptor() &&;

private:
    friend class DirectoryWalker;
    DirectoryChain() = default;

    std::vector<UniqueFd> descriptors_; // start first, then one per component
    std::vector<DirectoryBinding> bindings_;
};

// The start of every walk from "/": the root directory, opened without
// following a link. Throws FileSystemError.
UniqueFd openRootDirectory();

// Walks an absolute path from "/". Nothing when a component is missing and the
// options do not create it.
std::optional<DirectoryChain> openDirectoryChain(std::string_view absolutePath,
                                                 const DirectoryWalkOptions& options = {});

// Walks a relative path from an open directory (the descriptor is duplicated;
// the caller keeps its own). The start directory itself is not checked.
std::optional<DirectoryChain> openDirectoryChainAt(int startDirectory, std::string_view relativePath,
                                                   const DirectoryWalkOptions& options = {});

// The components of a path as the walk uses them: split at "/", empty pieces
// dropped; FileCheckError(invalidName) for "." or "..", a NUL, or a piece over
// 255 bytes.
std::vector<std::string> pathComponents(std::string_view path);

// Why an O_DIRECTORY|O_NOFOLLOW open of `name` failed with ENOTDIR or ELOOP:
// symbolicLink when the entry is a link, else notDirectory.
FileCheckError::Case refusalForNonDirectory(int parent, std::string_view name);

} // namespace tessory::platform
