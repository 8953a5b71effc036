// The profile editor over a scripted gateway and the real pending vault
// (memory store): tokens and identity, the failure mapping, the avatar
// draft's nonces, and the answers the service rarely gives (an answer that
// may not be published, an uncertain delivery, another flow, a definitive
// refusal of the start, a lost confirmation answer, a receipt whose local
// clean-up fails).

#include "UserAccountControllerTestSupport.hpp"

#include "UserAccounts/editor/UserProfileEditor.hpp"

#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"

#include <stdexcept>
#include <thread>

namespace tessory::useraccounts::controllertesting {
namespace {

using Mode = ProfileEditorMode;
using Cause = ProfileServiceErrorCase;

// Stands in for the controller. Commands are recorded before they are answered, so sent also
// counts the refused ones. Without a script it serves Details and refuses the rest as unavailable;
// recovery has no such default, so onRecover must be set before a test provokes one.
class ScriptedGateway final : public ProfileGateway {
public:
    ScriptedGateway() {
        account.phase = AccountPhase::signedIn;
        account.setProfile(profileOf());
    }

    ProfileEditAuthority authority{profileOf().userID, platform::Uuid::random(), 1};
    bool signedIn = true; // the authority is current and owned
    // A test replaces this while the authority stays the same, to play a new session instance for
    // an unchanged user.
    platform::Uuid instance = platform::Uuid::random();
    platform::Uuid device = platform::Uuid::random();
    UserAccountState account;
    std::function<ProfileGatewayResponse(const ProfileCommand&)> onCommand;
    std::function<ProfileRecoveryResult(const ProfileCommand&)> onRecover;
    bool failFinish = false;
    std::vector<ProfileCommand> sent;

    // Put together from the fields on each call, so a changed instance or authority is seen the
    // next time the editor resolves its binding.
    ProfileSessionBinding binding() const { return {authority, instance, device}; }

    UserAccountState state() const override { return account; }
    std::optional<ProfileEditAuthority> currentProfileEditAuthority() const override {
        return signedIn ? std::optional(authority) : std::nullopt;
    }
    bool isCurrent(const ProfileEditAuthority& a) const override { return signedIn && a == authority; }
    bool ownsProfileEdit(const ProfileEditAuthority& a) const override { return signedIn && a == authority; }
    ProfileSessionBinding resolveProfileBinding() override {
        if (!signedIn) throw ProfileServiceError(Cause::invalidBinding);
        return binding();
    }
    ProfileGatewayResponse performProfile(const ProfileCommand& command, const ProfileSessionBinding&) override {
        sent.push_back(command);
        if (onCommand) return onCommand(command);
        if (command.as<profilecommand::Details>()) {
            // The details are stored in the account before they are returned, so state() and the
            // answer agree for an editor that reads both.
            account.profileDetails = UserProfileDetails::make(profileOf(), "QV-ABCD-EFGH", std::nullopt);
            return {*account.profileDetails, true, std::nullopt};
        }
        throw ProfileServiceFailure(Cause::unavailable, std::nullopt, std::nullopt);
    }
    ProfileRecoveryResult recoverProfile(const ProfileCommand& command) override {
        sent.push_back(command);
        return onRecover(command);
    }
    bool finishProfileSession(platform::Uuid) override {
        // Thrown before signedIn changes: a failed clean-up leaves the session in place, and the
        // same call can succeed later.
        if (failFinish) throw ProfileServiceError(Cause::storageUnavailable);
        signedIn = false;
        return true;
    }
};

const DEV2StagingScope& stagingScope() {
    static const DEV2StagingScope scope("https://staging.tessory.test", AccountEnvironment::dev2());
    return scope;
}

// Takes the flow identifier and the expected revision from the stored record, so the answer fits
// the change that was sent; a test that wants a mismatch alters the result. Passing std::nullopt
// for the delivery means none is reported, which differs from leaving the argument out.
ProfileChangeFlow flowOf(const ProfilePendingRecord& record, ProfileFlowState state,
                         std::optional<ProfileDeliveryState> current = ProfileDeliveryState::queued) {
    return {.flowID = record.flowID,
            .state = state,
            .expectedRevision = record.expectedRevision,
            .expiresAt = platform::SwiftDate{1e9},
            .currentDelivery = current,
            .newDelivery = std::nullopt};
}

class UserProfileEditorTests : public ::testing::Test {
protected:
    // Each call gives a new editor over the same gateway, vault and clock, which is how the tests
    // play another run of the program. The default normalizer refuses empty input and puts the
    // first byte in the red channel of a single pixel, so {7} becomes 7, 0, 0, 255 and a test can
    // tell choices apart.
    std::shared_ptr<UserProfileEditor> make(UserProfileEditor::AvatarNormalizer normalize = {}) {
        if (!normalize) {
            normalize = [](platform::ByteView bytes) {
                if (bytes.empty()) throw std::runtime_error("refused");
                return ProfileAvatarPixels(1, 1, platform::Bytes{bytes[0], 0, 0, 255});
            };
        }
        return std::make_shared<UserProfileEditor>(gateway, vault, clock, std::move(normalize));
    }
    // A failed ASSERT ends this helper and not the calling test, which goes on with an editor that
    // is not editing.
    void openEdit(UserProfileEditor& editor) {
        ASSERT_TRUE(editor.appear());
        editor.beginEdit();
        ASSERT_EQ(editor.state().mode, Mode::editing);
    }
    // Saves a change of address; the start is answered by `start`.
    void saveAddress(UserProfileEditor& editor, std::function<ProfileGatewayResponse(const ProfilePendingRecord&)> start) {
        // A script left by an earlier step might refuse Details, and the edit could not open; the
        // default answer is restored first.
        gateway->onCommand = {};
        openEdit(editor);
        editor.setEmail("ada.new@example.com");
        // The start callback is copied, because the script stays installed after this helper
        // returns. Commands other than Start are refused from then on, Details among them, so a
        // test that goes on to load or open something sets onCommand again.
        gateway->onCommand = [this, start](const ProfileCommand& command) -> ProfileGatewayResponse {
            if (!command.as<profilecommand::Start>()) {
                throw ProfileServiceFailure(Cause::unavailable, std::nullopt, std::nullopt);
            }
            // The record is dereferenced while the start is being answered, so the editor must
            // have written its change to the vault before sending it.
            return start(*vault->load().record);
        };
        editor.save();
    }

