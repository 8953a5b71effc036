#pragma once
// Folder walks shared by the process lease and the quarantine marker.
//
// The account storage trusts its folders from the prepared Application
// Support root down: the root's own ancestors are the user's to arrange (a
// home folder that is a symbolic link is common) and are followed; from the
// root down nothing may be a link. Pure path work over lstat/mkdir/realpath;
// thread-safe.

#include <filesystem>
#include <optional>

namespace tessory::useraccounts::detail {

// Whether `path` is `root` or lies below it, compared by components.
bool isAtOrBelow(const std::filesystem::path& path, const std::filesystem::path& root);

// The folder without a trailing separator ("/a/b/" is "/a/b"), so paths compare by their components.
std::filesystem::path folderPath(const std::filesystem::path& path);

// Absolute, with no "." or ".." component and no empty component.
bool isStandardised(const std::filesystem::path& path);

// Creates every missing folder from below `root` down to `directory` with mode
// 0700; existing ones keep theirs. Throws platform::FileSystemError.
void createFolderChain(const std::filesystem::path& directory, const std::filesystem::path& root);

// Whether `path` (its last component may be missing) resolves with links to
// the resolved root joined with the path's part below the root: so no link
// from the root down, including the last component.
bool resolvesWithoutLinksBelow(const std::filesystem::path& path, const std::filesystem::path& root);

} // namespace tessory::useraccounts::detail
