#include "TessoryAppStorageRuntime/switcher/errors/DesktopHostQuitFailure.hpp"

#include <string>

namespace tessory::storage {

DesktopHostQuitFailure::DesktopHostQuitFailure(Case code) : CaseError(code, std::string(toRaw(code))) {}

std::string_view DesktopHostQuitFailure::toRaw(Case code) noexcept {
    const std::string_view raw = platform::toRaw(code);
    return raw.empty() ? std::string_view("targetUnavailable") : raw;
}

std::optional<DesktopHostQuitFailure::Case> DesktopHostQuitFailure::fromRaw(std::string_view raw) noexcept {
    return platform::fromRaw<Case>(raw);
}

} // namespace tessory::storage
