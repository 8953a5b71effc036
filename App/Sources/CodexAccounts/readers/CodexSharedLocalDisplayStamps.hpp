#pragma once
// File stamps of the files the ChatGPT desktop application and the Codex
// command line share, taken without reading the files: a write, a change of
// metadata or a replacement changes a file's stamp.
//
// A stamp is the file's status as nine signed 64-bit values (device at its full
// Linux width, inode, size, and the modification, status-change and birth
// times as seconds and nanoseconds; a file system without birth times gives
// 0 for both), and its last change (the latest of those three times). A file
// that does not exist has the empty stamp. The file is examined itself, never
// through a symbolic link, and must be a regular file with exactly one link
// that neither group nor others may write; a private file must also be the
// current user's with no permission for group or others. A file that breaks
// these, or cannot be examined, gives no stamp.
//
// Stateless; any thread.

#include "TessoryPlatform/runtime/Clock.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tessory::app {

struct CodexSharedLocalDisplayFileStamp {
    std::vector<std::int64_t> identity;
    std::optional<platform::WallTime> lastChange;

    bool exists() const noexcept { return !identity.empty(); }
    bool operator==(const CodexSharedLocalDisplayFileStamp&) const = default;

    static std::optional<CodexSharedLocalDisplayFileStamp> of(const std::filesystem::path& path, bool requirePrivate);
};

// The stamps of "auth.json" (private) and "config.toml" in the Codex home, the
// running executable and the bundled command line, in that order; nothing
// unless all four give a stamp and the last two exist.
std::optional<std::vector<CodexSharedLocalDisplayFileStamp>>
codexSharedLocalDisplayStamps(const std::filesystem::path& codexHome, const std::filesystem::path& executable,
                              const std::filesystem::path& cli);

} // namespace tessory::app
