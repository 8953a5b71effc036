#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"

#include <string>

namespace tessory::app {

std::string_view DesktopApplicationDiscoveryError::toRaw(Code code) noexcept {
    const std::string_view raw = platform::toRaw(code);
    return raw.empty() ? std::string_view("unknown") : raw;
}

DesktopApplicationDiscoveryError::DesktopApplicationDiscoveryError(Code code)
    : std::runtime_error(std::string(toRaw(code))), code_(code) {}

} // namespace tessory::app
