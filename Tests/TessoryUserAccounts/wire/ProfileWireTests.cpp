/*
 * Checks the text rules for friend codes and invite targets, and the fixed names and labels of
 * service errors. The code tests run tables of input and expected text through outcome, which
 * turns a refusal into a word, so accepted and refused inputs can share one table. friendCode
 * takes only the finished form, while inviteTarget accepts looser typing and brings it to that
 * form.
 */
#include "TessoryUserAccounts/wire/ProfileWire.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"
#include "TessoryUserAccounts/session/SharingServiceFailure.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tessory::useraccounts {
namespace {

using tessory::testing::errorOf;

// Only an invalidInput error counts as "refused"; another ProfileServiceError gives a text no case
// expects, and an exception of a different type leaves the function and fails the test.
std::string outcome(std::string (*operation)(std::string_view), std::string_view text) {
    try {
        return operation(text);
    } catch (const ProfileServiceError& error) {
        return error.errorCase() == ProfileServiceErrorCase::invalidInput ? "refused" : "other error";
    }
}

// Nothing is repaired here: lower case, a leading space or a wrong separator is refused, and an
// accepted code comes back unchanged.
TEST(ProfileWireTests, FriendCodesAreCanonicalAndCaseSensitive) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"QV-0000-ZZZZ", "QV-0000-ZZZZ"},
        {"QV-7K3M-9PQR", "QV-7K3M-9PQR"},
        {"qv-abcd-efgh", "refused"},
        {"QV-ABCD-EFG", "refused"},
        {"QV-ABCD-EFGI", "refused"}, // I, L, O and U are not code characters
        {"QV-ABCD-EFGL", "refused"},
        {"QV-ABCD-EFGO", "refused"},
        {"QV-ABCD-EFGU", "refused"},
        {" QV-ABCD-EFGH", "refused"},
        {"QVXABCD-EFGH", "refused"},
        {"", "refused"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(ProfileWire::friendCode, text), expected) << text;
    // Display drops the prefix and both hyphens. It takes only the full form, so its own output is
    // refused as input.
    EXPECT_EQ(outcome(ProfileWire::displayFriendCode, "QV-7K3M-9PQR"), "7K3M9PQR");
    EXPECT_EQ(outcome(ProfileWire::displayFriendCode, "7K3M9PQR"), "refused");
    EXPECT_EQ(ProfileWire::contract, "QV_USER_PROFILE_V1");
}

TEST(ProfileWireTests, InviteTargetsBecomeTheOneFormTheServiceTakes) {
    const std::string publicID = "qv_0123456789abcdef0123456789abcdef";
    // Length decides whether a leading QV is a prefix: qvabcdefgh has ten characters and loses it,
    // QVABCDEF has eight and keeps it. Hyphens are accepted only together with the prefix. Friend
    // codes are raised to upper case, but a public identifier must already be in lower case; of it
    // only the surrounding space is removed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abcdefgh", "QV-ABCD-EFGH"},
        {"qvabcdefgh", "QV-ABCD-EFGH"},
        {"QV-ABCD-EFGH", "QV-ABCD-EFGH"},
        {"qv-abcd-efgh", "QV-ABCD-EFGH"},
        {"QVABCDEF", "QV-QVAB-CDEF"}, // eight characters: Q and V are code characters
        // The friends page's own examples: a copied personal ID, with or without its prefix.
        {"abcd2345", "QV-ABCD-2345"},
        {"qvABCD2345", "QV-ABCD-2345"},
        {"  QV-abcd-2345  ", "QV-ABCD-2345"},
        {"qv_0123456789ABCDEF0123456789ABCDEF", "refused"}, // upper-case digits after the prefix
        {"ABCD-2345", "refused"},
        {"  " + publicID + "\n", publicID},
        {"QV_0123456789ABCDEF0123456789ABCDEF", "refused"}, // an upper-case public identifier
        {"ABCD-EFGH", "refused"},
        {"abcdefgi", "refused"},
        {"\xef\xbc\xa1" "bcdefgh", "refused"}, // a full-width letter
        {"", "refused"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(ProfileWire::inviteTarget, text), expected) << text;
}

TEST(ProfileWireTests, ServiceErrorsAreTheirNamesAndFailuresPrintNothingElse) {
    // The raw text must match the enumerator's name exactly, including the case of its first
    // letter.
    EXPECT_EQ(platform::fromRaw<ProfileServiceErrorCase>("deliveryUnconfirmed"),
              ProfileServiceErrorCase::deliveryUnconfirmed);
    EXPECT_EQ(platform::fromRaw<ProfileServiceErrorCase>("DeliveryUnconfirmed"), std::nullopt);
    // Adding or removing an error case has to be matched here.
    EXPECT_EQ(platform::allCases<ProfileServiceErrorCase>().size(), 14u);
    // Three different dates, so a mixed-up field would show in the comparison at the end.
    const SessionActivity activity{platform::SwiftDate{3}, platform::SwiftDate{2}, platform::SwiftDate{1}};
    const ProfileServiceFailure profile(ProfileServiceErrorCase::conflict, activity, 30);
    std::ostringstream printed;
    printed << profile;
    EXPECT_EQ(printed.str(), "<profile-service-failure>");
    EXPECT_STREQ(profile.what(), "<profile-service-failure>");
    EXPECT_EQ(profile.retryAfterSeconds(), 30);
    // The variable has the same name as the namespace. That works because a name before :: is
    // looked up only among namespaces, types and templates.
    const SharingServiceFailure sharing(sharing::SharingServiceErrorCase::rateLimited, activity);
    EXPECT_STREQ(sharing.what(), "<sharing-service-failure>");
    EXPECT_EQ(sharing.activity(), activity);
}

} // namespace
} // namespace tessory::useraccounts
