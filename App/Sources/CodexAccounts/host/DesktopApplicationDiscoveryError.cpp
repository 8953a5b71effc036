/*
 * Builds the discovery error, whose message is the case's word from the raw-value table, or
 * "unknown" when the table has none.
 */
#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"

#include <string>

namespace tessory::app {

std::string_view DesktopApplicationDiscoveryError::toRaw(Case code) noexcept {
    const std::string_view raw = platform::toRaw(code);
    return raw.empty() ? std::string_view("unknown") : raw;
}

DesktopApplicationDiscoveryError::DesktopApplicationDiscoveryError(Case code)
    : CaseError(code, std::string(toRaw(code))) {}

} // namespace tessory::app
