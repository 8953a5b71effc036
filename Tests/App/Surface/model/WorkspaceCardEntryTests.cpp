// The home's business card opens the profile through the panel: each entry it
// asks for becomes the panel model's entry, and the form the profile shows
// opens that entry only under the session it was asked under.

#include "Surface/model/WorkspaceCardEntry.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using CardEntryKind = profileviews::ProfileEntry::Kind;

// The session both tests start from. The hex letters in the identifier are upper case on purpose
// of the comparison: the panel holds the same identifier as lower-case text, so a conversion that
// kept the case would not match. The parse result is dereferenced unchecked, so the literal must
// stay a valid UUID.
const useraccounts::ProfileEditAuthority kCardEntrySession{"user-1", *platform::Uuid::parse("0A1B2C3D-0000-4000-8000-00000000AB12"), 4};

// Builds the panel's own authority type from the account one: user and generation carry over, and
// the controller's UUID becomes lower-case text. Expected entries are made with it, so they match
// only if the code under test writes the identifier the same way.
ProfileEditAuthority cardEntryPanelAuthority(const useraccounts::ProfileEditAuthority& authority) {
    return {authority.actorUserID, authority.controllerID.lowercaseString(), authority.generation};
}

TEST(WorkspaceCardEntryTests, EachEntryTheCardAsksForBecomesThePanelsEntry) {
    const auto panelSession = cardEntryPanelAuthority(kCardEntrySession);
    const struct {
        const char* name;
        // The last field carries the dropped image's URL and stays empty for the other kinds. A
        // local URL is decoded into a plain path: "me%20too.png" is expected as "me too.png".
        profileviews::ProfileEntry asked;
        // Empty means the request yields no panel entry: an edit, chooser or drop without a
        // session, or a drop whose URL is remote or empty. The account view and plain profile
        // carry no session and still succeed.
        std::optional<WorkspaceProfileEntry> expected;
    } cases[] = {
        {"an edit", {CardEntryKind::edit, kCardEntrySession, {}}, WorkspaceProfileEntry::edit(panelSession)},
        {"the avatar chooser", {CardEntryKind::chooseAvatar, kCardEntrySession, {}}, WorkspaceProfileEntry::chooseAvatar(panelSession)},
        {"the account view", {CardEntryKind::account, std::nullopt, {}}, WorkspaceProfileEntry::account()},
        {"the plain profile", {CardEntryKind::profile, std::nullopt, {}}, WorkspaceProfileEntry::profile()},
        {"a dropped local image", {CardEntryKind::droppedAvatar, kCardEntrySession, "file:///home/ada/Pictures/me%20too.png"},
         WorkspaceProfileEntry::droppedAvatar({"/home/ada/Pictures/me too.png", panelSession})},
        {"an edit without a session", {CardEntryKind::edit, std::nullopt, {}}, std::nullopt},
        {"the chooser without a session", {CardEntryKind::chooseAvatar, std::nullopt, {}}, std::nullopt},
        {"a dropped image without a session", {CardEntryKind::droppedAvatar, std::nullopt, "file:///tmp/a.png"}, std::nullopt},
        {"a dropped remote image", {CardEntryKind::droppedAvatar, kCardEntrySession, "https://example.com/a.png"}, std::nullopt},
        {"a dropped nothing", {CardEntryKind::droppedAvatar, kCardEntrySession, ""}, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(WorkspaceCardEntry::fromCard(each.asked), each.expected);
    }
}

TEST(WorkspaceCardEntryTests, TheFormOpensTheEntryOnlyUnderTheSessionItWasAskedUnder) {
    const auto panelSession = cardEntryPanelAuthority(kCardEntrySession);
    // Each variant is a fresh copy that differs from the asking session in one field, here
    // generation 5 against 4, so a refused row points to that field alone.
    auto nextGeneration = kCardEntrySession;
    nextGeneration.generation = 5;
    auto otherUser = kCardEntrySession;
    otherUser.actorUserID = "user-2";
    const struct {
        const char* name;
        WorkspaceProfileEntry entry;
        // The session in force when the form opens; empty stands for signed out.
        std::optional<useraccounts::ProfileEditAuthority> current;
        std::optional<profileviews::ProfileEntry> expected;
    } cases[] = {
        {"the plain profile shows the card", WorkspaceProfileEntry::profile(), kCardEntrySession, std::nullopt},
        {"the account view needs no session of its own", WorkspaceProfileEntry::account(), std::nullopt,
         profileviews::ProfileEntry{CardEntryKind::account, std::nullopt, {}}},
        {"an edit of this session", WorkspaceProfileEntry::edit(panelSession), kCardEntrySession,
         profileviews::ProfileEntry{CardEntryKind::edit, kCardEntrySession, {}}},
        {"the chooser of this session", WorkspaceProfileEntry::chooseAvatar(panelSession), kCardEntrySession,
         profileviews::ProfileEntry{CardEntryKind::chooseAvatar, kCardEntrySession, {}}},
        {"a dropped image of this session", WorkspaceProfileEntry::droppedAvatar({"/home/ada/me too.png", panelSession}),
         kCardEntrySession, profileviews::ProfileEntry{CardEntryKind::droppedAvatar, kCardEntrySession, "file:///home/ada/me too.png"}},
        {"an edit asked before a new generation", WorkspaceProfileEntry::edit(panelSession), nextGeneration, std::nullopt},
        {"an edit asked for another user", WorkspaceProfileEntry::edit(panelSession), otherUser, std::nullopt},
        {"an edit after the sign-out", WorkspaceProfileEntry::edit(panelSession), std::nullopt, std::nullopt},
        {"a drop of another session", WorkspaceProfileEntry::droppedAvatar({"/tmp/a.png", panelSession}), nextGeneration,
         std::nullopt},
    };
    for (const auto& each : cases) {
        // Names the row in a failure; the expectation below does not stop the loop, so the later
        // rows still run.
        SCOPED_TRACE(each.name);
        EXPECT_EQ(WorkspaceCardEntry::forForm(each.entry, each.current), each.expected);
    }
}

} // namespace
} // namespace tessory::app
