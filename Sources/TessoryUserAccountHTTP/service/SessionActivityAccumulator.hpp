#pragma once
// Collects the session-expiry headers of one operation's authenticated
// replies, keeping the newest consistent activity, and wraps the operation's
// failure so the controller can still adopt what the server reported. One
// operation owns it and uses it from one thread at a time.

#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/session/AuthenticatedResponse.hpp"
#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include <exception>
#include <map>
#include <optional>
#include <string>

namespace tessory::accounthttp {

inline constexpr const char* kAbsoluteExpiryHeader = "x-tessory-session-absolute-expires-at";
inline constexpr const char* kIdleExpiryHeader = "x-tessory-session-idle-expires-at";
inline constexpr const char* kLastSeenHeader = "x-tessory-session-last-seen-at";

class SessionActivityAccumulator {
public:
    // Reads the three headers (lower-case names). Throws AccountError
    // unavailable for a missing or malformed one, or an activity that is not
    // consistent with the one kept. An older or equal last-seen time is
    // dropped silently.
    void include(const std::map<std::string, std::string>& headers);

    const std::optional<useraccounts::SessionActivity>& latest() const noexcept { return latest_; }

    // The error to throw for `error`: the bare AccountError when the server
    // rejected the session (unauthorized, invalidSession) or no activity was
    // kept, else AuthenticatedOperationFailure with the latest activity. A
    // non-account error counts as unavailable.
    [[noreturn]] void rethrowFailure(std::exception_ptr error) const;

private:
    std::optional<useraccounts::SessionActivity> latest_;
};

} // namespace tessory::accounthttp
