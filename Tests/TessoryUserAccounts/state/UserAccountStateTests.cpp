/*
 * Checks the account state as a plain value: equality over its fields, the rule that profile
 * details and avatar go when the profile changes, and the conditions under which typed text
 * becomes a verification code. Most tests start from a fresh state or a copy, change one thing and
 * look at the result. Time is passed in as an argument, so the expiry checks need no clock.
 */
#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tessory::useraccounts {
namespace {

// Only the revision varies, so two profiles from here differ in that one field or not at all.
UserProfile adaProfile(std::int64_t revision = 1) {
    return {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", "qv_0123456789abcdef0123456789abcdef", "Ada", "ada@example.com",
            revision};
}

// The profile has to be set first: setting it over none drops an avatar that is already there, as
// a later test shows.
UserAccountState withDetails() {
    UserAccountState state;
    state.setProfile(adaProfile());
    // The details carry their own copy of the profile, equal to the one just set.
    state.profileDetails = UserProfileDetails{adaProfile(), "QV-ABCD-EFGH", std::nullopt};
    state.profileAvatarData = platform::Bytes{0x89, 'P', 'N', 'G'};
    return state;
}

// Guards the comparison: a field left out of it would make its change below go unnoticed.
TEST(UserAccountStateTests, AFreshStateDiffersFromOneWithAnyFieldChanged) {
    EXPECT_EQ(UserAccountState(), UserAccountState());
    // Each entry alters one thing. The avatar entry stores an empty byte string, which must still
    // differ from having no avatar.
    const std::vector<std::function<void(UserAccountState&)>> changes = {
        [](UserAccountState& s) { s.phase = AccountPhase::restoring; },
        [](UserAccountState& s) { s.email = "a@example.com"; },
        [](UserAccountState& s) { s.flow = EmailFlow{"f", platform::SwiftDate{1}, platform::SwiftDate{0}}; },
        [](UserAccountState& s) { s.setProfile(adaProfile()); },
        [](UserAccountState& s) { s.profileDetails = UserProfileDetails{adaProfile(), "QV-ABCD-EFGH", {}}; },
        [](UserAccountState& s) { s.profileAvatarData = platform::Bytes{}; },
        [](UserAccountState& s) { s.social.blocked.push_back({"qv_0123456789abcdef0123456789abcdef", "B"}); },
        [](UserAccountState& s) { s.error = AccountErrorCase::busy; },
        [](UserAccountState& s) { s.operationError = AccountErrorCase::conflict; },
        [](UserAccountState& s) { s.profileBusy = true; },
        [](UserAccountState& s) { s.socialBusy = true; },
        [](UserAccountState& s) { s.revocationPending = true; },
        [](UserAccountState& s) { s.loginCleanupPending = true; },
        [](UserAccountState& s) { s.storageFailure = true; },
        [](UserAccountState& s) { s.sessionValidationRequired = true; },
        [](UserAccountState& s) { s.localLogoutUnconfirmed = true; },
    };
    for (std::size_t index = 0; index < changes.size(); ++index) {
        // A new state for each change, so that an earlier change cannot hide one that the
        // comparison misses.
        UserAccountState changed;
        changes[index](changed);
        EXPECT_NE(changed, UserAccountState()) << "change " << index;
    }
}

TEST(UserAccountStateTests, DetailsAndAvatarNeverOutliveTheirProfile) {
    // Setting an equal profile again is no change, so details and avatar stay.
    auto same = withDetails();
    same.setProfile(adaProfile());
    EXPECT_TRUE(same.profileDetails);
    EXPECT_TRUE(same.profileAvatarData);

    auto newRevision = withDetails();
    // Only the revision moves from 1 to 2, and that is enough to drop both.
    newRevision.setProfile(adaProfile(2));
    EXPECT_FALSE(newRevision.profileDetails);
    EXPECT_FALSE(newRevision.profileAvatarData);

    auto changedInPlace = withDetails();
    // An edit in place follows the same rule as setProfile, even though the revision stays 1.
    changedInPlace.modifyProfile([](UserProfile& profile) { profile.displayName = "Ada L."; });
    EXPECT_FALSE(changedInPlace.profileDetails);

    auto signedOut = withDetails();
    signedOut.setProfile(std::nullopt);
    EXPECT_FALSE(signedOut.profileDetails);
    EXPECT_FALSE(signedOut.profileAvatarData);

    // An avatar that was there before any profile does not pass to the profile that arrives.
    UserAccountState withoutDetails;
    withoutDetails.profileAvatarData = platform::Bytes{1};
    withoutDetails.setProfile(adaProfile());
    EXPECT_FALSE(withoutDetails.profileAvatarData);

    UserAccountState nothing;
    nothing.profileAvatarData = platform::Bytes{1};
    nothing.setProfile(std::nullopt); // none over none changes nothing
    EXPECT_TRUE(nothing.profileAvatarData);
}

// A code comes out only if the phase is awaitingCode, a flow exists, now is before its expiry and
// the trimmed text is eight digits.
TEST(UserAccountStateTests, VerificationCodeOnlyWhileAwaitingALiveFlow) {
    UserAccountState state;
    state.phase = AccountPhase::awaitingCode;
    // The first date is the expiry: 99.999 is still in time and 100 is too late. The second date,
    // 40, does not block a code at 99.999.
    state.flow = EmailFlow{"flow", platform::SwiftDate{100}, platform::SwiftDate{40}};
    const platform::SwiftDate before{99.999};
    // The code gives out its text only through withValue; "none" stands for an empty result and
    // cannot be mistaken for digits.
    const auto digits = [](const std::optional<VerificationCode>& code) {
        return code ? code->withValue([](std::string_view text) { return std::string(text); }) : std::string("none");
    };
    EXPECT_EQ(digits(state.verificationCode("12345678", before)), "12345678");
    EXPECT_EQ(digits(state.verificationCode("  12345678  ", before)), "12345678");
    EXPECT_EQ(digits(state.verificationCode("12345678\n", before)), "12345678");
    // Trimming also covers spaces outside ASCII. The literal is split because a hex escape takes
    // in all hex digits that follow it, so the code's digits would become part of the escape.
    EXPECT_EQ(digits(state.verificationCode("\xc2\xa0" "12345678\xe3\x80\x80", before)), "12345678");
    // Only the ends are trimmed; a space between the digits is refused, not removed.
    EXPECT_EQ(digits(state.verificationCode("1234 5678", before)), "none");
    EXPECT_EQ(digits(state.verificationCode("   ", before)), "none");
    EXPECT_EQ(digits(state.verificationCode("1234567", before)), "none");
    EXPECT_EQ(digits(state.verificationCode("12345678", platform::SwiftDate{100})), "none"); // expired at that moment
    // Flow, time and text stay good here, so the phase alone decides.
    for (const auto phase : {AccountPhase::signedOut, AccountPhase::starting, AccountPhase::startUnconfirmed,
                             AccountPhase::verifying, AccountPhase::verificationUnconfirmed, AccountPhase::restoring,
                             AccountPhase::signedIn}) {
        auto other = state;
        other.phase = phase;
        EXPECT_EQ(digits(other.verificationCode("12345678", before)), "none");
    }
    auto withoutFlow = state;
    withoutFlow.flow.reset();
    EXPECT_EQ(digits(withoutFlow.verificationCode("12345678", before)), "none");
}

TEST(UserAccountStateTests, AuthoritiesDifferInAnyField) {
    const auto controller = platform::Uuid::random();
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_NE((ProfileEditAuthority{"user", controller, 1}), (ProfileEditAuthority{"user", controller, 2}));
    const SharingAuthority sharing{"user", "device", controller, 1, 1, platform::SwiftDate{5}, std::chrono::seconds(5)};
    auto later = sharing;
    // One nanosecond is enough, so the deadline is compared at full precision.
    later.continuousDeadline += std::chrono::nanoseconds(1);
    EXPECT_NE(sharing, later);
    EXPECT_EQ((ProfileSaveResult{ProfileSaveResult::Rejected{AccountErrorCase::busy}}),
              (ProfileSaveResult{ProfileSaveResult::Rejected{AccountErrorCase::busy}}));
    // The same error under Rejected and under Unknown gives different results: which kind of
    // outcome it is counts, not just the error inside.
    EXPECT_NE((ProfileSaveResult{ProfileSaveResult::Rejected{AccountErrorCase::busy}}),
              (ProfileSaveResult{ProfileSaveResult::Unknown{AccountErrorCase::busy}}));
}

} // namespace
} // namespace tessory::useraccounts
