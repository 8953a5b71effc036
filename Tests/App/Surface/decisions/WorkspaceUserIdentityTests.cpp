// The workspace user: identity from the account state, first match winning,
// and what the user card shows for each identity.

#include "Surface/decisions/WorkspaceUserIdentity.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Kind = Dev2UserIdentity::Kind;
using Phase = UserAccountPhase;
using product::ProductLanguage;

// The id that decides signed in or out comes first and the displayed name last, so a case spells
// out only what it varies. Changing the public ID means passing the own name too, as the blank-ID
// check below does.
UserProfileFacts profile(std::string userID, std::string own = "Mia", std::string publicID = "TS-42") {
    return {std::move(userID), std::move(publicID), "Mia", "mia@example.invalid", 3, std::move(own)};
}

// Signing in takes both the signedIn phase and a profile with a non-empty user id: awaitingCode
// with profile "u1" still gives signedOut, and so does signedIn with profile "".
TEST(WorkspaceUserIdentityTests, IdentityFromTheAccountState) {
    const struct {
        const char* name;
        // The flags after the profile are positional: storage failure, validation required, logout
        // unconfirmed. Each overrides the phase, so restoring with the second flag set gives
        // requiresValidation, not restoring.
        UserAccountStateFacts state;
        Kind expected;
    } cases[] = {
        {"signed in with a profile", {Phase::signedIn, profile("u1")}, Kind::signedIn},
        {"signed in without a user id", {Phase::signedIn, profile("")}, Kind::signedOut},
        {"signed in without a profile", {Phase::signedIn, std::nullopt}, Kind::signedOut},
        {"storage failure wins", {Phase::signedIn, profile("u1"), true}, Kind::requiresValidation},
        {"validation required", {Phase::restoring, std::nullopt, false, true}, Kind::requiresValidation},
        {"logout unconfirmed", {Phase::signedOut, std::nullopt, false, false, true}, Kind::requiresValidation},
        {"restoring", {Phase::restoring, std::nullopt}, Kind::restoring},
        {"waiting for the code", {Phase::awaitingCode, profile("u1")}, Kind::signedOut},
        {"verifying", {Phase::verifying, std::nullopt}, Kind::signedOut},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Dev2UserIdentity::from(entry.state).kind, entry.expected) << entry.name;
    }
    // The personal ID is the profile's public ID, not the user id "u1" that decides the kind.
    EXPECT_EQ(Dev2UserIdentity::from({Phase::signedIn, profile("u1")}).personalID(), "TS-42");
    // A public ID of only whitespace counts as none, though the identity is still built from a
    // signed-in state.
    EXPECT_EQ(Dev2UserIdentity::from({Phase::signedIn, profile("u1", "Mia", " \n")}).personalID(), std::nullopt);
    // A profile already present while restoring does not expose its ID.
    EXPECT_EQ(Dev2UserIdentity::from({Phase::restoring, profile("u1")}).personalID(), std::nullopt);
    // Blanks around an identifier are kept as stored.
    EXPECT_EQ(Dev2UserIdentity::from({Phase::signedIn, profile("u1", "Mia", " TS-42\t")}).personalID(), " TS-42\t");
}

TEST(WorkspaceUserIdentityTests, PresentationOfEachIdentity) {
    // Built directly rather than through from(), so these cases depend on the presentation alone.
    const Dev2UserIdentity signedIn{Kind::signedIn, profile("u1", "  Mia ")};
    const Dev2UserIdentity blankName{Kind::signedIn, profile("u1", " \t")};
    const struct {
        const char* name;
        Dev2UserIdentity identity;
        // This flag can only take away: it turns a signedIn identity into one that needs checking,
        // but passing true leaves the other kinds as they are.
        bool authenticated;
        ProductLanguage language;
        // With the blank name " \t" the first text falls back to the product title, while the
        // third still carries the name unchanged.
        Dev2UserPresentation expected;
    } cases[] = {
        {"authenticated keeps the name's spaces",
         signedIn,
         true,
         ProductLanguage::simplifiedChinese,
         {"  Mia ", "已登录", "  Mia ", false, true, true}},
        {"not authenticated",
         signedIn,
         false,
         ProductLanguage::simplifiedChinese,
         {"我的 Tessory", "需要核验", "", false, false, false}},
        {"not authenticated in English",
         signedIn,
         false,
         ProductLanguage::english,
         {"My Tessory", "Check session", "", false, false, false}},
        {"blank own name",
         blankName,
         true,
         ProductLanguage::simplifiedChinese,
         {"我的 Tessory", "已登录", " \t", false, true, true}},
        {"signed out is a guest",
         {Kind::signedOut, std::nullopt},
         true,
         ProductLanguage::simplifiedChinese,
         {"我的 Tessory", "未登录", "", true, false, false}},
        {"restoring",
         {Kind::restoring, std::nullopt},
         true,
         ProductLanguage::simplifiedChinese,
         {"我的 Tessory", "恢复中", "", false, false, false}},
        {"requires validation",
         {Kind::requiresValidation, std::nullopt},
         true,
         ProductLanguage::simplifiedChinese,
         {"我的 Tessory", "需要核验", "", false, false, false}},
    };
    for (const auto& entry : cases) {
        // The third argument, whether an avatar is loaded, stays true for the whole table.
        EXPECT_EQ(Dev2UserPresentation::from(entry.identity, entry.authenticated, true, entry.language),
                  entry.expected)
            << entry.name;
    }
    // Identity and authentication match the table's first row, so only the avatar argument can
    // account for the difference.
    EXPECT_FALSE(Dev2UserPresentation::from(signedIn, true, false, ProductLanguage::english).showsAvatar)
        << "no avatar loaded, none shown";
}

} // namespace
} // namespace tessory::app
