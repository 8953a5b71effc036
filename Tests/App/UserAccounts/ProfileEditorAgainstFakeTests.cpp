// The profile editor end to end against the fake service over HTTPS: a
// rename; an e-mail change with a code to the old address and then one to
// the new; a change interrupted between its confirmation and its commit and
// reconciled at the next start; a refusal that names a wait. Each change's
// trace shows every step written to the pending vault before its command
// leaves, each write against the revision just read.

#include "ProfileEditorTestSupport.hpp"

#include "TestSupport/CanonicalAvatarPng.hpp"

namespace tessory::useraccounts::editortesting {
namespace {

class ProfileEditorAgainstFake : public ::testing::Test {
protected:
    void openEdit(ProfileDevice& device) {
        ASSERT_TRUE(device.editor().appear());
        device.editor().beginEdit();
        ASSERT_EQ(device.editor().state().mode, ProfileEditorMode::editing);
    }

    FakeAccountService fake;
};

TEST_F(ProfileEditorAgainstFake, RenamesWithEveryStepWrittenBeforeItIsSent) {
    ProfileDevice device(fake);
    device.start();
    device.signIn("ada@example.com");
    openEdit(device);
    UserProfileEditor& editor = device.editor();
    EXPECT_EQ(editor.displayName(), "ada"); // the service's name for a new account is the address's local part
    EXPECT_EQ(editor.email(), "ada@example.com");
    editor.setDisplayName("Ada Lovelace");
    editor.save();

    const auto state = editor.state();
    EXPECT_EQ(state.mode, ProfileEditorMode::viewing);
    EXPECT_EQ(state.notice, ProfileEditorNotice::saved);
    EXPECT_FALSE(state.hasPending);
    EXPECT_FALSE(state.error);
    EXPECT_EQ(fake.profileOf("ada@example.com")->displayName, "Ada Lovelace");
    EXPECT_EQ(device.controller().state().profile()->displayName, "Ada Lovelace");
    EXPECT_EQ(device.controller().state().profileDetails->profile.revision, fake.profileOf("ada@example.com")->revision);
    const auto stored = device.stored();
    EXPECT_FALSE(stored.record || stored.receipt);
    EXPECT_EQ(device.pending().writes(),
              (std::vector<std::string>{"vault:start", "POST /v1/profile/changes", "vault:staged", "vault:commit",
                                        "POST /v1/profile/changes/{flow}/commit", "vault:receipt", "vault:empty"}));
    EXPECT_TRUE(device.pending().staleWrites.empty());
}

// A picked PNG goes through the application's normaliser into the draft, is
// uploaded as pixels with the save, comes back as the service's avatar and is
// shown; a removal takes it away again.
TEST_F(ProfileEditorAgainstFake, AChosenPictureBecomesTheStoredAvatarAndARemovalTakesItAway) {
    ProfileDevice device(fake);
    device.start();
    device.signIn("ada@example.com");
    openEdit(device);
    UserProfileEditor& editor = device.editor();
    platform::Bytes rgba;
    for (std::uint8_t i = 0; i < 6 * 4; ++i) {
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 10), static_cast<std::uint8_t>(200 - i * 5), 90, 255});
    }
    const platform::Bytes picked = tessory::testing::canonicalAvatarPng(6, 4, rgba);
    editor.selectAvatar({1, 2, 3}, *editor.avatarSelectionID()); // not a picture
    EXPECT_EQ(editor.state().error, ProfileServiceErrorCase::invalidAvatar);
    editor.selectAvatar(picked, *editor.avatarSelectionID());
    const auto pixels = editor.avatarPixels();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width(), 6);
    EXPECT_EQ(pixels->height(), 4);
    EXPECT_FALSE(editor.state().error);
    editor.save();
    EXPECT_EQ(editor.state().notice, ProfileEditorNotice::saved);
    const auto stored = fake.profileOf("ada@example.com")->avatarPng;
    ASSERT_TRUE(stored);
    const auto expected = tessory::testing::canonicalAvatarPng(6, 4, pixels->rgba8());
    EXPECT_EQ(platform::toBytes(*stored), expected);
    ASSERT_TRUE(editor.appear());
    const auto account = device.controller().state();
    ASSERT_TRUE(account.profileDetails && account.profileDetails->avatar);
    EXPECT_EQ(account.profileAvatarData, expected);

    editor.beginEdit();
    editor.removeAvatar();
    editor.save();
    EXPECT_EQ(editor.state().notice, ProfileEditorNotice::saved);
    EXPECT_FALSE(fake.profileOf("ada@example.com")->avatarPng);
    EXPECT_FALSE(device.controller().state().profileAvatarData);
}

