#pragma once
// The profile commands of the profile editor, reached by the controller when
// its account service also offers them (it asks at run time). Blocking and
// thread-safe like UserAccountService; `stop` ends a call early as a failed
// transport does. Every command goes with the session's credential except
// reconcile, whose proof is the flow's verifier and the device. Failures are
// ProfileServiceFailure; the answer is of the one case that answers the command.

#include "TessoryUserAccounts/input/OpaqueCredential.hpp"
#include "TessoryUserAccounts/profile/ProfileCommand.hpp"

#include <optional>
#include <stop_token>

namespace tessory::useraccounts {

class UserProfileService {
public:
    virtual ~UserProfileService() = default;

    virtual ProfileServiceResponse profile(const ProfileCommand& command, const OpaqueCredential* credential,
                                           std::stop_token stop) = 0;
};

} // namespace tessory::useraccounts
