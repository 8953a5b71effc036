#pragma once
// Why no single installation of the desktop application can be acted on.

#include <stdexcept>
#include <string_view>

namespace tessory::app {

class DesktopApplicationDiscoveryError : public std::runtime_error {
public:
    enum class Code {
        ambiguousInstallation,
        unsupportedResourceLayout,
        untrustedInstallation,
        qualificationPending,
        unsupportedInstallationLocation,
    };

    explicit DesktopApplicationDiscoveryError(Code code);
    Code errorCase() const noexcept { return code_; }
    static std::string_view toRaw(Code code) noexcept;

private:
    Code code_;
};

} // namespace tessory::app
