// The controller over the real session vault (memory stores) and a scripted
// service: the sign-in with its failures and recoveries, cancellation, the
// restore, logout with its revocations and the refresh.

#include "UserAccountControllerTestSupport.hpp"

#include <atomic>
#include <functional>
#include <thread>

namespace tessory::useraccounts::controllertesting {
namespace {

using Case = AccountErrorCase;
using Phase = AccountPhase;

// Controllers made in one test share the service, the clock and whatever `vault` points to at that
// moment. Tests that go through rows put a new FaultyVault there first when a row must not see
// what the previous one stored.
class UserAccountControllerTests : public ::testing::Test {
protected:
    UserAccountControllerTests() {
        signsInAda(*service, clock);
        // This is a copy of the handler: a test that later replaces onStart with a failing one
        // still has a working recovery.
        service->onRecoverStart = service->onStart;
        // The session is read from the vault when the snapshot is asked for, so the activity
        // carries the absolute expiry of the session then stored. A session must be in the vault
        // at that point.
        service->onSnapshot = [this] {
            return AuthenticatedResponse<AccountSnapshot>{{profileOf(), {}}, activityFor(clock, stored())};
        };
    }

    // Each controller gets a new random device ID, so nothing in these tests may depend on the ID
    // surviving a restart.
    std::unique_ptr<UserAccountController> make() {
        return std::make_unique<UserAccountController>(service, vault, AccountEnvironment::dev2(),
                                                       platform::Uuid::random(), clock);
    }
    // Needs a stored session, as the optional is dereferenced unchecked. Reading through `inner`
    // keeps this working while "read" is listed as failing.
    ProtectedSession stored() { return *vault->inner->read().session; }
    std::size_t queued() { return vault->inner->read().revocations.size(); }

    // A failed ASSERT leaves this helper but not the test that called it; a caller that cannot go
    // on wraps the call in ASSERT_NO_FATAL_FAILURE. The result depends on the handlers set at the
    // time.
    void signIn(UserAccountController& controller) {
        controller.start("ada@example.com", "Desk");
        controller.verify("12345678");
        ASSERT_EQ(controller.state().phase, Phase::signedIn);
    }

    // The code is sent and its check fails with `failure`: the sign-in waits
    // for a recovery.
    void leaveTheCodeUnconfirmed(UserAccountController& controller, Case failure) {
        controller.start("ada@example.com", "Desk");
        // The failing handler stays in place after the helper returns. The lambda has to name its
        // return type: with nothing but a throw in its body it would be deduced as void and not
        // fit onVerify.
        service->onVerify = [failure](const ProtectedLoginContext&) -> VerificationResult {
            throw AccountError(failure);
        };
        controller.verify("12345678");
        ASSERT_EQ(controller.state().phase, Phase::verificationUnconfirmed);
    }

    // A sign-in closed by a cancel: signed out, no error, nothing left to clean up.
    static void expectClosedWithoutError(const UserAccountState& closed) {
        EXPECT_EQ(closed.phase, Phase::signedOut);
        EXPECT_EQ(closed.error, std::nullopt);
        EXPECT_FALSE(closed.loginCleanupPending);
    }

    // Signed out with `error`, the session kept in the vault and hidden until a
    // check confirms it, nothing revoked.
    void expectKeptForACheck(const UserAccountState& state, Case error, bool storageFailure) {
        EXPECT_EQ(state.phase, Phase::signedOut);
        EXPECT_EQ(state.error, error);
        EXPECT_EQ(state.storageFailure, storageFailure);
        EXPECT_TRUE(state.sessionValidationRequired);
        EXPECT_EQ(state.profile(), std::nullopt);
        EXPECT_TRUE(vault->inner->read().session.has_value());
        // Attempts are counted here, not successes, so a revocation that was sent and refused
        // would fail this too.
        EXPECT_EQ(service->count("revoke"), 0u);
    }

