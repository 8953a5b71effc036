#pragma once
// One desktop entry file in the user's XDG autostart folder
// ("$XDG_CONFIG_HOME/autostart"): read bounded and without following links,
// written durably, removed with the folder flushed. What the entry means is
// the caller's (the login item's status); this holds only the file.
//
// - read(): the bytes; nothing when the folder or the file does not exist.
//   Throws for a file that cannot be trusted or read: a link, not a regular
//   file, not the user's, writable by others, larger than kMaximumSize, an
//   I/O error (FileCheckError or FileSystemError).
// - write(): creates the folder owner-only when missing, then writes a
//   private temporary file, flushes it, renames it over the entry (never
//   through a link at the name) with mode 0644 and flushes the folder. After a
//   throw the old entry is whole.
// - remove(): removes the entry (a missing one is fine) and flushes the folder.
// Thread-compatible: callers serialise.

#include <filesystem>
#include <optional>
#include <string>

namespace tessory::platform {

class XdgAutostartFile {
public:
    static constexpr std::size_t kMaximumSize = 64 * 1024;

    XdgAutostartFile(std::filesystem::path folder, std::string name);

    // "autostart" below the user's configuration folder.
    static std::filesystem::path defaultFolder(const std::filesystem::path& configurationRoot);

    const std::filesystem::path& folder() const noexcept { return folder_; }
    std::filesystem::path path() const { return folder_ / name_; }

    std::optional<std::string> read() const;
    void write(const std::string& text) const;
    void remove() const;

private:
    std::filesystem::path folder_;
    std::string name_;
};

} // namespace tessory::platform
