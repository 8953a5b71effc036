#pragma once
// What the profile editor may ask of the account controller: the edit
// authority of the signed-in session, the binding of a profile step to the
// stored session, and the sending of profile commands under that binding.
// The controller is the one implementation; the editor holds it weakly, so a
// released controller reads as "gone" and every authority check fails.
//
// The calls block like the controller's own operations and may be made from
// any thread; none of them calls back into the editor.

#include "TessoryUserAccounts/profile/ProfileCommand.hpp"
#include "TessoryUserAccounts/state/ProfilePending.hpp"
#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

#include <optional>

namespace tessory::useraccounts {

class ProfileGateway {
public:
    virtual ~ProfileGateway() = default;

    virtual UserAccountState state() const = 0;
    virtual std::optional<ProfileEditAuthority> currentProfileEditAuthority() const = 0;
    virtual bool isCurrent(const ProfileEditAuthority& authority) const = 0;
    virtual bool ownsProfileEdit(const ProfileEditAuthority& authority) const = 0;
    // Throws ProfileServiceError(invalidBinding) or the session vault's error.
    virtual ProfileSessionBinding resolveProfileBinding() = 0;
    // Throws ProfileServiceError, ProfileServiceFailure or the vault's error.
    virtual ProfileGatewayResponse performProfile(const ProfileCommand& command,
                                                  const ProfileSessionBinding& binding) = 0;
    // Only reconcile, sent without the session. Throws as performProfile.
    virtual ProfileRecoveryResult recoverProfile(const ProfileCommand& command) = 0;
    // Ends the session of that profile-session instance, in memory and in
    // the vault. Throws ProfileServiceError(storageUnavailable).
    virtual bool finishProfileSession(platform::Uuid originalInstanceID) = 0;
};

} // namespace tessory::useraccounts