TEST_F(ProfileEditorAgainstFake, ChangesTheAddressWithACodeToTheOldAddressAndThenOneToTheNew) {
    struct Case {
        const char* name;
        bool endsSessions;
        ProfileEditorNotice notice;
        AccountPhase phase;
    };
    for (const Case& c : {Case{"kept session", false, ProfileEditorNotice::saved, AccountPhase::signedIn},
                          Case{"session ended", true, ProfileEditorNotice::savedNeedsLogin, AccountPhase::signedOut}}) {
        SCOPED_TRACE(c.name);
        FakeAccountService service({.emailChangeEndsSessions = c.endsSessions});
        ProfileDevice device(service);
        device.start();
        device.signIn("ada@example.com");
        ASSERT_TRUE(device.editor().appear());
        device.editor().beginEdit();
        UserProfileEditor& editor = device.editor();
        editor.setEmail("  ada.new@example.com ");
        editor.save();
        ASSERT_EQ(editor.state().mode, ProfileEditorMode::confirmCurrent);
        const std::string oldCode = codeFor(service, "ada@example.com");

        editor.confirmCurrent("1234567"); // not eight digits: nothing written, nothing sent
        EXPECT_EQ(editor.state().error, ProfileServiceErrorCase::invalidInput);
        editor.confirmCurrent(otherCode(oldCode));
        EXPECT_EQ(editor.state().error, ProfileServiceErrorCase::proofRefused);
        EXPECT_EQ(editor.state().mode, ProfileEditorMode::confirmCurrent);
        const auto refused = device.stored().record;
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->refusedActions.contains(ProfilePendingAction::currentConfirm));
        editor.confirmNew(oldCode); // not this mode's step: no effect
        EXPECT_EQ(editor.state().mode, ProfileEditorMode::confirmCurrent);

        editor.confirmCurrent(oldCode);
        ASSERT_EQ(editor.state().mode, ProfileEditorMode::sendNew);
        EXPECT_FALSE(editor.state().error);
        EXPECT_FALSE(service.latestCode("ada.new@example.com"));
        editor.sendNewCode();
        ASSERT_EQ(editor.state().mode, ProfileEditorMode::confirmNew);
        editor.confirmNew(codeFor(service, "ada.new@example.com"));

        const auto state = editor.state();
        EXPECT_EQ(state.mode, ProfileEditorMode::viewing);
        EXPECT_EQ(state.notice, c.notice);
        EXPECT_FALSE(state.hasPending);
        EXPECT_TRUE(service.profileOf("ada.new@example.com"));
        EXPECT_FALSE(service.profileOf("ada@example.com"));
        const auto account = device.controller().state();
        EXPECT_EQ(account.phase, c.phase);
        EXPECT_FALSE(account.error);
        if (c.endsSessions) {
            EXPECT_FALSE(device.controller().currentProfileEditAuthority());
        } else {
            EXPECT_EQ(account.profile()->email, "ada.new@example.com");
        }
        EXPECT_EQ(device.pending().writes(),
                  (std::vector<std::string>{"vault:start",
                                            "POST /v1/profile/changes",
                                            "vault:staged",
                                            "vault:currentConfirm",
                                            "POST /v1/profile/changes/{flow}/current/confirm",
                                            "vault:staged", // the refused code
                                            "vault:currentConfirm",
                                            "POST /v1/profile/changes/{flow}/current/confirm",
                                            "vault:staged",
                                            "vault:newSend",
                                            "POST /v1/profile/changes/{flow}/new/send",
                                            "vault:staged",
                                            "vault:newConfirm",
                                            "POST /v1/profile/changes/{flow}/new/confirm",
                                            "vault:staged",
                                            "vault:commit",
                                            "POST /v1/profile/changes/{flow}/commit",
                                            "vault:receipt",
                                            "vault:empty"}));
        EXPECT_TRUE(device.pending().staleWrites.empty());
    }
}

