#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"

#include <string>

namespace tessory::storage {

std::string_view toString(DesktopSwitchError::Code code) noexcept {
    const std::string_view raw = platform::toRaw(code);
    return raw.empty() ? std::string_view("unknown") : raw;
}

DesktopSwitchError::DesktopSwitchError(Code code)
    : std::runtime_error("desktop switch: " + std::string(toString(code))), code_(code) {}

} // namespace tessory::storage
