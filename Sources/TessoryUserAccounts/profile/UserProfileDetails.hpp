#pragma once
// The details of a profile beyond the sign-in's: the own profile with its
// friend code and avatar, and what the service shows of another user.

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"
#include "TessoryUserAccounts/profile/UserProfile.hpp"

#include <optional>
#include <string>

namespace tessory::useraccounts {

struct UserProfileDetails {
    UserProfile profile;
    std::string friendCode; // canonical
    std::optional<ProfileAvatarMetadata> avatar;

    // The checking constructor: a friend code that is not canonical throws
    // ProfileServiceError(invalidInput); the rest is kept as given.
    static UserProfileDetails make(UserProfile profile, std::string friendCode,
                                   std::optional<ProfileAvatarMetadata> avatar);

    friend bool operator==(const UserProfileDetails&, const UserProfileDetails&) = default;
};

struct ProfilePeerDetails {
    std::string canonicalPublicID;
    std::optional<std::string> friendCode;
    std::string displayName;
    std::optional<ProfileAvatarMetadata> avatar;

    friend bool operator==(const ProfilePeerDetails&, const ProfilePeerDetails&) = default;
};

} // namespace tessory::useraccounts
