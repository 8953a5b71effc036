#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"

#include <string>

namespace tessory::app {

std::string_view DesktopApplicationDiscoveryError::toRaw(Code code) noexcept {
    switch (code) {
    case Code::ambiguousInstallation: return "ambiguousInstallation";
    case Code::unsupportedResourceLayout: return "unsupportedResourceLayout";
    case Code::untrustedInstallation: return "untrustedInstallation";
    case Code::qualificationPending: return "qualificationPending";
    case Code::unsupportedInstallationLocation: return "unsupportedInstallationLocation";
    }
    return "unknown";
}

DesktopApplicationDiscoveryError::DesktopApplicationDiscoveryError(Code code)
    : std::runtime_error(std::string(toRaw(code))), code_(code) {}

} // namespace tessory::app
