#pragma once
// How the account controller reaches the account service: sign-in with an
// e-mailed code, the account snapshot, the display-name change, social
// changes, session validation and revocation.
//
// Every call blocks until the service answered or failed, and may run on any
// worker thread, several at once: implementations are thread-safe. `stop`
// asks a call to end early; a stopped call ends as a failed transport does
// (unavailable for a read, unknownCommit for a change), and its caller drops
// what it brings. Failures are AccountError; the authenticated calls (snapshot,
// updateProfile, mutate, validateSession) throw AuthenticatedOperationFailure
// instead when the service reported session timing before they failed, except
// for unauthorized and invalidSession, which are always a bare AccountError.
//
// What callers rely on:
// - start e-mails a code to the login's address (address, device label and
//   identifier, the verifier's challenge; startOperationID as the idempotency
//   key). invalidEmail, invalidIdentifier or rateLimited mean no flow was
//   started; any other failure leaves the start unconfirmed.
// - recoverStart repeats the start of a login whose start stayed unconfirmed,
//   with the same operation identifier, and so answers with that operation's flow.
// - verify sends the code for the login's flow with the verifier, as the
//   operation verificationOperationID; reauthenticationRequired means this
//   attempt will not give a session.
// - recoverVerification asks what became of a verification whose answer was lost.
// - snapshot gives the profile and social graph of the credential's account.
// - updateProfile changes the display name only at expectedRevision (conflict
//   otherwise); a repeat carries the same operationID.
// - mutate applies one social change as the operation operationID.
// - validateSession confirms that the session still works.
// - revoke ends the revocation's session at the service with its credential.

#include "TessoryUserAccounts/input/OpaqueCredential.hpp"
#include "TessoryUserAccounts/input/VerificationCode.hpp"
#include "TessoryUserAccounts/profile/SocialGraph.hpp"
#include "TessoryUserAccounts/profile/UserProfile.hpp"
#include "TessoryUserAccounts/session/AuthenticatedResponse.hpp"
#include "TessoryUserAccounts/session/EmailFlow.hpp"
#include "TessoryUserAccounts/session/PendingRevocation.hpp"
#include "TessoryUserAccounts/session/ProtectedLoginContext.hpp"
#include "TessoryUserAccounts/profile/VerificationResult.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

#include <cstdint>
#include <stop_token>
#include <string_view>

namespace tessory::useraccounts {

class UserAccountService {
public:
    virtual ~UserAccountService() = default;

    virtual EmailFlow start(const ProtectedLoginContext& login, std::stop_token stop) = 0;
    virtual EmailFlow recoverStart(const ProtectedLoginContext& login, std::stop_token stop) = 0;
    virtual VerificationResult verify(const ProtectedLoginContext& login, const VerificationCode& code,
                                      std::stop_token stop) = 0;
    virtual VerificationRecovery recoverVerification(const ProtectedLoginContext& login, std::stop_token stop) = 0;
    virtual AuthenticatedResponse<AccountSnapshot> snapshot(const OpaqueCredential& credential,
                                                            std::stop_token stop) = 0;
    virtual AuthenticatedResponse<UserProfile> updateProfile(std::string_view displayName,
                                                             std::int64_t expectedRevision,
                                                             platform::Uuid operationID,
                                                             const OpaqueCredential& credential,
                                                             std::stop_token stop) = 0;
    virtual AuthenticatedResponse<SocialSnapshot> mutate(const SocialMutation& mutation, platform::Uuid operationID,
                                                         const OpaqueCredential& credential,
                                                         std::stop_token stop) = 0;
    virtual AuthenticatedResponse<UserProfile> validateSession(const OpaqueCredential& credential,
                                                               std::stop_token stop) = 0;
    virtual void revoke(const PendingRevocation& revocation, std::stop_token stop) = 0;
};

} // namespace tessory::useraccounts
