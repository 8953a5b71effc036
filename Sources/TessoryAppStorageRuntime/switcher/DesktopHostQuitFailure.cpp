#include "TessoryAppStorageRuntime/switcher/DesktopHostQuitFailure.hpp"

#include <string>

namespace tessory::storage {

DesktopHostQuitFailure::DesktopHostQuitFailure(Code code) : std::runtime_error(std::string(toRaw(code))), code_(code) {}

std::string_view DesktopHostQuitFailure::toRaw(Code code) noexcept {
    switch (code) {
    case Code::confirmationPreparationTimedOut: return "confirmationPreparationTimedOut";
    case Code::confirmationObservationTimedOut: return "confirmationObservationTimedOut";
    case Code::stateVerificationTimedOut: return "stateVerificationTimedOut";
    case Code::exitTimedOut: return "exitTimedOut";
    case Code::workersTimedOut: return "workersTimedOut";
    case Code::requestRejected: return "requestRejected";
    case Code::targetUnavailable: return "targetUnavailable";
    case Code::instanceChanged: return "instanceChanged";
    }
    return "targetUnavailable";
}

std::optional<DesktopHostQuitFailure::Code> DesktopHostQuitFailure::fromRaw(std::string_view raw) noexcept {
    for (const Code code : kAllCases) {
        if (toRaw(code) == raw) return code;
    }
    return std::nullopt;
}

} // namespace tessory::storage
