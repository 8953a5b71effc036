#pragma once
// The client of the profile routes: active days, the own details and avatar,
// other users' details and avatars, invitations, and the profile change flow
// (start, the two confirmations, the new address's code, commit, cancel, look
// up, and reconcile, which recovers a commit's outcome without a session).
//
// Before anything is sent the command's own faults are thrown as they are
// (ProfileServiceError, AccountError). Once the request is handed to the
// executor every failure is a ProfileServiceFailure: a refusal from the
// service's table, with its session activity and retry delay, or the
// fallback, unavailable for a GET and unknownCommit for a POST, whose outcome
// at the service is not known. In production the peer and invite commands
// are not offered (unavailable, nothing sent).
//
// An immutable value; calls block on the executor and are independent.

#include "TessoryUserAccountHTTP/transport/AccountHTTPConfiguration.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"
#include "TessoryUserAccounts/service/UserProfileService.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"

#include <cstdint>
#include <memory>
#include <string_view>

namespace tessory::accounthttp {

inline constexpr std::int64_t kLongestProfileRetryDelay = 86'400;

class HTTPUserProfileService final : public useraccounts::UserProfileService {
public:
    HTTPUserProfileService(AccountHTTPConfiguration configuration, std::shared_ptr<AccountHTTPExecuting> executor);

    useraccounts::ProfileServiceResponse profile(const useraccounts::ProfileCommand& command,
                                                 const useraccounts::OpaqueCredential* credential,
                                                 std::stop_token stop) override;

    // The service's refusal by status and code (exact); any other pair is
    // unknownCommit for a mutation and unavailable for a read.
    static useraccounts::ProfileServiceErrorCase refusal(int status, std::string_view code, bool mutating) noexcept;
    // A Retry-After text as whole seconds 0 ... 86400: decimal seconds, or an
    // HTTP date measured from the server's time (rounded up, never below 0).
    // Throws AccountError(unavailable) for anything else.
    static std::int64_t retryDelay(std::string_view text, platform::SwiftDate serverTime);

private:
    AccountHTTPConfiguration configuration_;
    std::shared_ptr<AccountHTTPExecuting> executor_;
};

} // namespace tessory::accounthttp
