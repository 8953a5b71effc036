// The controller's profile gateway over a scripted service and the real
// session vault: which authorities it accepts, what it publishes of an
// answer, how a commit that ends the session signs out, the active days, the
// presentation's clock check and the one validation two writers share.

#include "UserAccountControllerTestSupport.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"
#include "TessoryUserAccounts/service/UserProfileService.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <atomic>
#include <thread>

namespace tessory::useraccounts::controllertesting {
namespace {

using Phase = AccountPhase;
using Cause = ProfileServiceErrorCase;

// Sign-in, snapshot and validation answer for the one stored session; the
// profile commands answer from a handler.
class ScriptedProfileAccounts final : public UserAccountService, public UserProfileService {
public:
    explicit ScriptedProfileAccounts(platform::ManualClock& clock) : clock_(clock) {}

private:
    platform::ManualClock& clock_; // first: the session below is made from it

public:
    // Runs on the calling thread, after the call is counted and has passed the gate. It may throw
    // instead of returning, which is how a test scripts a refusal by the service.
    std::function<ProfileServiceResponse(const ProfileCommand&, const OpaqueCredential*)> onProfile;
    Gate* profileGate = nullptr; // holds each profile call until opened
    // Holds validateSession in the same way. Neither gate is owned, so a Gate set here must
    // outlive every call that may still be waiting in it.
    Gate* validationGate = nullptr;
    // Atomic because tests read the counters on their own thread while another thread is inside a
    // call.
    std::atomic<int> profileCalls = 0;
    std::atomic<int> validations = 0;
    ProtectedSession session = sessionAt(clock_);

    // Worked out from the clock at the moment of the answer, not at sign-in. An answer given after
    // a test has moved the clock therefore carries activity for the new time.
    SessionActivity activity() const { return activityFor(clock_, session); }

    EmailFlow start(const ProtectedLoginContext&, std::stop_token) override { return flowAt(clock_); }
    EmailFlow recoverStart(const ProtectedLoginContext&, std::stop_token) override { return flowAt(clock_); }
    VerificationResult verify(const ProtectedLoginContext&, const VerificationCode&, std::stop_token) override {
        // Any code is accepted and the same session value is handed out each time. Two sign-ins
        // therefore cannot be told apart by user or session contents, so a difference between them
        // must come from the controller or the vault.
        return VerificationResult::authenticated({session, profileOf()});
    }
    VerificationRecovery recoverVerification(const ProtectedLoginContext&, std::stop_token) override {
        throw AccountError(AccountErrorCase::unavailable);
    }
    AuthenticatedResponse<AccountSnapshot> snapshot(const OpaqueCredential&, std::stop_token) override {
        return {{profileOf(), {}}, activity()};
    }
    AuthenticatedResponse<UserProfile> updateProfile(std::string_view, std::int64_t, platform::Uuid,
                                                     const OpaqueCredential&, std::stop_token) override {
        throw AccountError(AccountErrorCase::unavailable);
    }
    AuthenticatedResponse<SocialSnapshot> mutate(const SocialMutation&, platform::Uuid, const OpaqueCredential&,
                                                 std::stop_token) override {
        throw AccountError(AccountErrorCase::unavailable);
    }
    AuthenticatedResponse<UserProfile> validateSession(const OpaqueCredential&, std::stop_token) override {
        // Counted before the gate, so a held validation already shows in the counter.
        ++validations;
        if (validationGate != nullptr) validationGate->pass();
        return {profileOf(), activity()};
    }
    void revoke(const PendingRevocation&, std::stop_token) override {}
    ProfileServiceResponse profile(const ProfileCommand& command, const OpaqueCredential* credential,
                                   std::stop_token) override {
        // The count goes up before the wait. With a call parked at the gate the counter reads 1,
        // and a second call that slipped through would make it 2 at once.
        ++profileCalls;
        if (profileGate != nullptr) profileGate->pass();
        return onProfile(command, credential);
    }
};

// The real vault over memory stores: it names session instances.
class ProfileVault final : public ProfileSessionVault {
public:
    // Public so that a test can ask the real vault for the instance ID directly and compare it
    // with what the controller put into a binding.
    std::shared_ptr<AtomicProtectedSessionVault> inner = std::make_shared<AtomicProtectedSessionVault>(
        AccountEnvironment::dev2(), std::make_shared<MemoryProtectedBlobStorage>(),
        std::make_shared<MemoryQuarantineStorage>());
    // Affects fenceProfileSession alone; fenceLogout still goes through, so an ordinary logout
    // works even while this is set.
    bool failFence = false;

