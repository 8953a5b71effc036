#pragma once
// The stored session, the sign-in in progress and the revocation queue, as
// the account controller sees them; and the profile flows' view of the same
// vault, which names and fences the stored session instance.
//
// Every call is synchronous; the controller makes them from its main thread,
// which serialises every read-modify-write, so implementations need no lock of
// their own for that caller. Failures are ProtectedVaultError (the storage's
// own), AccountError (invalidSession; busy or storageUnavailable from the
// storage lease) or a platform file error, passed on untranslated.
//
// What callers rely on:
// - read never returns, as the session, one that an unfinished logout or
//   session change left behind (it is in the revocation queue), nor a
//   cancelled sign-in.
// - saveSession makes the session the stored one and ends the stored sign-in
//   for good; refused when the stored sign-in is revoke-only.
// - updateSessionActivity takes the activity only for the session stored now
//   (same credential, environment and absolute expiry) and only when it is
//   consistent; moves the idle expiry forward, never back; returns the session
//   as stored. Any mismatch is invalidSession.
// - saveLogin refuses a cancelled sign-in, and refuses to replace a sign-in
//   whose verification was sent by a different one; replacing cancels the old.
// - clearLogin removes the stored sign-in and cancels it for good.
// - fenceLogout ends the signed-in state durably: no session stored, the given
//   revocation and the stored session queued, a sign-in that could still
//   complete cancelled or made revoke-only.
// - enqueueRevocation adds one unless its id or its credential is queued.
// - removeRevocation removes every queued revocation with that id.

#include "TessoryUserAccounts/session/PendingRevocation.hpp"
#include "TessoryUserAccounts/session/ProtectedLoginContext.hpp"
#include "TessoryUserAccounts/session/ProtectedSession.hpp"
#include "TessoryUserAccounts/session/ProtectedVaultContents.hpp"
#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

#include <optional>

namespace tessory::useraccounts {

class ProtectedSessionVault {
public:
    virtual ~ProtectedSessionVault() = default;

    virtual ProtectedVaultContents read() = 0;
    virtual void saveSession(const ProtectedSession& session) = 0;
    virtual ProtectedSession updateSessionActivity(const ProtectedSession& expectedSession,
                                                   const SessionActivity& activity) = 0;
    virtual void saveLogin(const ProtectedLoginContext& login) = 0;
    virtual void clearLogin() = 0;
    virtual void fenceLogout(const std::optional<PendingRevocation>& revocation) = 0;
    virtual void enqueueRevocation(const PendingRevocation& revocation) = 0;
    virtual void removeRevocation(platform::Uuid id) = 0;
};

// A session vault that also binds profile changes to one stored session.
// - profileSessionInstanceID names the stored instance of the session equal to
//   expectedSession (a new identifier at each save); invalidSession when
//   another session, or none, is stored.
// - fenceProfileSession discards the stored session of that instance, without
//   revoking it, with a revocation queued from it, and answers whether it was
//   stored; another session is never touched.
class ProfileSessionVault : public ProtectedSessionVault {
public:
    virtual platform::Uuid profileSessionInstanceID(const ProtectedSession& expectedSession) = 0;
    virtual bool fenceProfileSession(platform::Uuid expectedInstanceID) = 0;
};

} // namespace tessory::useraccounts
