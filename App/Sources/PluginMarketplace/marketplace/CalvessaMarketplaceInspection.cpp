/*
 * Runs one inspection of the marketplace and reduces whatever happens to an Observation. inspect()
 * qualifies the desktop application, takes the process-wide lock and hands over to
 * Inspection::run(), which lists the marketplaces, adds ours when installing, verifies the
 * checkout and lets readStatus() judge the plugin entries. The home directory's identity and the
 * stored receipt are taken early in run() and steer every later step. Helpers report trouble by
 * throwing, and inspect() turns that into a state.
 */
#include "PluginMarketplace/marketplace/CalvessaMarketplaceInspection.hpp"

#include "PluginMarketplace/marketplace/CalvessaCheckoutVerification.hpp"

#include "TessoryAppStorageRuntime/protected/CalvessaOperationReceipt.hpp"
#include "TessoryCodexIntegration/versions/CodexSemanticVersion.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <mutex>
#include <sys/stat.h>

namespace tessory::app::CalvessaMarketplace {

namespace {

namespace fs = std::filesystem;
using Receipt = storage::CalvessaOperationReceipt;
using Kind = State::Case;
using Generation = DesktopBundleQualification::Generation;

// Reads and installs share this one mutex, so a read cannot observe a half-finished install of the
// same process.
std::mutex& installLock() {
    static std::mutex lock;
    return lock;
}

Observation plain(Kind kind) { return Observation{State{kind, {}}, std::nullopt, std::nullopt, std::nullopt}; }

[[noreturn]] void failMarketplaceInspection() { throw MarketplaceCommandError(); }

// Compares type and address as exact text. An address that differs only by a missing ".git" is
// another source, and so is an absent one.
bool fromReleaseRepository(const std::optional<Source>& source, const ReleasePins& release) {
    return source && source->sourceType == kSourceType && source->source == release.repository;
}

// Serves a single run() call. The application and the environment are held by reference and must
// outlive it; `identity_` and `pending_` mean nothing until run() has set them.
class Inspection {
public:
    Inspection(const DesktopApplicationResolver::Application& application, std::optional<Generation> hostGeneration,
               Action action, const InspectionEnvironment& environment, std::stop_token stop)
        : application_(application), hostGeneration_(std::move(hostGeneration)), action_(action),
          environment_(environment), stop_(std::move(stop)) {}

    Observation run();

private:
    // The cancellation never leaves inspect(), whose catch-all turns it into a state.
    void checkStop() const {
        if (stop_.stop_requested()) throw platform::CancellationError();
    }
    // Throws where applicationUnchanged() returns false: a failed signature ends the run, while a
    // changed generation leaves the choice of state to the caller.
    void requireSignature() const {
        if (!environment_.host->identityVerified(application_)) failMarketplaceInspection();
    }
    // False as well when no generation was taken at the start or none can be taken now, so an
    // unknown generation never passes for an unchanged one.
    bool applicationUnchanged() const {
        return hostGeneration_ && environment_.host->generation(application_.bundleURL) == hostGeneration_;
    }
    // Notices a home directory that was replaced under the same path since run() recorded its
    // identity.
    void requireSameHome() const {
        if (directoryIdentity(home()) != identity_) failMarketplaceInspection();
    }
    const fs::path& home() const { return environment_.codexHome; }

    std::optional<Receipt> readReceipt() const {
        return Receipt::read(Receipt::Scope::stable, environment_.applicationSupport);
    }
    // With no expected receipt it records one; with no replacement it removes the one given.
    void replaceReceipt(const std::optional<Receipt>& expected, const std::optional<Receipt>& replacement) const {
        Receipt::replace(expected, replacement, Receipt::Scope::stable, environment_.applicationSupport);
    }

