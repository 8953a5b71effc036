#pragma once
// The status of one path itself, taken with statx without following a final
// symbolic link: what a caller needs to tell, without reading the file,
// whether it was written, touched in its metadata or replaced.
//
// Fields keep Linux's full widths: the device is makedev(major, minor) as a
// 64-bit dev_t, links a 64-bit count. The birth time is present only where the
// file system records one (ext4, btrfs, xfs, tmpfs on recent kernels); where
// it does not, `born` is absent rather than a made-up value.
// Thread-safe: no state; one system call.

#include "TessoryPlatform/base/Expected.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessory::platform {

struct StatusTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;

    auto operator<=>(const StatusTime&) const = default;
};

struct PathStatusStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Type and permission bits.
    std::uint32_t mode = 0;
    std::uint32_t uid = 0;
    std::uint64_t links = 0;
    std::int64_t size = 0;
    StatusTime modified;
    StatusTime changed;
    std::optional<StatusTime> born;

    bool operator==(const PathStatusStamp&) const = default;
    bool isRegularFile() const noexcept;
};

// The status of `path` itself, or the errno of statx (ENOENT when nothing is
// there; EPROTO when the kernel left out a field every file system has).
Expected<PathStatusStamp, int> pathStatusStamp(const std::filesystem::path& path);

} // namespace tessory::platform
