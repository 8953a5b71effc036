// The write gate: a signed-in session with its idle expiry ahead is answered
// from memory; otherwise one validation per generation, which concurrent
// writers share, decides; a validation overtaken by a logout publishes
// nothing; and a gate closed by an uncertain standing sends nothing.

#include "UserAccountControllerTestSupport.hpp"

#include <thread>

namespace tessory::useraccounts {

// Enters the gate the way a writer inside the controller would, with the controller's own mutex
// already held. It keeps a plain reference, and signIn() replaces the controller, so the fixture
// builds a new probe for each call instead of storing one.
struct UserAccountWriteGateProbe {
    UserAccountController& controller;
    std::optional<ProtectedSession> sessionForWrite(bool force = false) {
        // The gate takes the caller's lock as an argument, so the mutex has to be held before the
        // call and the lock has to live until the gate has answered.
        UserAccountController::Lock lock(controller.mutex_);
        return controller.sessionForWrite(lock, force);
    }
    bool validationRecorded() {
        std::lock_guard lock(controller.mutex_);
        return controller.validationTask_.has_value();
    }
};

namespace controllertesting {
namespace {

using Case = AccountErrorCase;
using Phase = AccountPhase;

class UserAccountWriteGateTests : public ::testing::Test {
protected:
    // The service is scripted before signIn(), which runs a whole start and verify against it. A
    // failed ASSERT inside signIn() leaves that helper alone and not the constructor, so a test
    // that depends on the phase checks it again.
    UserAccountWriteGateTests() {
        signsInAda(*service, clock);
        signIn();
    }

    // A new controller over the same stores, signed in again.
    void signIn() {
        controller = std::make_unique<UserAccountController>(service, vault, AccountEnvironment::dev2(),
                                                             platform::Uuid::random(), clock);
        // Set before start(), so the states of the sign-in itself land in published too. The list
        // is not cleared on a second sign-in, which is why a test compares its size before and
        // after, not with a fixed number.
        controller->setObserver([this](const UserAccountState& state) { published.push_back(state); });
        controller->start("ada@example.com", "Desk");
        controller->verify("12345678");
        ASSERT_EQ(controller->state().phase, AccountPhase::signedIn);
    }
    UserAccountWriteGateProbe gate() { return {*controller}; }

    // Reads the vault behind the faulty wrapper and dereferences the session at once, so it may be
    // called just while a session is stored.
    ProtectedSession stored() { return *vault->inner->read().session; }
    // The idle expiry (seven days) passes by the local clock; the absolute one lies ahead.
    void passIdleExpiry() { clock.advance(std::chrono::hours(24 * 7 + 1)); }
    // The activity is worked out from the clock at the moment of the call. Called from onValidate
    // after the clock has moved, it therefore describes the later time, which the gate needs to
    // find an expiry ahead again.
    AuthenticatedResponse<UserProfile> validated(const std::string& name = "Ada Lovelace") {
        UserProfile profile = profileOf();
        profile.displayName = name;
        return {profile, activityFor(clock, stored())};
    }

