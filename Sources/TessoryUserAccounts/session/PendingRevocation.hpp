#pragma once
// A session that must still be revoked at the service, with the identifier
// that removes it from the vault's queue. Prints as "<pending-revocation>".

#include "TessoryUserAccounts/session/ProtectedSession.hpp"

#include "TessoryPlatform/text/Uuid.hpp"

#include <iosfwd>
#include <string_view>

namespace tessory::useraccounts {

struct PendingRevocation {
    platform::Uuid id;
    ProtectedSession session;

    static constexpr std::string_view description() noexcept { return "<pending-revocation>"; }
};

std::ostream& operator<<(std::ostream& stream, const PendingRevocation& revocation);

} // namespace tessory::useraccounts
