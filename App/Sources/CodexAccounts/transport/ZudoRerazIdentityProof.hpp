#pragma once
// What the identity reads give: the verified identity of the user-information
// endpoint, and a usage reading proven to belong to an account.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"

#include <optional>
#include <string>

namespace tessory::app {

struct ZudoRerazDisplayIdentity {
    std::string subject;
    std::string email;
    std::optional<std::string> name;

    friend bool operator==(const ZudoRerazDisplayIdentity&, const ZudoRerazDisplayIdentity&) = default;
};

// Invariant: the reading names exactly the account's workspace and user.
class ZudoRerazAccessIdentityProof {
public:
    // Throws ZudoRerazJSONImportError(identityUnavailable) when the reading
    // names no workspace or no user, ZudoRerazError(identityMismatch) when it
    // names another one.
    ZudoRerazAccessIdentityProof(ZudoRerazAccount account, ZudoRerazUsage usage);

    const ZudoRerazAccount& account() const noexcept { return account_; }
    const ZudoRerazUsage& usage() const noexcept { return usage_; }

private:
    ZudoRerazAccount account_;
    ZudoRerazUsage usage_;
};

} // namespace tessory::app