TEST_F(ProfileEditorAgainstFake, CancelsAnAddressChangeAtTheServiceAfterWritingTheCancelStep) {
    ProfileDevice device(fake);
    device.start();
    device.signIn("ada@example.com");
    openEdit(device);
    UserProfileEditor& editor = device.editor();
    editor.setEmail("ada.new@example.com");
    editor.save();
    editor.confirmCurrent(codeFor(fake, "ada@example.com"));
    ASSERT_EQ(editor.state().mode, ProfileEditorMode::sendNew);
    const auto before = device.pending().writes().size();
    editor.cancel();
    const auto state = editor.state();
    EXPECT_EQ(state.mode, ProfileEditorMode::viewing);
    EXPECT_EQ(state.notice, ProfileEditorNotice::cancelled);
    EXPECT_FALSE(state.hasPending);
    EXPECT_TRUE(fake.profileOf("ada@example.com"));
    EXPECT_FALSE(fake.profileOf("ada.new@example.com"));
    const auto trace = device.pending().writes();
    EXPECT_EQ(std::vector<std::string>(trace.begin() + static_cast<std::ptrdiff_t>(before), trace.end()),
              (std::vector<std::string>{"vault:cancel", "POST /v1/profile/changes/{flow}/cancel", "vault:receipt",
                                        "vault:empty"}));
    editor.cancel(); // nothing pending now: nothing sent
    EXPECT_EQ(device.pending().writes().size(), trace.size());
}

// The commit's answer is lost on the network, then the application quits.
// After the restart the change is foreign, shown as needing recovery, never
// continued step by step, and "check the last save" reconciles it with the
// one recovery command.
TEST_F(ProfileEditorAgainstFake, ACommitWhoseAnswerWasLostIsReconciledAtTheNextStart) {
    ProfileDevice device(fake);
    device.start();
    device.signIn("ada@example.com");
    openEdit(device);
    device.editor().setEmail("ada.new@example.com");
    device.editor().save();
    device.editor().confirmCurrent(codeFor(fake, "ada@example.com"));
    device.editor().sendNewCode();
    ASSERT_EQ(device.editor().state().mode, ProfileEditorMode::confirmNew);
    const auto flowID = device.stored().record->flowID;
    fake.failNext("/v1/profile/changes/" + flowID.lowercaseString() + "/commit",
                  tessory::testing::FakeAccountFault::loseReplyAfterCommit);
    device.editor().confirmNew(codeFor(fake, "ada.new@example.com"));
    EXPECT_EQ(device.editor().state().mode, ProfileEditorMode::confirmNew); // a failure keeps a confirmation step
    EXPECT_EQ(device.editor().state().error, ProfileServiceErrorCase::unknownCommit);
    ASSERT_TRUE(device.stored().record);
    EXPECT_EQ(device.stored().record->stage, ProfilePendingStage::commit);

    device.start(); // the next start, over the same stores
    UserProfileEditor& editor = device.editor();
    EXPECT_EQ(device.controller().state().phase, AccountPhase::signedIn);
    ASSERT_TRUE(editor.appear());
    EXPECT_EQ(editor.state().mode, ProfileEditorMode::recoveryRequired);
    EXPECT_TRUE(editor.state().hasPending);
    editor.confirmNew(codeFor(fake, "ada.new@example.com")); // not its mode: nothing
    EXPECT_EQ(editor.state().mode, ProfileEditorMode::recoveryRequired);
    const auto before = device.pending().writes().size();
    editor.checkPending();

    const auto state = editor.state();
    EXPECT_EQ(state.mode, ProfileEditorMode::viewing);
    EXPECT_EQ(state.notice, ProfileEditorNotice::saved);
    EXPECT_FALSE(state.hasPending);
    EXPECT_TRUE(fake.profileOf("ada.new@example.com"));
    const auto trace = device.pending().writes();
    EXPECT_EQ(std::vector<std::string>(trace.begin() + static_cast<std::ptrdiff_t>(before), trace.end()),
              (std::vector<std::string>{"POST /v1/profile/reconcile", "vault:receipt", "vault:empty"}));
    EXPECT_TRUE(device.pending().staleWrites.empty());
}