    platform::ManualClock clock;
    std::shared_ptr<ScriptedAccountService> service = std::make_shared<ScriptedAccountService>();
    std::shared_ptr<FaultyVault> vault = std::make_shared<FaultyVault>();
    std::unique_ptr<UserAccountController> controller;
    std::vector<UserAccountState> published;
};

TEST_F(UserAccountWriteGateTests, ASignedInSessionWithItsIdleExpiryAheadIsAnsweredFromMemory) {
    ASSERT_EQ(controller->state().phase, Phase::signedIn);
    const auto before = published.size();
    const auto session = gate().sessionForWrite();
    ASSERT_TRUE(session);
    EXPECT_EQ(credentialText(*session), "token-one");
    EXPECT_EQ(service->count("validateSession"), 0u);
    EXPECT_EQ(published.size(), before) << "nothing is published";
}

TEST_F(UserAccountWriteGateTests, APassedIdleExpiryIsValidatedOnceForConcurrentWriters) {
    passIdleExpiry();
    // Holds the request inside the service, so the test can look at the controller halfway through
    // a validation.
    Gate hold;
    service->onValidate = [&] {
        hold.pass();
        return validated();
    };
    std::optional<ProtectedSession> first;
    std::optional<ProtectedSession> second;
    std::thread starter([&] { first = gate().sessionForWrite(); });
    hold.awaitArrival();
    // While the request runs the profile is hidden and the phase is restoring.
    const UserAccountState during = controller->state();
    EXPECT_EQ(during.phase, Phase::restoring);
    EXPECT_FALSE(during.profile());
    // The second writer waits on the same validation and sends nothing of
    // its own (one of its own would arrive at the gate too).
    std::thread joiner([&] { second = gate().sessionForWrite(); });
    // Nothing waits for the joiner to reach the gate first. If it comes late it finds the renewed
    // session in memory, so the count below is one in either order.
    hold.open();
    starter.join();
    joiner.join();
    EXPECT_EQ(service->count("validateSession"), 1u);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(credentialText(*first), "token-one");
    EXPECT_EQ(credentialText(*second), "token-one");
    const UserAccountState after = controller->state();
    EXPECT_EQ(after.phase, Phase::signedIn);
    ASSERT_TRUE(after.profile());
    EXPECT_EQ(after.profile()->displayName, "Ada Lovelace");
    // The finished validation is no longer recorded, so a later expiry starts one of its own and
    // does not join an old answer.
    EXPECT_FALSE(gate().validationRecorded());
    // The server's new idle expiry is adopted: the next write is free again.
    EXPECT_TRUE(gate().sessionForWrite());
    EXPECT_EQ(service->count("validateSession"), 1u);
}

TEST_F(UserAccountWriteGateTests, AClosedGateSendsNothing) {
    struct Row {
        const char* name;
        std::function<void()> close;
        Phase phase;
        std::optional<Case> error;
    };
    // Each row shuts the gate in its own way and names the phase and error that must still stand
    // after a refused write.
    const std::vector<Row> rows{
        {"validation required after a failed validation",
         [&] {
             passIdleExpiry();
             service->onValidate = []() -> AuthenticatedResponse<UserProfile> {
                 throw AccountError(Case::unavailable);
             };
             EXPECT_FALSE(gate().sessionForWrite());
             EXPECT_TRUE(controller->state().sessionValidationRequired);
         },
         Phase::signedOut, Case::unavailable},
        {"absolute lifetime over", [&] { clock.advance(std::chrono::hours(24 * 31)); }, Phase::signedOut,
         Case::invalidSession},
        {"signed out", [&] { controller->logout(); }, Phase::signedOut, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(signIn());
        // The first row leaves a throwing script behind; it is removed so that it cannot decide a
        // later row.
        service->onValidate = {};
        row.close();
        // Counted after close(), because the first row spends a failing validation of its own to
        // shut the gate.
        const auto validations = service->count("validateSession");
        EXPECT_FALSE(gate().sessionForWrite());
        EXPECT_EQ(service->count("validateSession"), validations) << "no request";
        EXPECT_EQ(controller->state().phase, row.phase);
        EXPECT_EQ(controller->state().error, row.error);
    }
}

TEST_F(UserAccountWriteGateTests, AValidationOvertakenByALogoutPublishesNothing) {
    passIdleExpiry();
    Gate hold;
    service->onValidate = [&] {
        hold.pass();
        return validated();
    };
    // Starts out filled, so the empty result checked below must have been written by the gate and
    // cannot be a leftover default.
    std::optional<ProtectedSession> result = sessionAt(clock, "not-answered");
    std::thread writer([&] { result = gate().sessionForWrite(); });
    hold.awaitArrival();
    controller->logout();
    const UserAccountState signedOut = controller->state();
    ASSERT_EQ(signedOut.phase, Phase::signedOut);
    hold.open();
    writer.join();
    EXPECT_FALSE(result);
    // The whole state is compared, so a profile, phase or error set by the late answer would show.
    EXPECT_EQ(controller->state(), signedOut);
    EXPECT_FALSE(gate().validationRecorded());
}

TEST_F(UserAccountWriteGateTests, TheServiceRefusingTheSessionEndsItThroughLogout) {
    passIdleExpiry();
    // Unlike an unavailable service, which leaves the validation still required, this refusal is
    // final: the session is also gone from the vault.
    service->onValidate = []() -> AuthenticatedResponse<UserProfile> { throw AccountError(Case::unauthorized); };
    EXPECT_FALSE(gate().sessionForWrite());
    const UserAccountState state = controller->state();
    EXPECT_EQ(state.phase, Phase::signedOut);
    EXPECT_EQ(state.error, Case::unauthorized);
    EXPECT_FALSE(vault->inner->read().session);
}

TEST_F(UserAccountWriteGateTests, AForcedValidationAsksTheServiceEvenWithTheIdleExpiryAhead) {
    // The clock has not moved, so without force this call would be answered from memory and the
    // count would stay at zero.
    service->onValidate = [&] { return validated(); };
    const auto session = gate().sessionForWrite(true);
    EXPECT_TRUE(session);
    EXPECT_EQ(service->count("validateSession"), 1u);
    EXPECT_EQ(controller->state().phase, Phase::signedIn);
}

} // namespace
} // namespace controllertesting
} // namespace tessory::useraccounts
