#pragma once
// The Codex command-line installations the user can run, where each came
// from, and their upgrade in place.
//
// inspect() looks for an executable named "codex" in the folders of the
// user's PATH and in a fixed list of well-known folders, describes the copy
// inside the desktop application when the caller passes its location, and
// classifies each by channel: a global npm install, one under a Node runtime
// that mise manages, a Homebrew cask, or other. A version is only ever the one
// the executable itself prints for "--version", and only when the package
// manager's own records agree. Each installation records the identity of its
// executable and of the package manager that owns it, so that an upgrade can
// prove later that nothing changed in between.
//
// The upgrade (npm, mise, Homebrew only) checks, before it installs, that the
// installation is still the only standalone one and unchanged, downloads into
// npm's cache first, asks Homebrew for the cask's state, refuses while a
// running process executes a file of the installation (read from
// /proc/<pid>/exe), and reads the installation back afterwards.
//
// Guarantees: a value with no mutable state; every call reads the file system
// afresh. inspect(), canUpgrade() and canInstall() never throw; every doubt
// lowers the answer. latest() and upgrade() throw CodexCLIUpdateError, or
// pass a child's launch error (platform::ProcessError) and a transport error
// (platform::HttpTransportError) on unchanged. Every child goes through
// runCodexCLICommand (own process group, bounded, reaped).
// Thread-safe: copies may be used from any thread; the calls block while
// children run (up to 13 s per Homebrew candidate); the install step has no
// time limit. Callers keep two upgrades from overlapping.

#include "PluginMarketplace/commands/CodexCLIFailure.hpp"
#include "PluginMarketplace/cli/CodexCLIVersion.hpp"
#include "PluginMarketplace/commands/CodexCLICommandRunner.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {
class HttpClient;
class ProcessRunner;
} // namespace tessory::platform

namespace tessory::app {

class CodexCLIUpdateService {
public:
    enum class Channel { npm, mise, homebrew, other };

    // The identity of a regular file, links followed. Linux widths throughout.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t modified = 0;
        std::int64_t modifiedNanoseconds = 0;

        // none when the status cannot be read or the file is not regular.
        static std::optional<FileIdentity> of(const std::filesystem::path& file);
        bool operator==(const FileIdentity&) const = default;
    };

    struct Installation {
        // How the user reaches it: search folder + "codex", lexically normal,
        // links not resolved; for the desktop copy, the caller's location.
        std::filesystem::path entry;
        // `entry` with every link resolved.
        std::filesystem::path executable;
        std::optional<std::string> version;
        Channel channel = Channel::other;
        std::optional<std::filesystem::path> prefix;
        std::optional<std::filesystem::path> manager;
        std::optional<FileIdentity> managerIdentity;
        std::optional<FileIdentity> executableIdentity;

        // A canonical version, a prefix and a manager identity, and the
        // package folder and the prefix's bin folder writable by this user.
        bool canUpgrade() const;
        bool operator==(const Installation&) const = default;
    };

    struct Inventory {
        std::vector<Installation> independent;
        std::optional<Installation> bundled;

        // Installations without a version borrow the version of the same,
        // unchanged executable from `previous`, and lose their manager
        // identity (so they cannot be upgraded until a probe answers again).
        Inventory retainingVersions(const std::optional<Inventory>& previous) const;
        bool operator==(const Inventory&) const = default;
    };

    // Where the version check reads and what the upgrade passes to npm.
    struct Endpoints {
        // Base of the npm registry, with a trailing "/".
        std::string npmRegistry = "https://registry.npmjs.org/";
        std::string brewLatest = "https://formulae.brew.sh/api/cask/codex.json";
    };

    // The seams: how children start, how documents are read, and which
    // executables are running. Production wiring in `current`.
    struct Seams {
        std::shared_ptr<platform::ProcessRunner> runner;
        std::shared_ptr<platform::HttpClient> http;
        // The resolved executable of every readable running process.
        std::function<std::vector<std::filesystem::path>()> runningExecutables;
        Endpoints endpoints;
        // The platform word of the command line's binary packages.
        std::string npmPlatform = "linux";
    };