    // Dereferences the command line's path unchecked; inspect() has already returned `missingHost`
    // for an application without one.
    platform::Bytes runCommand(std::vector<std::string> arguments, std::function<void()> onStart = {}) const {
        checkStop();
        return runMarketplaceCommand(*environment_.runner,
                                     {*application_.bundledCLIURL, std::move(arguments), environment_.userHome, home(),
                                      std::move(onStart)},
                                     stop_, environment_.bounds);
    }
    // Matches by name only, so an entry returned here may still come from a foreign repository;
    // run() compares the source afterwards.
    std::vector<Sources::Entry> sources() const {
        requireSameHome();
        const auto listed = Sources::decode(runCommand({"plugin", "marketplace", "list", "--json"}));
        std::vector<Sources::Entry> named;
        for (const auto& entry : listed.marketplaces) {
            if (entry.name == kMarketplaceName) named.push_back(entry);
        }
        return named;
    }
    Plugins plugins() const {
        requireSameHome();
        return Plugins::decode(runCommand(
            {"plugin", "list", "--marketplace", std::string(kMarketplaceName), "--available", "--json"}));
    }

    Observation readStatus(const fs::path& root, bool verdict, const std::string& link) const;

    const DesktopApplicationResolver::Application& application_;
    std::optional<Generation> hostGeneration_;
    Action action_;
    const InspectionEnvironment& environment_;
    std::stop_token stop_;
    DirectoryIdentity identity_;
    // The receipt as this run knows it. While it is set, neither `ready` nor `installed` leaves
    // run().
    std::optional<Receipt> pending_;
};

// The order matters: the home identity comes first because the receipt identity and all later home
// checks derive from it, and the receipt is settled before readStatus() because that function
// reads `pending_`.
Observation Inspection::run() {
    const ReleasePins& release = environment_.release;
    // No release to add or to verify a checkout against.
    if (action_ == Action::install && !release.published()) return plain(Kind::sourceConflict);
    try {
        identity_ = directoryIdentity(home());
    } catch (const MarketplaceFolderMissing&) {
        // A receipt without a home directory records an install whose outcome can no longer be
        // seen, so it outranks `ready`.
        if (readReceipt()) return plain(Kind::unconfirmed);
        if (action_ == Action::read) return plain(Kind::ready);
        checkStop();
        if (!hostGeneration_) return plain(Kind::missingHost);
        requireSignature();
        if (!applicationUnchanged()) return plain(Kind::missingHost);
        // Owner-only access. EEXIST is accepted because another process may have created the
        // directory since the check above; the next line records whichever directory is there.
        // Only the last path component is created, so a missing parent is a failure.
        if (::mkdir(home().c_str(), 0700) != 0 && errno != EEXIST) failMarketplaceInspection();
        identity_ = directoryIdentity(home());
    }

    // Binds the receipt to this very directory and revision. A receipt written for another home, a
    // replaced directory or another release does not match and stays pending.
    const std::string ownIdentity = receiptIdentity(home(), identity_.device, identity_.inode, release.revision);
    pending_ = readReceipt();
    auto named = sources();

    if (named.empty()) {
        const Plugins listed = plugins();
        for (const auto& entry : listed.installed) {
            // The plugin is installed although its marketplace is not registered, so its origin
            // cannot be tied to the release repository.
            if (entry.pluginId == kPluginIdentifier) return plain(Kind::sourceConflict);
        }
        // An earlier add left no visible marketplace. Its outcome is unknown, so no second add is
        // started on top of it.
        if (pending_) return plain(Kind::unconfirmed);
        if (action_ == Action::read) return plain(Kind::ready);
        checkStop();
        requireSignature();
        if (!applicationUnchanged()) return plain(Kind::missingHost);

        const Receipt receipt(ownIdentity);
        // Written before the child starts: if the process dies during the add, the next inspection
        // finds the receipt and does not take the home for untouched.
        replaceReceipt(std::nullopt, receipt);
        // Set by the runner's start callback. It separates a failure before the child ran, when
        // nothing has changed, from one after, when a partial clone may exist.
        bool started = false;
        try {
            // Repeats the earlier checks because writing the receipt took time in which the
            // application or the home could change.
            requireSignature();
            if (!applicationUnchanged()) failMarketplaceInspection();
            requireSameHome();
            checkStop();
            runCommand({"plugin", "marketplace", "add", release.repository, "--ref", release.revision, "--json"},
                       [&] { started = true; });
        } catch (...) {
            if (started) return plain(Kind::unconfirmed);
            // The child never ran, so the receipt is withdrawn. After the rethrow inspect() finds
            // none and reports `installFailed`.
            replaceReceipt(receipt, std::nullopt);
            throw;
        }
        // A successful add does not settle the receipt; only the verification of the checkout
        // below can.
        pending_ = receipt;
        named = sources();
    }

    if (named.size() > 1) return plain(Kind::sourceConflict);
    const Sources::Entry& entry = named.front();
    if (!fromReleaseRepository(entry.marketplaceSource, release)) return plain(Kind::sourceConflict);
    const fs::path root = platform::standardPath(fs::path(entry.root));
    // The added slash makes this a test for a directory inside the home: with home "/u/.codex",
    // "/u/.codex/x" passes while "/u/.codex-old/x" and the home itself do not.
    if (!root.is_absolute() || !root.native().starts_with(home().native() + "/")) return plain(Kind::sourceConflict);
    if (directoryIdentity(home()) != identity_) return plain(Kind::sourceConflict);
    const fs::path manifest = root / kMarketplaceManifest;

    // False can mean "not checked yet": a read with a pending receipt skips the verification here,
    // and readStatus() does it before it would offer the plugin.
    const bool verdict = (action_ == Action::install || !pending_) ? payloadMatches(root, release, stop_) : false;
    // All four conditions must hold before the receipt goes. If the signature check throws, or the
    // application has changed, the receipt stays and keeps blocking later results.
    if (pending_ && verdict && pending_->source == ownIdentity && hostGeneration_) {
        requireSignature();
        if (applicationUnchanged()) {
            replaceReceipt(pending_, std::nullopt);
            pending_.reset();
        }
    }
    const std::string link = pluginPageLink(manifest.native());
    const Observation result = readStatus(root, verdict, link);
    // An unsettled receipt outranks an otherwise clean listing.
    if (pending_ && result.state.kind == Kind::ready) return plain(Kind::unconfirmed);
    // For an install, `ready` means that the marketplace is in place and the user has yet to
    // confirm, so the page link is returned under `confirmationRequired`. The application is
    // checked once more because the link leads into it.
    if (action_ == Action::install && result.state.kind == Kind::ready) {
        if (result.managementLink && hostGeneration_) {
            requireSignature();
            if (applicationUnchanged()) {
                return Observation{State{Kind::confirmationRequired, {}}, result.managementLink, std::nullopt,
                                   hostGeneration_};
            }
        }
        return plain(Kind::sourceConflict);
    }
    return result;
}

// Installed entries decide first; the offered ones count only when the plugin is not installed.
// `verdict` spares a second verification of the same files when run() has already passed them.
Observation Inspection::readStatus(const fs::path& root, bool verdict, const std::string& link) const {
    const ReleasePins& release = environment_.release;
    const Plugins listed = plugins();
    std::vector<const Plugins::Entry*> ours;
    for (const auto& entry : listed.installed) {
        if (entry.pluginId == kPluginIdentifier) ours.push_back(&entry);
    }
    if (!ours.empty()) {
        const Plugins::Entry& entry = *ours.front();
        // A duplicate entry, a false installed flag, a foreign source or a missing version each
        // make the installation impossible to attribute.
        if (ours.size() > 1 || !entry.installed || !fromReleaseRepository(entry.marketplaceSource, release) ||
            !entry.version) {
            return plain(Kind::sourceConflict);
        }
        if (pending_ || !hostGeneration_) return plain(Kind::unconfirmed);
        requireSignature();
        // Checked after the listing, so that the result describes the same application and home
        // that produced it.
        if (!applicationUnchanged() || directoryIdentity(home()) != identity_) return plain(Kind::unconfirmed);
        const auto version = codexintegration::CodexSemanticVersion::parsing(*entry.version);
        // The parsed version must render back to the reported text. A spelling that parses but
        // renders differently ends as `unavailable`, which keeps State::version canonical.
        if (!version || version->description() != *entry.version) return plain(Kind::unavailable);
        return Observation{State::installed(*entry.version), nativeManagementLink(), entry.enabled, hostGeneration_};
    }
    if (!verdict && !payloadMatches(root, release, stop_)) return plain(Kind::sourceConflict);
    std::vector<const Plugins::Entry*> offered;
    for (const auto& entry : listed.available) {
        if (entry.pluginId == kPluginIdentifier) offered.push_back(&entry);
    }
    if (offered.size() != 1) return plain(Kind::unavailable);
    const Plugins::Entry& entry = *offered.front();
    // An absent version differs from the pinned one too, so it ends as `unavailable` just like
    // another version number.
    if (entry.installed || entry.version != kPinnedPluginVersion ||
        !fromReleaseRepository(entry.marketplaceSource, release)) {
        return plain(Kind::unavailable);
    }
    return Observation{State{Kind::ready, {}}, link, std::nullopt, hostGeneration_};
}

} // namespace

// Changing any of the four inputs changes the digest. Device and inode sit in an array, whose
// order is kept, so swapping them would orphan every stored receipt.
std::string receiptIdentity(const fs::path& codexHome, std::uint64_t device, std::uint64_t inode,
                            const std::string& revision) {
    nlohmann::json source = nlohmann::json::object();
    source["home"] = codexHome.native();
    source["identity"] = nlohmann::json::array({device, inode});
    source["plugin"] = std::string(kPluginIdentifier);
    source["revision"] = revision;
    return platform::sha256Hex(platform::canonicalJson(source));
}

// The host is qualified before the lock is taken, so a caller without a usable application gets
// `missingHost` even while another inspection runs.
Observation inspect(const fs::path& host, Action action, const InspectionEnvironment& environment,
                    std::stop_token stop) {
    std::optional<DesktopApplicationResolver::Application> application;
    try {
        application = environment.host->application(host);
        if (!application || !environment.host->identityVerified(*application)) return plain(Kind::missingHost);
    } catch (const std::exception&) {
        return plain(Kind::missingHost);
    }
    std::optional<Generation> hostGeneration;
    try {
        hostGeneration = environment.host->generation(application->bundleURL);
    } catch (const std::exception&) {
        // A missing generation does not stop a read, which can still report `ready` but not
        // `installed`; an install is refused a few lines below.
        hostGeneration.reset();
    }
    if (!application->bundledCLIURL) return plain(Kind::missingHost);
    if (action == Action::install && !hostGeneration) return plain(Kind::missingHost);

    const std::unique_lock lock(installLock(), std::try_to_lock);
    if (!lock.owns_lock()) return plain(Kind::unconfirmed);
    try {
        return Inspection(*application, std::move(hostGeneration), action, environment, stop).run();
    } catch (...) {
        // A stored receipt outranks the plain failure, and a receipt that cannot be read is
        // treated as present. The lock is still held here, so no other inspection in this process
        // changes it meanwhile.
        try {
            if (Receipt::read(Receipt::Scope::stable, environment.applicationSupport)) return plain(Kind::unconfirmed);
        } catch (...) {
            return plain(Kind::unconfirmed);
        }
        return plain(action == Action::install ? Kind::installFailed : Kind::unavailable);
    }
}

std::optional<DesktopApplicationResolver::Application> PinnedHostVerifier::application(const fs::path& host) {
    try {
        return DesktopApplicationResolver::application(host);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// qualify() signals a mismatch by throwing, so reaching the next line is the proof.
bool PinnedHostVerifier::identityVerified(const DesktopApplicationResolver::Application& application) {
    try {
        DesktopApplicationResolver::qualify(application.bundleURL, pins_);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A failure becomes nullopt, which applicationUnchanged() counts as a change.
std::optional<Generation> PinnedHostVerifier::generation(const fs::path& bundle) {
    try {
        return DesktopBundleQualification::generation(bundle);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace tessory::app::CalvessaMarketplace