    ProtectedVaultContents read() override { return inner->read(); }
    void saveSession(const ProtectedSession& session) override { inner->saveSession(session); }
    ProtectedSession updateSessionActivity(const ProtectedSession& expected, const SessionActivity& activity) override {
        return inner->updateSessionActivity(expected, activity);
    }
    void saveLogin(const ProtectedLoginContext& login) override { inner->saveLogin(login); }
    void clearLogin() override { inner->clearLogin(); }
    void fenceLogout(const std::optional<PendingRevocation>& revocation) override { inner->fenceLogout(revocation); }
    void enqueueRevocation(const PendingRevocation& revocation) override { inner->enqueueRevocation(revocation); }
    void removeRevocation(platform::Uuid id) override { inner->removeRevocation(id); }
    platform::Uuid profileSessionInstanceID(const ProtectedSession& expected) override {
        return inner->profileSessionInstanceID(expected);
    }
    bool fenceProfileSession(platform::Uuid id) override {
        // Thrown before the inner vault is touched, so a failed fence leaves the stored session
        // exactly as it was.
        if (failFence) throw AccountError(AccountErrorCase::storageUnavailable);
        return inner->fenceProfileSession(id);
    }
};

// The other values are fixed, so two results differ by revision alone, and that is what tells one
// picture from another in these tests.
ProfileAvatarMetadata avatarOf(std::int64_t revision) {
    return ProfileAvatarMetadata::make(revision, 8, 8, std::string(64, 'a'), 100);
}

// The revision here is the profile's own; the avatar brings its separate one.
// detailsOf(avatarOf(3), 1) is thus an unchanged profile revision with a new picture.
UserProfileDetails detailsOf(std::optional<ProfileAvatarMetadata> avatar, std::int64_t revision = 1) {
    UserProfile profile = profileOf();
    profile.revision = revision;
    return UserProfileDetails::make(profile, "QV-ABCD-EFGH", std::move(avatar));
}

// Controllers are locals of the test bodies, so they are destroyed before the service, vault and
// clock held here. A test that swaps the vault must do so before make, which passes on the pointer
// it finds at that moment.
class UserAccountProfileGatewayTests : public ::testing::Test {
protected:
    UserAccountProfileGatewayTests() {
        // Looks up answer on each call, so assigning a new answer takes effect at the next request
        // without touching the service. Capturing this rather than the service pointer keeps the
        // service from owning itself.
        service->onProfile = [this](const ProfileCommand& command, const OpaqueCredential*) {
            return ProfileServiceResponse{answer(command), service->activity()};
        };
    }

    std::unique_ptr<UserAccountController> make() {
        return std::make_unique<UserAccountController>(service, vault, AccountEnvironment::dev2(), deviceID, clock);
    }
    std::unique_ptr<UserAccountController> signedIn() {
        auto controller = make();
        controller->start("ada@example.com", "Desk");
        controller->verify("12345678");
        // EXPECT rather than ASSERT: the fatal form returns without a value and does not compile
        // in a function that returns the controller.
        EXPECT_EQ(controller->state().phase, Phase::signedIn);
        return controller;
    }

