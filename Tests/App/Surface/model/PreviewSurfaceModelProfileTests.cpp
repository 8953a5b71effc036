// The user's own profile in the panel model: opening from another page,
// resuming without a new entry, claiming an entry once, closing, leaving the
// home page, the sign-out authority, the user card without a session, and
// an avatar dropped while signed in.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

const ProfileEditAuthority kAuthority{"user-1", "controller-1", 4};

class PreviewSurfaceModelProfileTests : public ::testing::Test {
protected:
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    int holds = 0;

    void SetUp() override {
        model.onWorkspaceProfileHoverExitHold = [this] { ++holds; };
    }
};

TEST_F(PreviewSurfaceModelProfileTests, OpeningMovesHomeAndResumingKeepsTheEntry) {
    model.setProductPage("files");
    ASSERT_EQ(model.productPage(), "files");
    const auto revision = model.productContentRevision();
    EXPECT_TRUE(model.openWorkspaceUserProfile(WorkspaceProfileEntry::edit(kAuthority)));
    EXPECT_EQ(model.productPage(), "home");
    EXPECT_TRUE(model.workspaceUserProfilePresented());
    EXPECT_EQ(model.workspaceProfileEntry(), WorkspaceProfileEntry::edit(kAuthority));
    EXPECT_GT(model.productContentRevision(), revision);
    EXPECT_EQ(holds, 1);
    const auto entryID = model.workspaceProfileEntryID();
    EXPECT_FALSE(entryID.empty());

    EXPECT_TRUE(model.openWorkspaceUserProfile(WorkspaceProfileEntry::account())) << "resumed";
    EXPECT_EQ(model.workspaceProfileEntry(), WorkspaceProfileEntry::edit(kAuthority)) << "the earlier entry stays";
    EXPECT_EQ(model.workspaceProfileEntryID(), entryID);
    EXPECT_EQ(holds, 1);

    EXPECT_FALSE(model.claimWorkspaceProfileEntry("another-view"));
    EXPECT_TRUE(model.claimWorkspaceProfileEntry(entryID));
    EXPECT_EQ(model.workspaceProfileEntry(), WorkspaceProfileEntry::profile());
    EXPECT_FALSE(model.claimWorkspaceProfileEntry(entryID)) << "an entry is handed over once";
}

TEST_F(PreviewSurfaceModelProfileTests, OpeningIsRefusedWhileTheWorkspaceHoldsTheUser) {
    const struct {
        const char* name;
        std::function<void(PreviewSurfaceModel&)> apply;
    } holdsOpen[] = {
        {"arrangement", [](auto& m) { m.updateWorkspaceFacts([](auto& f) { f.arrangementUnlocked = true; }); }},
        {"quit confirmation",
         [](auto& m) {
             UserQuitConfirmation confirming;
             confirming.request();
             m.setUserQuitConfirmation(confirming);
         }},
        {"update installing", [](auto& m) { m.setUpdateInstallationLocked(true); }},
        {"user module disabled",
         [](auto& m) { m.updateWorkspaceFacts([](auto& f) { f.enabledModules.erase(WorkspaceModule::user); }); }},
    };
    for (const auto& entry : holdsOpen) {
        PreviewSurfaceModel fresh{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
        entry.apply(fresh);
        EXPECT_FALSE(fresh.openWorkspaceUserProfile(WorkspaceProfileEntry::profile())) << entry.name;
        EXPECT_FALSE(fresh.workspaceUserProfilePresented()) << entry.name;
        EXPECT_TRUE(fresh.workspaceProfileEntryID().empty()) << entry.name;
    }
}

TEST_F(PreviewSurfaceModelProfileTests, ClosingAndLeavingHomeEndTheProfileAndItsSignOut) {
    ASSERT_TRUE(model.openWorkspaceUserProfile(WorkspaceProfileEntry::chooseAvatar(kAuthority)));
    model.setWorkspaceUserSignOutAuthority(kAuthority);
    const auto revision = model.productContentRevision();
    model.setWorkspaceUserSignOutAuthority(kAuthority);
    EXPECT_EQ(model.productContentRevision(), revision) << "an equal authority changes nothing";
    auto next = kAuthority;
    ++next.generation;
    model.setWorkspaceUserSignOutAuthority(next);
    EXPECT_EQ(model.productContentRevision(), revision + 1);

    EXPECT_TRUE(model.closeWorkspaceUserProfile());
    EXPECT_FALSE(model.workspaceUserProfilePresented());
    EXPECT_EQ(model.workspaceProfileEntry(), WorkspaceProfileEntry::profile());
    EXPECT_FALSE(model.workspaceUserSignOutAuthority());
    EXPECT_FALSE(model.closeWorkspaceUserProfile()) << "already closed";

    ASSERT_TRUE(model.openWorkspaceUserProfile(WorkspaceProfileEntry::profile()));
    model.setProductPage("settings");
    EXPECT_EQ(model.productPage(), "settings");
    EXPECT_FALSE(model.workspaceUserProfilePresented()) << "the profile lives on the home page";
}

TEST_F(PreviewSurfaceModelProfileTests, WithoutASessionNoAvatarIsTakenAndTheCardShowsAGuest) {
    EXPECT_FALSE(model.workspaceAvatarDrop({"/home/u/me.png"}));
    EXPECT_FALSE(model.receiveWorkspaceAvatarDrop({"/home/u/me.png", kAuthority}));
    EXPECT_FALSE(model.workspaceUserProfilePresented());
    const auto presentation = model.workspaceUserPresentation();
    EXPECT_TRUE(presentation.isGuest);
    EXPECT_FALSE(presentation.isAuthenticated);
    EXPECT_FALSE(presentation.showsAvatar);
}

TEST_F(PreviewSurfaceModelProfileTests, ADroppedImageOpensTheProfileOnlyUnderTheCurrentIdleEditor) {
    UserAccountStateFacts signedIn{.phase = UserAccountPhase::signedIn,
                                   .profile = UserProfileFacts{.userID = "user-1", .displayName = "Ada"},
                                   .present = true,
                                   .editAuthority = kAuthority,
                                   .profileEditorViewingIdle = false};
    model.setUserAccountState(signedIn);
    EXPECT_FALSE(model.workspaceAvatarDrop({"/home/u/me.png"})) << "the editor holds a change or is busy";

    signedIn.profileEditorViewingIdle = true;
    model.setUserAccountState(signedIn);
    const auto drop = model.workspaceAvatarDrop({"/home/u/me.png"});
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->authority, kAuthority);
    auto stale = *drop;
    ++stale.authority.generation;
    EXPECT_FALSE(model.receiveWorkspaceAvatarDrop(stale)) << "another session's drop";
    ASSERT_TRUE(model.receiveWorkspaceAvatarDrop(*drop));
    EXPECT_TRUE(model.workspaceUserProfilePresented());
    EXPECT_EQ(model.workspaceProfileEntry(), WorkspaceProfileEntry::droppedAvatar(*drop));
}

