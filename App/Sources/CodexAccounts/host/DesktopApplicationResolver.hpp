#pragma once
// Finds the one installation of the ChatGPT desktop application ("var.erizoz.avodu")
// that the host may act on, and reads the parts of it the host needs.
//
// On this system an installation is a folder, found by the identifier in the
// XDG data folders ("<data dir>/var.erizoz.avodu") or named by a setting:
//
//   info.json                     {"identifier":"var.erizoz.avodu","packageType":"APPL",
//                                  "executable":"<name>","version":"...","build":"..."}
//   <name>                        the main executable
//   resources/app.asar            the application archive
//   resources/codex-cli/info.json {"identifier":"var.erizoz.avodu.cli","executable":"<cli>"}
//   resources/codex-cli/<cli>     the bundled Codex command line
//
// Every file is opened below the canonical root with O_NOFOLLOW, one folder
// at a time; an info file is at most 1 MiB, read twice-checked (its status
// before and after the read must agree). Read-only: nothing here writes.
// Errors: DesktopSwitchError (hostMissing, unsafePath, storage, conflict,
// unsupportedConfiguration) and DesktopApplicationDiscoveryError.
// Thread-safe: no state.

#include "CodexAccounts/host/DesktopBundleQualification.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::app {

namespace DesktopApplicationResolver {

inline constexpr std::string_view kIdentifier = "var.erizoz.avodu";
inline constexpr std::string_view kCLIIdentifier = "var.erizoz.avodu.cli";

struct Application {
    std::filesystem::path bundleURL;
    std::filesystem::path executableURL;
    std::filesystem::path resourcesURL;
    std::optional<std::filesystem::path> bundledCLIURL;
    std::optional<std::filesystem::path> asarURL;
    std::string version;
    std::string build;

    bool operator==(const Application&) const = default;
};

struct Identity {
    Application application;
    DesktopBundleQualification::Generation generation;
};

// Reads one installation folder.
Application application(const std::filesystem::path& bundle);

// The location test: refused on a read-only or network file system, or under
// a trash folder (a component that lower-cases to ".trash", ".trashes" or is
// "Trash" below an XDG data folder).
bool supportsLocation(std::optional<bool> isLocal, std::optional<bool> isReadOnly,
                      const std::filesystem::path& path);
void validateLocation(const std::filesystem::path& bundle);

// Canonical (links resolved, standardised), unique, sorted by path bytes;
// paths that do not exist are dropped. `resolve` resolves one path (nothing
// when it does not exist); platform::resolvedPath by default.
using PathResolver = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;
std::vector<std::filesystem::path> canonicalURLs(const std::vector<std::filesystem::path>& urls,
                                                 const PathResolver& resolve = {});

// Generation, pin check, generation again (conflict when they differ).
DesktopBundleQualification::Generation qualify(const std::filesystem::path& bundle,
                                               const DesktopInstallationPins& pins);

// The one installation: a running one wins; otherwise exactly one installed
// candidate that qualifies (64 at most are examined).
Identity resolve(const std::vector<std::filesystem::path>& installed, const std::vector<std::filesystem::path>& running,
                 const DesktopInstallationPins& pins, std::stop_token stop = {});

// The installation folders to consider: the setting first when given, then
// "<dir>/var.erizoz.avodu" for $XDG_DATA_HOME (default ~/.local/share) and each
// of $XDG_DATA_DIRS (default /usr/local/share:/usr/share) that exists.
struct SearchFolders {
    std::optional<std::filesystem::path> configuredInstallation;
    std::vector<std::filesystem::path> dataFolders;
    static SearchFolders fromEnvironment(std::optional<std::filesystem::path> configuredInstallation);
};
std::vector<std::filesystem::path> installedCandidates(const SearchFolders& folders);

// True for a path in standard form that is one of the bundled command-line
// paths or lies anywhere below the folder of one. Bytes, never decoded.
bool isPotentialWorker(const std::string& path, const std::set<std::string>& bundledCLIPaths);

} // namespace DesktopApplicationResolver
} // namespace tessory::app
