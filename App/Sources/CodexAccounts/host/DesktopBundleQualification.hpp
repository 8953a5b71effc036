#pragma once
// Evidence about the installed desktop application's files before anything is
// trusted to it.
//
// The application is an installation folder (its "bundle"): the file-node
// generation maps every file, folder and symbolic link below it to its
// file-system identity, so two generations taken at different times show
// whether anything was replaced, touched, added or moved. The walk opens each
// folder relative to its parent with O_NOFOLLOW|O_DIRECTORY and follows no
// link; it stops past 100,000 nodes or at a path of 1,024 bytes.
//
// The code identity of an installation is the SHA-256 of its three files (main
// executable, bundled command line, resources archive). Those digests are the
// pins: an installation qualifies only when its triple is one of the
// publisher's pinned triples, a setting of the build or of the user. An
// inspection takes a generation, checks the pins, digests the three files and
// takes the generation again; any change in between is a conflict.
//
// Errors: DesktopSwitchError (unsafePath, conflict, hostMissing,
// unsupportedConfiguration) and DesktopApplicationDiscoveryError
// (unsupportedResourceLayout); a stop request gives CancellationError.
// Thread-safe: no state; blocking, meant for a worker thread.

#include "TessoryPlatform/files/FileNodeWalk.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

namespace tessory::app {

// The digests that identify one release of the application.
struct DesktopInstallationPin {
    std::string executableHash;
    std::string cliHash;
    std::string asarHash;

    auto operator<=>(const DesktopInstallationPin&) const = default;
};

struct DesktopInstallationPins {
    // The publisher's identifier that the current-access descriptor names as
    // its "team".
    std::string team;
    std::set<DesktopInstallationPin> accepted;
};

namespace DesktopBundleQualification {

// A node's full-width status identity and, for a link, its own text.
using Node = platform::FileNode;
using Generation = platform::FileNodeMap;

struct Snapshot {
    Generation generation;
    std::string version;
    std::string build;
    std::string executableHash;
    std::string cliHash;
    std::string asarHash;

    bool operator==(const Snapshot&) const = default;
};

inline constexpr std::size_t kNodeLimit = 100'000;
inline constexpr std::size_t kPathLimit = 1'024;

// Requires: the path is absolute and canonical (no symbolic link on the way);
// otherwise unsafePath.
Generation generation(const std::filesystem::path& bundle, std::stop_token stop = {});

// The SHA-256 of a regular file opened without following links, 64 lower-case
// hexadecimal digits. Throws DesktopSwitchError::storage on a read failure.
std::string fileDigest(const std::filesystem::path& file, std::stop_token stop = {});

// unsupportedConfiguration unless the installation's digests are pinned.
void validatePins(const DesktopInstallationPin& digests, const DesktopInstallationPins& pins);

// Generation, pins, digests, generation again.
Snapshot inspect(const std::filesystem::path& bundle, const DesktopInstallationPins& pins, std::stop_token stop = {});

} // namespace DesktopBundleQualification
} // namespace tessory::app
