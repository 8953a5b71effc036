#pragma once
// A signed-in session: its credential, its environment and its two expiries,
// both instants of our clock. The service states them on its own clock;
// `serviceAheadMilliseconds` is how far that clock stood ahead of ours when
// the session was issued, so later expiries it reports move by the same
// amount and stay comparable with the ones kept here.
// Prints as "<protected-session>". No equality: code that must tell two
// sessions apart compares the fields it cares about.

#include "TessoryUserAccounts/input/AccountEnvironment.hpp"
#include "TessoryUserAccounts/input/OpaqueCredential.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace tessory::useraccounts {

struct ProtectedSession {
    OpaqueCredential credential;
    AccountEnvironment environment;
    platform::SwiftDate absoluteExpiresAt;
    platform::SwiftDate idleExpiresAt;
    std::int64_t serviceAheadMilliseconds = 0;

    // Of `environment`, with finite expiries in order (idle not after absolute)
    // that both lie strictly after `now`.
    bool isValid(const AccountEnvironment& environment, platform::SwiftDate now) const noexcept;

    static constexpr std::string_view description() noexcept { return "<protected-session>"; }
};

std::ostream& operator<<(std::ostream& stream, const ProtectedSession& session);

} // namespace tessory::useraccounts