// The process is killed between the confirmation and the commit: after
// writing the commit step (the service never saw the commit), or once the
// commit is applied, before its receipt is written. The next start finds the
// record in the files and reconciles it with "check the last save".
TEST_F(ProfileEditorAgainstFake, AKillBetweenTheConfirmationAndTheCommitIsReconciledAfterTheRestart) {
    struct Case {
        const char* name;
        std::optional<std::string> killBefore;
        std::optional<std::string> killAfter;
        const char* email; // the account's address afterwards
        ProfileEditorNotice notice;
    };
    for (const Case& c : {Case{"after the commit step is written", std::nullopt, "commit", "ada@example.com",
                               ProfileEditorNotice::cancelled},
                          Case{"after the commit is applied", "receipt", std::nullopt, "ada.new@example.com",
                               ProfileEditorNotice::saved}}) {
        SCOPED_TRACE(c.name);
        FakeAccountService service;
        tessory::testing::TemporaryDirectory folder("tessory-profile-kill");
        ProfileDevice device(service, platform::SystemClock::shared(), folder.path());
        device.start();
        device.signIn("ada@example.com");
        ASSERT_TRUE(device.editor().appear());
        device.editor().beginEdit();
        device.editor().setEmail("ada.new@example.com");
        device.editor().save();
        device.editor().confirmCurrent(codeFor(service, "ada@example.com"));
        device.editor().sendNewCode();
        ASSERT_EQ(device.editor().state().mode, ProfileEditorMode::confirmNew);
        const std::string code = codeFor(service, "ada.new@example.com");
        ASSERT_TRUE(runUntilKilled(device, [&] { device.editor().confirmNew(code); }, c.killBefore, c.killAfter));

        device.start();
        UserProfileEditor& editor = device.editor();
        ASSERT_EQ(device.controller().state().phase, AccountPhase::signedIn);
        ASSERT_TRUE(editor.appear());
        EXPECT_EQ(editor.state().mode, ProfileEditorMode::recoveryRequired);
        ASSERT_TRUE(device.stored().record);
        EXPECT_EQ(device.stored().record->stage, ProfilePendingStage::commit);
        editor.checkPending();
        const auto state = editor.state();
        EXPECT_EQ(state.mode, ProfileEditorMode::viewing);
        EXPECT_EQ(state.notice, c.notice);
        EXPECT_FALSE(state.hasPending);
        EXPECT_FALSE(state.error);
        EXPECT_TRUE(service.profileOf(c.email));
        const auto stored = device.stored();
        EXPECT_FALSE(stored.record || stored.receipt);
    }
}

