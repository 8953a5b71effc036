#pragma once
// Proof that the marketplace checkout the Codex command line made is exactly
// the accepted release: the plugin folder holds exactly the pinned regular
// files with the pinned contents and permission bits, the marketplace
// manifest has the pinned bytes, nothing is a symbolic or hard link, and
// nothing changed while it was read. The same rules guard the Codex home.
//
// A checkout that merely differs from the release answers false; one that
// cannot be read safely (a second hard link, a file over 512 KiB, a tab or line
// feed in a path, a file replaced while it is read, a link on the way, a
// manifest of another length) throws MarketplaceCommandError. A missing
// folder is MarketplaceFolderMissing. A stop request throws
// platform::CancellationError. Files are opened once, with O_NOFOLLOW, and
// read into memory once. Thread-safe: no state; blocking.

#include "PluginMarketplace/commands/MarketplaceCommandRunner.hpp"
#include "PluginMarketplace/marketplace/CalvessaMarketplace.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

namespace tessory::app::CalvessaMarketplace {

class MarketplaceFolderMissing : public std::runtime_error {
public:
    MarketplaceFolderMissing() : std::runtime_error("marketplace folder missing") {}
};

inline constexpr std::size_t kPluginFileLimit = 524'288;

struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const DirectoryIdentity&) const = default;
};

// A folder that is its own resolved path, a directory owned by this user and
// writable by nobody else (group write is the owner's own when the group is
// the owner's user-private group).
DirectoryIdentity directoryIdentity(const std::filesystem::path& folder);

// Exactly `size` bytes of a regular file with one link, identical before and
// after the read and, when given, to `expected`.
platform::Bytes readPinned(const std::filesystem::path& file, std::size_t size,
                           const std::optional<DesktopBundleQualification::Node>& expected);

// The tree listing of a plugin folder: one line per regular file, in path
// order: octal permission bits, tab, relative path, tab, SHA-256, line feed.
std::string treeListing(const std::filesystem::path& pluginFolder,
                        const DesktopBundleQualification::Generation& generation, std::stop_token stop = {});

bool payloadMatches(const std::filesystem::path& root, const ReleasePins& pins, std::stop_token stop = {});

} // namespace tessory::app::CalvessaMarketplace
