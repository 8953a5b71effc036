// Friends and blocks through the controller: one social write at a time, the
// lists replaced by the service's answer, stale answers dropped, and the
// session validated first when its standing is not certain. Then two
// controllers over the real client and the fake: an invitation by friend
// code, its acceptance, a block and an unblock.

#include "UserAccountControllerTestSupport.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"

#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"

#include <thread>

namespace tessory::useraccounts::controllertesting {
namespace {

using Case = AccountErrorCase;
using Phase = AccountPhase;

// Shared by the tests as the request under action. Its revision, 3, differs from the generation of
// 1 in the fixture's friend, so sending one number in place of the other would show. The peer's
// public ID is 35 characters of letters and an underscore, within the form that block and unblock
// accept.
const FriendRequest kIncoming{"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b",
                              {"qv_" + std::string(32, 'b'), "Grace"},
                              3,
                              platform::SwiftDate{900'000'000}};

// Runs one controller over a scripted service, a manual clock and an in-process vault. The
// handlers capture the fixture and read its members at call time, so a test can move the clock or
// replace a handler after signing in.
class UserAccountFriendsTests : public ::testing::Test {
protected:
    UserAccountFriendsTests() {
        signsInAda(*service, clock);
        // The snapshot carries a profile and empty social lists. Lists seen later in a test must
        // therefore come from a mutation's answer.
        service->onSnapshot = [this] {
            return AuthenticatedResponse<AccountSnapshot>{{profileOf(), {}}, activityFor(clock, stored())};
        };
        // Answers every mutation with the same graph, whatever was asked. A test that finds this
        // graph in the state knows the controller published the answer and did not work out the
        // change itself.
        service->onMutate = [this](const SocialMutation& mutation) {
            mutations.push_back(mutation);
            return AuthenticatedResponse<SocialSnapshot>{graph, activityFor(clock, stored())};
        };
    }

    // The phase is checked with EXPECT because the ASSERT macros return void and cannot be used in
    // a function that returns a value.
    std::unique_ptr<UserAccountController> signedIn() {
        auto controller = std::make_unique<UserAccountController>(service, vault, AccountEnvironment::dev2(),
                                                                  platform::Uuid::random(), clock);
        controller->start("ada@example.com", "Desk");
        controller->verify("12345678");
        EXPECT_EQ(controller->state().phase, Phase::signedIn);
        return controller;
    }
    // Reads through the wrapped vault and dereferences the result, so a session must be stored
    // when it is called.
    ProtectedSession stored() { return *vault->inner->read().session; }

