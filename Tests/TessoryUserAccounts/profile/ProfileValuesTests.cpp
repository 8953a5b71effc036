/*
 * Checks which name a user sees for their own profile, and that social graph values compare by
 * content. The name cases pair a display name with an address, because the fallback needs a usable
 * local part. The graph cases change one field, or only the order of a list, and expect
 * inequality.
 */
#include "TessoryUserAccounts/profile/SocialGraph.hpp"
#include "TessoryUserAccounts/profile/UserProfile.hpp"

#include <gtest/gtest.h>

namespace tessory::useraccounts {
namespace {

UserProfile profileNamed(std::string name, std::string email = "Ada.L@Example.com") {
    return {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", "qv_0123456789abcdef0123456789abcdef", std::move(name),
            std::move(email), 1};
}

TEST(UserProfileTests, OwnDisplayNameFallsBackToTheLocalPartForAPlaceholderOrBlankName) {
    struct Case {
        UserProfile profile;
        std::string shown;
    };
    // Only the exact text "Tessory user" is a placeholder: another case or a trailing space makes
    // it a real name. With no valid address to fall back on, a blank name is returned as it is,
    // spaces included.
    const std::vector<Case> cases = {
        {profileNamed("Tessory user"), "Ada.L"},
        {profileNamed("tessory user"), "tessory user"},
        {profileNamed("Tessory user "), "Tessory user "},
        {profileNamed(""), "Ada.L"},
        {profileNamed("   "), "Ada.L"},
        {profileNamed("   ", "not an address"), "   "},
        {profileNamed("", "not an address"), ""},
        {profileNamed(" Ada "), " Ada "},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(testCase.profile.ownDisplayName(), testCase.shown) << "\"" << testCase.profile.displayName << "\"";
    }
}

TEST(SocialGraphTests, EqualityComparesEveryFieldAndTheOrder) {
    const PublicUser ada{"qv_0123456789abcdef0123456789abcdef", "Ada"};
    const PublicUser bob{"qv_fedcba9876543210fedcba9876543210", "Bob"};
    const FriendRequest request{"id", ada, 1, platform::SwiftDate{10}};
    auto later = request;
    later.expiresAt = platform::SwiftDate{11};
    EXPECT_NE(request, later);
    const Friend friendship{"id", ada, 1, 1};
    auto nextGeneration = friendship;
    nextGeneration.generation = 2;
    EXPECT_NE(friendship, nextGeneration);
    // Both snapshots hold the same two friends, so only their order can make them differ.
    SocialSnapshot inOrder{{}, {}, {Friend{"a", ada, 1, 1}, Friend{"b", bob, 1, 1}}, {}};
    SocialSnapshot reversed{{}, {}, {Friend{"b", bob, 1, 1}, Friend{"a", ada, 1, 1}}, {}};
    EXPECT_NE(inOrder, reversed);
    EXPECT_EQ(inOrder, inOrder);
}

} // namespace
} // namespace tessory::useraccounts
