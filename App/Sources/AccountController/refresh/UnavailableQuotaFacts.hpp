#pragma once
// What an account card shows after a failed read: the last quota kept and
// marked stale while the failure is transient and a display snapshot still
// matches the account, otherwise only what the account's own identity says.
// The classification also tells the caller which remembered display to
// forget: the membership observation on a permanent rejection, the display
// snapshot whenever the stored credentials were rejected.
//
// Pure. Any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"

#include <exception>
#include <optional>

namespace tessory::app {

struct UnavailableQuotaError {
    // Rate limits, server and network failures, a malformed quota, the
    // service being unavailable, a URL load that was not cancelled.
    bool transient = false;
    // A rejection with a permanent grant code, or an identity mismatch.
    bool permanentRejection = false;
    // A permanent rejection, an access rejection, or a read refused with 401 or 403.
    bool credentialRejection = false;

    friend bool operator==(const UnavailableQuotaError&, const UnavailableQuotaError&) = default;
};

UnavailableQuotaError classifyUnavailableQuotaError(const std::exception_ptr& error);

// The facts for the seat. `cached` are the facts of the matching display
// snapshot as it was before any removal; `observation` the matching
// membership observation after it.
boundary::CodexAccountFacts unavailableQuotaFacts(const SeatID& seatID, const ZudoRerazAccount& account,
                                                  const UnavailableQuotaError& error,
                                                  const std::optional<boundary::CodexAccountFacts>& cached,
                                                  const std::optional<MembershipObservation>& observation);

// The account's own plan as a membership: trimmed, non-empty, at most 128
// characters and free of control characters.
std::optional<std::string> acceptablePlan(const std::optional<std::string>& plan);

} // namespace tessory::app
