#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <string>

namespace tessory::storage {

std::string_view toString(DesktopSwitchError::Case code) noexcept {
    const std::string_view raw = platform::toRaw(code);
    return raw.empty() ? std::string_view("unknown") : raw;
}

DesktopSwitchError::DesktopSwitchError(Case code)
    : CaseError(code, "desktop switch: " + std::string(toString(code))) {}

} // namespace tessory::storage
