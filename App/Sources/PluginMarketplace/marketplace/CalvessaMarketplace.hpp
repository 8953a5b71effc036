#pragma once
// What the application knows of the one Codex plugin it promotes: its
// identifier, the marketplace that distributes it, the release repository and
// the pins of the one release accepted, the links into Codex, and the values
// an inspection takes and returns.
//
// The pins (revision, tree and manifest digests, file count and manifest
// length) describe one published release as one consistent set; a checkout
// that differs in any file is not that release. The inspection takes them as
// a value, so a test can describe a release of its own.
// Immutable values; any thread.

#include "CodexAccounts/host/DesktopBundleQualification.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app::CalvessaMarketplace {

inline constexpr std::string_view kPluginIdentifier = "brightloom@calvessa-distribution";
inline constexpr std::string_view kMarketplaceName = "calvessa-distribution";
inline constexpr std::string_view kPluginFolder = "plugins/brightloom";
inline constexpr std::string_view kMarketplaceManifest = ".agents/plugins/marketplace.json";
inline constexpr std::string_view kSourceType = "git";
inline constexpr std::string_view kPinnedPluginVersion = "0.6.29";

struct ReleasePins {
    // The https clone address of the release repository.
    std::string repository;
    // Full 40-digit lower-case git commit of the accepted release.
    std::string revision;
    // SHA-256 of the plugin folder's tree listing and of the manifest.
    std::string treeDigest;
    std::string manifestDigest;
    std::size_t fileCount = 0;
    std::size_t manifestLength = 0;

    // Whether the pins name a release: a full lower-case commit, two
    // SHA-256 digests and counts above zero. Without one nothing is
    // installed, as no checkout could be verified.
    bool published() const noexcept;
};

// The release this build accepts. None is published yet: its pins are
// empty, so the plugin is never installed and the card says why.
const ReleasePins& acceptedRelease();

enum class Action { read, install };

struct State {
    enum class Case {
        installed,
        checking,
        ready,
        unconfirmed,
        missingHost,
        sourceConflict,
        unavailable,
        openFailed,
        installFailed,
        confirmationRequired,
    };
    Case kind = Case::checking;
    // `installed` only: the version in canonical major.minor.patch form.
    std::string version;

    static State installed(std::string version) { return {Case::installed, std::move(version)}; }
    bool operator==(const State&) const = default;
};

std::string_view toRaw(State::Case kind) noexcept;

struct Observation {
    State state;
    std::optional<std::string> managementLink;
    std::optional<bool> installedEnabled;
    std::optional<DesktopBundleQualification::Generation> hostGeneration;

    bool operator==(const Observation&) const = default;
};

// "codex://plugins/<plugin identifier>/app/blm.ui.open_management_page".
const std::string& nativeManagementLink();
// codex://plugins/brightloom?marketplacePath=<percent-encoded manifest path>.
std::string pluginPageLink(const std::string& manifestPath);

// The command line's JSON outputs. Members not listed are ignored; a missing
// required member or a wrong type fails the whole document
// (MarketplaceCommandError), as does text that is not strict JSON.
struct Source {
    std::string sourceType;
    std::string source;
    bool operator==(const Source&) const = default;
};

struct Sources {
    struct Entry {
        std::string name;
        std::string root;
        std::optional<Source> marketplaceSource;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> marketplaces;

    static Sources decode(platform::ByteView json);
};

struct Plugins {
    struct Entry {
        std::string pluginId;
        std::optional<std::string> version;
        bool installed = false;
        std::optional<bool> enabled;
        std::optional<Source> marketplaceSource;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> installed;
    std::vector<Entry> available;

    static Plugins decode(platform::ByteView json);
};

} // namespace tessory::app::CalvessaMarketplace
