#pragma once
// Opening a link in the Codex application only after proving that the
// application is the genuine, unchanged one and that a plugin page link points
// at the verified marketplace checkout.
//
// Linux stand-in: the verified application's own executable is started with
// the link, so no other handler of the link's scheme (the desktop's
// `xdg-open` would pick whichever is registered) stands in for it; it gets
// only the variables a desktop session needs. The link is one argument of a
// directly started program, never a shell word. The application is left
// running; one that ends within the opener's window with a failure is an
// opening that failed. verifyCodexLink() throws CodexLinkRefused;
// openVerifiedCodexLink() also throws it when the application cannot start
// or fails at once.
// Thread-safe: no state; blocking, for a worker thread.

#include "TessoryPlatform/base/CaseError.hpp"
#include "PluginMarketplace/marketplace/CalvessaMarketplace.hpp"
#include "PluginMarketplace/marketplace/CalvessaMarketplaceInspection.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace tessory::app {

enum class CodexLinkRefusedCase {
    unsupportedConfiguration, // not the publisher's application
    checkoutMismatch, // the link's marketplace checkout is not the verified release
    applicationChanged, // the bundle changed since the inspection
    openFailed, // the desktop refused to open it
};

class CodexLinkRefused : public platform::CaseError<CodexLinkRefusedCase, std::runtime_error> {
public:
    explicit CodexLinkRefused(Case code);
};

std::string_view toRaw(CodexLinkRefused::Case code) noexcept;

// The verified application at `host`.
DesktopApplicationResolver::Application verifyCodexLink(
    const std::filesystem::path& host, const std::string& link,
    const std::optional<DesktopBundleQualification::Generation>& generation,
    CalvessaMarketplace::HostVerifier& verifier, const CalvessaMarketplace::ReleasePins& release,
    std::stop_token stop = {});

struct CodexLinkOpener {
    // The session's own variables the application may see.
    std::map<std::string, std::string> environment;
    // How long a started application is watched for a failure at once.
    std::chrono::milliseconds startWindow{std::chrono::seconds(2)};

    // HOME, PATH and the display and session-bus variables of this process.
    static CodexLinkOpener forDesktopSession();
};

void openVerifiedCodexLink(const std::filesystem::path& host, const std::string& link,
                           const std::optional<DesktopBundleQualification::Generation>& generation,
                           CalvessaMarketplace::HostVerifier& verifier,
                           const CalvessaMarketplace::ReleasePins& release, const CodexLinkOpener& opener,
                           std::stop_token stop = {});

} // namespace tessory::app
