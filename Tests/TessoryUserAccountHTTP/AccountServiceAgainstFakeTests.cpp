// The client against the stateful fake service over real HTTPS with the test CA.

#include "AccountTestSupport.hpp"

#include "TestSupport/FakeAccountService.hpp"

#include "TessoryPlatform/http/HttpCurlClient.hpp"

namespace tessory::accounthttp::testing {
namespace {

using tessory::testing::FakeAccountFault;
using tessory::testing::FakeAccountService;

// Every test gets a fake service of its own, with its own accounts, mails, clock and request log.
// Nothing carries over between tests.
class AccountServiceAgainstFake : public ::testing::Test {
protected:
    // The options let a derived fixture set up the fake differently; the paging fixture below uses
    // this.
    explicit AccountServiceAgainstFake(FakeAccountService::Options options = {}) : fake(std::move(options)) {}

    // Without a clock of its own the client runs on the fake's, so advancing that clock moves both
    // sides together. The default callback holds a pointer to the fixture, which means a client
    // must not outlive its test.
    HTTPUserAccountService client(AccountEnvironment environment = AccountHTTPConfiguration::environment(),
                                  std::function<platform::SwiftDate()> now = nullptr) {
        auto http = std::make_shared<platform::HttpCurlClient>(fake.clientOptions());
        if (!now) now = [this] { return platform::SwiftDate::fromSystemTime(fake.now()); };
        // The configuration is put together directly, without dev2HTTPS and its host rules,
        // because the origin is whatever address the fake listens on.
        AccountHTTPConfiguration configuration{fake.origin(), std::move(environment)};
        // Both executors use one HTTP client, which has the fake's own options.
        return HTTPUserAccountService(configuration, std::make_shared<EphemeralAccountHTTPExecutor>(http),
                                      std::make_shared<EphemeralProfileHTTPExecutor>(http), std::move(now));
    }

    // Signs in completely and leaves the flow and the verification id in the caller's context,
    // since verify needs both. The code is taken from the fake's outbox, so start must have sent a
    // mail by then. The result is returned as a copy because the verification it is read from ends
    // with this method.
    AuthenticationResult signIn(HTTPUserAccountService& service, ProtectedLoginContext& context) {
        context.flow = service.start(context, {});
        context.verificationOperationID = platform::Uuid::random();
        auto result = service.verify(context, VerificationCode(*fake.latestCode(context.email)), {});
        return *result.authentication();
    }

