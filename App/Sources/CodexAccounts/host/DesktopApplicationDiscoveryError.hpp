#pragma once
// Why no single installation of the desktop application can be acted on.

#include "TessoryPlatform/base/RawValueEnum.hpp"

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

template <>
struct tessory::platform::RawValueTable<tessory::app::DesktopApplicationDiscoveryError::Code> {
    using E = tessory::app::DesktopApplicationDiscoveryError::Code;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::ambiguousInstallation, "ambiguousInstallation"},
        {E::unsupportedResourceLayout, "unsupportedResourceLayout"},
        {E::untrustedInstallation, "untrustedInstallation"},
        {E::qualificationPending, "qualificationPending"},
        {E::unsupportedInstallationLocation, "unsupportedInstallationLocation"},
    }};
};
