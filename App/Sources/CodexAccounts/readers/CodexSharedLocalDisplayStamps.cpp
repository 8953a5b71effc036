#include "CodexAccounts/readers/CodexSharedLocalDisplayStamps.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tessory::app {

namespace {

platform::WallTime wallTime(const struct statx_timestamp& time) {
    return platform::WallTime(std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec));
}

} // namespace

std::optional<CodexSharedLocalDisplayFileStamp> CodexSharedLocalDisplayFileStamp::of(const std::filesystem::path& path,
                                                                                    bool requirePrivate) {
    struct statx status {};
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME |
        STATX_CTIME | STATX_BTIME;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, mask, &status) != 0) {
        if (errno == ENOENT) return CodexSharedLocalDisplayFileStamp{};
        return std::nullopt;
    }
    const unsigned required = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO | STATX_SIZE |
        STATX_MTIME | STATX_CTIME;
    if ((status.stx_mask & required) != required) return std::nullopt;
    if (!S_ISREG(status.stx_mode) || (status.stx_mode & 022) != 0 || status.stx_nlink != 1) return std::nullopt;
    if (requirePrivate && (status.stx_uid != ::getuid() || (status.stx_mode & 077) != 0)) return std::nullopt;

    const bool hasBirth = (status.stx_mask & STATX_BTIME) != 0;
    const struct statx_timestamp noBirth {};
    const auto& birth = hasBirth ? status.stx_btime : noBirth;
    const auto device = static_cast<std::int64_t>(::makedev(status.stx_dev_major, status.stx_dev_minor));
    CodexSharedLocalDisplayFileStamp stamp;
    stamp.identity = {device,
                      static_cast<std::int64_t>(status.stx_ino),
                      static_cast<std::int64_t>(status.stx_size),
                      status.stx_mtime.tv_sec,
                      status.stx_mtime.tv_nsec,
                      status.stx_ctime.tv_sec,
                      status.stx_ctime.tv_nsec,
                      birth.tv_sec,
                      birth.tv_nsec};
    stamp.lastChange = std::max({wallTime(status.stx_mtime), wallTime(status.stx_ctime), wallTime(birth)});
    return stamp;
}

std::optional<std::vector<CodexSharedLocalDisplayFileStamp>> codexSharedLocalDisplayStamps(
    const std::filesystem::path& codexHome, const std::filesystem::path& executable, const std::filesystem::path& cli) {
    const std::pair<std::filesystem::path, bool> files[] = {
        {codexHome / "auth.json", true}, {codexHome / "config.toml", false}, {executable, false}, {cli, false}};
    std::vector<CodexSharedLocalDisplayFileStamp> stamps;
    stamps.reserve(4);
    for (const auto& [path, requirePrivate] : files) {
        auto stamp = CodexSharedLocalDisplayFileStamp::of(path, requirePrivate);
        if (!stamp) return std::nullopt;
        stamps.push_back(std::move(*stamp));
    }
    if (!stamps[2].exists() || !stamps[3].exists()) return std::nullopt;
    return stamps;
}

} // namespace tessory::app
