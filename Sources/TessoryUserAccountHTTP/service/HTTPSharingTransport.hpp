#pragma once
// The transport of credential sharing (development channel only): sends one
// sharing command with the signed-in session's bearer credential, checks the
// reply strictly (headers, size, caching, content type, the account envelope)
// and hands the reply's data back to the command that asked. It returns the
// decoded answer with the session activity the reply reported, or throws
// AccountError (unauthorized or invalidSession only) or SharingServiceFailure;
// nothing else leaves it. A failure without a usable answer is `unavailable`
// for a GET and `unknownCommit` for a POST, whose outcome is not known.
//
// An immutable value; each call blocks its thread on the executor.

#include "TessoryUserAccountHTTP/transport/AccountHTTPConfiguration.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"

#include "TessorySharing/commands/SharingCommand.hpp"
#include "TessorySharing/commands/SharingResponse.hpp"

#include "TessoryUserAccounts/input/OpaqueCredential.hpp"
#include "TessoryUserAccounts/session/AuthenticatedResponse.hpp"

#include <memory>
#include <stop_token>

namespace tessory::accounthttp {

class HTTPSharingTransport {
public:
    HTTPSharingTransport(AccountHTTPConfiguration configuration, std::shared_ptr<AccountHTTPExecuting> executor);

    useraccounts::AuthenticatedResponse<sharing::SharingResponse>
    sharing(const sharing::SharingCommand& command, const useraccounts::OpaqueCredential& credential,
            std::stop_token stop = {}) const;

private:
    AccountHTTPConfiguration configuration_;
    std::shared_ptr<AccountHTTPExecuting> executor_;
};

} // namespace tessory::accounthttp
