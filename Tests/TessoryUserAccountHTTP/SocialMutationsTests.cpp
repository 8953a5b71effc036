// Social changes: what each change sends, how its reply is judged, and the
// graph read again after it; then the changes between two accounts of the fake.

#include "AccountTestSupport.hpp"

#include "TestSupport/FakeAccountService.hpp"

#include "TessoryPlatform/http/HttpCurlClient.hpp"

namespace tessory::accounthttp::testing {
namespace {

using Mutation = SocialMutation;

// Kept in lower case because the same id in capitals is refused as an invalid identifier.
constexpr const char* kRequestID = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
// Also serves as a request id that differs from kRequestID, where a reply has to name the wrong
// request.
constexpr const char* kRelationshipID = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The accepted form of a public id in these tests is the prefix and 32 lower-case characters; the
// same length in capitals is refused.
const std::string kPeerID = "qv_" + std::string(32, 'a');

// Builds a request as the service writes it. The revision is text, as expectedRevision is in the
// bodies sent. The id and the peer can be swapped one at a time, so a test can make a reply wrong
// in a single respect.
Json requestRecord(const std::string& direction, const std::string& state, const std::string& id = kRequestID,
                   const std::string& peer = kPeerID) {
    return {{"requestId", id},
            {"direction", direction},
            {"peer", {{"publicId", peer}, {"displayName", "Grace"}}},
            {"state", state},
            {"createdAt", "2030-01-01T09:00:00.000Z"},
            {"expiresAt", "2030-01-08T09:00:00.000Z"},
            {"revision", "2"}};
}

// The peer defaults to the one in requestRecord, so an accepted request and its friend agree
// unless a test passes another peer.
Json friendRecord(const std::string& peer = kPeerID) {
    return {{"relationshipId", kRelationshipID},
            {"peer", {{"publicId", peer}, {"displayName", "Grace"}}},
            {"generation", "1"},
            {"revision", "1"}};
}

// Merges the session headers of kNow into a reply, replacing headers of the same name. The
// activity time checked on the returned graph comes from here.
AccountHTTPResponse withSession(AccountHTTPResponse response) {
    for (auto& [name, value] : sessionHeaders(kNow)) response.headers[name] = value;
    return response;
}

// A 204 with no body. Its own headers are assigned before withSession adds the rest, since
// assigning the whole map afterwards would drop the session headers.
AccountHTTPResponse noContent() {
    AccountHTTPResponse response;
    response.status = 204;
    response.headers = {{"cache-control", "no-store"}};
    return withSession(std::move(response));
}

// The null nextCursor ends a listing after one page, so one queued reply is enough for each
// listing.
AccountHTTPResponse emptyPage() {
    return withSession(envelopeReply(200, {{"items", Json::array()}, {"nextCursor", nullptr}}));
}

// Each run builds a new service, but all of them share this executor. Its queue of replies and its
// record of sent requests therefore outlive a run, and a test that loops has to clear what it does
// not want carried over.
class SocialMutations : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedExecutor> executor = std::make_shared<ScriptedExecutor>();
    OpaqueCredential credential{std::string(43, 'A')};