    // Declared before the service whose handlers refer to it, and therefore destroyed after it.
    platform::ManualClock clock;
    std::shared_ptr<ScriptedAccountService> service = std::make_shared<ScriptedAccountService>();
    std::shared_ptr<FaultyVault> vault = std::make_shared<FaultyVault>();
};

TEST_F(UserAccountControllerTests, AFreshControllerIsSignedOutAndHasTouchedNothing) {
    auto controller = make();
    EXPECT_EQ(controller->state(), UserAccountState{});
    EXPECT_TRUE(service->calls.empty());
    // The store under the vault holds no blob at all, so constructing a controller has written
    // nothing, not even an empty record.
    EXPECT_FALSE(vault->blobs->data.has_value());
}

TEST_F(UserAccountControllerTests, SignsInWithTheCodeStoresTheSessionAndRestoresItAfterARestart) {
    auto controller = make();
    std::vector<UserAccountState> published;
    controller->setObserver([&](const UserAccountState& state) { published.push_back(state); });
    controller->start("  Ada@Example.COM ", "Desk");
    EXPECT_EQ(controller->state().phase, Phase::awaitingCode);
    EXPECT_EQ(controller->state().email, "Ada@example.com");
    EXPECT_TRUE(vault->inner->read().login->flow.has_value());
    // The second argument names the flow the code was typed for. It equals the ID that flowAt()
    // gives by default, so the code is accepted.
    controller->verify("12345678", std::string("1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b"));
    const UserAccountState signedIn = controller->state();
    EXPECT_EQ(signedIn.phase, Phase::signedIn);
    EXPECT_EQ(signedIn.profile(), profileOf());
    // The address belongs to the sign-in, which is over; from here on it is found in the profile.
    EXPECT_EQ(signedIn.email, "");
    EXPECT_FALSE(vault->inner->read().login.has_value());
    ASSERT_FALSE(published.empty());
    // The first state the observer sees is that of the start, so setting the observer did not
    // itself publish the signed-out state.
    EXPECT_EQ(published.front().phase, Phase::starting);
    EXPECT_EQ(published.back(), signedIn);

    controller.reset();
    auto restarted = make();
    restarted->restore();
    EXPECT_EQ(restarted->state().phase, Phase::signedIn);
    EXPECT_EQ(restarted->state().profile(), profileOf());
    // The count covers both controllers: the sign-in took its profile from the verification
    // result, and the one snapshot is the restore's.
    EXPECT_EQ(service->count("snapshot"), 1u);
}

// Goes from input the controller refuses, through the limit on asking again, to a start while
// signed in. The request counts at the end of each part show which calls reached the service.
TEST_F(UserAccountControllerTests, RefusesInputAndBusyStatesWithoutARequest) {
    struct Row {
        const char* name;
        std::string email;
        std::string label;
        Case error;
    };
    const std::vector<Row> rows{
        {"malformed address", "not-an-address", "Desk", Case::invalidEmail},
        {"empty label", "ada@example.com", "", Case::invalidIdentifier},
        {"label of 81 bytes", "ada@example.com", std::string(81, 'a'), Case::invalidIdentifier},
        {"label with a tab", "ada@example.com", "Desk\tTop", Case::invalidIdentifier},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto controller = make();
        controller->start(row.email, row.label);
        EXPECT_EQ(controller->state().error, row.error);
        EXPECT_EQ(controller->state().phase, Phase::signedOut);
    }
    auto controller = make();
    // A label of 80 bytes is still accepted, one byte less than the refused row above. The count
    // of one start then also shows that the four refused rows sent nothing.
    controller->start("ada@example.com", std::string(80, 'a'));
    EXPECT_EQ(controller->state().phase, Phase::awaitingCode);
    EXPECT_EQ(service->count("start"), 1u);

    // Before resendAfter a second code is refused; at it, a new start replaces the flow.
    clock.advance(std::chrono::seconds(59));
    // The flow's resend time is 60 seconds after its start: at 59 the controller answers
    // rateLimited itself, and at exactly 60 the next start goes out.
    controller->start("ada@example.com", "Desk");
    EXPECT_EQ(controller->state().error, Case::rateLimited);
    clock.advance(std::chrono::seconds(1));
    const auto firstStart = vault->inner->read().login->startOperationID;
    controller->start("ada@example.com", "Desk");
    EXPECT_EQ(controller->state().phase, Phase::awaitingCode);
    // A different operation ID shows that this was a new start and not a retry of the first one.
    EXPECT_NE(vault->inner->read().login->startOperationID, firstStart);

    // signIn() asks for a code at the same clock time as the start before it, which is refused as
    // too early; its verify() then completes the flow already open. This is why the number of
    // starts stays at two.
    signIn(*controller);
    controller->start("ada@example.com", "Desk");
    EXPECT_EQ(controller->state().error, Case::busy);
    EXPECT_EQ(service->count("start"), 2u);
}

TEST_F(UserAccountControllerTests, AMalformedExpiredOrForeignCodeIsRefusedWithoutARequest) {
    // The rows are one digit short, one digit too long, and of the right length with a letter in
    // it.
    for (const std::string code : {"1234567", "123456789", "1234567a"}) {
        SCOPED_TRACE(code);
        auto controller = make();
        controller->start("ada@example.com", "Desk");
        controller->verify(code);
        EXPECT_EQ(controller->state().error, Case::invalidCode);
        EXPECT_EQ(controller->state().phase, Phase::awaitingCode);
        // A code typed for another flow changes nothing at all.
        controller->verify("12345678", std::string("0f8fad5b-d9cb-469f-a165-70867728950e"));
        EXPECT_EQ(controller->state().error, Case::invalidCode);
    }
    auto controller = make();
    controller->start("ada@example.com", "Desk");
    // The flow lasts 600 seconds, and at exactly 600 it already counts as expired, so the
    // well-formed code below is not sent.
    clock.advance(std::chrono::seconds(600));
    controller->verify("12345678");
    EXPECT_EQ(controller->state().error, Case::invalidCode);
    // One count for the three malformed codes, the codes for a foreign flow and the expired one:
    // none became a request.
    EXPECT_EQ(service->count("verify"), 0u);
}

TEST_F(UserAccountControllerTests, StartFailuresEndSignedOutOrUnconfirmedAndTheRetrySendsTheSameOperation) {
    struct Row {
        Case thrown;
        Phase phase;
        bool loginKept;
    };
    // The first two are clear refusals, so the login is dropped. After the other two the service
    // may have acted on the start, so the login is kept for a retry.
    for (const Row& row :
         {Row{Case::invalidEmail, Phase::signedOut, false}, Row{Case::rateLimited, Phase::signedOut, false},
          Row{Case::unknownCommit, Phase::startUnconfirmed, true},
          Row{Case::unavailable, Phase::startUnconfirmed, true}}) {
        SCOPED_TRACE(toString(row.thrown));
        // Each row needs an empty vault, because a login kept by one row would spoil the loginKept
        // check of the next.
        vault = std::make_shared<FaultyVault>();
        service->onStart = [&](const ProtectedLoginContext&) -> EmailFlow { throw AccountError(row.thrown); };
        auto controller = make();
        controller->start("ada@example.com", "Desk");
        EXPECT_EQ(controller->state().phase, row.phase);
        EXPECT_EQ(controller->state().error, row.thrown);
        EXPECT_EQ(vault->inner->read().login.has_value(), row.loginKept);
        if (!row.loginKept) continue;
        const auto operation = vault->inner->read().login->startOperationID;
        std::optional<platform::Uuid> recovered;
        service->onRecoverStart = [&](const ProtectedLoginContext& login) {
            recovered = login.startOperationID;
            return flowAt(clock);
        };
        // onStart still throws at this point, so reaching awaitingCode shows that the retry went
        // through recoverStart().
        controller->retryStart();
        EXPECT_EQ(controller->state().phase, Phase::awaitingCode);
        // The retry names the stored operation, which ties it to the earlier start instead of
        // asking for an unrelated one.
        EXPECT_EQ(recovered, operation);
    }
}

// The client hands a flow over on our clock (it moves the service's deadlines
// by the service's time of the same reply), so the controller judges it here.
TEST_F(UserAccountControllerTests, OnlyAFlowStillOpenOnOurClockWithItsResendBeforeItsExpiryIsAccepted) {
    struct Case_ {
        const char* name;
        double expiresIn, resendIn;
        bool accepted;
    };
    // A resend time equal to the expiry passes (60 and 60), one second later does not (60 and 61).
    // The expiry must lie after now, so 0 is refused like -1. In those last two rows the resend
    // time is -60, before the expiry, which leaves the expiry as the only reason to refuse.
    for (const Case_& row : {Case_{"open", 600, 60, true}, Case_{"resend at expiry", 60, 60, true},
                             Case_{"resend after expiry", 60, 61, false}, Case_{"expired", -1, -60, false},
                             Case_{"expiring now", 0, -60, false}}) {
        SCOPED_TRACE(row.name);
        service->onStart = [this, row](const ProtectedLoginContext&) {
            return flowAt(clock, "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b", row.expiresIn, row.resendIn);
        };
        auto controller = make();
        controller->start("ada@example.com", "Desk");
        if (row.accepted) {
            EXPECT_EQ(controller->state().phase, Phase::awaitingCode);
            EXPECT_EQ(controller->state().error, std::nullopt);
            // Ends the accepted sign-in so that its login does not stay in the vault that the rows
            // share.
            controller->cancelLogin();
        } else {
            // The service did answer, so a code may have been sent: the start counts as
            // unconfirmed and not as refused, although the flow itself is unusable.
            EXPECT_EQ(controller->state().phase, Phase::startUnconfirmed);
            EXPECT_EQ(controller->state().error, Case::invalidSession);
        }
    }
}

// Follows the operation ID of the code's check: a refused code gives its ID up, an unknown outcome
// keeps it, and the recovery then asks about that very ID.
TEST_F(UserAccountControllerTests, ARefusedCodeReturnsToTheCodeAndOtherFailuresAreRecovered) {
    auto controller = make();
    controller->start("ada@example.com", "Desk");
    std::vector<platform::Uuid> operations;
    service->onVerify = [&](const ProtectedLoginContext& login) -> VerificationResult {
        // The ID can be dereferenced because the controller sets it in the login before it sends
        // the code.
        operations.push_back(*login.verificationOperationID);
        // The ID is pushed first, so the size is 1 during the first check, which is refused, and 2
        // during the second, whose outcome stays unknown.
        throw AccountError(operations.size() == 1 ? Case::invalidCode : Case::unknownCommit);
    };
    controller->verify("12345678");
    EXPECT_EQ(controller->state().phase, Phase::awaitingCode);
    EXPECT_EQ(controller->state().error, Case::invalidCode);
    // The refusal settled this check, so its ID is removed from the stored login; a leftover ID
    // would make a restart treat the sign-in as unconfirmed.
    EXPECT_FALSE(vault->inner->read().login->verificationOperationID.has_value());
    controller->verify("87654321");
    EXPECT_EQ(controller->state().phase, Phase::verificationUnconfirmed);
    EXPECT_EQ(controller->state().error, Case::unknownCommit);
    ASSERT_EQ(operations.size(), 2u);
    EXPECT_NE(operations[0], operations[1]);

    std::optional<platform::Uuid> recovered;
    service->onRecoverVerification = [&](const ProtectedLoginContext& login) {
        recovered = login.verificationOperationID;
        return VerificationRecovery::closedReauthenticationRequired;
    };
    controller->recoverVerification();
    // The recovery asks about the second check, the one left open, and not about the one refused
    // before it.
    EXPECT_EQ(recovered, operations[1]);
    EXPECT_EQ(controller->state().phase, Phase::signedOut);
    EXPECT_EQ(controller->state().error, Case::reauthenticationRequired);
    EXPECT_FALSE(vault->inner->read().login.has_value());
}

TEST_F(UserAccountControllerTests, ACancelWhileTheCodeIsCheckedRevokesTheSessionItBrings) {
    auto controller = make();
    controller->start("ada@example.com", "Desk");
    Gate gate;
    service->onVerify = [&](const ProtectedLoginContext&) {
        gate.pass();
        return VerificationResult::authenticated({sessionAt(clock, "token-late"), profileOf()});
    };
    std::thread verifying([&] { controller->verify("12345678"); });
    gate.awaitArrival();
    // Runs on the test's thread while verify() is held in the service, after the code has gone out
    // and before its answer is in.
    controller->cancelLogin();
    // The cancel cannot close the sign-in yet, since the request already sent may still create a
    // session that has to be revoked.
    EXPECT_EQ(controller->state().phase, Phase::verificationUnconfirmed);
    EXPECT_TRUE(controller->state().loginCleanupPending);
    // The intention is written to the vault too, so it does not depend on this controller staying
    // alive.
    EXPECT_TRUE(vault->inner->read().login->revokeOnly);
    gate.open();
    verifying.join();
    expectClosedWithoutError(controller->state());
    EXPECT_FALSE(controller->state().revocationPending);
    // Checked after the join, because the verify() call that receives the late session is the one
    // that gets it revoked.
    EXPECT_EQ(service->revokedCredentials, std::vector<std::string>{"token-late"});
    EXPECT_FALSE(vault->inner->read().session.has_value());
}

// One recovery of the code's check at a time; a cancel during it keeps
// showing the check until the recovery ends, which then closes the sign-in
// with no error.
TEST_F(UserAccountControllerTests, ARecoveryOfTheCheckRunsOnceAndACancelDuringItWaitsForIt) {
    auto controller = make();
    // Without the wrapper a failed ASSERT in the helper would leave this test running with a
    // sign-in in the wrong phase.
    ASSERT_NO_FATAL_FAILURE(leaveTheCodeUnconfirmed(*controller, Case::unknownCommit));
    Gate held;
    service->onRecoverVerification = [&](const ProtectedLoginContext&) {
        held.pass();
        return VerificationRecovery::closedReauthenticationRequired;
    };
    std::thread recovering([&] { controller->recoverVerification(); });
    held.awaitArrival();
    EXPECT_EQ(controller->state().phase, Phase::verifying);
    // Called while the first recovery is held. It has to return without a request: a second one
    // would block in the same gate, and the test would hang before it could open it.
    controller->recoverVerification();
    EXPECT_EQ(service->count("recoverVerification"), 1u);
    controller->cancelLogin();
    // Unlike a cancel during verify(), which shows verificationUnconfirmed, this one leaves the
    // phase of the running recovery and just marks the clean-up as pending.
    EXPECT_EQ(controller->state().phase, Phase::verifying);
    EXPECT_TRUE(controller->state().loginCleanupPending);
    held.open();
    recovering.join();
    expectClosedWithoutError(controller->state());
    EXPECT_EQ(service->count("recoverVerification"), 1u);
    EXPECT_FALSE(vault->inner->read().login.has_value());
}

// A storage failure keeps every new sign-in busy until a cancel starts over
// with a fresh state.
TEST_F(UserAccountControllerTests, AStorageFailureKeepsASignInBusyUntilACancel) {
    auto controller = make();
    controller->start("ada@example.com", "Desk");
    // Set after the start, which has to store its own login before a code can be awaited.
    vault->failing = {"saveLogin"};
    // The login with its new operation ID has to be saved before the code is sent. As the save
    // fails, the code stays unsent and the phase stays awaitingCode; the count of zero checks at
    // the end confirms it.
    controller->verify("12345678");
    ASSERT_TRUE(controller->state().storageFailure);
    EXPECT_EQ(controller->state().phase, Phase::awaitingCode);
    vault->failing.clear();
    // Moves past the flow's resend time, so that the refusal below can come from the storage
    // failure and not from the rate limit.
    clock.advance(std::chrono::seconds(60));
    controller->start("ada@example.com", "Desk");
    EXPECT_EQ(controller->state().error, Case::busy);
    EXPECT_EQ(service->count("start"), 1u);
    controller->cancelLogin();
    // The comparison with a default state covers the error, the storage failure and the address
    // together.
    EXPECT_EQ(controller->state(), UserAccountState{});
    controller->start("ada@example.com", "Desk");
    EXPECT_EQ(controller->state().phase, Phase::awaitingCode);
    EXPECT_EQ(service->count("start"), 2u);
    EXPECT_EQ(service->count("verify"), 0u);
}

TEST_F(UserAccountControllerTests, ACancelBeforeTheCodeWasSentFencesAndAnswersArrivingLaterChangeNothing) {
    auto controller = make();
    Gate gate;
    service->onStart = [&](const ProtectedLoginContext&) {
        gate.pass();
        return flowAt(clock);
    };
    std::thread starting([&] { controller->start("ada@example.com", "Desk"); });
    gate.awaitArrival();
    // No code has been checked yet, so no session can come of this sign-in. The cancel can close
    // it at once, without the clean-up a cancel during the check needs.
    controller->cancelLogin();
    gate.open();
    starting.join();
    // The flow that arrives after the cancel must not bring back awaitingCode or store a login
    // again.
    EXPECT_EQ(controller->state(), UserAccountState{});
    EXPECT_FALSE(vault->inner->read().login.has_value());
}

TEST_F(UserAccountControllerTests, ASessionThatCannotBeStoredIsFencedAndQueuedForRevocation) {
    auto controller = make();
    controller->start("ada@example.com", "Desk");
    // Only the saving of the session fails; the fence and the queue can still be written, which is
    // what the controller falls back on.
    vault->failing = {"saveSession"};
    // The refusal keeps the revocation in the queue. With the default handling it would be
    // accepted, and there would be no entry left to count.
    service->onRevoke = [](const PendingRevocation&) { throw AccountError(Case::unavailable); };
    controller->verify("12345678");
    const UserAccountState state = controller->state();
    EXPECT_EQ(state.phase, Phase::signedOut);
    EXPECT_EQ(state.error, Case::storageUnavailable);
    EXPECT_TRUE(state.storageFailure);
    // The fence was written, so the local sign-out is certain even though the storage failure is
    // shown.
    EXPECT_FALSE(state.localLogoutUnconfirmed);
    EXPECT_TRUE(state.revocationPending);
    EXPECT_EQ(queued(), 1u);
}

TEST_F(UserAccountControllerTests, RestoreResumesAStoredSignInInThePhaseItStoppedIn) {
    struct Row {
        const char* name;
        bool flow;
        bool verification;
        Seconds age; // seconds the application was away
        Phase phase;
        bool loginKept;
    };
    // An expired flow ends a sign-in that was waiting for its code, but not one whose code was
    // already sent: that check may have brought a session, so it outlives the flow.
    const std::vector<Row> rows{
        {"start unconfirmed", false, false, 0, Phase::startUnconfirmed, true},
        {"awaiting the code", true, false, 0, Phase::awaitingCode, true},
        {"flow expired", true, false, 600, Phase::signedOut, false},
        {"verification sent, flow expired", true, true, 600, Phase::verificationUnconfirmed, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vault = std::make_shared<FaultyVault>();
        ProtectedLoginContext login("ada@example.com", "Desk", AccountEnvironment::dev2(), platform::Uuid::random(),
                                    false, platform::Uuid::random(), FlowVerifier());
        // The age is taken off the flow's times instead of advancing the clock: with an age of 600
        // the expiry is now and the resend time 540 seconds ago.
        if (row.flow) login.flow = flowAt(clock, "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b", 600 - row.age, 60 - row.age);
        if (row.verification) login.verificationOperationID = platform::Uuid::random();
        // Written through the inner vault, as if an earlier run of the application had left it
        // there.
        vault->inner->saveLogin(login);
        auto controller = make();
        controller->restore();
        EXPECT_EQ(controller->state().phase, row.phase);
        // The address is shown in the expired row as well, although its login is gone from the
        // vault.
        EXPECT_EQ(controller->state().email, "ada@example.com");
        EXPECT_EQ(vault->inner->read().login.has_value(), row.loginKept);
    }
    // The list covers the four rows: restoring a sign-in asks nothing of the service, even where a
    // start or a check is unconfirmed.
    EXPECT_TRUE(service->calls.empty());
}

TEST_F(UserAccountControllerTests, RestoreEndsADeadSessionLocallyAndWeighsTheServicesAnswer) {
    {
        // The absolute expiry passed one second ago and the idle one two seconds ago, so the
        // session is over on our clock and no answer could save it.
        vault->inner->saveSession(sessionAt(clock, "token-old", -1, -2));
        auto controller = make();
        controller->restore();
        EXPECT_EQ(controller->state().error, Case::invalidSession);
        EXPECT_TRUE(controller->state().revocationPending);
        // With no onRevoke set the service would accept a revocation, so the entry still in the
        // queue shows that restore() left the sending for later.
        EXPECT_EQ(queued(), 1u);
        EXPECT_EQ(service->count("snapshot"), 0u);
    }
    struct Row {
        Case thrown;
        Case shown;
        bool validationRequired;
        bool sessionKept;
    };
    // An invalidSession from the service is shown as unauthorized, and both remove the stored
    // session. An unavailable service says nothing about the session, which is therefore kept and
    // marked for a check.
    for (const Row& row : {Row{Case::unauthorized, Case::unauthorized, false, false},
                           Row{Case::invalidSession, Case::unauthorized, false, false},
                           Row{Case::unavailable, Case::unavailable, true, true}}) {
        SCOPED_TRACE(toString(row.thrown));
        vault = std::make_shared<FaultyVault>();
        vault->inner->saveSession(sessionAt(clock));
        service->onSnapshot = [&]() -> AuthenticatedResponse<AccountSnapshot> { throw AccountError(row.thrown); };
        auto controller = make();
        controller->restore();
        EXPECT_EQ(controller->state().phase, Phase::signedOut);
        EXPECT_EQ(controller->state().error, row.shown);
        EXPECT_EQ(controller->state().sessionValidationRequired, row.validationRequired);
        EXPECT_EQ(vault->inner->read().session.has_value(), row.sessionKept);
    }
}

// The session in the vault is valid, and so is the profile in the reply; the reply's timing alone
// makes the controller withhold them.
TEST_F(UserAccountControllerTests, AnInconsistentActivityHidesThePersonalStateUntilARestoreConfirmsIt) {
    vault->inner->saveSession(sessionAt(clock));
    service->onSnapshot = [this] {
        SessionActivity activity = activityFor(clock, stored());
        // One second less breaks the rule of activityFor(): the idle expiry is then 604,799
        // seconds after the last use instead of 604,800, with the absolute expiry still far off.
        activity.idleExpiresAt.secondsSinceReferenceDate -= 1;
        return AuthenticatedResponse<AccountSnapshot>{{profileOf(), {}}, activity};
    };
    auto controller = make();
    controller->restore();
    EXPECT_EQ(controller->state().phase, Phase::signedOut);
    // A reply that contradicts itself counts as no usable answer, so the error is the one of an
    // unreachable service and the session is left to be checked again.
    EXPECT_EQ(controller->state().error, Case::unavailable);
    EXPECT_TRUE(controller->state().sessionValidationRequired);
    EXPECT_EQ(controller->state().profile(), std::nullopt);
}

TEST_F(UserAccountControllerTests, AnUnreadableVaultIsShownAndItsResetLetsTheUserStartAgain) {
    vault->inner->saveSession(sessionAt(clock));
    vault->failing = {"read"};
    bool resetAsked = false;
    // Built by hand because make() does not pass the last argument, the callback that
    // resetUnreadableStorage() runs.
    auto controller = std::make_unique<UserAccountController>(service, vault, AccountEnvironment::dev2(),
                                                              platform::Uuid::random(), clock, [&] {
                                                                  resetAsked = true;
                                                                  // Stands in for replacing the damaged store: reads
                                                                  // work again and the blob with the old session is
                                                                  // gone. Without both steps the controller would meet
                                                                  // the failure or the session again.
                                                                  vault->failing.clear();
                                                                  vault->blobs->data.reset();
                                                                  return true;
                                                              });
    controller->restore();
    EXPECT_TRUE(controller->state().storageFailure);
    EXPECT_EQ(controller->state().error, Case::storageUnavailable);
    controller->start("ada@example.com", "Desk");
    // While the vault cannot be read a start is refused, since a stored session or sign-in may be
    // hidden in it.
    EXPECT_EQ(controller->state().error, Case::busy);
    controller->resetUnreadableStorage();
    EXPECT_TRUE(resetAsked);
    EXPECT_EQ(controller->state(), UserAccountState{});
    controller->start("ada@example.com", "Desk");
    EXPECT_EQ(controller->state().phase, Phase::awaitingCode);
}

// Follows one revocation through its attempts, from the logout that queues it to the pass that
// finally removes it.
TEST_F(UserAccountControllerTests, LogoutIsLocalFirstAndTheRevocationIsRetriedUntilTheServiceTakesIt) {
    auto controller = make();
    signIn(*controller);
    int refusals = 0;
    service->onRevoke = [&](const PendingRevocation&) {
        // Three attempts are refused: the one made by the logout and two by the retries. The
        // fourth, in the last retryRevocations(), is accepted.
        if (refusals < 3) {
            ++refusals;
            throw AccountError(Case::unavailable);
        }
    };
    controller->logout();
    UserAccountState state = controller->state();
    EXPECT_EQ(state.phase, Phase::signedOut);
    EXPECT_TRUE(state.revocationPending);
    // The session leaves the vault even though the service refused the revocation; what remains is
    // the entry in the queue.
    EXPECT_FALSE(vault->inner->read().session.has_value());
    EXPECT_EQ(queued(), 1u);
    controller->retryRevocations();
    controller->retryRevocations();
    EXPECT_EQ(service->count("revoke"), 3u);
    EXPECT_TRUE(controller->state().revocationPending);
    controller->retryRevocations();
    EXPECT_FALSE(controller->state().revocationPending);
    EXPECT_EQ(queued(), 0u);
    // The list holds accepted revocations only, so the three refused attempts do not appear in it.
    EXPECT_EQ(service->revokedCredentials, std::vector<std::string>{"token-one"});
}

// The service answering that the session is already gone is the end the
// revocation asked for; kept queued, it would be sent on every pass for good.
TEST_F(UserAccountControllerTests, ARevocationOfASessionAlreadyGoneCountsAsDone) {
    for (const Case gone : {Case::unauthorized, Case::invalidSession}) {
        SCOPED_TRACE(toString(gone));
        vault = std::make_shared<FaultyVault>();
        auto controller = make();
        signIn(*controller);
        // The revocation fails as far as the call is concerned, yet it has to leave the queue just
        // like an accepted one.
        service->onRevoke = [&](const PendingRevocation&) { throw AccountError(gone); };
        controller->logout();
        EXPECT_FALSE(controller->state().revocationPending);
        EXPECT_EQ(queued(), 0u);
    }
}

// The fence is what makes a logout certain locally. Until it is written the controller keeps
// saying so and refuses a new sign-in, and a second logout is the way to try again.
TEST_F(UserAccountControllerTests, AFenceThatCannotBeWrittenBlocksEverythingUntilItIs) {
    auto controller = make();
    signIn(*controller);
    vault->failing = {"fenceLogout"};
    controller->logout();
    EXPECT_TRUE(controller->state().localLogoutUnconfirmed);
    EXPECT_EQ(controller->state().error, Case::storageUnavailable);
    // A new sign-in now could store its session in a vault whose last logout is still open, so it
    // is refused as busy.
    controller->start("ada@example.com", "Desk");
    EXPECT_EQ(controller->state().error, Case::busy);
    vault->failing.clear();
    // The controller still holds what it needs to finish: this second call writes the fence,
    // clears the failure and gets the token revoked.
    controller->logout();
    EXPECT_FALSE(controller->state().localLogoutUnconfirmed);
    EXPECT_FALSE(controller->state().storageFailure);
    EXPECT_EQ(controller->state().error, std::nullopt);
    // A single entry after two logouts shows that the token was taken by the service once.
    EXPECT_EQ(service->revokedCredentials, std::vector<std::string>{"token-one"});
}

TEST_F(UserAccountControllerTests, ARevocationOfAnotherEnvironmentIsNeverSentNorDropped) {
    auto controller = make();
    controller->start("ada@example.com", "Desk");
    // The session is otherwise in order, with a day of absolute and an hour of idle time left, so
    // the production environment is the one thing that can make a dev2 controller refuse it.
    service->onVerify = [this](const ProtectedLoginContext&) {
        return VerificationResult::authenticated(
            {sessionAt(clock, "token-production", 86'400, 3600, AccountEnvironment::production()), profileOf()});
    };
    controller->verify("12345678");
    // The check did not end in a usable session, so the sign-in stays open for a recovery while
    // the foreign session waits in the queue.
    EXPECT_EQ(controller->state().phase, Phase::verificationUnconfirmed);
    EXPECT_EQ(controller->state().error, Case::invalidSession);
    EXPECT_TRUE(controller->state().revocationPending);
    controller->retryRevocations();
    // The count also covers the pass just made: the token of another environment must not go to
    // this service. The indicator below shows that the entry was not dropped either.
    EXPECT_EQ(service->count("revoke"), 0u);
    EXPECT_TRUE(controller->state().revocationPending);
}

// The older refresh is overtaken: it is sent first and answered last, and its answer must not
// replace the newer one.
TEST_F(UserAccountControllerTests, OnlyTheNewestRefreshPublishes) {
    auto controller = make();
    signIn(*controller);
    Gate first;
    int snapshots = 0;
    service->onSnapshot = [&] {
        UserProfile profile = profileOf();
        // The first call takes its number before it stops at the gate, and the test goes on after
        // that arrival, so the plain counter is not touched by two threads at once.
        if (++snapshots == 1) {
            first.pass();
            profile.displayName = "Stale";
        } else {
            profile.displayName = "Fresh";
        }
        return AuthenticatedResponse<AccountSnapshot>{{profile, {}}, activityFor(clock, stored())};
    };
    std::thread older([&] { controller->refresh(); });
    first.awaitArrival();
    // Starts and finishes while the older refresh is still held, so "Fresh" is already shown when
    // "Stale" comes back.
    controller->refresh();
    first.open();
    older.join();
    EXPECT_EQ(controller->state().profile()->displayName, "Fresh");
    EXPECT_EQ(controller->state().phase, Phase::signedIn);
}

TEST_F(UserAccountControllerTests, ARefreshRefusedAsUnauthorizedSignsOut) {
    auto controller = make();
    signIn(*controller);
    service->onSnapshot = []() -> AuthenticatedResponse<AccountSnapshot> { throw AccountError(Case::unauthorized); };
    controller->refresh();
    EXPECT_EQ(controller->state().phase, Phase::signedOut);
    EXPECT_EQ(controller->state().error, Case::unauthorized);
    // The service has said that the session is not valid, so it is removed and not kept for a
    // check as after an unavailable answer.
    EXPECT_FALSE(vault->inner->read().session.has_value());
}

// The vault's answer to an activity is checked: one that moves the idle
// expiry back is a storage failure, and the session waits for a check.
TEST_F(UserAccountControllerTests, AnActivityTheVaultAnswersWithAnEarlierIdleExpiryIsAStorageFailure) {
    auto controller = make();
    signIn(*controller);
    // The sign-in put the idle expiry at 7 days. An hour later the service's activity moves it to
    // 7 days and 1 hour.
    clock.advance(std::chrono::hours(1));
    vault->answerActivityWith = [](ProtectedSession session) {
        // Two hours less makes the vault answer 6 days and 23 hours after the sign-in, an hour
        // before the expiry the session already had.
        session.idleExpiresAt.secondsSinceReferenceDate -= 2 * 3600;
        return session;
    };
    controller->refresh();
    expectKeptForACheck(controller->state(), Case::storageUnavailable, true);
}

// By the service's own numbers the idle window is over while the absolute
// one lasts: the session is kept, hidden, until a check confirms it.
TEST_F(UserAccountControllerTests, AnAnswerWhoseIdleExpiryHasPassedKeepsTheSessionForACheck) {
    auto controller = make();
    signIn(*controller);
    // Eight days pass the idle expiry of 7 days but not the absolute one of 30.
    clock.advance(std::chrono::hours(24 * 8));
    service->onSnapshot = [this] {
        // The last use lies 8 days back, at the sign-in, which puts the idle expiry one day in the
        // past. The numbers keep to the seven-day rule, so the reply is consistent and simply
        // describes a window that is over.
        const platform::SwiftDate lastSeen = dateAt(clock, -8 * 86'400.0);
        return AuthenticatedResponse<AccountSnapshot>{
            {profileOf(), {}},
            {stored().absoluteExpiresAt, platform::SwiftDate{lastSeen.secondsSinceReferenceDate + 604'800}, lastSeen}};
    };
    controller->refresh();
    // The vault did nothing wrong here, so unlike the test above the error is unavailable and no
    // storage failure is shown.
    expectKeptForACheck(controller->state(), Case::unavailable, false);
}

// Dismissing the feedback clears the two errors only: the storage failure
// stays until a restore reads the vault again.
TEST_F(UserAccountControllerTests, DismissingTheFeedbackKeepsTheStorageFailure) {
    vault->failing = {"read"};
    auto controller = make();
    controller->restore();
    ASSERT_EQ(controller->state().error, Case::storageUnavailable);
    // Dismissing does not touch the vault, so it cannot know whether reading works again and has
    // to leave that flag alone.
    controller->resetFeedback();
    EXPECT_EQ(controller->state().error, std::nullopt);
    EXPECT_EQ(controller->state().operationError, std::nullopt);
    EXPECT_TRUE(controller->state().storageFailure);
    vault->failing.clear();
    // This restore succeeds in reading the vault, now empty, and that is what lowers the flag.
    controller->restore();
    EXPECT_FALSE(controller->state().storageFailure);
}

// --- restore, logout and cancel at their edges ----------------------------------

TEST_F(UserAccountControllerTests, RestoreOutsideASignedOutStateChangesNothing) {
    struct Row {
        const char* name;
        std::function<void(UserAccountController&)> arrange;
    };
    // The three states in which there is something in memory that a restore could overwrite: a
    // session, a sign-in and an unfinished logout.
    const std::vector<Row> rows{
        {"signed in", [this](UserAccountController& c) { signIn(c); }},
        {"a sign-in in memory", [](UserAccountController& c) { c.start("ada@example.com", "Desk"); }},
        {"a logout not yet fenced",
         [this](UserAccountController& c) {
             signIn(c);
             vault->failing = {"fenceLogout"};
             c.logout();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vault = std::make_shared<FaultyVault>();
        service->calls.clear();
        auto controller = make();
        row.arrange(*controller);
        const UserAccountState before = controller->state();
        const std::size_t calls = service->calls.size();
        // A restore that went to the vault would now fail and show a storage failure, so an
        // unchanged state means it returned before reading. insert() keeps the "fenceLogout"
        // failure of the last row in place.
        vault->failing.insert("read");
        controller->restore();
        EXPECT_EQ(controller->state(), before);
        EXPECT_EQ(service->calls.size(), calls);
    }
}

TEST_F(UserAccountControllerTests, RestoreShowsQueuedRevocationsWithoutSendingThem) {
    // Queued through the inner vault, so the controller made below has no knowledge of it until it
    // restores.
    vault->inner->enqueueRevocation(PendingRevocation{platform::Uuid::random(), sessionAt(clock, "token-queued")});
    auto controller = make();
    controller->restore();
    EXPECT_EQ(controller->state().phase, Phase::signedOut);
    EXPECT_TRUE(controller->state().revocationPending);
    EXPECT_FALSE(controller->state().storageFailure);
    // Sending is left to a logout or to retryRevocations(); a restore just reports what is
    // waiting.
    EXPECT_TRUE(service->calls.empty());
    EXPECT_EQ(queued(), 1u);
}

// Only the service can say whether a session past its idle expiry still
// lives; a second restore after a lost answer asks again.
TEST_F(UserAccountControllerTests, RestoreAsksTheServiceAboutAnIdleSessionAndAgainAfterALostAnswer) {
    // The absolute expiry is 30 days away and the idle one a minute ago. A session past its
    // absolute expiry would be ended without a request; this one is asked about.
    vault->inner->saveSession(sessionAt(clock, "token-one", 30 * 86'400.0, -60));
    int snapshots = 0;
    service->onSnapshot = [&]() -> AuthenticatedResponse<AccountSnapshot> {
        // The first answer is lost, the second confirms the session. The counter lives in the
        // test, so both restores go through the same handler.
        if (++snapshots == 1) throw AccountError(Case::unavailable);
        return {{profileOf(), {}}, activityFor(clock, stored())};
    };
    auto controller = make();
    controller->restore();
    EXPECT_EQ(controller->state().phase, Phase::signedOut);
    EXPECT_EQ(controller->state().error, Case::unavailable);
    EXPECT_TRUE(controller->state().sessionValidationRequired);
    EXPECT_EQ(controller->state().profile(), std::nullopt);
    EXPECT_TRUE(vault->inner->read().session.has_value());

    // The first attempt left the session in the vault and the phase signed out, which is what
    // makes a second restore possible.
    controller->restore();
    EXPECT_EQ(service->count("snapshot"), 2u);
    EXPECT_EQ(controller->state().phase, Phase::signedIn);
    EXPECT_FALSE(controller->state().sessionValidationRequired);
    EXPECT_EQ(controller->state().error, std::nullopt);
    EXPECT_EQ(controller->state().profile(), profileOf());
    // The confirmed activity was stored: the idle expiry has moved from a minute ago to a week
    // ahead.
    EXPECT_GT(stored().idleExpiresAt, dateAt(clock, 0));
}

// With nothing signed in a logout still writes its fence and sends what is
// queued; a fence that cannot be written says so.
TEST_F(UserAccountControllerTests, ALogoutWithNothingSignedInStillFencesAndSendsTheQueue) {
    for (const bool fenceFails : {false, true}) {
        SCOPED_TRACE(fenceFails ? "fence refused" : "fence written");
        vault = std::make_shared<FaultyVault>();
        service->calls.clear();
        vault->inner->enqueueRevocation(
            PendingRevocation{platform::Uuid::random(), sessionAt(clock, "token-queued")});
        if (fenceFails) vault->failing = {"fenceLogout"};
        auto controller = make();
        controller->logout();
        const UserAccountState state = controller->state();
        EXPECT_EQ(state.phase, Phase::signedOut);
        EXPECT_EQ(state.localLogoutUnconfirmed, fenceFails);
        EXPECT_EQ(state.error, fenceFails ? std::optional(Case::storageUnavailable) : std::nullopt);
        // The fence comes before the sending: when it cannot be written, the queued revocation is
        // not sent and stays in the queue.
        EXPECT_EQ(service->count("revoke"), fenceFails ? 0u : 1u);
        EXPECT_EQ(queued(), fenceFails ? 1u : 0u);
        EXPECT_FALSE(state.revocationPending);
    }
}

// A code already sent may still bring a session: the logout keeps the
// sign-in, revoke-only, for its recovery instead of fencing it away.
TEST_F(UserAccountControllerTests, ALogoutWhileTheCodeIsUnconfirmedCancelsTheSignInInstead) {
    auto controller = make();
    ASSERT_NO_FATAL_FAILURE(leaveTheCodeUnconfirmed(*controller, Case::unavailable));
    // The fence is made to fail on purpose. A logout that tried to write it would show
    // localLogoutUnconfirmed and an error; neither appears, so this path does without it.
    vault->failing = {"fenceLogout"};
    controller->logout();
    const UserAccountState state = controller->state();
    EXPECT_EQ(state.phase, Phase::verificationUnconfirmed);
    EXPECT_TRUE(state.loginCleanupPending);
    EXPECT_FALSE(state.localLogoutUnconfirmed);
    EXPECT_EQ(state.error, std::nullopt);
    vault->failing.clear();
    ASSERT_TRUE(vault->inner->read().login.has_value());
    EXPECT_TRUE(vault->inner->read().login->revokeOnly);
    // The ID has to stay in the stored login, as a recovery asks the service about exactly this
    // check.
    EXPECT_TRUE(vault->inner->read().login->verificationOperationID.has_value());
}

// Over an unreadable vault a pass has nothing to send and never lowers the
// indicator it cannot recompute.
TEST_F(UserAccountControllerTests, APassOverAnUnreadableVaultSendsNothingAndKeepsTheIndicator) {
    for (const bool queuedBefore : {false, true}) {
        SCOPED_TRACE(queuedBefore ? "a revocation queued" : "nothing queued");
        vault = std::make_shared<FaultyVault>();
        service->calls.clear();
        auto controller = make();
        if (queuedBefore) {
            signIn(*controller);
            service->onRevoke = [](const PendingRevocation&) { throw AccountError(Case::unavailable); };
            controller->logout();
            ASSERT_TRUE(controller->state().revocationPending);
        }
        // Taken after the logout, whose own attempt is already counted in the second row, so that
        // any further request would show.
        const std::size_t revokes = service->count("revoke");
        vault->failing = {"read"};
        controller->retryRevocations();
        EXPECT_EQ(service->count("revoke"), revokes);
        EXPECT_EQ(controller->state().error, Case::storageUnavailable);
        EXPECT_TRUE(controller->state().storageFailure);
        // False stays false and true stays true: with the queue unreadable the controller has no
        // ground to change it either way.
        EXPECT_EQ(controller->state().revocationPending, queuedBefore);
        service->onRevoke = nullptr;
    }
}

TEST_F(UserAccountControllerTests, ARevocationPassAskedForDuringAnotherReturnsAtOnce) {
    vault->inner->enqueueRevocation(PendingRevocation{platform::Uuid::random(), sessionAt(clock, "token-queued")});
    auto controller = make();
    Gate held;
    std::atomic<int> revokes = 0;
    service->onRevoke = [&](const PendingRevocation&) {
        // Just the first call is held. If the second pass did send something, it would come back
        // and be counted as 2 instead of hanging the test.
        if (++revokes == 1) held.pass();
    };
    std::thread first([&] { controller->retryRevocations(); });
    held.awaitArrival();
    controller->retryRevocations();
    EXPECT_EQ(revokes.load(), 1);
    held.open();
    first.join();
    // Looked at again after the first pass has ended, to show that the pass asked for in between
    // was not made up for later.
    EXPECT_EQ(revokes.load(), 1);
    EXPECT_EQ(queued(), 0u);
    EXPECT_FALSE(controller->state().revocationPending);
}

// A cancel concerns sign-ins. With a session in place it must neither write a fence nor end the
// session.
TEST_F(UserAccountControllerTests, ACancelWhileSignedInKeepsTheSession) {
    auto controller = make();
    signIn(*controller);
    const UserAccountState before = controller->state();
    controller->cancelLogin();
    // The whole state is compared, so an error or a pending clean-up would be noticed as well.
    EXPECT_EQ(controller->state(), before);
    EXPECT_TRUE(vault->inner->read().session.has_value());
    EXPECT_EQ(service->count("revoke"), 0u);
}

// With no sign-in a cancel still fences, and what is queued stays shown.
TEST_F(UserAccountControllerTests, ACancelWithNoSignInFencesAndKeepsTheRevocationIndicator) {
    for (const bool fenceFails : {false, true}) {
        SCOPED_TRACE(fenceFails ? "fence refused" : "fence written");
        vault = std::make_shared<FaultyVault>();
        vault->inner->enqueueRevocation(
            PendingRevocation{platform::Uuid::random(), sessionAt(clock, "token-queued")});
        auto controller = make();
        // The controller learns of the queued revocation here; without this the indicator would
        // have no reason to be raised before the cancel.
        controller->restore();
        ASSERT_TRUE(controller->state().revocationPending);
        if (fenceFails) vault->failing = {"fenceLogout"};
        controller->cancelLogin();
        // Built up from a default state, so each field not set here is checked to have its default
        // value.
        UserAccountState expected;
        expected.revocationPending = true;
        if (fenceFails) {
            expected.localLogoutUnconfirmed = true;
            expected.storageFailure = true;
            expected.error = Case::storageUnavailable;
        }
        EXPECT_EQ(controller->state(), expected);
        vault->failing.clear();
        // A cancel does not send the queue: the entry is still there in both rows, where a logout
        // with a written fence would have had it revoked.
        EXPECT_EQ(queued(), 1u);
    }
}

// --- the display name ----------------------------------------------------------

class DisplayNameSaveTests : public UserAccountControllerTests {
protected:
    // Runs after the base constructor has set the handlers. A save needs a signed-in session, the
    // authority to edit its profile and the revision being edited; GoogleTest skips the test's
    // body if an ASSERT fails here.
    void SetUp() override {
        controller = make();
        ASSERT_NO_FATAL_FAILURE(signIn(*controller));
        authority = *controller->currentProfileEditAuthority();
        revision = controller->state().profile()->revision;
    }
    // Uses the authority and revision taken in SetUp(), which are not renewed. After a confirmed
    // save the profile is one revision ahead, so a second call through this helper would carry an
    // old revision.
    ProfileSaveResult save(std::string_view name = "Grace") {
        return controller->saveDisplayName(name, authority, revision);
    }
    // The reply to a successful save: the new name, the revision raised by one and a valid
    // activity for the stored session. Passing another user ID makes the reply belong to somebody
    // else while the rest stays in order.
    AuthenticatedResponse<UserProfile> renamed(std::string_view name, std::string userID = profileOf().userID) {
        UserProfile profile = profileOf();
        profile.displayName = std::string(name);
        profile.revision = revision + 1;
        profile.userID = std::move(userID);
        return {profile, activityFor(clock, stored())};
    }
    std::unique_ptr<UserAccountController> controller;
    ProfileEditAuthority authority;
    std::int64_t revision = 0;
};

TEST_F(DisplayNameSaveTests, AConfirmedSaveShowsTheServicesProfile) {
    std::optional<std::int64_t> sentRevision;
    service->onUpdateProfile = [&](std::string_view name, std::int64_t sent) {
        sentRevision = sent;
        return renamed(name);
    };
    const auto result = save();
    ASSERT_TRUE(std::holds_alternative<ProfileSaveResult::Confirmed>(result.outcome));
    EXPECT_EQ(std::get<ProfileSaveResult::Confirmed>(result.outcome).profile.displayName, "Grace");
    // The service gets the revision the edit began from, not the one it will have afterwards, so
    // that it can notice a change made in between.
    EXPECT_EQ(sentRevision, revision);
    EXPECT_EQ(controller->state().profile()->displayName, "Grace");
    EXPECT_EQ(controller->state().phase, Phase::signedIn);
    EXPECT_FALSE(controller->state().profileBusy);
    EXPECT_FALSE(controller->profileSaveNeedsReconciliation());
}

TEST_F(DisplayNameSaveTests, RefusalsBeforeSendingSendNothing) {
    ProfileEditAuthority stale = authority;
    // An authority of an earlier generation no longer speaks for the current session, so the save
    // is invalidated without an error from the service.
    stale.generation -= 1;
    EXPECT_EQ(controller->saveDisplayName("Grace", stale, revision), (ProfileSaveResult{ProfileSaveResult::Invalidated{}}));
    // The profile is at revision 1 and the edit claims 0. The controller sees the mismatch itself
    // and answers with a conflict.
    EXPECT_EQ(controller->saveDisplayName("Grace", authority, revision - 1),
              (ProfileSaveResult{ProfileSaveResult::Rejected{Case::conflict}}));
    EXPECT_EQ(controller->state().error, Case::conflict);
    // An empty name, one of 31 letters, and one of spaces only are refused for their form, here
    // through updateDisplayName(), which reports through the state.
    for (const std::string& name : {std::string(), std::string(31, 'a'), std::string("   ")}) {
        controller->updateDisplayName(name);
        EXPECT_EQ(controller->state().error, Case::invalidDisplayName) << "'" << name << "'";
    }
    EXPECT_EQ(service->count("updateProfile"), 0u);
}

TEST_F(DisplayNameSaveTests, AnUnknownOutcomeBlocksFurtherSavesInTheSessionUntilItChanges) {
    struct Row {
        const char* name;
        Case thrown;
        ProfileSaveResult expected;
        bool blocks;
    };
    // After the first two the write may have reached the service, so further saves are blocked,
    // even though the timeout is reported as Rejected. A conflict and a rate limit are clear
    // refusals, and the next save may go out.
    const Row rows[] = {
        {"timed out", Case::unavailable, {ProfileSaveResult::Rejected{Case::unavailable}}, true},
        {"unconfirmed write", Case::unknownCommit, {ProfileSaveResult::Unknown{Case::unknownCommit}}, true},
        {"revision moved", Case::conflict, {ProfileSaveResult::Rejected{Case::conflict}}, false},
        {"rate limited", Case::rateLimited, {ProfileSaveResult::Rejected{Case::rateLimited}}, false},
    };
    for (const Row& row : rows) {
        // Each row signs in anew, because a block lasts as long as its session and would carry
        // over to the next row.
        auto fresh = make();
        ASSERT_NO_FATAL_FAILURE(signIn(*fresh));
        const auto current = *fresh->currentProfileEditAuthority();
        service->onUpdateProfile = [&](std::string_view, std::int64_t) -> AuthenticatedResponse<UserProfile> {
            // This failure brings an activity along with the error, so the session's timing is
            // still in order and the save's outcome is the only thing in question.
            throw AuthenticatedOperationFailure(row.thrown, activityFor(clock, stored()));
        };
        const auto before = service->count("updateProfile");
        EXPECT_EQ(fresh->saveDisplayName("Grace", current, revision), row.expected) << row.name;
        EXPECT_EQ(fresh->state().error, row.thrown) << row.name;
        EXPECT_FALSE(fresh->state().profileBusy) << row.name;
        EXPECT_EQ(fresh->profileSaveNeedsReconciliation(), row.blocks) << row.name;
        // From here on the service would accept a save, so an Unknown result below can come only
        // from the controller's own block.
        service->onUpdateProfile = [&](std::string_view name, std::int64_t) { return renamed(name); };
        // The authority and revision of the first attempt still hold, as no save has been
        // confirmed since.
        const auto next = fresh->saveDisplayName("Grace", current, revision);
        if (row.blocks) {
            EXPECT_EQ(next, (ProfileSaveResult{ProfileSaveResult::Unknown{Case::unknownCommit}})) << row.name;
            // The one request is the first attempt; the blocked save added none.
            EXPECT_EQ(service->count("updateProfile"), before + 1) << row.name << ": nothing sent";
        } else {
            EXPECT_TRUE(std::holds_alternative<ProfileSaveResult::Confirmed>(next.outcome)) << row.name;
        }
        fresh->logout();
    }
    // A new session ends the block.
    service->onUpdateProfile = [&](std::string_view, std::int64_t) -> AuthenticatedResponse<UserProfile> {
        // Thrown without an activity: the last row's logout has emptied the vault, so there is no
        // session for stored() to read.
        throw AccountError(Case::unknownCommit);
    };
    EXPECT_EQ(save(), (ProfileSaveResult{ProfileSaveResult::Unknown{Case::unknownCommit}}));
    EXPECT_TRUE(controller->profileSaveNeedsReconciliation());
    controller->logout();
    EXPECT_FALSE(controller->profileSaveNeedsReconciliation());
}

TEST_F(DisplayNameSaveTests, AReplyForAnotherUserHidesThePersonalStateUntilTheSessionIsChecked) {
    service->onUpdateProfile = [&](std::string_view name, std::int64_t) {
        // The ID differs from the one in profileOf(), while the revision and the activity are
        // right, so the user is the only mismatch.
        return renamed(name, "0d4b6c1e-8f3a-4b2c-9e7d-5a1f2c3b4d5e");
    };
    // The service did answer, so the name may have been changed somewhere; the outcome is
    // therefore unknown and not rejected.
    EXPECT_EQ(save(), (ProfileSaveResult{ProfileSaveResult::Unknown{Case::unavailable}}));
    EXPECT_EQ(controller->state().phase, Phase::signedOut);
    // A reply for the wrong user casts doubt on the session itself, so the profile stays hidden
    // until a check, as after an inconsistent activity.
    EXPECT_TRUE(controller->state().sessionValidationRequired);
    EXPECT_EQ(controller->state().profile(), std::nullopt);
}

TEST_F(DisplayNameSaveTests, ASaveHoldsTheBusyFlagAndASecondOneIsRefused) {
    Gate held;
    service->onUpdateProfile = [&](std::string_view name, std::int64_t) {
        held.pass();
        return renamed(name);
    };
    std::optional<ProfileSaveResult> first;
    // The worker writes `first` and the test reads it after the join, so it needs no lock.
    std::thread saving([&] { first = save("Grace"); });
    held.awaitArrival();
    EXPECT_TRUE(controller->state().profileBusy);
    // The mark is set before the request goes out, so a save whose answer never comes is already
    // known as unconfirmed.
    EXPECT_TRUE(controller->profileSaveNeedsReconciliation()) << "unconfirmed while the request is out";
    // Has to return without a request: a second call would block in the same gate, and the test
    // could not reach open().
    EXPECT_EQ(save("Hopper"), (ProfileSaveResult{ProfileSaveResult::Unknown{Case::unknownCommit}}));
    held.open();
    saving.join();
    ASSERT_TRUE(first && std::holds_alternative<ProfileSaveResult::Confirmed>(first->outcome));
    // The confirmed answer lowers the busy flag, and the count below shows that the refused save
    // was not sent afterwards.
    EXPECT_FALSE(controller->state().profileBusy);
    EXPECT_EQ(service->count("updateProfile"), 1u);
}

} // namespace
} // namespace tessory::useraccounts::controllertesting
