/*
 * Checks an application and a link, then starts the application's executable with that link as its
 * argument. openVerifiedCodexLink() runs verifyCodexLink() first and starts the executable it
 * returns, so the identity, checkout and generation checks come before any process exists.
 * Refusals are thrown through refuse() with their case, while cancellation travels on as
 * CancellationError.
 */
#include "PluginMarketplace/catalog/CodexLinkOpening.hpp"

#include "PluginMarketplace/marketplace/CalvessaCheckoutVerification.hpp"

#include "TessoryPlatform/base/EnvironmentVariable.hpp"
#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/process/DetachedProcess.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::app {

namespace {

namespace fs = std::filesystem;
using Case = CodexLinkRefused::Case;

[[noreturn]] void refuse(Case code) { throw CodexLinkRefused(code); }

} // namespace

CodexLinkRefused::CodexLinkRefused(Case code)
    : CaseError(code, "Codex link refused: " + std::string(toRaw(code))) {}

std::string_view toRaw(CodexLinkRefused::Case code) noexcept {
    switch (code) {
    case Case::unsupportedConfiguration: return "unsupportedConfiguration";
    case Case::checkoutMismatch: return "checkoutMismatch";
    case Case::applicationChanged: return "applicationChanged";
    case Case::openFailed: return "openFailed";
    }
    return "openFailed";
}

DesktopApplicationResolver::Application verifyCodexLink(
    const fs::path& host, const std::string& link, const std::optional<DesktopBundleQualification::Generation>& generation,
    CalvessaMarketplace::HostVerifier& verifier, const CalvessaMarketplace::ReleasePins& release,
    std::stop_token stop) {
    const auto application = verifier.application(host);
    if (!application || !verifier.identityVerified(*application)) refuse(Case::unsupportedConfiguration);

    if (const auto components = platform::UrlComponents::parse(link)) {
        std::optional<std::string> marketplacePath;
        for (const std::string& item : components->queryItems()) {
            // Without '=' the position is npos, so the whole item is taken as the name and
            // marketplacePath stays unset.
            const auto equals = item.find('=');
            const std::string name = platform::percentDecoded(item.substr(0, equals)).value_or("");
            if (name != "marketplacePath") continue;
            if (equals != std::string::npos) marketplacePath = platform::percentDecoded(item.substr(equals + 1));
            break;
        }
        // A link with no path, or an empty one, names no checkout, so only the application checks
        // apply to it.
        if (marketplacePath && !marketplacePath->empty()) {
            const fs::path manifest = platform::standardPath(fs::path(*marketplacePath));
            // Three parents up is the checkout root only if the manifest lies at the expected
            // relative path, so joining root and kMarketplaceManifest must give the same path
            // back. For /a/b/c/d.json the root is /a, and the link passes only if the constant is
            // b/c/d.json.
            const fs::path root = manifest.parent_path().parent_path().parent_path();
            if (!manifest.is_absolute() || root / CalvessaMarketplace::kMarketplaceManifest != manifest) {
                refuse(Case::checkoutMismatch);
            }
            bool matches = false;
            try {
                matches = CalvessaMarketplace::payloadMatches(root, release, stop);
            } catch (const platform::CancellationError&) {
                // Rethrown ahead of the general handler, so a cancelled check is not reported as a
                // checkout mismatch.
                throw;
            } catch (const std::exception&) {
                refuse(Case::checkoutMismatch);
            }
            if (!matches) refuse(Case::checkoutMismatch);
        }
    }

    // Compared last, so a bundle replaced while the checkout was being checked is noticed too.
    // Without a generation from the caller there is nothing to compare.
    if (generation && verifier.generation(application->bundleURL) != generation) refuse(Case::applicationChanged);
    return *application;
}

CodexLinkOpener CodexLinkOpener::forDesktopSession() {
    CodexLinkOpener opener;
    for (const char* name : {"HOME", "PATH", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP",
                             "XDG_SESSION_TYPE", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
                             "XDG_CONFIG_DIRS", "DBUS_SESSION_BUS_ADDRESS", "DESKTOP_SESSION"}) {
        // A variable that is not set is left out, not passed on as empty.
        if (const auto value = platform::environmentVariable(name)) opener.environment[name] = *value;
    }
    return opener;
}

void openVerifiedCodexLink(const fs::path& host, const std::string& link,
                           const std::optional<DesktopBundleQualification::Generation>& generation,
                           CalvessaMarketplace::HostVerifier& verifier,
                           const CalvessaMarketplace::ReleasePins& release, const CodexLinkOpener& opener,
                           std::stop_token stop) {
    const auto application = verifyCodexLink(host, link, generation, verifier, release, stop);
    // Last point at which a stop still prevents the opening: once started, the application is left
    // running.
    if (stop.stop_requested()) throw platform::CancellationError();
    if (application.executableURL.empty()) refuse(Case::openFailed);
    std::shared_ptr<platform::DetachedProcess> started;
    try {
        started = platform::DetachedProcess::start(platform::DetachedProcess::Program{
            .executable = application.executableURL,
            .arguments = {link},
            .environment = opener.environment,
            .workingDirectory = std::nullopt,
        });
    } catch (const std::exception&) {
        refuse(Case::openFailed);
    }
    // An application that hands the link to its window already open ends
    // at once, with success; one that cannot take it ends with a failure.
    if (started->waitForExit(opener.startWindow)) {
        // Exit code 0 within the window counts as opened; another code, or an exit without one, is
        // refused. An application still running when the window ends (2 seconds by default) skips
        // this block and counts as opened.
        const auto exit = started->exit();
        if (!exit || !exit->exitCode || *exit->exitCode != 0) refuse(Case::openFailed);
    }
}

} // namespace tessory::app
