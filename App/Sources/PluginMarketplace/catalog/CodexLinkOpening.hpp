#pragma once
// Opening a link in the Codex application only after proving that the
// application is the genuine, unchanged one and that a plugin page link points
// at the verified marketplace checkout.
//
// Linux stand-in: the desktop's URL handler (`xdg-open`) opens the link; it
// gets only the variables a desktop session needs to reach its handler. The
// link is one argument of a directly started child, never a shell word.
// verifyCodexLink() throws CodexLinkRefused; openVerifiedCodexLink() also
// throws it when the opener cannot start, fails or times out.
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

namespace tessory::platform {
class ProcessRunner;
}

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

void verifyCodexLink(const std::filesystem::path& host, const std::string& link,
                     const std::optional<DesktopBundleQualification::Generation>& generation,
                     CalvessaMarketplace::HostVerifier& verifier, const CalvessaMarketplace::ReleasePins& release,
                     std::stop_token stop = {});

struct CodexLinkOpener {
    std::filesystem::path executable = "/usr/bin/xdg-open";
    // The session's own variables the opener may see.
    std::map<std::string, std::string> environment;
    std::chrono::milliseconds timeout{std::chrono::seconds(15)};

    // HOME, PATH and the display and session-bus variables of this process.
    static CodexLinkOpener forDesktopSession();
};

void openVerifiedCodexLink(const std::filesystem::path& host, const std::string& link,
                           const std::optional<DesktopBundleQualification::Generation>& generation,
                           CalvessaMarketplace::HostVerifier& verifier,
                           const CalvessaMarketplace::ReleasePins& release, platform::ProcessRunner& runner,
                           const CodexLinkOpener& opener, std::stop_token stop = {});

} // namespace tessory::app
