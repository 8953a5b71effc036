#pragma once
// The error of the account switcher and of the private-directory operations it
// shares with the diagnostics store. The message is the case name only.

#include <stdexcept>
#include <string_view>

namespace tessory::storage {

class DesktopSwitchError : public std::runtime_error {
public:
    enum class Code {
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
    };

    explicit DesktopSwitchError(Code code);
    Code code() const noexcept { return code_; }

private:
    Code code_;
};

std::string_view toString(DesktopSwitchError::Code code) noexcept;

} // namespace tessory::storage
