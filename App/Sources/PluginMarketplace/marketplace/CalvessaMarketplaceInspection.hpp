#pragma once
// Reads and, on request, prepares the installation of the promoted plugin
// through the Codex command line that ships inside the qualified desktop
// application. It never edits Codex's files itself: it lets that command line
// register the marketplace from the release repository at the pinned
// revision (the command line clones it with git), verifies the checkout file
// by file against the pins, and reports an Observation. Installing the plugin
// itself is left to the user inside Codex, through the plugin page link.
//
// Guarantees:
// - never throws: every failure is one of the states;
// - one inspection at a time in the process: a second one while one runs
//   returns `unconfirmed` at once (a non-blocking try of one lock);
// - an install that was started writes a crash-safe receipt before anything
//   changes; while it is pending no inspection reports `ready` or
//   `installed`, and only an install inspection that finds the checkout
//   verified, the receipt its own and the application unchanged removes it;
// - every child is the application's own command line, run through
//   runMarketplaceCommand (fixed environment, 30 s, 1 MiB, own process group);
// - the application is checked again (code identity and file-node generation)
//   before every step that acts on it.
// Blocks the calling thread for as long as the children run (up to 30 s
// each); call it off the main thread. A stop request surfaces as a failure.
// On a machine without the desktop application there is no host, and the
// caller reports `missingHost` without calling this.

#include "PluginMarketplace/commands/MarketplaceCommandRunner.hpp"
#include "PluginMarketplace/marketplace/CalvessaMarketplace.hpp"

#include "CodexAccounts/host/DesktopApplicationResolver.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace tessory::platform {
class ProcessRunner;
}

namespace tessory::app::CalvessaMarketplace {

// What the inspection asks of the desktop application.
class HostVerifier {
public:
    virtual ~HostVerifier() = default;
    // The qualified installation at `host`, or none when it does not qualify.
    virtual std::optional<DesktopApplicationResolver::Application> application(const std::filesystem::path& host) = 0;
    // The installation's code identity is the publisher's (its pinned digests).
    virtual bool identityVerified(const DesktopApplicationResolver::Application& application) = 0;
    // The file-node generation of the bundle, none when it cannot be taken.
    virtual std::optional<DesktopBundleQualification::Generation> generation(const std::filesystem::path& bundle) = 0;
};

// The production verifier: the resolver, and the pinned digests of the
// publisher's releases.
class PinnedHostVerifier final : public HostVerifier {
public:
    explicit PinnedHostVerifier(DesktopInstallationPins pins) : pins_(std::move(pins)) {}
    std::optional<DesktopApplicationResolver::Application> application(const std::filesystem::path& host) override;
    bool identityVerified(const DesktopApplicationResolver::Application& application) override;
    std::optional<DesktopBundleQualification::Generation> generation(const std::filesystem::path& bundle) override;

private:
    DesktopInstallationPins pins_;
};

struct InspectionEnvironment {
    // HOME of the children.
    std::filesystem::path userHome;
    std::filesystem::path codexHome;
    // Where the receipt lives (scope "stable" below it).
    std::filesystem::path applicationSupport;
    ReleasePins release;
    platform::ProcessRunner* runner = nullptr;
    HostVerifier* host = nullptr;
    MarketplaceCommandBounds bounds;
};

Observation inspect(const std::filesystem::path& host, Action action, const InspectionEnvironment& environment,
                    std::stop_token stop = {});

// The receipt identity: SHA-256 of {"home","identity","plugin","revision"},
// compact, sorted keys, slashes escaped.
std::string receiptIdentity(const std::filesystem::path& codexHome, std::uint64_t device, std::uint64_t inode,
                            const std::string& revision);

} // namespace tessory::app::CalvessaMarketplace
