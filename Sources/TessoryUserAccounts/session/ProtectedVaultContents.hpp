#pragma once
// What the session vault holds: the signed-in session, the sign-in in
// progress and the revocation queue in stored order. No equality.

#include "TessoryUserAccounts/session/PendingRevocation.hpp"
#include "TessoryUserAccounts/session/ProtectedLoginContext.hpp"
#include "TessoryUserAccounts/session/ProtectedSession.hpp"

#include <optional>
#include <vector>

namespace tessory::useraccounts {

struct ProtectedVaultContents {
    std::optional<ProtectedSession> session;
    std::optional<ProtectedLoginContext> login;
    std::vector<PendingRevocation> revocations;
};

} // namespace tessory::useraccounts
