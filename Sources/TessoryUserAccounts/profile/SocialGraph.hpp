#pragma once
// The social graph around the signed-in user as the service reports it, and
// the changes the user can ask for. Lists keep the service's order.

#include "TessoryPlatform/base/JsonDate.hpp"

#include "TessoryUserAccounts/profile/UserProfile.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tessory::useraccounts {

struct PublicUser {
    std::string publicID;
    std::string displayName;

    friend bool operator==(const PublicUser&, const PublicUser&) = default;
};

// A pending friend request, identified by `id` (a lower-case version-4 UUID text).
struct FriendRequest {
    std::string id;
    PublicUser peer;
    std::int64_t revision = 0; // positive; named when the request is answered
    platform::SwiftDate expiresAt;

    friend bool operator==(const FriendRequest&, const FriendRequest&) = default;
};

// A friendship, identified by `id`; `generation` tells its incarnations apart.
struct Friend {
    std::string id;
    PublicUser peer;
    std::int64_t revision = 0;
    std::int64_t generation = 0;

    friend bool operator==(const Friend&, const Friend&) = default;
};

struct SocialSnapshot {
    std::vector<FriendRequest> incoming;
    std::vector<FriendRequest> outgoing;
    std::vector<Friend> friends;
    std::vector<PublicUser> blocked;

    friend bool operator==(const SocialSnapshot&, const SocialSnapshot&) = default;
};

struct AccountSnapshot {
    UserProfile profile;
    SocialSnapshot social;

    friend bool operator==(const AccountSnapshot&, const AccountSnapshot&) = default;
};

// One change of the graph; the service answers with the graph after it. No
// equality, as in the model it comes from.
struct SocialMutation {
    struct Send {
        std::string publicID;
    };
    struct Accept {
        std::string requestID;
        std::int64_t revision = 0;
    };
    struct Decline {
        std::string requestID;
        std::int64_t revision = 0;
    };
    struct Cancel {
        std::string requestID;
        std::int64_t revision = 0;
    };
    struct Delete {
        std::string relationshipID;
        std::int64_t revision = 0;
        std::int64_t generation = 0;
    };
    struct Block {
        std::string publicID;
    };
    struct Unblock {
        std::string publicID;
    };

    std::variant<Send, Accept, Decline, Cancel, Delete, Block, Unblock> change;
};

} // namespace tessory::useraccounts
