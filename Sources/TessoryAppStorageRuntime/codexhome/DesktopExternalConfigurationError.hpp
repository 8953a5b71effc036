#pragma once
// The refusal reasons of external configuration locations (a "config.toml"
// link whose text leads outside the user's home folder). This system supports
// no external location: the Codex home's readers raise only invalidLocator
// (a locator that breaks its format) and unsupportedLocation (every access);
// the other ten cases are vocabulary that callers classify and show.
// The message is the raw value only. Thread-safe: plain values.

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace tessory::storage {

class DesktopExternalConfigurationError : public std::runtime_error {
public:
    // Raw value = case name.
    enum class Code {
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

    explicit DesktopExternalConfigurationError(Code code);
    Code errorCase() const noexcept { return code_; }

    static std::string_view toRaw(Code code) noexcept;
    // Exactly the twelve raw values, compared as whole texts.
    static std::optional<Code> fromRaw(std::string_view raw) noexcept;

private:
    Code code_;
};

std::ostream& operator<<(std::ostream& stream, DesktopExternalConfigurationError::Code code);

} // namespace tessory::storage
