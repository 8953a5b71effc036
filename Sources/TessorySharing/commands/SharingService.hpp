#pragma once
// How the account controller reaches the sharing interface of the account
// service: one command with the signed-in session's credential, answered with
// the decoded reply and the session activity it reported. The controller asks
// at run time whether its account service also offers this.
//
// Blocking and thread-safe like the account service; `stop` ends a call early
// as a failed transport does. Failures: SharingServiceFailure, or AccountError
// (unauthorized, invalidSession) when the service refused the session.

#include "TessorySharing/commands/SharingCommand.hpp"
#include "TessorySharing/commands/SharingResponse.hpp"

#include "TessoryUserAccounts/input/OpaqueCredential.hpp"
#include "TessoryUserAccounts/session/AuthenticatedResponse.hpp"

#include <stop_token>

namespace tessory::sharing {

class SharingService {
public:
    virtual ~SharingService() = default;

    virtual useraccounts::AuthenticatedResponse<SharingResponse>
    sharing(const SharingCommand& command, const useraccounts::OpaqueCredential& credential,
            std::stop_token stop) const = 0;
};

} // namespace tessory::sharing
