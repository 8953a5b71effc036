#pragma once
// The error of the account switcher and of the private-directory operations it
// shares with the diagnostics store. The message is the case name only.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <stdexcept>
#include <string_view>

namespace tessory::storage {

enum class DesktopSwitchErrorCase {
    busy,
    invalidGrant,
    expiredGrant,
    unsupportedConfiguration,
    unsafePath,
    storage,
    conflict,
    quitFailed,
    launchFailed,
    recoveryRequired,
    cancelled,
    hostMissing,
    configurationChangedHostStopped,
    delegatedGrant,
    heldOriginalGrant,
    replacementRequired,
    replacementActivationUnknown,
    // A Codex command-line session still runs on the old login: it would
    // keep using (and refreshing) that login after the switch.
    commandLineRunning,
    // "auth.json" holds the command line's API-key login, which a switch
    // would replace without keeping.
    apiKeyLogin,
    // A handoff that began with no login stopped while another program
    // wrote one into "auth.json": with no original to keep, it cannot be
    // settled keeping that login; signing out of it unblocks the switch.
    foreignLoginWithoutOriginal,
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopSwitchErrorCase> {
    using E = tessory::storage::DesktopSwitchErrorCase;
    static constexpr std::array<std::pair<E, std::string_view>, 20> entries{{
        {E::busy, "busy"},
        {E::invalidGrant, "invalidGrant"},
        {E::expiredGrant, "expiredGrant"},
        {E::unsupportedConfiguration, "unsupportedConfiguration"},
        {E::unsafePath, "unsafePath"},
        {E::storage, "storage"},
        {E::conflict, "conflict"},
        {E::quitFailed, "quitFailed"},
        {E::launchFailed, "launchFailed"},
        {E::recoveryRequired, "recoveryRequired"},
        {E::cancelled, "cancelled"},
        {E::hostMissing, "hostMissing"},
        {E::configurationChangedHostStopped, "configurationChangedHostStopped"},
        {E::delegatedGrant, "delegatedGrant"},
        {E::heldOriginalGrant, "heldOriginalGrant"},
        {E::replacementRequired, "replacementRequired"},
        {E::replacementActivationUnknown, "replacementActivationUnknown"},
        {E::commandLineRunning, "commandLineRunning"},
        {E::apiKeyLogin, "apiKeyLogin"},
        {E::foreignLoginWithoutOriginal, "foreignLoginWithoutOriginal"},
    }};
};

namespace tessory::storage {

class DesktopSwitchError : public platform::CaseError<DesktopSwitchErrorCase, std::runtime_error> {
public:
    explicit DesktopSwitchError(Case code);
};

std::string_view toString(DesktopSwitchError::Case code) noexcept;

} // namespace tessory::storage
