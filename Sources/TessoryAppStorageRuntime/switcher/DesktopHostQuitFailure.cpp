#include "TessoryAppStorageRuntime/switcher/DesktopHostQuitFailure.hpp"

#include <string>

namespace tessory::storage {

DesktopHostQuitFailure::DesktopHostQuitFailure(Code code) : std::runtime_error(std::string(toRaw(code))), code_(code) {}

std::string_view DesktopHostQuitFailure::toRaw(Code code) noexcept {
    const std::string_view raw = platform::toRaw(code);
    return raw.empty() ? std::string_view("targetUnavailable") : raw;
}

std::optional<DesktopHostQuitFailure::Code> DesktopHostQuitFailure::fromRaw(std::string_view raw) noexcept {
    return platform::fromRaw<Code>(raw);
}

} // namespace tessory::storage
