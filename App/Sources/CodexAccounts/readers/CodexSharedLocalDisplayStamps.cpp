#include "CodexAccounts/readers/CodexSharedLocalDisplayStamps.hpp"

#include "TessoryPlatform/files/PathStatusStamp.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tessory::app {

namespace {

constexpr std::uint32_t kGroupOrOthersWrite = 0022;
constexpr std::uint32_t kGroupOrOthersAny = 0077;

platform::WallTime wallTime(const platform::StatusTime& time) {
    return platform::WallTime(std::chrono::seconds(time.seconds) + std::chrono::nanoseconds(time.nanoseconds));
}

} // namespace

std::optional<CodexSharedLocalDisplayFileStamp> CodexSharedLocalDisplayFileStamp::of(const std::filesystem::path& path,
                                                                                     bool requirePrivate) {
    const auto status = platform::pathStatusStamp(path);
    if (!status) {
        if (status.error() == ENOENT) return CodexSharedLocalDisplayFileStamp{};
        return std::nullopt;
    }
    if (!status->isRegularFile() || (status->mode & kGroupOrOthersWrite) != 0 || status->links != 1) {
        return std::nullopt;
    }
    if (requirePrivate && (status->uid != platform::currentUserId() || (status->mode & kGroupOrOthersAny) != 0)) {
        return std::nullopt;
    }

    // A file system without birth times gives 0 for both values.
    const auto birth = status->born.value_or(platform::StatusTime{});
    CodexSharedLocalDisplayFileStamp stamp;
    stamp.identity = {static_cast<std::int64_t>(status->device),
                      static_cast<std::int64_t>(status->inode),
                      status->size,
                      status->modified.seconds,
                      status->modified.nanoseconds,
                      status->changed.seconds,
                      status->changed.nanoseconds,
                      birth.seconds,
                      birth.nanoseconds};
    stamp.lastChange = std::max({wallTime(status->modified), wallTime(status->changed), wallTime(birth)});
    return stamp;
}

std::optional<std::vector<CodexSharedLocalDisplayFileStamp>>
codexSharedLocalDisplayStamps(const std::filesystem::path& codexHome, const std::filesystem::path& executable,
                              const std::filesystem::path& cli) {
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
