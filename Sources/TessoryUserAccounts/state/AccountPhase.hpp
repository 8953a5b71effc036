#pragma once
// The sign-in phase of the application's own account.

namespace tessory::useraccounts {

enum class AccountPhase {
    signedOut, // no session and no sign-in in progress
    starting, // the request for a code is in flight
    awaitingCode, // the service accepted the start; the user types the code
    startUnconfirmed, // the start's outcome is unknown; it can be retried
    verifying, // the code's verification is in flight
    verificationUnconfirmed, // the verification's outcome is unknown; recovered first
    restoring, // the stored session is being restored at launch
    signedIn,
};

} // namespace tessory::useraccounts