    platform::ManualClock clock;
    std::shared_ptr<ScriptedAccountService> service = std::make_shared<ScriptedAccountService>();
    std::shared_ptr<FaultyVault> vault = std::make_shared<FaultyVault>();
    // One friend and nothing else, so it differs from the empty lists of a fresh sign-in.
    SocialSnapshot graph{{}, {}, {Friend{"0f8fad5b-d9cb-469f-a165-70867728950e", kIncoming.peer, 1, 1}}, {}};
    // Filled only by the default handler. Tests that replace onMutate count calls on the service
    // instead.
    std::vector<SocialMutation> mutations;
};

TEST_F(UserAccountFriendsTests, EachChangeSendsItsMutationAndPublishesTheServicesLists) {
    auto controller = signedIn();
    const Friend friendship = graph.friends[0];
    controller->acceptRequest(kIncoming);
    controller->declineRequest(kIncoming);
    controller->cancelRequest(kIncoming);
    controller->deleteFriend(friendship);
    controller->block(kIncoming.peer.publicID);
    controller->unblock(kIncoming.peer.publicID);
    ASSERT_EQ(mutations.size(), 6u);
    // The variant is checked for null before its fields are read, so a wrong kind of mutation
    // fails the test instead of dereferencing null.
    const auto* accept = std::get_if<SocialMutation::Accept>(&mutations[0].change);
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->requestID, kIncoming.id);
    EXPECT_EQ(accept->revision, 3);
    EXPECT_NE(std::get_if<SocialMutation::Decline>(&mutations[1].change), nullptr);
    EXPECT_NE(std::get_if<SocialMutation::Cancel>(&mutations[2].change), nullptr);
    const auto* removal = std::get_if<SocialMutation::Delete>(&mutations[3].change);
    ASSERT_NE(removal, nullptr);
    // A removal is tied to the friendship's generation, where an acceptance is tied to the
    // request's revision.
    EXPECT_EQ(removal->generation, 1);
    EXPECT_EQ(std::get<SocialMutation::Block>(mutations[4].change).publicID, kIncoming.peer.publicID);
    EXPECT_EQ(std::get<SocialMutation::Unblock>(mutations[5].change).publicID, kIncoming.peer.publicID);
    const auto state = controller->state();
    EXPECT_EQ(state.social, graph);
    EXPECT_FALSE(state.socialBusy);
    EXPECT_EQ(state.error, std::nullopt);
    // A signed-in session with its idle expiry ahead costs no validation.
    EXPECT_EQ(service->count("validateSession"), 0u);
}

TEST_F(UserAccountFriendsTests, ABlockTargetOutOfFormIsRefusedUnsent) {
    auto controller = signedIn();
    // Covers empty, blank, one character over the limit of 128, and the characters slash and dot.
    for (const std::string& target : std::vector<std::string>{"", " ", std::string(129, 'a'), "qv_ab/cd", "a.b"}) {
        controller->block(target);
        EXPECT_EQ(controller->state().error, Case::invalidIdentifier) << target;
        controller->unblock(target);
        EXPECT_EQ(controller->state().error, Case::invalidIdentifier) << target;
    }
    EXPECT_TRUE(mutations.empty());
    // The accepted side of the same limits: exactly 128 characters, then a short ID mixing both
    // cases, a digit, a hyphen and an underscore.
    controller->block(std::string(128, 'a'));
    controller->block("a-b_C9");
    EXPECT_EQ(mutations.size(), 2u);
}

// Here the invitation travels through the same mutate call as the other changes. The text with a
// space is refused before that call, and the well-formed public ID becomes a Send.
TEST_F(UserAccountFriendsTests, WithoutTheProfileRouteARequestIsSentByPublicID) {
    auto controller = signedIn();
    controller->sendRequest("a b");
    EXPECT_EQ(controller->state().error, Case::invalidIdentifier);
    EXPECT_TRUE(mutations.empty());
    controller->sendRequest(kIncoming.peer.publicID);
    ASSERT_EQ(mutations.size(), 1u);
    EXPECT_EQ(std::get<SocialMutation::Send>(mutations[0].change).publicID, kIncoming.peer.publicID);
    EXPECT_EQ(controller->state().social, graph);
}

TEST_F(UserAccountFriendsTests, ASecondWriteWhileOneRunsIsBusyAndTheFirstStillPublishes) {
    auto controller = signedIn();
    Gate gate;
    // The gate holds the first write inside the service call, so the busy checks below do not
    // depend on timing.
    service->onMutate = [&](const SocialMutation&) {
        gate.pass();
        return AuthenticatedResponse<SocialSnapshot>{graph, activityFor(clock, stored())};
    };
    std::thread first([&] { controller->acceptRequest(kIncoming); });
    gate.awaitArrival();
    EXPECT_TRUE(controller->state().socialBusy);
    // Has to return at once with busy. If it waited for the first write, the test would hang,
    // because the gate opens only afterwards.
    controller->acceptRequest(kIncoming);
    EXPECT_EQ(controller->state().error, Case::busy);
    gate.open();
    first.join();
    EXPECT_EQ(service->count("mutate"), 1u);
    // The refusal of the second write must not cost the first one its result.
    EXPECT_EQ(controller->state().social, graph);
    EXPECT_FALSE(controller->state().socialBusy);
}

TEST_F(UserAccountFriendsTests, AnAnswerThatArrivesAfterALogoutIsDropped) {
    auto controller = signedIn();
    Gate gate;
    // Builds its session from the clock rather than calling stored(), since the logout comes
    // before this answer is made.
    service->onMutate = [&](const SocialMutation&) {
        gate.pass();
        return AuthenticatedResponse<SocialSnapshot>{graph, activityFor(clock, sessionAt(clock))};
    };
    std::thread change([&] { controller->deleteFriend(graph.friends[0]); });
    gate.awaitArrival();
    // Runs while the deletion is still held at the gate, which makes the answer certain to be
    // late.
    controller->logout();
    gate.open();
    change.join();
    const auto state = controller->state();
    EXPECT_EQ(state.phase, Phase::signedOut);
    // The late answer carried one friend, so empty lists show that it was not applied.
    EXPECT_EQ(state.social, SocialSnapshot{});
    EXPECT_EQ(state.error, std::nullopt);
}

TEST_F(UserAccountFriendsTests, ARefusedChangeLeavesTheListsAndShowsItsCause) {
    auto controller = signedIn();
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void and would not fit the handler.
    service->onMutate = [&](const SocialMutation&) -> AuthenticatedResponse<SocialSnapshot> {
        throw AuthenticatedOperationFailure(Case::conflict, activityFor(clock, stored()));
    };
    controller->acceptRequest(kIncoming);
    auto state = controller->state();
    EXPECT_EQ(state.error, Case::conflict);
    EXPECT_EQ(state.social, SocialSnapshot{});
    EXPECT_FALSE(state.socialBusy);
    EXPECT_EQ(state.phase, Phase::signedIn);

    // Unlike the conflict above, which leaves the session signed in, an unauthorized answer ends
    // it.
    service->onMutate = [&](const SocialMutation&) -> AuthenticatedResponse<SocialSnapshot> {
        throw AccountError(Case::unauthorized);
    };
    controller->acceptRequest(kIncoming);
    state = controller->state();
    EXPECT_EQ(state.phase, Phase::signedOut);
    EXPECT_EQ(state.error, Case::unauthorized);
}

TEST_F(UserAccountFriendsTests, APassedIdleExpiryIsValidatedOnceBeforeTheWrite) {
    auto controller = signedIn();
    std::vector<Phase> seen;
    // Records the phase from inside the service call, so the controller has to answer state()
    // while a validation is running.
    service->onValidate = [&] {
        seen.push_back(controller->state().phase);
        return AuthenticatedResponse<UserProfile>{profileOf(), activityFor(clock, stored())};
    };
    // Eight days carry the clock past the idle expiry, so the next write cannot rely on the
    // session as it stands.
    clock.advance(std::chrono::hours(24 * 8));
    controller->block(kIncoming.peer.publicID);
    // Exactly one entry: the session shows as restoring during the single validation, and the
    // block is sent after it.
    EXPECT_EQ(seen, std::vector<Phase>{Phase::restoring});
    EXPECT_EQ(service->count("validateSession"), 1u);
    EXPECT_EQ(mutations.size(), 1u);
    EXPECT_EQ(controller->state().phase, Phase::signedIn);
    EXPECT_EQ(controller->state().profile(), profileOf());

    // A validation the service refuses as unreachable ends in a required check; nothing is written.
    clock.advance(std::chrono::hours(24 * 8));
    service->onValidate = [&]() -> AuthenticatedResponse<UserProfile> { throw AccountError(Case::unavailable); };
    controller->block(kIncoming.peer.publicID);
    // Still the one mutation from the first half of the test.
    EXPECT_EQ(mutations.size(), 1u);
    EXPECT_TRUE(controller->state().sessionValidationRequired);
    EXPECT_EQ(controller->state().error, Case::unavailable);
}

TEST_F(UserAccountFriendsTests, WritersArrivingDuringAValidationShareIt) {
    auto controller = signedIn();
    Gate gate;
    service->onValidate = [&] {
        gate.pass();
        return AuthenticatedResponse<UserProfile>{profileOf(), activityFor(clock, stored())};
    };
    clock.advance(std::chrono::hours(24 * 8));
    std::thread first([&] { controller->block(kIncoming.peer.publicID); });
    // The first writer is now inside the validation, so the second starts while it is unfinished.
    gate.awaitArrival();
    std::thread second([&] { controller->unblock(kIncoming.peer.publicID); });
    // Whether the second writer joins the running validation or comes after
    // it, it never sends one of its own.
    gate.open();
    first.join();
    second.join();
    EXPECT_EQ(service->count("validateSession"), 1u);
    // One or two are both right: a second writer that meets the first write still running is
    // refused as busy.
    EXPECT_GE(mutations.size(), 1u);
    EXPECT_EQ(controller->state().phase, Phase::signedIn);
}

// Two controllers over the real client and the fake, each with the session
// vault the application uses (it names the session instance profile
// commands are bound to).
class UserAccountFriendsAgainstFake : public ::testing::Test {
protected:
    // Each call makes its own client, vault and random identifier over the one shared fake, so two
    // users hold separate sessions against the same service data. The code can be read from the
    // fake only after start has asked for it.
    std::unique_ptr<UserAccountController> signIn(const std::string& email) {
        auto client = tessory::testing::accountClientOver(fake);
        vaults.push_back(std::make_shared<AtomicProtectedSessionVault>(
            AccountEnvironment::dev2(), std::make_shared<MemoryProtectedBlobStorage>(),
            std::make_shared<MemoryQuarantineStorage>()));
        auto controller =
            std::make_unique<UserAccountController>(client, vaults.back(), AccountEnvironment::dev2(),
                                                    platform::Uuid::random(), platform::SystemClock::shared());
        controller->start(email, "Desk");
        controller->verify(*fake.latestCode(email));
        EXPECT_EQ(controller->state().phase, Phase::signedIn);
        return controller;
    }

