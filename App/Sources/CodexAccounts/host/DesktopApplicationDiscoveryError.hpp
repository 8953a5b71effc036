/*
 * Defines an error type whose case tells the caller why discovery stopped; the table pairs each
 * case with a word, which toRaw looks up and the constructor uses as the message.
 */
#pragma once
// Why no single installation of the desktop application can be acted on.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <stdexcept>
#include <string_view>

namespace tessory::app {

enum class DesktopApplicationDiscoveryErrorCase {
    ambiguousInstallation,
    unsupportedResourceLayout,
    untrustedInstallation,
    qualificationPending,
    unsupportedInstallationLocation,
};

} // namespace tessory::app

// Stands outside tessory::app because a template of tessory::platform cannot be specialised from
// inside that namespace.
template <>
struct tessory::platform::RawValueTable<tessory::app::DesktopApplicationDiscoveryErrorCase> {
    using E = tessory::app::DesktopApplicationDiscoveryErrorCase;
    // A case added to the enum needs a row and a larger size here, or toRaw answers "unknown" for
    // it.
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::ambiguousInstallation, "ambiguousInstallation"},
        {E::unsupportedResourceLayout, "unsupportedResourceLayout"},
        {E::untrustedInstallation, "untrustedInstallation"},
        {E::qualificationPending, "qualificationPending"},
        {E::unsupportedInstallationLocation, "unsupportedInstallationLocation"},
    }};
};

namespace tessory::app {

class DesktopApplicationDiscoveryError
    : public platform::CaseError<DesktopApplicationDiscoveryErrorCase, std::runtime_error> {
public:
    explicit DesktopApplicationDiscoveryError(Case code);
    static std::string_view toRaw(Case code) noexcept;
};

} // namespace tessory::app
