/*
 * Takes one statx snapshot of a path's own node and copies it into a stamp that can be compared
 * field by field. The fields a stamp cannot do without are requested and then checked for; the
 * birth time is requested as an extra.
 */
#include "TessoryPlatform/files/PathStatusStamp.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tessory::platform {

namespace {

StatusTime statusTime(const struct statx_timestamp& time) noexcept {
    return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int64_t>(time.tv_nsec)};
}

} // namespace

bool PathStatusStamp::isRegularFile() const noexcept { return S_ISREG(mode); }

Expected<PathStatusStamp, int> pathStatusStamp(const std::filesystem::path& path) {
    constexpr unsigned required =
        STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, required | STATX_BTIME, &status) !=
        0) {
        return unexpected(errno);
    }
    // statx can succeed and still leave fields out, with stx_mask telling which were filled.
    // Without this test, a field the kernel did not supply would pass as a real value.
    if ((status.stx_mask & required) != required) return unexpected(EPROTO);
    PathStatusStamp stamp;
    stamp.device = static_cast<std::uint64_t>(::makedev(status.stx_dev_major, status.stx_dev_minor));
    stamp.inode = status.stx_ino;
    stamp.mode = status.stx_mode;
    stamp.uid = status.stx_uid;
    stamp.links = status.stx_nlink;
    stamp.size = static_cast<std::int64_t>(status.stx_size);
    stamp.modified = statusTime(status.stx_mtime);
    stamp.changed = statusTime(status.stx_ctime);
    // A stamp with a birth time never equals one without it, even when the other fields match.
    if ((status.stx_mask & STATX_BTIME) != 0) stamp.born = statusTime(status.stx_btime);
    return stamp;
}

} // namespace tessory::platform