    // The change's reply, then the three listings.
    void answer(AccountHTTPResponse reply) {
        executor->reply(std::move(reply));
        // One page each for friend requests, friends and blocks. They are queued even for a reply
        // that should be refused: if it were wrongly accepted, the read would succeed and run
        // would return no error, which the test would notice.
        for (int listing = 0; listing < 3; ++listing) executor->reply(emptyPage());
    }
    // Returns the error of the change, or nullopt when it and the read after it both succeed. The
    // default operation is drawn anew on each call, so two runs share a key only if the caller
    // passes the same operation.
    std::optional<AccountErrorCase> run(const Mutation& mutation,
                                        AccountHTTPConfiguration configuration = devConfiguration(),
                                        platform::Uuid operation = platform::Uuid::random()) {
        auto service = serviceWith(executor, std::move(configuration));
        return accountErrorOf([&] { service.mutate(mutation, operation, credential, {}); });
    }
};

// Runs each kind of change with one fixed operation, so the idempotency key is known beforehand,
// and checks the request sent and the graph that comes back.
TEST_F(SocialMutations, EachChangeSendsItsRequestAndIsReadBackAsTheWholeGraph) {
    const platform::Uuid operation = platform::Uuid::random();
    // The key is the operation in lower case, and that exact spelling is expected in the body or
    // the header.
    const std::string key = operation.lowercaseString();
    struct Case {
        Mutation mutation;
        AccountHTTPResponse reply;
        std::string method;
        std::string url; // after the origin
        // Compared as a whole, so a missing or an additional member fails the case.
        Json body; // null: none
        // True for the DELETE rows, which have no body to carry the key.
        bool keyHeader;
    };
    const std::string base = "/v1/friend-requests/" + std::string(kRequestID) + "/";
    std::vector<Case> cases;
    cases.push_back({{Mutation::Send{kPeerID}},
                     withSession(envelopeReply(201, {{"request", requestRecord("outgoing", "pending")}})),
                     "POST",
                     "/v1/friend-requests",
                     {{"targetPublicId", kPeerID}, {"idempotencyKey", key}},
                     false});
    // The same request answered 200 instead of 201; a send takes both as success.
    cases.push_back({{Mutation::Send{kPeerID}},
                     withSession(envelopeReply(200, {{"request", requestRecord("outgoing", "pending")}})),
                     "POST",
                     "/v1/friend-requests",
                     {{"targetPublicId", kPeerID}, {"idempotencyKey", key}},
                     false});
    // Fifteen nines is the highest revision accepted; one more is refused in the next test. The
    // reply carries revision 2 and still passes, so the two are not compared. A null friend is
    // allowed here, though leaving the member out is not.
    cases.push_back(
        {{Mutation::Accept{kRequestID, 999'999'999'999'999}},
         withSession(envelopeReply(200, {{"request", requestRecord("incoming", "accepted")}, {"friend", nullptr}})),
         "POST",
         base + "accept",
         {{"expectedRevision", "999999999999999"}, {"idempotencyKey", key}},
         false});
    cases.push_back({{Mutation::Decline{kRequestID, 2}},
                     withSession(envelopeReply(200, {{"request", requestRecord("incoming", "declined")}})),
                     "POST",
                     base + "decline",
                     {{"expectedRevision", "2"}, {"idempotencyKey", key}},
                     false});
    cases.push_back({{Mutation::Cancel{kRequestID, 2}},
                     withSession(envelopeReply(200, {{"request", requestRecord("outgoing", "cancelled")}})),
                     "POST",
                     base + "cancel",
                     {{"expectedRevision", "2"}, {"idempotencyKey", key}},
                     false});
    // Only the 7 reaches the address. The 3 is not sent, yet a zero in its place is refused before
    // sending.
    cases.push_back({{Mutation::Delete{kRelationshipID, 7, 3}},
                     noContent(),
                     "DELETE",
                     "/v1/friends/" + std::string(kRelationshipID) + "?expectedRevision=7",
                     nullptr,
                     true});
    cases.push_back({{Mutation::Block{kPeerID}},
                     noContent(),
                     "POST",
                     "/v1/blocks",
                     {{"targetPublicId", kPeerID}, {"idempotencyKey", key}},
                     false});
    cases.push_back({{Mutation::Unblock{kPeerID}}, noContent(), "DELETE", "/v1/blocks/" + kPeerID, nullptr, true});
    for (auto& item : cases) {
        SCOPED_TRACE(item.url);
        // Both are emptied so that sent[0] is this case's change and no reply left from an earlier
        // case can answer it.
        executor->sent.clear();
        executor->steps.clear();
        executor->reply(item.reply);
        // The listings hold an incoming request and a friend whatever the change was, even after a
        // deletion. Finding exactly these in the graph shows that it comes from the listings and
        // is not pieced together from the change's reply.
        executor->reply(withSession(
            envelopeReply(200, {{"items", {requestRecord("incoming", "pending")}}, {"nextCursor", nullptr}})));
        executor->reply(withSession(envelopeReply(200, {{"items", {friendRecord()}}, {"nextCursor", nullptr}})));
        executor->reply(emptyPage());
        auto service = serviceWith(executor);
        const auto graph = service.mutate(item.mutation, operation, credential, {});
        // One change and three listings. The test stops here on another count, because the lines
        // below index into the list.
        ASSERT_EQ(executor->sent.size(), 4u);
        const auto& sent = executor->sent[0];
        EXPECT_EQ(sent.method, item.method);
        EXPECT_EQ(sent.url, "https://accounts.example.com" + item.url);
        // Parsing an empty body as JSON would fail, so the rows without a body are checked
        // separately.
        if (item.body.is_null()) {
            EXPECT_TRUE(sent.body.empty());
        } else {
            EXPECT_EQ(Json::parse(std::string(sent.body.begin(), sent.body.end())), item.body);
        }
        // nullopt stands for an absent header, so a POST that carried the key in both places would
        // fail.
        EXPECT_EQ(sent.headers.value("Idempotency-Key"), item.keyHeader ? std::optional(key) : std::nullopt);
        EXPECT_EQ(sent.headers.value("Authorization"), "Bearer " + std::string(43, 'A'));
        EXPECT_EQ(executor->sent[1].url, "https://accounts.example.com/v1/friend-requests?limit=100");
        ASSERT_EQ(graph.value.incoming.size(), 1u);
        EXPECT_EQ(graph.value.incoming[0].id, kRequestID);
        ASSERT_EQ(graph.value.friends.size(), 1u);
        EXPECT_EQ(graph.value.friends[0].peer.publicID, kPeerID);
        // The time comes from the session headers, not from a body.
        EXPECT_EQ(graph.activity.lastSeenAt, instantAt(kNow));
    }
}

// No reply is queued, so these refusals have to come from the service's own checks.
TEST_F(SocialMutations, InputsOutOfFormAreRefusedBeforeAnythingIsSent) {
    // Revisions run from 1 to 999'999'999'999'999, so 0 and the sixteen-digit number fall just
    // outside. Ids must be in lower case and of the right form. Two inputs, a valid request id
    // with a character added and a valid public id followed by a path step, end as unavailable
    // instead of invalidIdentifier; callers see that difference.
    const std::vector<std::pair<Mutation, AccountErrorCase>> cases{
        {{Mutation::Accept{kRequestID, 0}}, AccountErrorCase::invalidIdentifier},
        {{Mutation::Decline{kRequestID, 1'000'000'000'000'000}}, AccountErrorCase::invalidIdentifier},
        {{Mutation::Cancel{"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B", 1}}, AccountErrorCase::invalidIdentifier},
        {{Mutation::Accept{std::string(kRequestID) + "0", 1}}, AccountErrorCase::unavailable},
        {{Mutation::Delete{kRelationshipID, 1, 0}}, AccountErrorCase::invalidIdentifier},
        {{Mutation::Delete{"not-a-uuid", 1, 1}}, AccountErrorCase::invalidIdentifier},
        {{Mutation::Delete{kRelationshipID, 0, 1}}, AccountErrorCase::invalidIdentifier},
        {{Mutation::Send{"qv_" + std::string(32, 'A')}}, AccountErrorCase::invalidIdentifier},
        {{Mutation::Block{"grace"}}, AccountErrorCase::invalidIdentifier},
        {{Mutation::Unblock{kPeerID + "/.."}}, AccountErrorCase::unavailable},
    };
    for (const auto& [mutation, expected] : cases) {
        EXPECT_EQ(run(mutation), expected);
    }
    // The list is not cleared between cases, so this one check covers them all.
    EXPECT_TRUE(executor->sent.empty());
}

TEST_F(SocialMutations, OutsideTheDevelopmentChannelEveryChangeIsRefusedUnsent) {
    // The last two each keep one half of the pair dev2 and tessory-user-dev2-v1 and change the
    // other, so a match on the name or on the audience alone is not enough.
    const AccountEnvironment elsewhere[] = {AccountEnvironment::production(),
                                            AccountEnvironment{"staging", "tessory-user-dev2-v1"},
                                            AccountEnvironment{"dev2", "tessory-user-production-v1"}};
    for (const auto& environment : elsewhere) {
        // The peer id is well formed, which leaves the environment as the reason for the refusal.
        // Send and Unblock stand for a change with a body and one without.
        EXPECT_EQ(run({Mutation::Send{kPeerID}}, {"https://accounts.example.com", environment}),
                  AccountErrorCase::unavailable);
        EXPECT_EQ(run({Mutation::Unblock{kPeerID}}, {"https://accounts.example.com", environment}),
                  AccountErrorCase::unavailable);
    }
    EXPECT_TRUE(executor->sent.empty());
}

// Every reply here is a 200, so the service may well have changed something. The caller is told
// that the outcome is unknown, not that the change failed.
TEST_F(SocialMutations, ARepliedChangeThatIsNotTheOneAskedForIsAnUnknownCommit) {
    const std::string otherPeer = "qv_" + std::string(32, 'b');
    // Each reply is wrong in one way: an unknown member, no friend member, a friend who is not the
    // request's peer, a state that is still pending, another request's id, the wrong final state,
    // or the wrong direction. A decline must answer an incoming request and a cancel an outgoing
    // one.
    const std::vector<std::pair<Mutation, Json>> cases{
        {{Mutation::Send{kPeerID}}, {{"request", requestRecord("outgoing", "pending")}, {"extra", 1}}},
        {{Mutation::Accept{kRequestID, 2}}, {{"request", requestRecord("incoming", "accepted")}}},
        {{Mutation::Accept{kRequestID, 2}},
         {{"request", requestRecord("incoming", "accepted")}, {"friend", friendRecord(otherPeer)}}},
        {{Mutation::Accept{kRequestID, 2}}, {{"request", requestRecord("incoming", "pending")}, {"friend", nullptr}}},
        {{Mutation::Accept{kRequestID, 2}},
         {{"request", requestRecord("incoming", "accepted", kRelationshipID)}, {"friend", nullptr}}},
        {{Mutation::Decline{kRequestID, 2}}, {{"request", requestRecord("incoming", "accepted")}}},
        {{Mutation::Decline{kRequestID, 2}}, {{"request", requestRecord("outgoing", "declined")}}},
        {{Mutation::Cancel{kRequestID, 2}}, {{"request", requestRecord("incoming", "cancelled")}}},
    };
    for (const auto& [mutation, data] : cases) {
        SCOPED_TRACE(data.dump());
        // Removes listings the previous case left unread, which would otherwise be taken as the
        // reply to this change.
        executor->steps.clear();
        answer(withSession(envelopeReply(200, data)));
        EXPECT_EQ(run(mutation), AccountErrorCase::unknownCommit);
    }
    // A friend whose peer is the request's passes.
    executor->steps.clear();
    answer(withSession(
        envelopeReply(200, {{"request", requestRecord("incoming", "accepted")}, {"friend", friendRecord()}})));
    EXPECT_EQ(run({Mutation::Accept{kRequestID, 2}}), std::nullopt);
}

TEST_F(SocialMutations, StatusesOutsideTheChangesSetAndAFailedReadBackAreReportedAsTheirCauses) {
    // A block answers 204 only.
    answer(withSession(envelopeReply(200, Json::object())));
    EXPECT_EQ(run({Mutation::Block{kPeerID}}), AccountErrorCase::unknownCommit);
    executor->steps.clear();

    // The change itself succeeds with a 204 and the first listing after it gets the given reply,
    // so any error reported arises after the commit.
    const auto changedThen = [&](AccountHTTPResponse listing) {
        executor->steps.clear();
        executor->reply(noContent());
        executor->reply(std::move(listing));
        return run({Mutation::Unblock{kPeerID}});
    };
    // Passing on the limit error would suggest that the unblock was turned away, although it was
    // already done.
    EXPECT_EQ(changedThen(withSession(errorReply(429, "SEND_LIMIT"))), AccountErrorCase::unknownCommit);
    // An ended session is still reported as such after a commit, because the caller has to sign in
    // again either way.
    EXPECT_EQ(changedThen(errorReply(401, "SESSION_INVALID")), AccountErrorCase::unauthorized);
    executor->steps.clear();
    executor->reply(noContent());
    // The executor itself fails in place of the first listing, so there is no reply at all; the
    // result is the same unknown commit.
    executor->fail();
    EXPECT_EQ(run({Mutation::Unblock{kPeerID}}), AccountErrorCase::unknownCommit);

    // A refusal the service names keeps its code.
    executor->steps.clear();
    // One reply is enough, since a refused change is not followed by a read.
    executor->reply(withSession(errorReply(409, "REVISION_CONFLICT")));
    EXPECT_EQ(run({Mutation::Accept{kRequestID, 2}}), AccountErrorCase::conflict);
}

// run makes a new service for each attempt, so the equal keys can only come from the operation
// passed in, not from anything a service remembers.
TEST_F(SocialMutations, ARetryWithTheSameOperationSendsTheSameKey) {
    const platform::Uuid operation = platform::Uuid::random();
    for (int attempt = 0; attempt < 2; ++attempt) {
        answer(withSession(envelopeReply(201, {{"request", requestRecord("outgoing", "pending")}})));
        EXPECT_EQ(run({Mutation::Send{kPeerID}}, devConfiguration(), operation), std::nullopt);
    }
    // Two attempts of four requests each, which puts the second change at index 4. The key is part
    // of the body, so equal bodies mean equal keys.
    ASSERT_EQ(executor->sent.size(), 8u);
    EXPECT_EQ(executor->sent[0].body, executor->sent[4].body);
}

// Two accounts of the fake over real HTTPS.
class SocialMutationsAgainstFake : public ::testing::Test {
protected:
    using FakeAccountService = tessory::testing::FakeAccountService;

    // The service takes its time from the fake, so both sides judge expiry by one clock. The
    // lambda holds the fixture's address, so a client must not outlive the test.
    HTTPUserAccountService client() {
        auto http = std::make_shared<platform::HttpCurlClient>(fake.clientOptions());
        return HTTPUserAccountService({fake.origin(), AccountHTTPConfiguration::environment()},
                                      std::make_shared<EphemeralAccountHTTPExecutor>(http),
                                      std::make_shared<EphemeralProfileHTTPExecutor>(http),
                                      [this] { return platform::SwiftDate::fromSystemTime(fake.now()); });
    }
    // The flow returned by start has to be in the context before verify is called, and the code is
    // read from the fake only after start has caused one to be issued.
    OpaqueCredential signIn(HTTPUserAccountService& service, const std::string& email) {
        auto context = loginContext(email);
        context.flow = service.start(context, {});
        context.verificationOperationID = platform::Uuid::random();
        return service.verify(context, VerificationCode(*fake.latestCode(email)), {})
            .authentication()
            ->session.credential;
    }
    // Draws a new operation for each call, so repeating a change through here is a second change
    // and not a retry of the first.
    SocialSnapshot change(HTTPUserAccountService& service, const OpaqueCredential& credential, Mutation mutation) {
        return service.mutate(mutation, platform::Uuid::random(), credential, {}).value;
    }

    FakeAccountService fake;
};

// Follows one friendship through both accounts, since a change made by one has to show in the
// graph of the other.
TEST_F(SocialMutationsAgainstFake, ARequestIsAcceptedTheFriendBlockedAndUnblocked) {
    auto service = client();
    const auto ada = signIn(service, "ada@example.com");
    const auto grace = signIn(service, "grace@example.com");
    const std::string graceID = service.snapshot(grace, {}).value.profile.publicID;
    const std::string adaID = service.snapshot(ada, {}).value.profile.publicID;

    const auto sent = change(service, ada, {Mutation::Send{graceID}});
    ASSERT_EQ(sent.outgoing.size(), 1u);
    EXPECT_EQ(sent.outgoing[0].peer.publicID, graceID);
    // A new key with the first request still pending is a conflict; under the same key it would
    // have been answered as a repeat.
    EXPECT_EQ(accountErrorOf([&] { change(service, ada, {Mutation::Send{graceID}}); }), AccountErrorCase::conflict);
    EXPECT_EQ(accountErrorOf([&] { change(service, ada, {Mutation::Send{adaID}}); }), AccountErrorCase::selfRequest);

    const auto incoming = service.snapshot(grace, {}).value.social.incoming;
    ASSERT_EQ(incoming.size(), 1u);
    // A revision one too high is refused and leaves the request pending, so the accept below still
    // succeeds with the listed revision.
    EXPECT_EQ(accountErrorOf([&] {
                  change(service, grace, {Mutation::Accept{incoming[0].id, incoming[0].revision + 1}});
              }),
              AccountErrorCase::conflict);
    const auto accepted = change(service, grace, {Mutation::Accept{incoming[0].id, incoming[0].revision}});
    EXPECT_TRUE(accepted.incoming.empty());
    ASSERT_EQ(accepted.friends.size(), 1u);
    EXPECT_EQ(accepted.friends[0].peer.publicID, adaID);
    EXPECT_EQ(service.snapshot(ada, {}).value.social.friends.size(), 1u);

    // Blocking ends the friendship for both accounts, though only the blocking one sees an entry
    // in its list.
    const auto blocked = change(service, ada, {Mutation::Block{graceID}});
    EXPECT_TRUE(blocked.friends.empty());
    ASSERT_EQ(blocked.blocked.size(), 1u);
    EXPECT_EQ(blocked.blocked[0].publicID, graceID);
    EXPECT_TRUE(service.snapshot(grace, {}).value.social.friends.empty());
    // The blocked account gets notFound, which does not reveal the block.
    EXPECT_EQ(accountErrorOf([&] { change(service, grace, {Mutation::Send{adaID}}); }), AccountErrorCase::notFound);

    // The graph is wholly empty, so lifting a block does not bring the friendship back. The
    // request sent next shows that contact is possible again.
    EXPECT_EQ(change(service, ada, {Mutation::Unblock{graceID}}), SocialSnapshot{});
    const auto again = change(service, grace, {Mutation::Send{adaID}});
    ASSERT_EQ(again.outgoing.size(), 1u);
    const auto withdrawn = change(service, grace, {Mutation::Cancel{again.outgoing[0].id, again.outgoing[0].revision}});
    EXPECT_TRUE(withdrawn.outgoing.empty());
}

TEST_F(SocialMutationsAgainstFake, AChangeWhoseReplyWasLostIsAnsweredTheSameWhenRepeated) {
    auto service = client();
    const auto ada = signIn(service, "ada@example.com");
    const auto grace = signIn(service, "grace@example.com");
    const std::string graceID = service.snapshot(grace, {}).value.profile.publicID;
    const platform::Uuid operation = platform::Uuid::random();
    // The fake carries out the change and then drops its reply, so the client cannot tell whether
    // it took effect.
    fake.failNext("/v1/friend-requests", tessory::testing::FakeAccountFault::loseReplyAfterCommit);
    EXPECT_EQ(accountErrorOf([&] { service.mutate({Mutation::Send{graceID}}, operation, ada, {}); }),
              AccountErrorCase::unknownCommit);
    // The same operation gives the same key, so the fake answers as it would have the first time.
    // With a new key this would be a conflict with the pending request.
    const auto repeated = service.mutate({Mutation::Send{graceID}}, operation, ada, {});
    EXPECT_EQ(repeated.value.outgoing.size(), 1u);
    // Exactly one request arrived, so the repeat was not carried out a second time.
    EXPECT_EQ(service.snapshot(grace, {}).value.social.incoming.size(), 1u);
}

} // namespace
} // namespace tessory::accounthttp::testing
