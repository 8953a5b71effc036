#pragma once
// Where a user's installation lives and how it replaces itself.
//
// Layout (the root is ~/.local/lib/tessory for an installation made by
// scripts/install-user; ~/.local/bin/tessory links to current/bin/tessory):
//   <root>/current/              the installed build: bin/tessory, BUILD, ...
//   <root>/.staged-XXXXXX/       a build being extracted, or the build that
//                                an exchange has just retired
//
// Guarantees, through a kill or a power loss at any moment:
// - `current` is always one whole build, the old or the new, never a mixture:
//   a new build is extracted into its own folder beside it, every file and
//   folder of it flushed, and only then swapped with `current` in one
//   renameat2(RENAME_EXCHANGE), after which the root folder is flushed;
// - whatever an interrupted update left (".staged-*") is ours, and
//   `sweepLeftovers()` removes it; the application calls it at every start.
// Archives are gzip'd tar files holding only folders and regular files, with
// relative names that stay inside the folder ("..", absolute names, links,
// devices and anything else refuse the whole archive). The build must carry
// BUILD with the build number the feed offered, and bin/tessory.
// Does not guarantee: that a build which was swapped in runs; the old one is
// gone once swept.
// Thread-compatible: one update at a time.

#include "Updates/engine/UpdateAppcast.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessory::updates {

class UpdateInstallation {
public:
    static constexpr std::string_view kCurrentName = "current";
    static constexpr std::string_view kStagedPrefix = ".staged-";
    static constexpr std::string_view kBuildFileName = "BUILD";
    static constexpr std::string_view kExecutablePath = "bin/tessory";
    static constexpr std::uint64_t kMaximumExtractedBytes = 1024ull * 1024 * 1024;
    static constexpr std::size_t kMaximumEntries = 100'000;

    explicit UpdateInstallation(std::filesystem::path root);

    // The installation a running executable belongs to: <root>/current/bin/tessory
    // with a BUILD file beside bin. Nothing for a copy run from anywhere else.
    static std::optional<UpdateInstallation> containing(const std::filesystem::path& executable);
    // "~/.local/lib/tessory" below the given home folder.
    static std::filesystem::path defaultRoot(const std::filesystem::path& home);

    const std::filesystem::path& root() const noexcept { return root_; }
    std::filesystem::path currentFolder() const { return root_ / kCurrentName; }
    std::filesystem::path executable() const { return currentFolder() / kExecutablePath; }
    // The installed build number; nothing when BUILD cannot be read.
    std::optional<std::string> installedBuild() const;

    // Removes every ".staged-*" folder below the root. Answers how many.
    std::size_t sweepLeftovers() const;

    // Extracts the archive (already verified) into a new staged folder and
    // flushes it. Throws UpdateEngineError(archiveMalformed or
    // archiveBuildMismatch); nothing is left behind then.
    std::filesystem::path stage(platform::ByteView archive, std::string_view expectedBuild) const;

    // Swaps the staged build in, flushes the root, then removes the build it
    // replaced. Throws UpdateEngineError(installFailed) while `current` is
    // still the old build.
    void switchTo(const std::filesystem::path& staged) const;

    // Replaces this process with the installed executable. Returns only by
    // throwing UpdateEngineError(relaunchFailed).
    [[noreturn]] void relaunch(const std::vector<std::string>& arguments) const;

private:
    std::filesystem::path root_;
};

} // namespace tessory::updates
