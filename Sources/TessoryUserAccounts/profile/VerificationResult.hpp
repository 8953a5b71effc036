#pragma once
// The answers of a verification and of the reconciliation of one whose answer
// was lost.

#include "TessoryUserAccounts/profile/UserProfile.hpp"
#include "TessoryUserAccounts/session/ProtectedSession.hpp"

#include <iosfwd>
#include <string_view>
#include <variant>

namespace tessory::useraccounts {

// A successful verification. Prints as "<authentication-result>".
struct AuthenticationResult {
    ProtectedSession session;
    UserProfile profile;

    static constexpr std::string_view description() noexcept { return "<authentication-result>"; }
};

std::ostream& operator<<(std::ostream& stream, const AuthenticationResult& result);

// The code was accepted and a session issued, or the service confirmed that
// this attempt can no longer produce one.
struct VerificationResult {
    struct ReauthenticationRequired {};

    std::variant<AuthenticationResult, ReauthenticationRequired> outcome;

    static VerificationResult authenticated(AuthenticationResult result) { return {std::move(result)}; }
    static VerificationResult reauthenticationRequired() { return {ReauthenticationRequired{}}; }

    const AuthenticationResult* authentication() const noexcept { return std::get_if<AuthenticationResult>(&outcome); }
};

enum class VerificationRecovery {
    closedReauthenticationRequired, // the attempt is closed; the user signs in again
};

} // namespace tessory::useraccounts