// A dropped avatar waits until a modal sized by its content (the first-launch
// question) has gone; and while the own sign-in waits for its code on the
// open profile, whose fields count as an open text entry, the profile still
// counts as one the user may open.
TEST_F(PreviewSurfaceModelProfileTests, ADropWaitsForAModalAndASignInWaitingForItsCodeKeepsTheProfileOpenable) {
    UserAccountStateFacts signedIn{.phase = UserAccountPhase::signedIn,
                                   .profile = UserProfileFacts{.userID = "user-1", .displayName = "Ada"},
                                   .present = true,
                                   .editAuthority = kAuthority,
                                   .profileEditorViewingIdle = true};
    model.setUserAccountState(signedIn);
    ASSERT_TRUE(model.workspaceAvatarDrop({"/home/u/me.png"}));
    bool firstChoice = true;
    model.naturalModalSource = [&] {
        PreviewSurfaceModel::NaturalModalFacts facts;
        facts.offersFirstChoice = firstChoice;
        return facts;
    };
    ASSERT_TRUE(model.hasNaturalModal());
    EXPECT_FALSE(model.workspaceAvatarDrop({"/home/u/me.png"})) << "not under the first-launch question";
    firstChoice = false;
    EXPECT_TRUE(model.workspaceAvatarDrop({"/home/u/me.png"}));

    model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                boundary::SurfaceMotionPreference::standard, model.presentation());
    ASSERT_TRUE(model.openWorkspaceUserProfile(WorkspaceProfileEntry::profile()));
    const struct {
        const char* name;
        UserAccountPhase phase;
        bool openable;
    } rows[] = {
        {"waiting for the code", UserAccountPhase::awaitingCode, true},
        {"checking the code", UserAccountPhase::verifying, true},
        {"signed out", UserAccountPhase::signedOut, false},
        {"signed in", UserAccountPhase::signedIn, false},
    };
    for (const auto& row : rows) {
        UserAccountStateFacts state{.phase = row.phase, .present = true};
        model.setUserAccountState(state);
        ASSERT_TRUE(WorkspaceProfileRules::surfaceTextEntryExceptAccountAddChoice(model.workspaceProfileFacts(), true))
            << row.name;
        EXPECT_EQ(model.canOpenWorkspaceUserProfile(), row.openable) << row.name;
    }
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// Switching modules off takes what they showed with them: the user module
// the open profile, the music module the strip's title, the notes module an
// overview being read. A selection that keeps them touches none of it.
TEST(PreviewSurfaceModelModuleSelectionTests, WhatASwitchedOffModuleShowedGoesWithIt) {
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    int notesCancelled = 0;
    model.presentationHooks().cancelNotesOverviewRead = [&] { ++notesCancelled; };
    const std::set<WorkspaceModule> all{WorkspaceModule::user,  WorkspaceModule::music, WorkspaceModule::weather,
                                        WorkspaceModule::notes, WorkspaceModule::apps,  WorkspaceModule::files,
                                        WorkspaceModule::clipboard, WorkspaceModule::plugins};
    model.applyWorkspaceModuleSelection(all);
    ASSERT_TRUE(model.openWorkspaceUserProfile(WorkspaceProfileEntry::profile()));
    model.setObservedMusicTitle("Song");

    model.applyWorkspaceModuleSelection(all);
    EXPECT_TRUE(model.workspaceUserProfilePresented()) << "every module kept";
    EXPECT_EQ(model.observedMusicTitle(), std::optional<std::string>("Song"));
    EXPECT_EQ(notesCancelled, 0);

    auto withoutUser = all;
    withoutUser.erase(WorkspaceModule::user);
    model.applyWorkspaceModuleSelection(withoutUser);
    EXPECT_FALSE(model.workspaceUserProfilePresented()) << "the user module off closes the profile";
    EXPECT_EQ(model.observedMusicTitle(), std::optional<std::string>("Song"));

    auto withoutMusicAndNotes = all;
    withoutMusicAndNotes.erase(WorkspaceModule::music);
    withoutMusicAndNotes.erase(WorkspaceModule::notes);
    model.applyWorkspaceModuleSelection(withoutMusicAndNotes);
    EXPECT_FALSE(model.observedMusicTitle()) << "the music module off clears the strip's title";
    EXPECT_EQ(notesCancelled, 1) << "the notes module off stops an overview read";
    EXPECT_EQ(model.workspaceFacts().enabledModules, withoutMusicAndNotes);
}

} // namespace
} // namespace tessory::app
