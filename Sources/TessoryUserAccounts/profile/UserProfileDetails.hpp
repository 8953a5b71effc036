#pragma once
// The details of the own profile beyond the sign-in's: the friend code and the
// avatar's description. Values only; their checks and wire forms belong to the
// profile client.

#include "TessoryUserAccounts/profile/UserProfile.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tessory::useraccounts {

// The service's description of a stored avatar PNG.
struct ProfileAvatarMetadata {
    std::int64_t revision = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string sha256; // lower-case hexadecimal of the PNG bytes
    std::int64_t byteLength = 0;

    friend bool operator==(const ProfileAvatarMetadata&, const ProfileAvatarMetadata&) = default;
};

struct UserProfileDetails {
    UserProfile profile;
    std::string friendCode; // canonical
    std::optional<ProfileAvatarMetadata> avatar;

    friend bool operator==(const UserProfileDetails&, const UserProfileDetails&) = default;
};

} // namespace tessory::useraccounts