    CodexCLIUpdateService(std::filesystem::path home, std::vector<std::filesystem::path> searchDirectories,
                          std::optional<std::filesystem::path> bundled, Seams seams);

    // The service for the current user: HOME, then PATH's absolute folders,
    // then the well-known folders.
    static CodexCLIUpdateService current(std::optional<std::filesystem::path> bundled);
    // The resolved executable of every readable process of a process table
    // ("/proc" in production). Throws platform::ProcessError when the table
    // cannot be listed.
    static std::vector<std::filesystem::path> runningExecutablesIn(const std::filesystem::path& processTable);
    // The search folders for a home and a PATH value.
    static std::vector<std::filesystem::path> searchDirectoriesFor(const std::filesystem::path& home,
                                                                   std::optional<std::string_view> pathVariable);

    const std::filesystem::path& home() const noexcept { return settings_.home; }
    const std::vector<std::filesystem::path>& searchDirectories() const noexcept { return searchDirectories_; }
    const std::optional<std::filesystem::path>& bundled() const noexcept { return bundled_; }
    void setNpmCache(std::optional<std::filesystem::path> folder) { settings_.npmCache = std::move(folder); }
    void setTemporaryDirectory(std::optional<std::filesystem::path> folder) {
        settings_.temporaryDirectory = std::move(folder);
    }

    Inventory inspect(std::stop_token stop = {}) const;

    // The newest published version for the channel (never for `other`).
    CodexCLIVersion latest(Channel channel, std::stop_token stop = {}) const;
    bool canInstall(const CodexCLIVersion& version, const Installation& installation,
                    std::stop_token stop = {}) const;
    // The installation as found after the upgrade.
    Installation upgrade(const Installation& installation, const CodexCLIVersion& target,
                         std::stop_token stop = {}) const;

    // The command line's documentation page.
    static constexpr std::string_view kInstructions = "https://platform.openai.com/docs/codex/cli";

    // The nine options every npm command of the upgrade carries.
    std::vector<std::string> fixedNpmOptions() const;

private:
    std::string command(const CodexCLICommand& command, std::stop_token stop) const;
    Installation installation(const std::filesystem::path& entry, const std::filesystem::path& executable,
                              std::stop_token stop) const;
    std::optional<std::string> version(const std::filesystem::path& entry, const std::filesystem::path& executable,
                                       const FileIdentity& identity, const std::optional<std::filesystem::path>& bin,
                                       std::stop_token stop) const;
    void checkNotInUse(const Installation& installation) const;

    CodexCLIChildSettings settings_;
    std::vector<std::filesystem::path> searchDirectories_;
    std::optional<std::filesystem::path> bundled_;
    Seams seams_;
};

std::string_view toRaw(CodexCLIUpdateService::Channel channel) noexcept;
std::optional<CodexCLIUpdateService::Channel> codexCLIChannelFromRaw(std::string_view raw) noexcept;

// Whether "brew info --cask --json=v2 homebrew/cask/codex" printed exactly one
// unpinned, outdated codex cask of homebrew/cask installed at this version
// whose current version is the target.
bool homebrewCaskAllowsInstall(std::string_view output, std::string_view installedVersion,
                               const CodexCLIVersion& target);

// The version a registry's "latest" document names: npm's must name the
// package "@openai/codex", Homebrew's the codex cask of homebrew/cask, not
// disabled; nothing for any other document or channel. Throws
// platform::JsonReadError for a body that is not strict JSON.
std::optional<CodexCLIVersion> latestVersionDocument(std::string_view body, CodexCLIUpdateService::Channel channel);

// The version token of a "--version" answer: exactly "codex-cli" and one
// token of at most 48 ASCII letters, digits, ".", "-" and "+".
std::optional<std::string> codexCLIVersionToken(std::string_view output);

} // namespace tessory::app