// The run stops at every durable write of an address change, before or after
// it, and the next start over the same stores brings the change to its end
// with one check: the vault empty, nothing pending, and the account's
// address as the notice says, never half a change.
TEST_F(ProfileEditorAgainstFake, AStopAtAnyWriteOfAChangeEndsInOneCheckAfterTheRestart) {
    const std::size_t writes = 11; // start, staged, and for each of the three steps its own and staged, commit, receipt, empty
    for (std::size_t ordinal = 1; ordinal <= writes; ++ordinal) {
        for (const bool after : {false, true}) {
            const std::string at = std::to_string(ordinal) + (after ? " after" : " before");
            SCOPED_TRACE(at);
            const std::string old = "ada+" + std::to_string(ordinal) + (after ? "a" : "b") + "@example.com";
            const std::string fresh = "new+" + std::to_string(ordinal) + (after ? "a" : "b") + "@example.com";
            ProfileDevice device(fake);
            device.start();
            device.signIn(old);
            openEdit(device);
            UserProfileEditor& editor = device.editor();
            editor.setEmail(fresh);
            device.pending().stopAt = std::pair{ordinal, after};
            editor.save();
            if (!device.pending().dead) editor.confirmCurrent(codeFor(fake, old));
            if (!device.pending().dead) editor.sendNewCode();
            if (!device.pending().dead) editor.confirmNew(codeFor(fake, fresh));
            ASSERT_TRUE(device.pending().dead) << "the change took fewer writes";
            device.pending().stopAt.reset();
            device.pending().dead = false;

            device.start();
            ASSERT_EQ(device.controller().state().phase, AccountPhase::signedIn);
            ASSERT_TRUE(device.editor().appear());
            device.editor().checkPending();
            const auto state = device.editor().state();
            EXPECT_EQ(state.mode, ProfileEditorMode::viewing);
            EXPECT_FALSE(state.hasPending);
            EXPECT_FALSE(state.error);
            const auto stored = device.stored();
            EXPECT_FALSE(stored.record || stored.receipt);
            const bool changed = fake.profileOf(fresh).has_value();
            EXPECT_NE(changed, fake.profileOf(old).has_value());
            if (ordinal == writes && after) {
                EXPECT_TRUE(changed); // it had ended: nothing left to report
                EXPECT_FALSE(state.notice);
            } else if (ordinal == 1 && !after) {
                EXPECT_FALSE(changed); // nothing was stored or sent
                EXPECT_FALSE(state.notice);
            } else if (state.notice == ProfileEditorNotice::saved) {
                EXPECT_TRUE(changed);
            } else {
                EXPECT_EQ(state.notice, ProfileEditorNotice::cancelled);
                EXPECT_FALSE(changed);
            }
        }
    }
}

TEST_F(ProfileEditorAgainstFake, ARefusalThatNamesAWaitBlocksWritesForThatLong) {
    platform::ManualClock clock(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
    ProfileDevice device(fake, clock);
    device.start();
    device.signIn("ada@example.com");
    openEdit(device);
    UserProfileEditor& editor = device.editor();
    editor.setDisplayName("Ada Lovelace");
    fake.refuseNextProfile("/v1/profile/changes", {.status = 429, .code = "PROFILE_LIMIT", .retryAfterSeconds = 30,
                                                   .retryAfterHeader = "30"});
    editor.save();
    auto state = editor.state();
    EXPECT_EQ(state.error, ProfileServiceErrorCase::rateLimited);
    EXPECT_EQ(state.retryAfterSeconds, 30);
    EXPECT_EQ(state.mode, ProfileEditorMode::unconfirmed); // not a definitive refusal: the record stays
    EXPECT_TRUE(state.hasPending);
    const auto startOperation = device.stored().record->startOperationID;

    const auto sent = fake.server().requests().size();
    clock.advance(std::chrono::seconds(29));
    editor.checkPending();
    editor.cancel();
    EXPECT_EQ(editor.state().error, ProfileServiceErrorCase::rateLimited);
    EXPECT_EQ(fake.server().requests().size(), sent); // nothing sent during the wait
    EXPECT_TRUE(device.stored().record);

    clock.advance(std::chrono::seconds(1));
    editor.checkPending(); // the start again, under its first identifier, then the commit
    state = editor.state();
    EXPECT_EQ(state.mode, ProfileEditorMode::viewing);
    EXPECT_EQ(state.notice, ProfileEditorNotice::saved);
    EXPECT_FALSE(state.retryAfterSeconds);
    EXPECT_EQ(fake.profileOf("ada@example.com")->displayName, "Ada Lovelace");
    const auto requests = fake.server().requests();
    const auto starts = std::count_if(requests.begin(), requests.end(), [&](const auto& request) {
        return request.method == "POST" && request.target == "/v1/profile/changes" &&
            request.body.find(startOperation.lowercaseString()) != std::string::npos;
    });
    EXPECT_EQ(starts, 2);
}

} // namespace
} // namespace tessory::useraccounts::editortesting
