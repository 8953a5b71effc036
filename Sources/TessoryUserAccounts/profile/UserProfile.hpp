#pragma once
// The signed-in user's account as the service reports it. The client builds
// it only from fields that passed their checks: a lower-case version-4 UUID
// user identifier, "qv_" and 32 lower-case hexadecimal digits as the public
// identifier, a display name and a normalised address, a positive revision.

#include <cstdint>
#include <string>

namespace tessory::useraccounts {

struct UserProfile {
    // The name a profile gets before its owner chose one.
    static constexpr std::string_view kPlaceholderName = "Tessory user";

    std::string userID;
    std::string publicID;
    std::string displayName;
    std::string email;
    std::int64_t revision = 0;

    // The name the application shows for the signed-in user: the display name
    // as stored unless it is blank or the placeholder, else the local part of
    // the address (or the stored name when the address does not normalise).
    std::string ownDisplayName() const;

    friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

} // namespace tessory::useraccounts
