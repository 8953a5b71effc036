#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"

#include <array>
#include <string>

namespace tessory::storage {

namespace {

using Code = DesktopExternalConfigurationError::Code;

constexpr std::array<std::pair<Code, std::string_view>, 12> kRawValues{{
    {Code::selectionRequired, "selectionRequired"},
    {Code::authorizationUnavailable, "authorizationUnavailable"},
    {Code::authorizationRevoked, "authorizationRevoked"},
    {Code::sourceChanged, "sourceChanged"},
    {Code::unsafeAncestry, "unsafeAncestry"},
    {Code::writableAncestry, "writableAncestry"},
    {Code::unsafeACL, "unsafeACL"},
    {Code::unsafeTarget, "unsafeTarget"},
    {Code::unsupportedVolume, "unsupportedVolume"},
    {Code::accessUnavailable, "accessUnavailable"},
    {Code::invalidLocator, "invalidLocator"},
    {Code::unsupportedLocation, "unsupportedLocation"},
}};

} // namespace

DesktopExternalConfigurationError::DesktopExternalConfigurationError(Code code)
    : std::runtime_error(std::string(toRaw(code))), code_(code) {}

std::string_view DesktopExternalConfigurationError::toRaw(Code code) noexcept {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == code) return raw;
    }
    return "unsupportedLocation";
}

std::optional<Code> DesktopExternalConfigurationError::fromRaw(std::string_view raw) noexcept {
    for (const auto& [code, text] : kRawValues) {
        if (text == raw) return code;
    }
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& stream, DesktopExternalConfigurationError::Code code) {
    return stream << DesktopExternalConfigurationError::toRaw(code);
}

} // namespace tessory::storage
