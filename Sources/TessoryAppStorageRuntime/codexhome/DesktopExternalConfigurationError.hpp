#pragma once
// The refusal reasons of external configuration locations (a "config.toml"
// link whose text leads outside the user's home folder). This system supports
// no external location: the Codex home's readers raise only invalidLocator
// (a locator that breaks its format) and unsupportedLocation (every access);
// the other ten cases are vocabulary that callers classify and show.
// The message is the raw value only. Thread-safe: plain values.

#include "TessoryPlatform/base/CaseError.hpp"
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace tessory::storage {

// Raw value = case name.
enum class DesktopExternalConfigurationErrorCase {
    selectionRequired,
    authorizationUnavailable,
    authorizationRevoked,
    sourceChanged,
    unsafeAncestry,
    writableAncestry,
    unsafeACL,
    unsafeTarget,
    unsupportedVolume,
    accessUnavailable,
    invalidLocator,
    unsupportedLocation,
};

class DesktopExternalConfigurationError
    : public platform::CaseError<DesktopExternalConfigurationErrorCase, std::runtime_error> {
public:
    explicit DesktopExternalConfigurationError(Case code);

    static std::string_view toRaw(Case code) noexcept;
    // Exactly the twelve raw values, compared as whole texts.
    static std::optional<Case> fromRaw(std::string_view raw) noexcept;
};

std::ostream& operator<<(std::ostream& stream, DesktopExternalConfigurationError::Case code);

} // namespace tessory::storage
