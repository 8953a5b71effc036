#pragma once
// The identity of every node of a folder tree, so that two walks taken at
// different times show whether anything below was replaced, touched, added,
// removed or moved.
//
// Guarantees: no symbolic link is followed (each folder is opened relative to
// its parent with O_NOFOLLOW|O_DIRECTORY); a link is recorded with its own
// text and must resolve inside the root; every folder's status is compared
// before and after its scan and with what its parent saw; stat fields keep
// Linux's full widths. Bounded: past `nodeLimit` nodes or at a path of
// `pathLimit` bytes the walk stops with unsafePath.
// Errors: FileNodeWalkError (unsafePath: a link on the way to the root, a
// link leaving the root, a pipe/socket/device, a name that is not UTF-8, a
// bound; conflict: anything that fails to open or stat, or changed between
// two looks). A stop request gives CancellationError.
// Thread-safe: no state; blocking.

#include "TessoryPlatform/base/CaseError.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

#include <sys/stat.h>

namespace tessory::platform {

struct FileNode {
    // device, inode, mode, uid, gid, link count, size, mtime s, mtime ns,
    // ctime s, ctime ns.
    std::array<std::int64_t, 11> identity{};
    // A symbolic link's own text.
    std::optional<std::string> link;

    bool operator==(const FileNode&) const = default;
};

// The identity of FileNode from a status, in that order and at full width.
std::array<std::int64_t, 11> fileNodeIdentity(const struct stat& status);

// Keys are paths relative to the root joined with "/"; "" is the root.
using FileNodeMap = std::map<std::string, FileNode>;

enum class FileNodeWalkErrorCase { unsafePath, conflict };

class FileNodeWalkError : public CaseError<FileNodeWalkErrorCase, std::runtime_error> {
public:
    explicit FileNodeWalkError(Case errorCase);
};

// Requires: `root` absolute; a root reached through a symbolic link is unsafePath.
FileNodeMap walkFileNodes(const std::filesystem::path& root, std::size_t nodeLimit, std::size_t pathLimit,
                          std::stop_token stop = {});

} // namespace tessory::platform