    // Held by the fixture, so it outlives the controllers, which are locals of each test body.
    tessory::testing::FakeAccountService fake;
    std::vector<std::shared_ptr<AtomicProtectedSessionVault>> vaults;
};

TEST_F(UserAccountFriendsAgainstFake, AnInvitationByFriendCodeIsAcceptedThenTheFriendBlockedAndUnblocked) {
    auto ada = signIn("ada@example.com");
    auto grace = signIn("grace@example.com");
    const std::string code = fake.profileOf("grace@example.com")->friendCode; // "QV-XXXX-XXXX"
    const std::string graceID = grace->state().profile()->publicID;

    ada->sendRequest("Grace's code: ä");
    EXPECT_EQ(ada->state().error, Case::invalidIdentifier);
    // Typed in lower case without prefix or hyphens, with spaces around it.
    std::string typed = code.substr(3, 4) + code.substr(8, 4);
    // With a code of QV-ABCD-EFGH, typed starts as ABCDEFGH and ends as abcdefgh. The cast to
    // unsigned char is needed because tolower is undefined for negative values other than EOF.
    for (auto& character : typed) character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    ada->sendRequest("  " + typed + " ");
    auto state = ada->state();
    EXPECT_EQ(state.error, std::nullopt);
    EXPECT_FALSE(state.socialBusy);
    ASSERT_EQ(state.social.outgoing.size(), 1u);
    EXPECT_EQ(state.social.outgoing[0].peer.publicID, graceID);

    // Ada's request changed only her own controller's state; Grace's learns of it by refreshing.
    grace->refresh();
    const auto incoming = grace->state().social.incoming;
    ASSERT_EQ(incoming.size(), 1u);
    // Uses the request as the service listed it, so its ID and revision are the service's own.
    grace->acceptRequest(incoming[0]);
    ASSERT_EQ(grace->state().social.friends.size(), 1u);
    EXPECT_TRUE(grace->state().social.incoming.empty());

    // Ada's lists likewise show the acceptance only after a refresh.
    ada->refresh();
    ASSERT_EQ(ada->state().social.friends.size(), 1u);
    ada->block(graceID);
    state = ada->state();
    // Blocking also ends the friendship: Grace moves from the friends to the blocked list.
    EXPECT_TRUE(state.social.friends.empty());
    ASSERT_EQ(state.social.blocked.size(), 1u);
    EXPECT_EQ(state.social.blocked[0].publicID, graceID);
    ada->unblock(graceID);
    // Unblocking does not bring the friendship back, so every list is empty.
    EXPECT_EQ(ada->state().social, SocialSnapshot{});
    EXPECT_EQ(ada->state().error, std::nullopt);
}

TEST_F(UserAccountFriendsAgainstFake, AnInvitationTheServiceRefusesAsASessionNoLongerValidSignsOut) {
    auto ada = signIn("ada@example.com");
    auto grace = signIn("grace@example.com");
    // Set after both sign-ins and bound to the friend-request route, so it is the invitation below
    // that meets the 401.
    fake.refuseNextProfile("/v1/profile/friend-requests", {.status = 401, .code = "SESSION_INVALID", .retryAfterSeconds = {}, .retryAfterHeader = {}});
    ada->sendRequest(fake.profileOf("grace@example.com")->friendCode);
    const auto state = ada->state();
    // As every profile command refused so: the session is ended here too.
    EXPECT_EQ(state.phase, Phase::signedOut);
    EXPECT_EQ(state.error, Case::unauthorized);
    EXPECT_FALSE(state.socialBusy);
    EXPECT_FALSE(state.profile().has_value());
}

} // namespace
} // namespace tessory::useraccounts::controllertesting