    std::function<ProfileResponse(const ProfileCommand&)> answer = [](const ProfileCommand&) -> ProfileResponse {
        return detailsOf(std::nullopt);
    };
    // Declared ahead of the service, which keeps a reference to it and builds its session from it
    // during construction.
    platform::ManualClock clock{std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now())};
    std::shared_ptr<ScriptedProfileAccounts> service = std::make_shared<ScriptedProfileAccounts>(clock);
    std::shared_ptr<ProfileVault> vault = std::make_shared<ProfileVault>();
    platform::Uuid deviceID = platform::Uuid::random();
};

TEST_F(UserAccountProfileGatewayTests, AnAuthorityHoldsForOneControllerAndOneSessionGeneration) {
    auto controller = signedIn();
    const auto authority = controller->currentProfileEditAuthority();
    ASSERT_TRUE(authority);
    EXPECT_EQ(authority->actorUserID, profileOf().userID);
    EXPECT_TRUE(controller->isCurrent(*authority));
    EXPECT_TRUE(controller->ownsProfileEdit(*authority));

    // A copy that differs in the controller ID alone, so the two refusals below can have no other
    // cause.
    auto foreign = *authority;
    foreign.controllerID = platform::Uuid::random();
    EXPECT_FALSE(controller->isCurrent(foreign));
    EXPECT_FALSE(controller->ownsProfileEdit(foreign));

    controller->logout();
    EXPECT_FALSE(controller->currentProfileEditAuthority());
    controller->start("ada@example.com", "Desk");
    controller->verify("12345678");
    const auto again = controller->currentProfileEditAuthority();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->actorUserID, authority->actorUserID);
    EXPECT_FALSE(controller->isCurrent(*authority)); // same user, new generation
    EXPECT_FALSE(controller->ownsProfileEdit(*authority));
    EXPECT_TRUE(controller->isCurrent(*again));
}

// Each attempt differs from an acceptable one in a single respect: the kind of command, the device
// or the session instance. The counter at the end shows that all were refused before the service
// was reached.
TEST_F(UserAccountProfileGatewayTests, RefusesAReconcileAndAStaleBindingWithoutAnyCall) {
    auto controller = signedIn();
    const auto binding = controller->resolveProfileBinding();
    EXPECT_EQ(binding.deviceID, deviceID);
    EXPECT_EQ(binding.sessionInstanceID, vault->inner->profileSessionInstanceID(*vault->read().session));
    // Carries the right device and is sent with a valid binding, so it is the command kind itself
    // that performProfile turns away.
    const ProfileCommand reconcile =
        profilecommand::Reconcile{platform::Uuid::random(), deviceID, FlowVerifier(), platform::Uuid::random()};
    EXPECT_ERROR_CASE(ProfileServiceError, (void)controller->performProfile(reconcile, binding), Cause::invalidBinding);
    auto otherDevice = binding;
    otherDevice.deviceID = platform::Uuid::random();
    EXPECT_ERROR_CASE(ProfileServiceError, (void)controller->performProfile(profilecommand::Details{}, otherDevice),
                      Cause::invalidBinding);
    auto otherInstance = binding;
    otherInstance.sessionInstanceID = platform::Uuid::random();
    EXPECT_ERROR_CASE(ProfileServiceError, (void)controller->performProfile(profilecommand::Details{}, otherInstance),
                      Cause::invalidBinding);
    // The opposite limit: the recovery path does not take an ordinary Details command.
    EXPECT_ERROR_CASE(ProfileServiceError, (void)controller->recoverProfile(profilecommand::Details{}),
                      Cause::invalidBinding);
    EXPECT_EQ(service->profileCalls, 0);
}

