#pragma once
// How the record store and the writer-lease coordinator reach a storage root:
// through the platform's descriptor walk, which opens every component from "/"
// without following a symbolic link, so no link anywhere on the way (nor a
// link swapped in later) can redirect a write. Internal to the foundation
// module; each caller maps the platform's errors onto its own error type.
// Thread-safe; no state.

#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace tessory::foundation::rootpath {

// Dot segments removed, no trailing slash, links not resolved.
std::filesystem::path standardized(const std::filesystem::path& path);

// Opens an absolute directory path, creating only its last component (mode
// 0700) when createLeaf is set; nullopt when a component is missing. Any
// owner is accepted. Throws platform::FileCheckError (a link or a
// non-directory on the way) or platform::FileSystemError.
std::optional<platform::UniqueFd> openDirectory(const std::filesystem::path& path, bool createLeaf);

// The same for one entry below an open directory.
std::optional<platform::UniqueFd> openChildDirectory(int parent, const std::string& name, bool createLeaf);

// The same two, with the status the walk checked the directory against, so a
// caller need not ask for its mode again.
struct OpenedDirectory {
    platform::UniqueFd descriptor;
    platform::FileIdentity identity;
};
std::optional<OpenedDirectory> openDirectoryWithIdentity(const std::filesystem::path& path, bool createLeaf);
std::optional<OpenedDirectory> openChildDirectoryWithIdentity(int parent, const std::string& name, bool createLeaf);

// True when the entry exists and is a symbolic link (not followed).
bool isSymbolicLinkAt(int directory, const std::string& name);

// True when the entry exists (not followed).
bool entryExistsAt(int directory, const std::string& name);

} // namespace tessory::foundation::rootpath
