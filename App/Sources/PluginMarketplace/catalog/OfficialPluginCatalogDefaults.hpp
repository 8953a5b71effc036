#pragma once
// The collaborators the application gives the plugin catalogue: finding the
// Codex application, the inspection and the link checks on a worker, and the
// release discovery over the shared HTTP client.
//
// Finding the application: the running copy's installation when exactly one
// installation runs (none when copies of several run), else the one
// qualified installation among the XDG application folders (or the
// configured one); none when there is none or several qualify. On a machine without the desktop application (the
// command-line host) the catalogue therefore shows `missingHost` and runs
// nothing.
// The returned functions hold the settings by shared pointer and may outlive
// the caller; they are called on the main thread.

#include "PluginMarketplace/catalog/CodexLinkOpening.hpp"
#include "PluginMarketplace/catalog/OfficialPluginCatalog.hpp"
#include "PluginMarketplace/marketplace/CalvessaMarketplaceInspection.hpp"
#include "PluginMarketplace/release/CalvessaOfficialRelease.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace tessory::platform {
class HttpClient;
class ProcessRunner;
} // namespace tessory::platform

namespace tessory::app {

struct OfficialPluginCatalogSettings {
    DesktopApplicationResolver::SearchFolders folders;
    DesktopInstallationPins pins;
    // The installation folders of the running copies among these
    // candidates; the process table's census when not set.
    std::function<std::vector<std::filesystem::path>(const std::vector<std::filesystem::path>& candidates)>
        runningInstallations;
    // Codex home, user home and Application Support; the runner and host
    // verifier are filled in from the fields below.
    CalvessaMarketplace::InspectionEnvironment inspection;
    CalvessaOfficialRelease::Hosts releaseHosts;
    CodexLinkOpener opener;
    std::shared_ptr<platform::ProcessRunner> runner;
    std::shared_ptr<platform::HttpClient> http;
    std::shared_ptr<CalvessaMarketplace::HostVerifier> verifier;
};

OfficialPluginCatalog::Collaborators defaultCatalogCollaborators(std::shared_ptr<OfficialPluginCatalogSettings> settings);

} // namespace tessory::app
