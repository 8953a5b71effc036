/*
 * Judges whether a session is usable at a given moment, and prints session, login, revocation and
 * failure values as fixed text without their fields.
 */
#include "TessoryUserAccounts/session/AuthenticatedResponse.hpp"
#include "TessoryUserAccounts/session/PendingRevocation.hpp"
#include "TessoryUserAccounts/session/ProtectedLoginContext.hpp"
#include "TessoryUserAccounts/session/ProtectedSession.hpp"

#include <cmath>
#include <ostream>

namespace tessory::useraccounts {

bool ProtectedSession::isValid(const AccountEnvironment& expected, platform::SwiftDate now) const noexcept {
    if (environment != expected) return false;
    const double absolute = absoluteExpiresAt.secondsSinceReferenceDate;
    const double idle = idleExpiresAt.secondsSinceReferenceDate;
    // Must come before the order test: a NaN makes every comparison false, so it would slip past
    // idle > absolute, and an infinite expiry would never run out.
    if (!std::isfinite(absolute) || !std::isfinite(idle)) return false;
    if (idle > absolute) return false;
    // Strict on both sides: a session whose idle expiry equals now is already invalid, and a NaN
    // now fails too.
    return absolute > now.secondsSinceReferenceDate && idle > now.secondsSinceReferenceDate;
}

std::ostream& operator<<(std::ostream& stream, const ProtectedSession&) {
    return stream << ProtectedSession::description();
}

std::ostream& operator<<(std::ostream& stream, const ProtectedLoginContext&) {
    return stream << ProtectedLoginContext::description();
}

std::ostream& operator<<(std::ostream& stream, const PendingRevocation&) {
    return stream << PendingRevocation::description();
}

std::ostream& operator<<(std::ostream& stream, const AuthenticatedOperationFailure&) {
    return stream << AuthenticatedOperationFailure::description();
}

} // namespace tessory::useraccounts
