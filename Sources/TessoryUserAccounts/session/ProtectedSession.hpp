#pragma once
// A signed-in session: its credential, its environment and its two expiries.
// Prints as "<protected-session>". No equality: code that must tell two
// sessions apart compares the fields it cares about.

#include "TessoryUserAccounts/input/AccountEnvironment.hpp"
#include "TessoryUserAccounts/input/OpaqueCredential.hpp"

#include "TessoryPlatform/json/JsonDate.hpp"

#include <iosfwd>
#include <string_view>

namespace tessory::useraccounts {

struct ProtectedSession {
    OpaqueCredential credential;
    AccountEnvironment environment;
    platform::SwiftDate absoluteExpiresAt;
    platform::SwiftDate idleExpiresAt;

    // Of `environment`, with finite expiries in order (idle not after absolute)
    // that both lie strictly after `now`.
    bool isValid(const AccountEnvironment& environment, platform::SwiftDate now) const noexcept;

    static constexpr std::string_view description() noexcept { return "<protected-session>"; }
};

std::ostream& operator<<(std::ostream& stream, const ProtectedSession& session);

} // namespace tessory::useraccounts
