#pragma once
// The stateless rules of the file tray's reception: what one dropped path
// becomes, and how a resolved batch joins the tray.
//
// A dropped path is taken only when it is absolute and resolves (links
// followed, `.` and `..` removed) to a regular file or a folder that this
// process can open for reading. The check opens the resolved path with
// O_NOFOLLOW|O_NONBLOCK and compares the descriptor's device and inode with
// the path's, so a FIFO, a device or a link swapped in between never passes
// and the check never blocks. Nothing is read or written; no size limit
// applies, since the tray keeps references only.
//
// `resolve` touches the file system and may be called from any thread;
// `merge` and `fileURL` are pure.

#include "FileTray/item/SurfaceTrayItem.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessory::filetray {

class SurfaceTrayFileReception {
public:
    SurfaceTrayFileReception() = delete;

    using Batch = std::vector<std::optional<SurfaceTrayItem>>;

    struct Receipt {
        std::vector<SurfaceTrayItem> items;
        SurfaceTrayDropState state;
        friend bool operator==(const Receipt&, const Receipt&) = default;
    };

    // The absolute file URL of an absolute path: bytes outside the URL's
    // unreserved and path characters percent-encoded in upper case; a folder's
    // URL ends with "/".
    static std::string fileURL(const std::filesystem::path& path, bool directory);

    // The item a dropped path gives, or nothing when it fails a check.
    static std::optional<SurfaceTrayItem> resolve(const std::filesystem::path& path);

    // The tray after a batch: the existing items in their order, then the
    // batch's new items in batch order; an empty entry counts as unreadable,
    // an id already present (on the tray or earlier in the batch) as a
    // duplicate.
    static Receipt merge(const Batch& batch, const std::vector<SurfaceTrayItem>& existing);
};

} // namespace tessory::filetray