// What a details or avatar answer may write: only what still describes the
// profile shown.
TEST_F(UserAccountProfileGatewayTests, WritesDetailsAndAvatarBytesOnlyWhileTheyDescribeTheProfileShown) {
    auto controller = signedIn();
    const auto binding = controller->resolveProfileBinding();
    const platform::Bytes png{1, 2, 3};
    // Installs the response, then sends the command under the one binding taken at the start. The
    // handler holds its own copy, because it stays installed after send has returned.
    const auto send = [&](ProfileResponse response, const ProfileCommand& command) {
        answer = [response](const ProfileCommand&) { return response; };
        return controller->performProfile(command, binding);
    };

    EXPECT_TRUE(send(detailsOf(avatarOf(1)), profilecommand::Details{}).canPublish);
    EXPECT_EQ(controller->state().profileDetails, detailsOf(avatarOf(1)));
    // The details shown name picture revision 1, so bytes for revision 2 are not published and
    // nothing is stored. The same bytes labelled revision 1 are accepted next.
    EXPECT_FALSE(send(ProfileAvatarContent{avatarOf(2), png}, profilecommand::Avatar{}).canPublish);
    EXPECT_FALSE(controller->state().profileAvatarData);
    EXPECT_TRUE(send(ProfileAvatarContent{avatarOf(1), png}, profilecommand::Avatar{}).canPublish);
    EXPECT_EQ(controller->state().profileAvatarData, png);

    EXPECT_TRUE(send(detailsOf(avatarOf(1), 1), profilecommand::Details{}).canPublish);
    EXPECT_EQ(controller->state().profileAvatarData, png); // the same picture: kept
    EXPECT_TRUE(send(detailsOf(avatarOf(3), 1), profilecommand::Details{}).canPublish);
    EXPECT_FALSE(controller->state().profileAvatarData); // another picture: dropped

    // With no picture in the details, an avatar answer that is empty too agrees with them and may
    // be published.
    EXPECT_TRUE(send(detailsOf(std::nullopt), profilecommand::Details{}).canPublish);
    EXPECT_TRUE(send(ProfileAvatarContent{std::nullopt, std::nullopt}, profilecommand::Avatar{}).canPublish);

    UserProfileDetails stranger = detailsOf(std::nullopt);
    // An answer about another user is an error, not merely an answer that cannot be published, and
    // the profile on show stays untouched.
    stranger.profile.userID = "0f1c8a32-4a8e-4c1b-9d55-0b6f4f3ae7a2";
    EXPECT_ERROR_CASE(ProfileServiceError, (void)send(stranger, profilecommand::Details{}), Cause::invalidBinding);
    EXPECT_EQ(controller->state().profile(), profileOf());
}

TEST_F(UserAccountProfileGatewayTests, ACommitThatEndsTheSessionSignsOutUnderANewGeneration) {
    for (const bool fenceFails : {false, true}) {
        SCOPED_TRACE(fenceFails ? "the fence fails" : "the fence holds");
        // Each pass gets its own vault, set before signedIn builds the controller, so no stored
        // session carries over from the pass before.
        vault = std::make_shared<ProfileVault>();
        auto controller = signedIn();
        const auto binding = controller->resolveProfileBinding();
        vault->failFence = fenceFails;
        answer = [](const ProfileCommand& command) -> ProfileResponse {
            // The pointer is used unchecked, which holds because the test sends no command but a
            // Commit. The result repeats the flow and operation IDs of the request it answers.
            const auto* commit = command.as<profilecommand::Commit>();
            return ProfileCommitResult{commit->flowID, commit->operationID,
                                       ProfileCommitOutcome::reauthenticationRequired, std::nullopt};
        };
        const auto response = controller->performProfile(
            profilecommand::Commit{platform::Uuid::random(), platform::Uuid::random(), FlowVerifier()}, binding);
        EXPECT_FALSE(response.canPublish);
        const auto state = controller->state();
        EXPECT_EQ(state.phase, Phase::signedOut);
        EXPECT_FALSE(controller->ownsProfileEdit(binding.authority));
        if (fenceFails) {
            // The service did answer, so the storage trouble is reported beside that answer
            // instead of being thrown. The phase is signedOut all the same.
            EXPECT_EQ(response.localFailure, AccountErrorCase::storageUnavailable);
            EXPECT_TRUE(state.storageFailure);
            EXPECT_EQ(state.error, AccountErrorCase::storageUnavailable);
            EXPECT_TRUE(vault->read().session); // kept until a later fence works
            vault->failFence = false;
            // The retry names the session by the instance ID saved in the binding, since the
            // controller is already signed out. Success removes the stored session and clears the
            // failure, so both passes end in the same state.
            EXPECT_TRUE(controller->finishProfileSession(binding.sessionInstanceID));
            EXPECT_FALSE(controller->state().storageFailure);
        } else {
            EXPECT_FALSE(response.localFailure);
            EXPECT_FALSE(state.error);
            EXPECT_FALSE(state.storageFailure);
        }
        EXPECT_FALSE(vault->read().session);
        EXPECT_FALSE(controller->state().error);
    }
}