    platform::ManualClock clock;
    std::shared_ptr<ScriptedGateway> gateway = std::make_shared<ScriptedGateway>();
    std::shared_ptr<MemoryProtectedBlobStorage> blobs = std::make_shared<MemoryProtectedBlobStorage>();
    // Built from gateway and blobs, so it has to be declared after both. It shares the gateway's
    // device identifier, so stored changes and session bindings name the same device.
    std::shared_ptr<AtomicProfilePendingVault> vault =
        std::make_shared<AtomicProfilePendingVault>(stagingScope(), gateway->device, blobs);
};

TEST_F(UserProfileEditorTests, ATokenGoesStaleWithItsDraftItsModeOrItsController) {
    auto editor = make();
    // Taken before the editor has bound to a session: it carries no authority and is accepted
    // while the editor stays as it was.
    const auto unbound = editor->actionToken();
    EXPECT_FALSE(unbound.authority);
    EXPECT_TRUE(editor->acceptsAction(unbound));
    openEdit(*editor);
    const auto editing = editor->actionToken();
    EXPECT_EQ(editing.authority, gateway->authority);
    EXPECT_FALSE(editor->acceptsAction(unbound)); // the draft and the mode moved on
    EXPECT_TRUE(editor->acceptsAction(editing));
    // The editor itself is untouched here, so the refusal comes from asking the gateway whether
    // the authority is still owned.
    gateway->signedIn = false;
    EXPECT_FALSE(editor->acceptsAction(editing));
    gateway->signedIn = true;
    // The gateway is signed in again at this point, so what makes the token stale now is the
    // dropped draft and the changed mode.
    editor->leavePage();
    EXPECT_FALSE(editor->acceptsAction(editing));
    EXPECT_EQ(editor->state().mode, Mode::viewing);

    auto bound = make();
    openEdit(*bound);
    const auto held = bound->actionToken();
    auto fresh = make();
    const auto token = fresh->actionToken();
    // The fixture's pointer is released while the session still counts as signed in. The bound
    // token is refused because its gateway is gone, so the editors must not keep the gateway
    // alive; an editor that never bound has nothing to lose and accepts its token.
    gateway.reset(); // the controller is gone
    EXPECT_FALSE(bound->acceptsAction(held));
    fresh->synchronizeIdentity(); // no binding: nothing to do
    EXPECT_TRUE(fresh->acceptsAction(token));
    EXPECT_EQ(fresh->state(), ProfileEditorState{});
}

// The exception is raised inside the gateway while beginEdit() loads the details. Profile causes
// pass through unchanged, account causes are translated, and an unknown exception counts as a
// storage failure.
TEST_F(UserProfileEditorTests, FailuresMapToProfileCausesAndAWaitStartsTheCooldown) {
    struct Row {
        const char* name;
        std::function<void()> raise;
        Cause cause;
        std::optional<std::int64_t> wait;
    };
    const std::vector<Row> rows{
        {"service refusal with a wait",
         [] { throw ProfileServiceFailure(Cause::rateLimited, std::nullopt, 30); }, Cause::rateLimited, 30},
        {"profile check", [] { throw ProfileServiceError(Cause::conflict); }, Cause::conflict, std::nullopt},
        {"invalid address", [] { throw AccountError(AccountErrorCase::invalidEmail); }, Cause::invalidEmail,
         std::nullopt},
        {"invalid name", [] { throw AccountError(AccountErrorCase::invalidDisplayName); }, Cause::invalidInput,
         std::nullopt},
        {"account storage", [] { throw AccountError(AccountErrorCase::storageUnavailable); },
         Cause::storageUnavailable, std::nullopt},
        {"other account cause", [] { throw AccountError(AccountErrorCase::busy); }, Cause::invalidBinding,
         std::nullopt},
        {"anything else", [] { throw std::runtime_error("disk"); }, Cause::storageUnavailable, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto editor = make();
        gateway->onCommand = [&](const ProfileCommand&) -> ProfileGatewayResponse {
            row.raise();
            // Not reached, since each row throws; the lambda needs a value of its return type.
            return {ProfileActivityDays{}, false, std::nullopt};
        };
        // Called without appear(), so the load made by beginEdit() itself is the one that fails.
        // The page must fall back to viewing and not stay busy.
        editor->beginEdit();
        const auto state = editor->state();
        EXPECT_EQ(state.error, row.cause);
        // The clock stands still, so the full wait is left: 30 seconds given, 30 shown.
        EXPECT_EQ(state.retryAfterSeconds, row.wait);
        EXPECT_EQ(state.mode, Mode::viewing);
        EXPECT_FALSE(state.busy);
    }
}

TEST_F(UserProfileEditorTests, AnAvatarChoiceLandsOnlyInTheDraftItWasMadeFor) {
    Gate decoding;
    bool block = false;
    // The gate comes before the check for empty bytes, so a choice that is going to fail can also
    // be held halfway. With block false the normalizer runs straight through.
    auto editor = make([&](platform::ByteView bytes) {
        if (block) decoding.pass();
        if (bytes.empty()) throw std::runtime_error("refused");
        return ProfileAvatarPixels(1, 1, platform::Bytes{bytes[0], 0, 0, 255});
    });
    EXPECT_FALSE(editor->avatarSelectionID()); // viewing
    openEdit(*editor);
    // Names the draft, not a single choice: the same value is used again below after a success, a
    // refusal and a removal, and is accepted each time.
    const auto before = editor->avatarSelectionID();
    ASSERT_TRUE(before);

    editor->selectAvatar({7}, *before);
    ASSERT_TRUE(editor->avatarPixels());
    EXPECT_EQ(editor->avatarPixels()->rgba8()[0], 7);
    editor->selectAvatar({}, *before); // refused: the earlier choice stays
    EXPECT_EQ(editor->state().error, Cause::invalidAvatar);
    EXPECT_EQ(editor->avatarPixels()->rgba8()[0], 7);
    editor->removeAvatar();
    EXPECT_FALSE(editor->avatarPixels());
    EXPECT_TRUE(editor->avatarRemovalRequested());
    // A new choice takes back the removal and clears the error left by the refused one.
    editor->selectAvatar({9}, *before);
    EXPECT_EQ(editor->avatarPixels()->rgba8()[0], 9);
    EXPECT_FALSE(editor->avatarRemovalRequested());
    EXPECT_FALSE(editor->state().error);

    editor->selectAvatar({3}, platform::Uuid::random()); // another draft's identity: nothing at all
    EXPECT_EQ(editor->avatarPixels()->rgba8()[0], 9);

    // Decoding while the page is left: dropped, busy cleared, no error.
    block = true;
    // Empty bytes make this decoding fail once it is released. Had the draft still been there, the
    // failure would show as invalidAvatar.
    std::thread choice([&] { editor->selectAvatar({}, *before); });
    decoding.awaitArrival();
    EXPECT_TRUE(editor->state().busy);
    EXPECT_FALSE(editor->avatarSelectionID());
    // This runs on the test's own thread. A second decoding would stop at the same gate before
    // open() is reached, so ignoring it is also what lets the test go on.
    editor->selectAvatar({5}, *before); // busy: ignored
    // Leaving comes before the release, so the decoding ends with its draft already gone.
    editor->leavePage();
    decoding.open();
    choice.join();
    EXPECT_FALSE(editor->state().busy);
    EXPECT_FALSE(editor->avatarPixels());
    EXPECT_FALSE(editor->state().error); // the stale failure shows nothing
}

TEST_F(UserProfileEditorTests, AppearingShowsAForeignChangeAsNeedingRecoveryAndStillLoads) {
    // Leaves a stored change whose live owner is this editor object; the editors made later read
    // the same vault but do not own it.
    auto writer = make();
    saveAddress(*writer, [](const ProfilePendingRecord& record) {
        return ProfileGatewayResponse{flowOf(record, ProfileFlowState::currentPending), true, std::nullopt};
    });
    ASSERT_EQ(writer->state().mode, Mode::confirmCurrent);

    // The script from saveAddress() refuses Details, and the restarted editor has to be able to
    // load them.
    gateway->onCommand = {};
    gateway->sent.clear();
    auto restarted = make(); // another run: its liveOwner is not the record's
    EXPECT_TRUE(restarted->appear());
    EXPECT_EQ(restarted->state().mode, Mode::recoveryRequired);
    EXPECT_TRUE(restarted->state().hasPending);
    ASSERT_EQ(gateway->sent.size(), 1u);
    EXPECT_TRUE(gateway->sent[0].as<profilecommand::Details>());
    restarted->confirmCurrent("12345678"); // not its mode: nothing
    restarted->beginEdit(); // a change is pending: nothing
    EXPECT_EQ(restarted->state().mode, Mode::recoveryRequired);

    gateway->signedIn = false;
    auto signedOut = make();
    // The pending change is read from the vault and needs no session, so it is shown even when no
    // details can be fetched.
    EXPECT_TRUE(signedOut->appear());
    EXPECT_TRUE(signedOut->state().hasPending);
    EXPECT_EQ(gateway->sent.size(), 1u); // nothing loaded
}

// The appearance and the opening of an edit in the cases the page meets
// rarely: a second appearance while one runs, a receipt left alone, an open
// edit, a new session instance, a stale pending flag, the page left while
// the details load, the service's placeholder name.
TEST_F(UserProfileEditorTests, AppearingAndOpeningAnEditKeepToTheirGuards) {
    // The blocks below share one vault and one gateway, so each clears what the next must not
    // find: the script, the sent commands or the stored change.
    const auto detailsAnswer = [this]() -> ProfileGatewayResponse {
        gateway->account.profileDetails = UserProfileDetails::make(profileOf(), "QV-ABCD-EFGH", std::nullopt);
        return {*gateway->account.profileDetails, true, std::nullopt};
    };
    {
        SCOPED_TRACE("an appearance while another runs answers false and loads nothing");
        auto editor = make();
        std::optional<bool> nested;
        bool entered = false;
        gateway->onCommand = [&](const ProfileCommand&) -> ProfileGatewayResponse {
            // Lets just the first command start the nested appearance. If that one did load, its
            // command would be answered normally and sent would hold two entries, not one.
            if (!entered) {
                entered = true;
                nested = editor->appear();
            }
            return detailsAnswer();
        };
        EXPECT_TRUE(editor->appear());
        ASSERT_TRUE(nested);
        EXPECT_FALSE(*nested);
        EXPECT_EQ(gateway->sent.size(), 1u); // the outer appearance's details only
        EXPECT_FALSE(editor->state().busy);
        gateway->onCommand = {};
        gateway->sent.clear();
    }
    {
        SCOPED_TRACE("a receipt without a record sets the pending flag and leaves the mode");
        const ProfilePendingReceipt receipt{*platform::Uuid::parse(profileOf().userID), gateway->instance,
                                            platform::Uuid::random(), platform::Uuid::random(),
                                            ProfileRecoveryOutcome::applied};
        // A null argument leaves that half of the vault empty, so this stores a receipt without a
        // record. The revision just loaded names the contents being replaced.
        vault->replace(nullptr, &receipt, vault->load().revision);
        auto editor = make();
        EXPECT_TRUE(editor->appear());
        EXPECT_TRUE(editor->state().hasPending);
        EXPECT_EQ(editor->state().mode, Mode::viewing);
        vault->replace(nullptr, nullptr, vault->load().revision);
        gateway->sent.clear();
    }
    {
        SCOPED_TRACE("an open edit is not reloaded and keeps its drafts");
        auto editor = make();
        openEdit(*editor);
        editor->setDisplayName("Ada Lovelace");
        // Opening the edit has sent its own commands; they are dropped so that anything counted
        // below comes from the second appearance.
        gateway->sent.clear();
        EXPECT_TRUE(editor->appear());
        EXPECT_TRUE(gateway->sent.empty());
        EXPECT_EQ(editor->state().mode, Mode::editing);
        EXPECT_EQ(editor->displayName(), "Ada Lovelace");
    }
    {
        SCOPED_TRACE("a new session instance drops the owner of the change before the details load");
        auto editor = make();
        saveAddress(*editor, [](const ProfilePendingRecord& record) {
            return ProfileGatewayResponse{flowOf(record, ProfileFlowState::currentPending), true, std::nullopt};
        });
        ASSERT_EQ(editor->state().mode, Mode::confirmCurrent);
        ASSERT_TRUE(editor->actionToken().owner);
        gateway->onCommand = {};
        // The authority is unchanged, so the instance alone must make the editor forget its
        // ownership and its typed address.
        gateway->instance = platform::Uuid::random();
        EXPECT_TRUE(editor->appear());
        EXPECT_FALSE(editor->actionToken().owner);
        EXPECT_TRUE(editor->email().empty());
        vault->replace(nullptr, nullptr, vault->load().revision);
        gateway->sent.clear();
    }
    {
        SCOPED_TRACE("a stale pending flag over a stored change refuses the edit as a conflict");
        auto writer = make();
        saveAddress(*writer, [](const ProfilePendingRecord& record) {
            return ProfileGatewayResponse{flowOf(record, ProfileFlowState::currentPending), true, std::nullopt};
        });
        gateway->onCommand = {};
        // The page's own flag would let the edit open, so the refusal has to come from looking
        // into the vault.
        auto editor = make(); // never appeared: its flag still says nothing is pending
        editor->beginEdit();
        EXPECT_EQ(editor->state().error, Cause::conflict);
        EXPECT_EQ(editor->state().mode, Mode::viewing);
        vault->replace(nullptr, nullptr, vault->load().revision);
        gateway->sent.clear();
    }
    {
        SCOPED_TRACE("the page left while the details load fails the edit as a stale binding");
        auto editor = make();
        // Uses up the first load under the default script, so the script below meets the one made
        // by beginEdit().
        ASSERT_TRUE(editor->appear());
        bool left = false;
        gateway->onCommand = [&](const ProfileCommand&) -> ProfileGatewayResponse {
            // The page is left before the answer is returned. The details arrive for an edit that
            // no longer exists, so they must not fill the drafts.
            if (!left) editor->leavePage();
            left = true;
            return detailsAnswer();
        };
        editor->beginEdit();
        gateway->onCommand = {};
        EXPECT_EQ(editor->state().error, Cause::invalidBinding);
        EXPECT_EQ(editor->state().mode, Mode::viewing);
        EXPECT_FALSE(editor->state().busy);
        EXPECT_TRUE(editor->displayName().empty());
    }
    {
        SCOPED_TRACE("the service's placeholder name opens as the address's local part");
        auto editor = make();
        gateway->onCommand = [&](const ProfileCommand& command) -> ProfileGatewayResponse {
            if (!command.as<profilecommand::Details>()) {
                throw ProfileServiceFailure(Cause::unavailable, std::nullopt, std::nullopt);
            }
            UserProfile placeholder = profileOf("grace.hopper@example.com");
            placeholder.displayName = std::string(UserProfile::kPlaceholderName);
            gateway->account.profileDetails = UserProfileDetails::make(placeholder, "QV-ABCD-EFGH", std::nullopt);
            return {*gateway->account.profileDetails, true, std::nullopt};
        };
        openEdit(*editor);
        EXPECT_EQ(editor->displayName(), "grace.hopper");
        EXPECT_EQ(editor->email(), "grace.hopper@example.com");
    }
}

// The answers that decide the mode after a save's start.
TEST_F(UserProfileEditorTests, TheStartsAnswerSelectsTheNextStepOrStopsTheEditor) {
    struct Row {
        const char* name;
        std::function<ProfileGatewayResponse(const ProfilePendingRecord&)> answer;
        Mode mode;
        std::optional<Cause> error;
        bool flowStored;
    };
    const auto flowAnswer = [](ProfileFlowState state, std::optional<ProfileDeliveryState> delivery, bool publish) {
        // Captures by value, because the returned lambda is called long after the parameters are
        // gone.
        return [=](const ProfilePendingRecord& record) {
            return ProfileGatewayResponse{flowOf(record, state, delivery), publish, std::nullopt};
        };
    };
    // A flow that fits the record is stored even when the next step is held back. The error is set
    // when the start failed or its answer cannot be matched to the change. A definitive refusal is
    // the one row that withdraws the record; after a timeout the service may have taken the
    // change, so the record stays.
    const std::vector<Row> rows{
        {"code queued", flowAnswer(ProfileFlowState::currentPending, ProfileDeliveryState::queued, true),
         Mode::confirmCurrent, std::nullopt, true},
        {"delivery uncertain", flowAnswer(ProfileFlowState::currentPending, ProfileDeliveryState::uncertain, true),
         Mode::unconfirmed, std::nullopt, true},
        {"no delivery", flowAnswer(ProfileFlowState::currentPending, std::nullopt, true), Mode::unconfirmed,
         std::nullopt, true},
        {"not publishable", flowAnswer(ProfileFlowState::currentPending, ProfileDeliveryState::queued, false),
         Mode::recoveryRequired, std::nullopt, true},
        {"another revision",
         [](const ProfilePendingRecord& record) {
             auto flow = flowOf(record, ProfileFlowState::currentPending);
             // The flow now speaks of a revision one higher than the record's. It does not belong
             // to this change, so it is not stored and the outcome counts as unknown.
             flow.expectedRevision += 1;
             return ProfileGatewayResponse{flow, true, std::nullopt};
         },
         Mode::unconfirmed, Cause::unknownCommit, false},
        {"address taken",
         [](const ProfilePendingRecord&) -> ProfileGatewayResponse {
             throw ProfileServiceFailure(Cause::emailUnavailable, std::nullopt, std::nullopt);
         },
         Mode::editing, Cause::emailUnavailable, false},
        {"timed out",
         [](const ProfilePendingRecord&) -> ProfileGatewayResponse {
             throw ProfileServiceFailure(Cause::unknownCommit, std::nullopt, std::nullopt);
         },
         Mode::unconfirmed, Cause::unknownCommit, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A change left by the row before would keep the next edit from opening, so each row has
        // its own storage. It must be replaced before make(), which hands the vault to the editor.
        vault = std::make_shared<AtomicProfilePendingVault>(stagingScope(), gateway->device,
                                                            std::make_shared<MemoryProtectedBlobStorage>());
        auto editor = make();
        saveAddress(*editor, row.answer);
        const auto state = editor->state();
        EXPECT_EQ(state.mode, row.mode);
        EXPECT_EQ(state.error, row.error);
        EXPECT_FALSE(state.busy);
        const auto stored = vault->load();
        // True for the refused address alone, where the editor returns to editing.
        const bool withdrawn = row.mode == Mode::editing;
        EXPECT_EQ(stored.record.has_value(), !withdrawn);
        EXPECT_EQ(state.hasPending, !withdrawn);
        if (stored.record) {
            EXPECT_EQ(stored.record->flow.has_value(), row.flowStored);
        }
        if (withdrawn) {
            EXPECT_EQ(editor->email(), "ada.new@example.com"); // the drafts stay
        }
    }
}

// A lost answer leaves open whether the service has used the code. Sending the same code under the
// same identifier repeats one operation, while a different code under it would be another request
// in the same name.
TEST_F(UserProfileEditorTests, AConfirmationWhoseAnswerWasLostIsResentWithTheSameCodeAndIdentifier) {
    auto editor = make();
    saveAddress(*editor, [](const ProfilePendingRecord& record) {
        return ProfileGatewayResponse{flowOf(record, ProfileFlowState::currentPending), true, std::nullopt};
    });
    std::vector<std::pair<platform::Uuid, std::string>> confirmations;
    bool lose = true;
    gateway->onCommand = [&](const ProfileCommand& command) -> ProfileGatewayResponse {
        if (command.as<profilecommand::Flow>()) {
            return {flowOf(*vault->load().record, ProfileFlowState::currentPending), true, std::nullopt};
        }
        const auto* confirm = command.as<profilecommand::ConfirmCurrent>();
        if (confirm == nullptr) throw ProfileServiceFailure(Cause::unavailable, std::nullopt, std::nullopt);
        // Recorded before the answer is lost, so each attempt that reached the gateway counts.
        confirmations.emplace_back(confirm->operationID,
                                   confirm->code.withValue([](std::string_view code) { return std::string(code); }));
        if (lose) throw ProfileServiceFailure(Cause::unknownCommit, std::nullopt, std::nullopt);
        return {flowOf(*vault->load().record, ProfileFlowState::currentPending), true, std::nullopt};
    };
    editor->confirmCurrent("11111111");
    EXPECT_EQ(editor->state().mode, Mode::confirmCurrent);
    // The step is kept in the vault, so the record shows that a confirmation was under way.
    EXPECT_EQ(vault->load().record->stage, ProfilePendingStage::currentConfirm);
    editor->checkPending(); // the service still waits for it: the held code goes again
    editor->confirmCurrent("22222222"); // again; the code typed now is dropped
    lose = false;
    editor->confirmCurrent("33333333");
    // One from the first confirmation, one from the check and one from each of the two later
    // calls, the last of which is answered: four in all, each carrying the first code.
    ASSERT_EQ(confirmations.size(), 4u);
    for (const auto& [operation, code] : confirmations) {
        EXPECT_EQ(operation, confirmations[0].first);
        EXPECT_EQ(code, "11111111");
    }
    // Answered without a verdict: no held code, so no new code under that identifier.
    const auto sent = confirmations.size();
    // The answer still said currentPending, so the held code was let go but its identifier stays
    // in use. The editor reports the unknown outcome and sends nothing.
    editor->confirmCurrent("44444444");
    EXPECT_EQ(editor->state().error, Cause::unknownCommit);
    EXPECT_EQ(confirmations.size(), sent);
}

TEST_F(UserProfileEditorTests, AReceiptStaysUntilItsLocalCleanUpSucceeds) {
    auto editor = make();
    saveAddress(*editor, [](const ProfilePendingRecord& record) {
        // A ready flow needs no code, so the save goes straight on to the commit. The script
        // refuses that as unavailable, which leaves the record at the commit stage.
        return ProfileGatewayResponse{flowOf(record, ProfileFlowState::ready), true, std::nullopt};
    });
    // The commit is answered with something else; the check reconciles: applied, sign in again.
    EXPECT_EQ(vault->load().record->stage, ProfilePendingStage::commit);
    gateway->onRecover = [](const ProfileCommand& command) {
        const auto* reconcile = command.as<profilecommand::Reconcile>();
        // Repeats the identifiers of the request, so the result can be matched to the stored
        // change.
        return ProfileRecoveryResult{reconcile->flowID, reconcile->commitOperationID,
                                     ProfileRecoveryOutcome::reauthenticationRequired};
    };
    gateway->failFinish = true;
    editor->checkPending();
    EXPECT_EQ(editor->state().error, Cause::storageUnavailable);
    EXPECT_TRUE(editor->state().hasPending);
    // The receipt was written before the session was ended, so the outcome survives the failed
    // clean-up and need not be asked for again.
    ASSERT_TRUE(vault->load().receipt);
    const auto recoveries = gateway->sent.size();

    gateway->failFinish = false;
    editor->checkPending(); // only the local settlement is repeated
    // The count is unchanged, so the second check worked from the receipt and sent no second
    // recovery command.
    EXPECT_EQ(gateway->sent.size(), recoveries);
    const auto state = editor->state();
    EXPECT_FALSE(state.hasPending);
    EXPECT_EQ(state.mode, Mode::viewing);
    EXPECT_EQ(state.notice, ProfileEditorNotice::savedNeedsLogin);
    const auto stored = vault->load();
    EXPECT_FALSE(stored.record || stored.receipt);
}

TEST_F(UserProfileEditorTests, CancellingDropsDraftsCancelsItsOwnChangeAndReconcilesAnyOther) {
    auto editor = make();
    openEdit(*editor);
    editor->setDisplayName("Draft");
    const auto sent = gateway->sent.size();
    editor->cancel(); // plain editing: nothing sent
    EXPECT_EQ(editor->state().mode, Mode::viewing);
    EXPECT_EQ(editor->displayName(), "");
    EXPECT_EQ(gateway->sent.size(), sent);

    // Its own change whose start was never answered: the start again (a ready
    // flow is not committed), then the cancel, written before it is sent and
    // resent under the same identifier after a lost answer.
    saveAddress(*editor, [](const ProfilePendingRecord&) -> ProfileGatewayResponse {
        throw ProfileServiceFailure(Cause::unavailable, std::nullopt, std::nullopt);
    });
    ASSERT_EQ(editor->state().mode, Mode::unconfirmed);
    std::vector<platform::Uuid> cancels;
    bool lose = true;
    gateway->onCommand = [&](const ProfileCommand& command) -> ProfileGatewayResponse {
        const auto record = *vault->load().record;
        if (command.as<profilecommand::Start>()) {
            // After a save this answer would lead to a commit. During a cancel it must not, which
            // the count of Commit commands below checks.
            return {flowOf(record, ProfileFlowState::ready), true, std::nullopt};
        }
        const auto* cancel = command.as<profilecommand::Cancel>();
        if (cancel == nullptr) throw ProfileServiceFailure(Cause::unavailable, std::nullopt, std::nullopt);
        // Runs while the command is being answered, so it sees the vault as it was when the cancel
        // left the editor.
        EXPECT_EQ(record.stage, ProfilePendingStage::cancel); // written before it left
        EXPECT_EQ(record.actionIDs.at(ProfilePendingAction::cancel), cancel->operationID);
        cancels.push_back(cancel->operationID);
        if (lose) throw ProfileServiceFailure(Cause::unavailable, std::nullopt, std::nullopt);
        return {flowOf(record, ProfileFlowState::cancelled), true, std::nullopt};
    };
    editor->cancel();
    EXPECT_EQ(editor->state().error, Cause::unavailable);
    EXPECT_EQ(vault->load().record->stage, ProfilePendingStage::cancel);
    lose = false;
    editor->cancel();
    ASSERT_EQ(cancels.size(), 2u);
    // The identifier comes from the stored record, so the second attempt repeats the first and
    // does not open another cancellation.
    EXPECT_EQ(cancels[0], cancels[1]);
    EXPECT_EQ(editor->state().notice, ProfileEditorNotice::cancelled);
    EXPECT_FALSE(editor->state().hasPending);
    // The sent list has not been cleared in this test so far, so the count covers both cancels and
    // the save before them.
    EXPECT_EQ(std::count_if(gateway->sent.begin(), gateway->sent.end(),
                            [](const ProfileCommand& command) { return command.as<profilecommand::Commit>(); }),
              0);

    // Another run's change: only the recovery command, and an applied change
    // is never reported as cancelled.
    saveAddress(*editor, [](const ProfilePendingRecord& record) {
        return ProfileGatewayResponse{flowOf(record, ProfileFlowState::currentPending), true, std::nullopt};
    });
    auto restarted = make();
    ASSERT_TRUE(restarted->appear());
    // Drops the details loaded by the appearance, so that what is counted is the cancel's own
    // traffic.
    gateway->sent.clear();
    gateway->onRecover = [](const ProfileCommand& command) {
        const auto* reconcile = command.as<profilecommand::Reconcile>();
        return ProfileRecoveryResult{reconcile->flowID, reconcile->commitOperationID, ProfileRecoveryOutcome::applied};
    };
    restarted->cancel();
    ASSERT_EQ(gateway->sent.size(), 1u);
    EXPECT_TRUE(gateway->sent[0].as<profilecommand::Reconcile>());
    // The service reports the change as applied, so the notice says saved although the user asked
    // to cancel, and the settled record is removed.
    EXPECT_EQ(restarted->state().notice, ProfileEditorNotice::saved);
    EXPECT_FALSE(vault->load().record);
}

// An unreadable stored change may be the only record of a change the service
// committed: the editor reports it, keeps refusing edits and never rewrites
// it; once the item is removed outside the vault, editing goes on.
TEST_F(UserProfileEditorTests, AnUnreadableStoredChangeIsKeptUntilRemovedOutsideTheVault) {
    auto editor = make();
    saveAddress(*editor, [](const ProfilePendingRecord& record) {
        return ProfileGatewayResponse{flowOf(record, ProfileFlowState::currentPending), true, std::nullopt};
    });
    ASSERT_EQ(editor->state().mode, Mode::confirmCurrent);

    // Written past the vault, straight into its store. The text breaks off before its closing
    // brace, so it cannot be read as a record.
    blobs->data = platform::toBytes(std::string_view("{\"schema\":\"QV_PROFILE_PENDING_V1\""));
    editor->confirmCurrent("12345678");
    EXPECT_EQ(editor->state().error, Cause::storageUnavailable);
    editor->leavePage();
    // With the default script the details would load, so an edit that got past the pending flag
    // would open and show in the mode.
    gateway->onCommand = {};
    editor->beginEdit(); // still pending as far as the page knows: nothing
    EXPECT_EQ(editor->state().mode, Mode::recoveryRequired);
    editor->checkPending();
    EXPECT_EQ(editor->state().error, Cause::storageUnavailable);

    // A confirmation, an attempted edit and a check have run since; the bytes must be the same as
    // before them.
    EXPECT_EQ(blobs->data, platform::toBytes(std::string_view("{\"schema\":\"QV_PROFILE_PENDING_V1\"")));

    blobs->data.reset();
    // With the item gone the vault reads as empty, and the check clears the flag that has blocked
    // editing.
    editor->checkPending();
    EXPECT_FALSE(editor->state().hasPending);
    editor->leavePage();
    editor->appear();
    editor->beginEdit();
    EXPECT_EQ(editor->state().mode, Mode::editing);
}

} // namespace
} // namespace tessory::useraccounts::controllertesting