    FakeAccountService fake;
};

TEST_F(AccountServiceAgainstFake, SignsInWithTheMailedCodeReadsTheAccountAndRevokesTheSession) {
    auto service = client();
    auto context = loginContext();
    // The flow is kept apart from the context at first, so that it can be compared with the one
    // named in the mail.
    const EmailFlow flow = service.start(context, {});
    ASSERT_EQ(fake.outbox().size(), 1u);
    EXPECT_EQ(fake.outbox()[0].flowID, flow.id);
    EXPECT_EQ(fake.latestCode("ada@example.com")->size(), 8u);

    context.flow = flow;
    context.verificationOperationID = platform::Uuid::random();
    // One wrong code does not close the flow: the same context and the same operation id succeed
    // with the right code afterwards.
    EXPECT_EQ(accountErrorOf([&] { service.verify(context, VerificationCode("00000000"), {}); }),
              AccountErrorCase::invalidCode);
    const auto result = service.verify(context, VerificationCode(*fake.latestCode("ada@example.com")), {});
    const auto& signedIn = *result.authentication();
    EXPECT_EQ(signedIn.profile.email, "ada@example.com");
    EXPECT_EQ(signedIn.session.environment, AccountHTTPConfiguration::environment());
    // This asks the fake, not the client: the credential handed out has to be the one the service
    // regards as signed in.
    EXPECT_TRUE(fake.sessionIsActive(textOf(signedIn.session.credential)));

    const auto snapshot = service.snapshot(signedIn.session.credential, {});
    EXPECT_EQ(snapshot.value.profile, signedIn.profile);
    EXPECT_EQ(snapshot.value.social, SocialSnapshot{});
    // The activity arrives in the service's time, whereas the session's expiry is already in the
    // client's. It has to be moved by the session's offset before the two can be compared.
    EXPECT_TRUE(snapshot.activity.onOurClock(signedIn.session.serviceAheadMilliseconds)
                    .isConsistent(signedIn.session.absoluteExpiresAt));

    // Without this step both reads could fall on the same instant, and the strict comparison below
    // would not hold.
    fake.advanceClock(std::chrono::seconds(5));
    const auto validated = service.validateSession(signedIn.session.credential, {});
    EXPECT_GT(validated.activity.lastSeenAt, snapshot.activity.lastSeenAt);

    // The update names the revision it was based on and the service raises it by one. Repeating it
    // with the old revision is therefore a conflict, and the newer name is not overwritten.
    const auto renamed = service.updateProfile("Ada L.", signedIn.profile.revision, platform::Uuid::random(),
                                               signedIn.session.credential, {});
    EXPECT_EQ(renamed.value.displayName, "Ada L.");
    EXPECT_EQ(renamed.value.revision, signedIn.profile.revision + 1);
    EXPECT_EQ(accountErrorOf([&] {
                  service.updateProfile("Ada", signedIn.profile.revision, platform::Uuid::random(),
                                        signedIn.session.credential, {});
              }),
              AccountErrorCase::conflict);

    const auto requests = fake.server().requests();
    // The last three requests are the successful change, the read that confirmed it and the change
    // refused as a conflict. Third from the end is thus the successful one.
    const auto& patch = requests[requests.size() - 3];
    EXPECT_EQ(patch.method, "PATCH");
    EXPECT_EQ(Json::parse(patch.body)["expectedRevision"], std::to_string(signedIn.profile.revision));
    // The operation id given to updateProfile is not sent as this header; the expected revision is
    // what guards the change against being applied twice.
    EXPECT_EQ(patch.header("Idempotency-Key"), std::nullopt);

    service.revoke({platform::Uuid::random(), signedIn.session}, {});
    EXPECT_EQ(fake.revokedTokens(), std::vector<std::string>{textOf(signedIn.session.credential)});
    // A second logout with the same token is unauthorized and not a quiet success, because the
    // service no longer knows the session.
    EXPECT_EQ(accountErrorOf([&] {
                  service.revoke({platform::Uuid::random(), signedIn.session}, {});
              }),
              AccountErrorCase::unauthorized);
    EXPECT_EQ(accountErrorOf([&] { service.validateSession(signedIn.session.credential, {}); }),
              AccountErrorCase::unauthorized);
}

TEST_F(AccountServiceAgainstFake, SendsTheContractHeadersAndOnlyTheChallengeAtStart) {
    auto service = client();
    auto context = loginContext();
    service.start(context, {});
    // The start is the first request of this fake, so index 0 is certain to be it.
    const auto sent = fake.server().requests().at(0);
    EXPECT_EQ(sent.header("X-Tessory-Contract"), "QV_USER_ACCOUNT_V1");
    EXPECT_EQ(sent.header("X-Tessory-Audience"), "tessory-user-dev2-v1");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Cache-Control"), "no-store");
    EXPECT_EQ(sent.header("Content-Type"), "application/json; charset=utf-8");
    // Nobody is signed in yet, so the request must not carry a credential.
    EXPECT_EQ(sent.header("Authorization"), std::nullopt);
    const Json body = Json::parse(sent.body);
    EXPECT_EQ(body["flowChallenge"], context.verifier.challenge());
    // The whole body is searched, not just one field: the verifier has to stay with the client
    // until the code is verified. The start sends the challenge in its place.
    EXPECT_EQ(sent.body.find(textOf(context.verifier)), std::string::npos);
    // The operation id becomes the idempotency key inside the body, in lower case. A recovery with
    // the same context therefore repeats the same key.
    EXPECT_EQ(body["idempotencyKey"], context.startOperationID.lowercaseString());
}

TEST_F(AccountServiceAgainstFake, AStartWhoseReplyWasLostIsRecoveredAsTheSameFlowWithTheSameBody) {
    auto service = client();
    auto context = loginContext();
    // The fake carries out the start and then withholds its answer. The client cannot tell this
    // from a request that never arrived, hence unknownCommit.
    fake.failNext("/v1/auth/email/start", FakeAccountFault::loseReplyAfterCommit);
    EXPECT_EQ(accountErrorOf([&] { service.start(context, {}); }), AccountErrorCase::unknownCommit);
    const EmailFlow recovered = service.recoverStart(context, {});
    // The count is still one after the recovery, so the service recognised the repeated start and
    // sent no second mail.
    EXPECT_EQ(fake.outbox().size(), 1u);
    EXPECT_EQ(fake.outbox()[0].flowID, recovered.id);
    const auto requests = fake.server().requests();
    ASSERT_EQ(requests.size(), 2u);
    // Equal bodies are what make the recovery work: a changed field under the same key would be a
    // conflict, as the next test shows.
    EXPECT_EQ(requests[0].body, requests[1].body);
}

TEST_F(AccountServiceAgainstFake, TheServicesLimitsAndConflictsReachTheCallerAsTheirErrors) {
    auto service = client();
    auto context = loginContext();
    context.flow = service.start(context, {});
    // Another start for the address before the resend time; the same key for another device.
    EXPECT_EQ(accountErrorOf([&] { service.start(loginContext(), {}); }), AccountErrorCase::rateLimited);
    // This context has its own verifier and device but borrows the first one's key. The answer is
    // conflict and not rateLimited, although the resend time has not passed, so the fake looks at
    // the key first.
    ProtectedLoginContext sameKey = loginContext();
    sameKey.startOperationID = context.startOperationID;
    EXPECT_EQ(accountErrorOf([&] { service.start(sameKey, {}); }), AccountErrorCase::conflict);

    context.verificationOperationID = platform::Uuid::random();
    // All five attempts use the same flow and the same operation id, and each is reported as a
    // wrong code.
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_EQ(accountErrorOf([&] { service.verify(context, VerificationCode("00000000"), {}); }),
                  AccountErrorCase::invalidCode);
    }
    // The sixth attempt has the right code and is still refused. The limit belongs to the flow, so
    // knowing the code no longer helps, and no session comes into being.
    EXPECT_EQ(accountErrorOf([&] { service.verify(context, VerificationCode(*fake.latestCode(context.email)), {}); }),
              AccountErrorCase::rateLimited);
    EXPECT_EQ(fake.activeSessionCount(), 0u);
}

TEST_F(AccountServiceAgainstFake, AVerificationWhoseReplyWasLostIsReconciledAndItsSessionEnded) {
    auto service = client();
    auto context = loginContext();
    context.flow = service.start(context, {});
    context.verificationOperationID = platform::Uuid::random();
    fake.failNext("/v1/auth/email/verify", FakeAccountFault::loseReplyAfterCommit);
    EXPECT_EQ(accountErrorOf([&] { service.verify(context, VerificationCode(*fake.latestCode(context.email)), {}); }),
              AccountErrorCase::unknownCommit);
    // The service has opened a session whose credential never reached the client. Nobody could use
    // it or end it by an ordinary logout, which is why recovery exists.
    EXPECT_EQ(fake.activeSessionCount(), 1u);
    context.revokeOnly = true; // reconciling is allowed for a revoke-only context, verifying is not
    EXPECT_EQ(accountErrorOf([&] { service.verify(context, VerificationCode("12345678"), {}); }),
              AccountErrorCase::invalidSession);
    // Recovery ends the session instead of handing it over, so the user has to sign in again. The
    // count below falls from 1 to 0.
    EXPECT_EQ(service.recoverVerification(context, {}), VerificationRecovery::closedReauthenticationRequired);
    EXPECT_EQ(fake.activeSessionCount(), 0u);
}

TEST_F(AccountServiceAgainstFake, ServiceFailuresAreUnconfirmedForWritesAndUnavailableForReads) {
    auto service = client();
    auto context = loginContext();
    auto session = signIn(service, context).session;
    struct Case {
        FakeAccountFault fault;
        const char* path;
    };
    // For a read it makes no difference which way the answer was lost, even after a commit:
    // nothing was changed, so unavailable tells the caller that it may simply ask again.
    for (const auto& [fault, path] :
         {Case{FakeAccountFault::serviceUnavailable, "/v1/me"}, Case{FakeAccountFault::malformedEnvelope, "/v1/me"},
          Case{FakeAccountFault::loseReplyAfterCommit, "/v1/me"}}) {
        // A fault is used up by one request, so it is set again for each case.
        fake.failNext(path, fault);
        EXPECT_EQ(accountErrorOf([&] { service.validateSession(session.credential, {}); }),
                  AccountErrorCase::unavailable);
    }
    fake.failNext("/v1/auth/logout", FakeAccountFault::serviceUnavailable);
    EXPECT_EQ(accountErrorOf([&] {
                  service.revoke({platform::Uuid::random(), session}, {});
              }),
              AccountErrorCase::unknownCommit);
    // The service may have sent a mail although its answer cannot be read, so this counts as an
    // unknown outcome. Another address is used because the first one already had a start in this
    // test.
    fake.failNext("/v1/auth/email/start", FakeAccountFault::malformedEnvelope);
    EXPECT_EQ(accountErrorOf([&] { service.start(loginContext("bob@example.com"), {}); }),
              AccountErrorCase::unknownCommit);

    // With the whole service down the same distinction holds: the read is unavailable, the logout
    // unknown.
    fake.setDown(true);
    EXPECT_EQ(accountErrorOf([&] { service.snapshot(session.credential, {}); }), AccountErrorCase::unavailable);
    EXPECT_EQ(accountErrorOf([&] {
                  service.revoke({platform::Uuid::random(), session}, {});
              }),
              AccountErrorCase::unknownCommit);
    fake.setDown(false);
    // The session has survived the failed logouts and can still be revoked. Exactly one revoked
    // token shows that none of the earlier attempts took effect.
    service.revoke({platform::Uuid::random(), session}, {});
    EXPECT_EQ(fake.revokedTokens().size(), 1u);
}

TEST_F(AccountServiceAgainstFake, ALocalClockAheadOfTheServiceStillSignsIn) {
    // The client's clock runs two days ahead: the flow (10 minutes) and the
    // session's idle expiry are live by the service's own time in its reply.
    auto service = client(AccountHTTPConfiguration::environment(),
                          [this] { return platform::SwiftDate::fromSystemTime(fake.now() + std::chrono::hours(48)); });
    auto context = loginContext();
    // The sign-in goes through only if the flow and the session are judged by the service's time.
    // By the client's own clock the ten-minute flow would have ended almost two days ago.
    const auto result = signIn(service, context);
    EXPECT_TRUE(fake.sessionIsActive(textOf(result.session.credential)));
}

// The session's expiries, like the flow's, are moved onto the client's clock
// by how far the service's stood from it: a session living one hour is live
// for an hour of the client's time even two days ahead, and what the service
// reports later about it moves the same way.
TEST_F(AccountServiceAgainstFake, TheSessionsExpiriesAreInstantsOfTheClientsClock) {
    // The lifetime has to be set before signing in, as a session's expiry is fixed when it is
    // opened.
    fake.setSessionLifetime(std::chrono::hours(1));
    // The offsets cover a client that is ahead, one that is behind and one that agrees, the last
    // being the plain case for comparison.
    for (const auto ahead : {std::chrono::hours(48), std::chrono::hours(-48), std::chrono::hours(0)}) {
        const auto clientNow = [this, ahead] { return platform::SwiftDate::fromSystemTime(fake.now() + ahead); };
        auto service = client(AccountHTTPConfiguration::environment(), clientNow);
        auto context = loginContext();
        const auto session = signIn(service, context).session;
        // The time left is measured on the client's clock alone. It may not exceed the hour, and
        // ten seconds are allowed for the time the sign-in takes.
        const double left = session.absoluteExpiresAt.secondsSinceReferenceDate - clientNow().secondsSinceReferenceDate;
        EXPECT_GT(left, 3590) << ahead.count();
        EXPECT_LE(left, 3600) << ahead.count();
        EXPECT_TRUE(session.isValid(AccountHTTPConfiguration::environment(), clientNow())) << ahead.count();
        // The sign is that of the service relative to the client: a client 48 hours ahead gives
        // about -172,800,000 milliseconds. The five seconds of tolerance cover the time between
        // the clock readings.
        EXPECT_NEAR(static_cast<double>(session.serviceAheadMilliseconds), -3'600'000.0 * ahead.count(), 5000)
            << ahead.count();
        const auto snapshot = service.snapshot(session.credential, {});
        // The same offset, measured once at sign-in, is applied to a later report. Without it
        // lastSeenAt would be two days away from the client's clock in the first two rounds.
        const auto moved = snapshot.activity.onOurClock(session.serviceAheadMilliseconds);
        EXPECT_TRUE(moved.isConsistent(session.absoluteExpiresAt)) << ahead.count();
        EXPECT_GT(moved.lastSeenAt.secondsSinceReferenceDate, clientNow().secondsSinceReferenceDate - 10)
            << ahead.count();
    }
}

TEST_F(AccountServiceAgainstFake, TheProductionEnvironmentReadsTheProfileAlone) {
    // The fake answers the production audience here.
    FakeAccountService production({.audience = "tessory-user-production-v1"});
    auto http = std::make_shared<platform::HttpCurlClient>(production.clientOptions());
    // No profile executor is given, as neither the sign-in nor the snapshot needs one here. The
    // clock is the production fake's own, not that of the fixture.
    HTTPUserAccountService service({production.origin(), AccountHTTPConfiguration::productionEnvironment()},
                                   std::make_shared<EphemeralAccountHTTPExecutor>(http), nullptr,
                                   [&] { return platform::SwiftDate::fromSystemTime(production.now()); });
    auto context = loginContext();
    context.environment = AccountHTTPConfiguration::productionEnvironment();
    context.flow = service.start(context, {});
    context.verificationOperationID = platform::Uuid::random();
    const auto result = service.verify(context, VerificationCode(*production.latestCode(context.email)), {});
    const auto& session = result.authentication()->session;
    // The account does have a friend, so an empty social part below shows that the lists were not
    // read and not that they had nothing in them.
    production.addFriend(context.email, FakeAccountService::makePeer("Grace"));
    const auto before = production.server().requests().size();
    const auto snapshot = service.snapshot(session.credential, {});
    // A single request was added, the one for the profile. In the other environment a snapshot
    // also asks for requests, friends and blocks.
    EXPECT_EQ(production.server().requests().size(), before + 1);
    EXPECT_EQ(snapshot.value.social, SocialSnapshot{});
}

class AccountServiceAgainstAPagingFake : public AccountServiceAgainstFake {
protected:
    // The client asks for 100 items a page but this fake returns at most 3, so a handful of
    // entries is enough to make it follow cursors.
    AccountServiceAgainstAPagingFake() : AccountServiceAgainstFake({.pageSize = 3}) {}
};

TEST_F(AccountServiceAgainstAPagingFake, ReadsTheSocialListsAcrossPagesKeepingOnlyLivePendingRequests) {
    auto service = client();
    auto context = loginContext();
    const auto session = signIn(service, context).session;
    const auto& email = context.email;
    // Seven friends at three a page take three pages: 3 + 3 + 1.
    for (int index = 0; index < 7; ++index)
        fake.addFriend(email, FakeAccountService::makePeer("Friend " + std::to_string(index)));
    fake.addBlock(email, FakeAccountService::makePeer("Mallory"));
    // Of the four requests two may remain. The declined one drops out by its state and the one
    // living a single millisecond by its expiry; the ids of the others are kept for the comparison
    // below.
    const auto incoming = fake.addFriendRequest(email, FakeAccountService::makePeer("Grace"), "incoming", "pending");
    fake.addFriendRequest(email, FakeAccountService::makePeer("Alan"), "incoming", "declined");
    const auto outgoing = fake.addFriendRequest(email, FakeAccountService::makePeer("Edsger"), "outgoing", "pending");
    fake.addFriendRequest(email, FakeAccountService::makePeer("Barbara"), "outgoing", "pending",
                          std::chrono::milliseconds(1));
    fake.advanceClock(std::chrono::milliseconds(1)); // Barbara's request is now due

    const auto snapshot = service.snapshot(session.credential, {});
    ASSERT_EQ(snapshot.value.social.incoming.size(), 1u);
    EXPECT_EQ(snapshot.value.social.incoming[0].id, incoming);
    ASSERT_EQ(snapshot.value.social.outgoing.size(), 1u);
    EXPECT_EQ(snapshot.value.social.outgoing[0].id, outgoing);
    ASSERT_EQ(snapshot.value.social.friends.size(), 7u);
    // The seventh friend comes from the third page, so its place at index 6 shows that pages are
    // appended in the order they were read.
    EXPECT_EQ(snapshot.value.social.friends[6].peer.displayName, "Friend 6");
    EXPECT_EQ(snapshot.value.social.blocked.size(), 1u);

    std::vector<std::string> targets;
    for (const auto& request : fake.server().requests()) targets.push_back(request.target);
    // The cursor after.6 follows the second page, when six friends have been read. Finding it in
    // the log proves that the third page was fetched with the fake's own cursor.
    EXPECT_NE(std::ranges::find(targets, "/v1/friends?limit=100&cursor=after.6"), targets.end());
}

} // namespace
} // namespace tessory::accounthttp::testing