TEST_F(UserAccountProfileGatewayTests, ActiveDaysOnlyMoveForwardAndStopForAnAuthorityWithoutThem) {
    auto controller = signedIn();
    const auto authority = *controller->currentProfileEditAuthority();
    std::int64_t days = -1;
    // Captures days by reference, so changing the variable changes the next reply.
    answer = [&](const ProfileCommand&) -> ProfileResponse { return ProfileActivityDays{days}; };
    controller->updateProfileActivity(false, authority, false);
    EXPECT_FALSE(controller->profileActiveDays()); // below zero with nothing shown
    struct Step {
        std::int64_t reply;
        std::int64_t shown;
    };
    // Replies 5, 5, 6, 4 show 5, 5, 6, 6: a repeat changes nothing, a higher count replaces the
    // old one and the lower 4 is ignored. The refresh flag is true because a known count would
    // otherwise send no request.
    for (const Step& step : {Step{5, 5}, Step{5, 5}, Step{6, 6}, Step{4, 6}}) {
        days = step.reply;
        controller->updateProfileActivity(false, authority, true);
        EXPECT_EQ(controller->profileActiveDays(), step.shown) << step.reply;
    }
    const int calls = service->profileCalls;
    controller->updateProfileActivity(false, authority, false); // known and not refreshed: no request
    EXPECT_EQ(service->profileCalls, calls);

    controller->logout();
    controller->start("ada@example.com", "Desk");
    controller->verify("12345678");
    EXPECT_FALSE(controller->profileActiveDays()); // the old authority's count is not shown
    const auto again = *controller->currentProfileEditAuthority();
    service->onProfile = [](const ProfileCommand&, const OpaqueCredential*) -> ProfileServiceResponse {
        // A notFound answer marks the count as unsupported for this authority. After it, neither a
        // record nor a forced refresh reaches the service.
        throw ProfileServiceFailure(Cause::notFound, std::nullopt, std::nullopt);
    };
    controller->updateProfileActivity(true, again, false);
    const int afterRefusal = service->profileCalls;
    controller->updateProfileActivity(true, again, true);
    controller->updateProfileActivity(false, again, true);
    EXPECT_EQ(service->profileCalls, afterRefusal); // unsupported: nothing more is asked
    EXPECT_FALSE(controller->profileActiveDays());
}

TEST_F(UserAccountProfileGatewayTests, AnActivityLoadItsViewStoppedSendsNothingAndReleasesTheRecordGuard) {
    auto controller = signedIn();
    const auto authority = *controller->currentProfileEditAuthority();
    answer = [](const ProfileCommand&) -> ProfileResponse { return ProfileActivityDays{4}; };
    std::stop_source gone;
    // Stopped before the first call, so the controller is handed a token that has already fired.
    gone.request_stop();
    const int before = service->profileCalls;
    for (const bool recordToday : {false, true}) {
        // Refresh is on, so the missing request is due to the stop and not to a count already
        // known.
        controller->updateProfileActivity(recordToday, authority, true, gone.get_token());
        EXPECT_EQ(service->profileCalls, before) << recordToday;
        EXPECT_FALSE(controller->profileActiveDays()) << recordToday;
    }
    // The stopped record left no marker behind: the next one is sent.
    controller->updateProfileActivity(true, authority, false);
    // Exactly one more request, sent by the same authority whose earlier record was stopped.
    EXPECT_EQ(service->profileCalls, before + 1);
    EXPECT_EQ(controller->profileActiveDays(), 4);
}

