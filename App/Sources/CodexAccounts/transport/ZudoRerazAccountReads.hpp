#pragma once
// The reads that show how much quota an account has left and who it belongs
// to, asked of OpenAI's services with the account's own access token.
//
// - usage: the quota reading, through the bounded read (budget, one retry,
//   cool-downs per path) and the set of refused reads; a reading that names
//   another workspace or user, or whose quota data is malformed (unless the
//   account is limited), is refused.
// - currentDisplayIdentity / profileName: the user-information endpoint,
//   proven against the ID token's subject; an unverified or incomplete e-mail
//   address gives no identity rather than an error.
// - currentDisplayWorkspace: a usage reading that must name the account.
// The identity reads make one attempt within 8 seconds, read at most 65,536
// body bytes (the transfer stops past that), need a JSON Content-Type, and
// share the refused set with usage (keyed by endpoint and credentials).
//
// Every scoped read records one diagnostics activity with its failure class and
// HTTP status only. Thread-safe; blocking; `stop` ends a read promptly.

#include "CodexAccounts/transport/ZudoRerazIdentityProof.hpp"
#include "CodexAccounts/transport/ZudoRerazTransportCore.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/http/HttpRequest.hpp"

#include <optional>
#include <stop_token>
#include <string>

namespace tessory::app {

class ZudoRerazAccountReads {
public:
    static constexpr std::string_view kUsagePath = "/backend-api/wham/usage";
    static constexpr std::string_view kUserInfoPath = "/api/accounts/oauth/userinfo";
    static constexpr std::size_t kMaximumDisplayBodyBytes = 65'536;

    explicit ZudoRerazAccountReads(ZudoRerazTransportCore& core) : core_(core) {}

    ZudoRerazUsage usage(const ZudoRerazAccount& account, std::stop_token stop);
    std::optional<ZudoRerazDisplayIdentity> currentDisplayIdentity(const ZudoRerazAccount& account,
                                                                   std::stop_token stop);
    std::optional<std::string> profileName(const ZudoRerazAccount& account, std::stop_token stop);
    ZudoRerazAccessIdentityProof currentDisplayWorkspace(const ZudoRerazAccount& account, std::stop_token stop);
    // The identity's verified e-mail for a subject already taken from the ID token.
    std::optional<ZudoRerazDisplayIdentity>
    readDisplayIdentity(const ZudoRerazAccount& account, const std::string& expectedSubject, std::stop_token stop);

    std::string endpointURL(ZudoRerazDisplayEndpoint endpoint) const;

private:
    platform::HttpRequest usageRequest(const ZudoRerazAccount& account) const;
    platform::Bytes readDisplayData(const platform::HttpRequest& request, ZudoRerazDisplayEndpoint endpoint,
                                    const ZudoRerazAccount& account, std::stop_token stop);

    ZudoRerazTransportCore& core_;
};

} // namespace tessory::app
