#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"

#include <string>

namespace tessory::storage {

std::string_view toString(DesktopSwitchError::Code code) noexcept {
    using Code = DesktopSwitchError::Code;
    switch (code) {
    case Code::busy: return "busy";
    case Code::invalidGrant: return "invalidGrant";
    case Code::expiredGrant: return "expiredGrant";
    case Code::unsupportedConfiguration: return "unsupportedConfiguration";
    case Code::unsafePath: return "unsafePath";
    case Code::storage: return "storage";
    case Code::conflict: return "conflict";
    case Code::quitFailed: return "quitFailed";
    case Code::launchFailed: return "launchFailed";
    case Code::recoveryRequired: return "recoveryRequired";
    case Code::cancelled: return "cancelled";
    case Code::hostMissing: return "hostMissing";
    case Code::configurationChangedHostStopped: return "configurationChangedHostStopped";
    case Code::delegatedGrant: return "delegatedGrant";
    case Code::heldOriginalGrant: return "heldOriginalGrant";
    case Code::replacementRequired: return "replacementRequired";
    case Code::replacementActivationUnknown: return "replacementActivationUnknown";
    }
    return "unknown";
}

DesktopSwitchError::DesktopSwitchError(Code code)
    : std::runtime_error("desktop switch: " + std::string(toString(code))), code_(code) {}

} // namespace tessory::storage