TEST_F(UserAccountProfileGatewayTests, RecordingTodayIsOneRequestPerAuthority) {
    auto controller = signedIn();
    const auto authority = *controller->currentProfileEditAuthority();
    answer = [](const ProfileCommand&) -> ProfileResponse { return ProfileActivityDays{3}; };
    Gate gate;
    service->profileGate = &gate;
    std::thread first([&] { controller->updateProfileActivity(true, authority, false); });
    // Returns once the first call is inside the service, so the record is certainly in flight when
    // the second is attempted.
    gate.awaitArrival();
    // A second request would wait here at a gate that this very thread has to open, so a broken
    // guard hangs the test instead of failing an expectation.
    controller->updateProfileActivity(true, authority, false); // returns at once: the first is in flight
    EXPECT_EQ(service->profileCalls, 1);
    gate.open();
    // Joined before the count is read, and before the gate and controller that the thread uses go
    // out of scope.
    first.join();
    EXPECT_EQ(controller->profileActiveDays(), 3);
}

TEST_F(UserAccountProfileGatewayTests, AWallClockMovedByMoreThanTwoSecondsHidesTheProfile) {
    auto controller = signedIn();
    EXPECT_TRUE(controller->profilePresentationIsAuthenticated());
    clock.advance(std::chrono::seconds(60)); // both clocks move together
    EXPECT_TRUE(controller->profilePresentationIsAuthenticated());
    // Moves the wall clock alone. The 60 seconds above left no gap between the clocks; now the
    // wall is 3 seconds ahead, past the 2 allowed.
    clock.setWall(clock.wallNow() + std::chrono::seconds(3));
    EXPECT_FALSE(controller->profilePresentationIsAuthenticated());
    (void)controller->performProfile(profilecommand::Details{}, controller->resolveProfileBinding());
    EXPECT_TRUE(controller->profilePresentationIsAuthenticated()); // confirmed again by the service
}

TEST_F(UserAccountProfileGatewayTests, TwoWritersAfterTheIdleExpiryShareOneValidation) {
    auto controller = signedIn();
    clock.advance(std::chrono::hours(24 * 8)); // past the idle expiry, within the absolute one
    Gate gate;
    service->validationGate = &gate;
    std::optional<ProfileSessionBinding> first;
    std::thread writer([&] {
        // An exception leaving a thread's function would end the whole process. Swallowed here, it
        // leaves the optional empty, which the ASSERT below reports.
        try {
            first = controller->resolveProfileBinding();
        } catch (...) {}
    });
    gate.awaitArrival();
    // While the validation is held the session is unconfirmed, so the phase is restoring and no
    // profile is shown.
    EXPECT_EQ(controller->state().phase, Phase::restoring);
    EXPECT_FALSE(controller->state().profile());
    std::optional<ProfileSessionBinding> second;
    std::thread joiner([&] {
        try {
            second = controller->resolveProfileBinding();
        } catch (...) {}
    });
    // Nothing waits for the joiner to arrive first. Whether it joins the running validation or
    // comes after it has finished, the count must still be 1.
    gate.open();
    writer.join();
    joiner.join();
    EXPECT_EQ(service->validations, 1);
    // Read only after both joins, since the optionals are plain variables written by the threads.
    // Fatal on failure because the next line dereferences both.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->sessionInstanceID, second->sessionInstanceID);
    EXPECT_EQ(controller->state().phase, Phase::signedIn);
    EXPECT_EQ(controller->state().profile(), profileOf());
}

} // namespace
} // namespace tessory::useraccounts::controllertesting
