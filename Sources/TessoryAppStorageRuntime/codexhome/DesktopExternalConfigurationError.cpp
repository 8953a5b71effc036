/*
 * Translates error cases to text and back through one table, so both directions agree. The
 * constructor takes its message from the same table, and so does stream output.
 */
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"

#include <array>
#include <string>

namespace tessory::storage {

namespace {

using Case = DesktopExternalConfigurationError::Case;

// A new case needs a row and a higher count. Raising the count alone would add a zero-filled row,
// and fromRaw would then turn an empty text into selectionRequired.
constexpr std::array<std::pair<Case, std::string_view>, 12> kRawValues{{
    {Case::selectionRequired, "selectionRequired"},
    {Case::authorizationUnavailable, "authorizationUnavailable"},
    {Case::authorizationRevoked, "authorizationRevoked"},
    {Case::sourceChanged, "sourceChanged"},
    {Case::unsafeAncestry, "unsafeAncestry"},
    {Case::writableAncestry, "writableAncestry"},
    {Case::unsafeACL, "unsafeACL"},
    {Case::unsafeTarget, "unsafeTarget"},
    {Case::unsupportedVolume, "unsupportedVolume"},
    {Case::accessUnavailable, "accessUnavailable"},
    {Case::invalidLocator, "invalidLocator"},
    {Case::unsupportedLocation, "unsupportedLocation"},
}};

} // namespace

DesktopExternalConfigurationError::DesktopExternalConfigurationError(Case code)
    : CaseError(code, std::string(toRaw(code))) {}

std::string_view DesktopExternalConfigurationError::toRaw(Case code) noexcept {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == code) return raw;
    }
    // Reached only by a value without a row, such as a cast integer; fromRaw maps this text to the
    // real case.
    return "unsupportedLocation";
}

std::optional<Case> DesktopExternalConfigurationError::fromRaw(std::string_view raw) noexcept {
    for (const auto& [code, text] : kRawValues) {
        if (text == raw) return code;
    }
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& stream, DesktopExternalConfigurationError::Case code) {
    return stream << DesktopExternalConfigurationError::toRaw(code);
}

} // namespace tessory::storage
