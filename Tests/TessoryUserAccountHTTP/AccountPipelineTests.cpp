// The request pipeline, the envelope, the session activity and the listings,
// against scripted replies.

#include "AccountTestSupport.hpp"

namespace tessory::accounthttp::testing {
namespace {

// The revision travels as a string of digits, not as a JSON number; updateProfile sends its
// expected revision in the same form.
const Json kProfile = {{"userId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                       {"publicId", "qv_0123456789abcdef0123456789abcdef"},
                       {"displayName", "Ada"},
                       {"email", "ada@example.com"},
                       {"revision", "3"}};

// A reply that passes every check. The session headers follow from lastSeen: the idle expiry is
// seven days later, so 2030-01-01T09:59:00.000Z gives 2030-01-08T09:59:00.000Z.
AccountHTTPResponse meReply(const std::string& lastSeen = "2030-01-01T09:59:00.000Z") {
    return envelopeReply(200, kProfile, false, sessionHeaders(lastSeen));
}

// The executor is declared before the service because members are initialised in that order and
// the service is built from it. Both hold the same object, so replies queued by a test are the
// ones the service receives.
class AccountPipelineTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedExecutor> executor = std::make_shared<ScriptedExecutor>();
    HTTPUserAccountService service = serviceWith(executor);
    OpaqueCredential credential =
        OpaqueCredential(FlowVerifier().withValue([](std::string_view v) { return std::string(v); }));

    // Runs one session check, which uses up one scripted reply. The result is nullopt when the
    // check succeeds.
    std::optional<AccountErrorCase> validateError() {
        return accountErrorOf([&] { service.validateSession(credential, {}); });
    }
};

// Each case alters one aspect of a good reply, so the expected result can be traced to that aspect
// alone.
TEST_F(AccountPipelineTest, TheReplysTransportRulesDecideBeforeTheEnvelope) {
    struct Case {
        const char* name;
        std::function<void(AccountHTTPResponse&)> change;
        std::optional<AccountErrorCase> expected;
    };
    // "Body over the limit" pads a valid envelope with spaces to 262145 bytes. White space after
    // the envelope is allowed, as the next case shows, so it is the length that gets it refused.
    // The case twins sit side by side in the map because its keys are case-sensitive, which shows
    // that the pipeline checks names itself, whatever the executor did.
    const std::vector<Case> cases{
        {"as sent", [](AccountHTTPResponse&) {}, std::nullopt},
        {"private and no-store", [](auto& r) { r.headers["cache-control"] = "private,  no-store"; }, std::nullopt},
        {"NO-STORE", [](auto& r) { r.headers["cache-control"] = "NO-STORE"; }, std::nullopt},
        {"no-cache", [](auto& r) { r.headers["cache-control"] = "no-cache"; }, AccountErrorCase::unavailable},
        {"no caching rule", [](auto& r) { r.headers.erase("cache-control"); }, AccountErrorCase::unavailable},
        {"charset UTF-8", [](auto& r) { r.headers["content-type"] = "application/json; charset=\"UTF-8\" "; },
         std::nullopt},
        {"latin-1", [](auto& r) { r.headers["content-type"] = "application/json; charset=iso-8859-1"; },
         AccountErrorCase::unavailable},
        {"text/json", [](auto& r) { r.headers["content-type"] = "text/json"; }, AccountErrorCase::unavailable},
        {"case twins", [](auto& r) { r.headers["Content-Type"] = "application/json"; }, AccountErrorCase::unavailable},
        {"body over the limit", [](auto& r) { r.body.resize(262145, ' '); }, AccountErrorCase::unavailable},
        {"trailing white space", [](auto& r) { r.body.push_back('\n'); }, std::nullopt},
        {"no idle expiry", [](auto& r) { r.headers.erase("x-tessory-session-idle-expires-at"); },
         AccountErrorCase::unavailable},
        {"idle expiry off by a millisecond",
         [](auto& r) { r.headers["x-tessory-session-idle-expires-at"] = "2030-01-08T09:59:00.001Z"; },
         AccountErrorCase::unavailable},
        {"unaccepted 204",
         [](auto& r) {
             // The same empty 204 that confirms a logout is refused here, because a session check
             // has to return a profile.
             r = AccountHTTPResponse{204, {{"cache-control", "no-store"}}, {}};
         },
         AccountErrorCase::unavailable},
    };
    for (const auto& testCase : cases) {
        // The reply is built anew for every case, so a change made by one case never reaches the
        // next.
        AccountHTTPResponse reply = meReply();
        testCase.change(reply);
        executor->reply(reply);
        EXPECT_EQ(validateError(), testCase.expected) << testCase.name;
    }
}

TEST_F(AccountPipelineTest, TheEnvelopeIsStrictAndOnlyListedServiceErrorsAreMapped) {
    struct Case {
        const char* name;
        AccountHTTPResponse reply;
        // This is not optional, unlike in the transport cases: every envelope in this table has to
        // end in an error.
        AccountErrorCase expected;
    };
    // The additional key is put in by parsing and writing the document again, so the body stays
    // valid JSON and just the set of keys is wrong.
    auto extraKey = meReply();
    {
        Json document = Json::parse(std::string(extraKey.body.begin(), extraKey.body.end()));
        document["extra"] = 1;
        const auto text = document.dump();
        extraKey.body.assign(text.begin(), text.end());
    }
    // The parameter is a Json value so that a case can pass an integer, a fraction, a boolean or
    // null and have it sent with exactly that type.
    auto retry = [](const Json& seconds) {
        return envelopeReply(
            429, {{"code", "SEND_LIMIT"}, {"message", ""}, {"retryable", true}, {"retryAfterSeconds", seconds}}, true);
    };
    // An error is mapped only when status and code belong together: NOT_FOUND means notFound with
    // 404 but unavailable with 400. A wait has to be a whole number of seconds within bounds, so
    // 60 and 60.0 pass while 0, 86401, 1.5, true and null make the whole reply unavailable, not
    // rateLimited.
    const std::vector<Case> cases{
        {"extra key", extraKey, AccountErrorCase::unavailable},
        {"data on a failure", envelopeReply(404, kProfile), AccountErrorCase::unavailable},
        {"404 NOT_FOUND", errorReply(404, "NOT_FOUND"), AccountErrorCase::notFound},
        {"400 NOT_FOUND", errorReply(400, "NOT_FOUND"), AccountErrorCase::unavailable},
        {"401 SESSION_INVALID", errorReply(401, "SESSION_INVALID"), AccountErrorCase::unauthorized},
        {"refused code outside verification", errorReply(401, "VERIFICATION_REFUSED"), AccountErrorCase::unavailable},
        {"409 ALREADY_FRIENDS", errorReply(409, "ALREADY_FRIENDS"), AccountErrorCase::conflict},
        {"503", errorReply(503, "UNAVAILABLE"), AccountErrorCase::unavailable},
        {"retry after 60", retry(60), AccountErrorCase::rateLimited},
        {"retry after 60.0", retry(60.0), AccountErrorCase::rateLimited},
        {"retry after 0", retry(0), AccountErrorCase::unavailable},
        {"retry after 86401", retry(86401), AccountErrorCase::unavailable},
        {"retry after 1.5", retry(1.5), AccountErrorCase::unavailable},
        {"retry after true", retry(true), AccountErrorCase::unavailable},
        {"retry after null", retry(nullptr), AccountErrorCase::unavailable},
    };
    for (const auto& testCase : cases) {
        executor->reply(testCase.reply);
        EXPECT_EQ(validateError(), testCase.expected) << testCase.name;
    }
    // The contract name is swapped for another of the same 18 characters, leaving the rest of the
    // envelope intact. Were the name not in the body, find would return npos and replace would
    // throw, so the check cannot pass on an unaltered reply.
    auto otherContract = errorReply(404, "NOT_FOUND");
    std::string text(otherContract.body.begin(), otherContract.body.end());
    text.replace(text.find("QV_USER_ACCOUNT_V1"), 18, "QV_USER_ACCOUNT_V2");
    otherContract.body.assign(text.begin(), text.end());
    executor->reply(otherContract);
    EXPECT_EQ(validateError(), AccountErrorCase::unavailable);
}

TEST_F(AccountPipelineTest, AnUnconfirmedFailureIsUnavailableForAReadAndUnknownCommitForAWrite) {
    // One scripted failure serves one request, so it is queued again before the second call.
    executor->fail();
    EXPECT_EQ(validateError(), AccountErrorCase::unavailable);
    executor->fail();
    // When the answer to a revoke is lost the service may still have ended the session. Reporting
    // unavailable would suggest that nothing happened, so a write gets unknownCommit.
    EXPECT_EQ(accountErrorOf([&] {
                  service.revoke(
                      {platform::Uuid::random(), {credential, AccountHTTPConfiguration::environment(), {}, {}}}, {});
              }),
              AccountErrorCase::unknownCommit);
}

TEST_F(AccountPipelineTest, AMalformedCredentialOrAForeignSessionSendsNothing) {
    // A credential of 42 characters has the wrong shape and is turned away without asking the
    // service.
    const auto shortCredential = OpaqueCredential(std::string(42, 'a'));
    EXPECT_EQ(accountErrorOf([&] { service.validateSession(shortCredential, {}); }), AccountErrorCase::invalidSession);
    // The credential is the valid one of the fixture; it is the session's environment that does
    // not match the one the service is configured for. Sending it would hand a token of one
    // environment to the other.
    ProtectedSession production{credential, AccountHTTPConfiguration::productionEnvironment(), {}, {}};
    EXPECT_EQ(accountErrorOf([&] {
                  service.revoke({platform::Uuid::random(), production}, {});
              }),
              AccountErrorCase::invalidSession);
    // The error case alone would not show where the refusal came from. The empty list proves that
    // both calls ended before the executor was reached.
    EXPECT_TRUE(executor->sent.empty());
}

TEST_F(AccountPipelineTest, ALogoutIsAnEmpty204WithoutSessionHeaders) {
    const ProtectedSession session{credential, AccountHTTPConfiguration::environment(), {}, {}};
    // This reply has neither a body nor a content type nor session headers. A session check would
    // refuse it, but a logout leaves no session whose activity could be reported.
    executor->reply(AccountHTTPResponse{204, {{"cache-control", "no-store"}}, {}});
    EXPECT_NO_THROW(service.revoke({platform::Uuid::random(), session}, {}));
    EXPECT_EQ(executor->sent.at(0).headers.value("Authorization"), "Bearer " + textOf(credential));
    // A well-formed 200 is still not the promised 204. The request has already gone out by then,
    // so the outcome counts as unknown and not as a refusal.
    executor->reply(envelopeReply(200, Json::object()));
    EXPECT_EQ(accountErrorOf([&] {
                  service.revoke({platform::Uuid::random(), session}, {});
              }),
              AccountErrorCase::unknownCommit);
}

TEST(SessionActivityAccumulatorTest, KeepsTheNewestActivityAndRefusesAnotherAbsoluteExpiry) {
    SessionActivityAccumulator activity;
    // The older report arrives second on purpose: the latest activity is chosen by its time and
    // not by the order of arrival.
    activity.include(sessionHeaders("2030-01-01T10:00:00.000Z"));
    activity.include(sessionHeaders("2030-01-01T09:59:59.000Z"));
    EXPECT_EQ(AccountWire::formatDate(activity.latest()->lastSeenAt), "2030-01-01T10:00:00.000Z");
    // A session's absolute expiry is fixed, so a report naming another one is refused, here even
    // though its lastSeen is newer than all before.
    EXPECT_EQ(accountErrorOf(
                  [&] { activity.include(sessionHeaders("2030-01-01T10:00:01.000Z", "2030-01-31T10:00:00.001Z")); }),
              AccountErrorCase::unavailable);

    // Catches what rethrowFailure throws, so that its type can be examined below. The lambda has
    // no other return, so it relies on rethrowFailure throwing for whatever it is given.
    const auto rethrown = [&](std::exception_ptr error) -> std::exception_ptr {
        try {
            activity.rethrowFailure(error);
        } catch (...) {
            return std::current_exception();
        }
    };
    // An unauthorized error comes out unchanged and without activity, as the session it would
    // describe is no longer accepted.
    try {
        std::rethrow_exception(rethrown(std::make_exception_ptr(AccountError(AccountErrorCase::unauthorized))));
    } catch (const AccountError& error) {
        EXPECT_EQ(error.errorCase(), AccountErrorCase::unauthorized);
    }
    // Any other exception type is wrapped: the cause becomes unavailable, and the newest activity
    // seen so far travels along so that the caller does not lose it.
    try {
        std::rethrow_exception(rethrown(std::make_exception_ptr(std::runtime_error("other"))));
    } catch (const AuthenticatedOperationFailure& failure) {
        EXPECT_EQ(failure.cause(), AccountErrorCase::unavailable);
        EXPECT_EQ(failure.activity(), *activity.latest());
    }
}

TEST_F(AccountPipelineTest, UpdatingTheNameChecksBeforeSendingAndConfirmsByReadingAgain) {
    // Both arguments are wrong here, the leading space in the name and the revision 0. The
    // expected case shows that the name is checked first.
    EXPECT_EQ(accountErrorOf([&] { service.updateProfile(" Ada", 0, platform::Uuid::random(), credential, {}); }),
              AccountErrorCase::invalidDisplayName);
    // Both values lie just outside the accepted range: 0 is too small and 1,000,000,000,000,000
    // (sixteen digits) too large.
    for (const std::int64_t revision : {std::int64_t{0}, std::int64_t{1'000'000'000'000'000}}) {
        EXPECT_EQ(
            accountErrorOf([&] { service.updateProfile("Ada", revision, platform::Uuid::random(), credential, {}); }),
            AccountErrorCase::invalidIdentifier);
    }
    EXPECT_TRUE(executor->sent.empty());

    // An update takes two replies, the first for the change itself and the second for the read
    // that confirms it.
    executor->reply(meReply());
    // The change was accepted but the confirming read fails, so the caller is told unknownCommit.
    // Passing on the read's own error would hide that the name may already be new.
    executor->reply(errorReply(429, "VERIFY_LIMIT"));
    EXPECT_EQ(accountErrorOf([&] { service.updateProfile("Ada", 42, platform::Uuid::random(), credential, {}); }),
              AccountErrorCase::unknownCommit);
    // The number 42 is sent as the string "42". The first request sent is the change, so index 0
    // is the one to look at.
    EXPECT_EQ(Json::parse(std::string(executor->sent.at(0).body.begin(), executor->sent.at(0).body.end())),
              (Json{{"displayName", "Ada"}, {"expectedRevision", "42"}}));
    executor->reply(meReply());
    // A session that proves invalid during the confirming read is the exception: it is reported as
    // unauthorized, since the caller has to sign in again in either case.
    executor->reply(errorReply(401, "SESSION_INVALID"));
    EXPECT_EQ(accountErrorOf([&] { service.updateProfile("Ada", 42, platform::Uuid::random(), credential, {}); }),
              AccountErrorCase::unauthorized);
}

// --- listings ------------------------------------------------------------------

Json friendItem(int index) {
    // There are 24 characters of prefix and 12 digits, so 36 and the closing zero fill the array
    // exactly. Index 7 ends in 000000000007, which makes ids distinct for distinct indices.
    char id[37];
    std::snprintf(id, sizeof id, "0f8fad5b-d9cb-469f-a165-%012d", index);
    return {{"relationshipId", id},
            {"peer", {{"publicId", "qv_0123456789abcdef0123456789abcdef"}, {"displayName", "Peer"}}},
            {"generation", "1"},
            {"revision", "1"}};
}

// The prefix differs from that of friendItem, so a request and a friend with the same index never
// share an id. Expiry and direction are fixed; whether a list keeps the item therefore depends on
// the state and on the service's clock.
Json requestItem(int index, const std::string& state) {
    char id[37];
    std::snprintf(id, sizeof id, "1f8fad5b-d9cb-469f-a165-%012d", index);
    return {{"requestId", id},
            {"direction", "incoming"},
            {"peer", {{"publicId", "qv_0123456789abcdef0123456789abcdef"}, {"displayName", "Peer"}}},
            {"state", state},
            {"createdAt", "2029-12-31T10:00:00.000Z"},
            {"expiresAt", "2030-01-02T10:00:00.000Z"},
            {"revision", "1"}};
}

// The second argument is the cursor of the next page, with null for the last one. Session headers
// are included because every read needs them.
AccountHTTPResponse page(Json items, Json next) {
    return envelopeReply(200, {{"items", std::move(items)}, {"nextCursor", std::move(next)}}, false,
                         sessionHeaders("2030-01-01T09:59:00.000Z"));
}

class AccountListingTest : public AccountPipelineTest {
protected:
    // The profile, then the friend requests' pages, then friends and blocks.
    void scriptSnapshot(const std::vector<AccountHTTPResponse>& requestPages,
                        const std::vector<AccountHTTPResponse>& friendPages) {
        // The executor hands replies out in the order queued, so this order has to match the one
        // in which snapshot sends its requests. The blocks take a single empty page.
        executor->reply(meReply());
        for (const auto& reply : requestPages) executor->reply(reply);
        for (const auto& reply : friendPages) executor->reply(reply);
        executor->reply(page(Json::array(), nullptr));
    }
    // Makes count pages of 100 friends each, with ids running on from base. Every page but the
    // last names the next one: with count 20 these are page.1 to page.19, and the twentieth
    // carries the value of last.
    std::vector<AccountHTTPResponse> fullPages(std::size_t count, Json last, int base = 0) {
        std::vector<AccountHTTPResponse> pages;
        for (std::size_t number = 0; number < count; ++number) {
            Json items = Json::array();
            for (int item = 0; item < 100; ++item)
                items.push_back(friendItem(base + static_cast<int>(number) * 100 + item));
            pages.push_back(page(items, number + 1 == count ? last : Json("page." + std::to_string(number + 1))));
        }
        return pages;
    }
    std::optional<AccountErrorCase> snapshotError() {
        return accountErrorOf([&] { service.snapshot(credential, {}); });
    }
};

TEST_F(AccountListingTest, TwentyFullPagesAreTheMostAListingReads) {
    // 20 pages of 100 give 2000 friends with distinct ids, the largest list that is still read.
    scriptSnapshot({page(Json::array(), nullptr)}, fullPages(20, nullptr));
    EXPECT_EQ(service.snapshot(credential, {}).value.social.friends.size(), 2000u);
    // Index 0 is the profile, 1 the requests, 2 the first page of friends and 3 the second, which
    // repeats the limit and adds the cursor from the page before.
    EXPECT_EQ(executor->sent.at(3).url, "https://accounts.example.com/v1/friends?limit=100&cursor=page.1");

    executor->sent.clear();
    // The same pages, but the twentieth promises another. The read fails as a whole, since a
    // shortened list would look like a complete one.
    scriptSnapshot({page(Json::array(), nullptr)}, fullPages(20, "page.20"));
    EXPECT_EQ(snapshotError(), AccountErrorCase::unavailable);
    // One profile, one page of requests and twenty pages of friends make 22.
    EXPECT_EQ(executor->sent.size(), 22u); // nothing after the twentieth page
}

TEST_F(AccountListingTest, PagesAndCursorsOfTheWrongShapeEndTheRead) {
    // The service is asked for 100 items a page, so 101 is one more than it may return.
    Json tooMany = Json::array();
    for (int item = 0; item < 101; ++item) tooMany.push_back(friendItem(item));
    struct Case {
        const char* name;
        AccountHTTPResponse reply;
    };
    // Most cursor cases carry one valid friend, so that the cursor is the sole reason for the
    // refusal. The empty page has a well-formed cursor instead: it would keep the read going
    // without bringing anything. A cursor needs exactly two non-empty parts around one dot.
    const std::vector<Case> cases{
        {"101 items", page(tooMany, nullptr)},
        {"empty page with a cursor", page(Json::array(), "a.b")},
        {"cursor without a dot", page(Json::array({friendItem(1)}), "ab")},
        {"cursor with two dots", page(Json::array({friendItem(1)}), "a.b.c")},
        {"empty part", page(Json::array({friendItem(1)}), ".b")},
        {"space", page(Json::array({friendItem(1)}), "a .b")},
        {"empty cursor", page(Json::array({friendItem(1)}), "")},
        {"a third key",
         envelopeReply(200, {{"items", Json::array()}, {"nextCursor", nullptr}, {"total", 0}}, false,
                       sessionHeaders("2030-01-01T09:59:00.000Z"))},
        {"no cursor key",
         envelopeReply(200, {{"items", Json::array()}}, false, sessionHeaders("2030-01-01T09:59:00.000Z"))},
    };
    for (const auto& testCase : cases) {
        // A read that stops early leaves replies in the queue, at least the page of blocks.
        // Without clearing, the next case would take that page for its profile.
        executor->steps.clear();
        scriptSnapshot({page(Json::array(), nullptr)}, {testCase.reply});
        EXPECT_EQ(snapshotError(), AccountErrorCase::unavailable) << testCase.name;
    }
    executor->steps.clear();
    // The friends differ and both cursors are well-formed; what is wrong is that the second page
    // points to itself. Following it could go on without end.
    scriptSnapshot({page(Json::array(), nullptr)},
                   {page(Json::array({friendItem(1)}), "a.b"), page(Json::array({friendItem(2)}), "a.b")});
    EXPECT_EQ(snapshotError(), AccountErrorCase::unavailable) << "repeated cursor";
}

TEST_F(AccountListingTest, ARepeatedRequestIsRefusedEvenWhenOneCopyIsAnswered) {
    // The accepted copy would not be kept in the list, so a check made after filtering would miss
    // the repetition. Ids are therefore compared before answered requests are dropped.
    scriptSnapshot({page(Json::array({requestItem(1, "pending")}), "a.b"),
                    page(Json::array({requestItem(1, "accepted")}), nullptr)},
                   {page(Json::array(), nullptr)});
    EXPECT_EQ(snapshotError(), AccountErrorCase::unavailable);
}

TEST_F(AccountListingTest, OnlyTheRequestsAListKeepsCountAgainstItsBound) {
    // Thirty pages of a long history of answered requests, then one pending:
    // the account still reads, and so do twenty-one pages holding one
    // pending request each; a list of two thousand pending requests with a
    // cursor after them does not go on.
    std::vector<AccountHTTPResponse> history;
    // This gives 3000 answered requests, more than the 2000 a list may hold, with ids 0 to 2999.
    // Even items are accepted and odd ones declined, so none of them is kept.
    for (int number = 0; number < 30; ++number) {
        Json items = Json::array();
        for (int item = 0; item < 100; ++item)
            items.push_back(requestItem(number * 100 + item, item % 2 ? "declined" : "accepted"));
        history.push_back(page(items, "history." + std::to_string(number)));
    }
    // Index 99999 lies outside the ids used above, so this request is not taken for a repetition.
    history.push_back(page(Json::array({requestItem(99999, "pending")}), nullptr));
    scriptSnapshot(history, {page(Json::array(), nullptr)});
    const auto snapshot = service.snapshot(credential, {});
    EXPECT_EQ(snapshot.value.social.incoming.size(), 1u);

    std::vector<AccountHTTPResponse> pending;
    // With one pending request a page, 21 pages stay far below 2000 entries. The number of pages
    // alone must not end this listing.
    for (int number = 0; number < 21; ++number) {
        pending.push_back(page(Json::array({requestItem(number, "pending")}),
                               number == 20 ? Json(nullptr) : Json("pending." + std::to_string(number))));
    }
    executor->steps.clear();
    scriptSnapshot(pending, {page(Json::array(), nullptr)});
    EXPECT_EQ(service.snapshot(credential, {}).value.social.incoming.size(), 21u);

    std::vector<AccountHTTPResponse> full;
    // Here 20 * 100 = 2000 pending requests are all kept, and the last page still carries a
    // cursor, so the list would grow past its bound.
    for (int number = 0; number < 20; ++number) {
        Json items = Json::array();
        for (int item = 0; item < 100; ++item) items.push_back(requestItem(number * 100 + item, "pending"));
        full.push_back(page(items, "full." + std::to_string(number)));
    }
    executor->steps.clear();
    // The earlier snapshots of this test are in this list too, so it is emptied before the
    // requests are counted.
    executor->sent.clear();
    scriptSnapshot(full, {page(Json::array(), nullptr)});
    EXPECT_EQ(snapshotError(), AccountErrorCase::unavailable);
    EXPECT_EQ(executor->sent.size(), 21u); // the profile and the twenty pages, nothing after
}

TEST_F(AccountListingTest, APendingRequestExpiresByTheServicesClockReadForEachRequest) {
    // The requests expire at 2030-01-02T10:00:00.000Z and every page says it
    // is 2030-01-01 there; only the service's own clock decides.
    struct Case {
        std::vector<std::string> clock; // the time of each reading, the last one repeated
        std::size_t kept;
    };
    // The third case keeps both requests one millisecond before their expiry and the second keeps
    // none at the very instant, so a request is live only while its expiry is later than the
    // clock.
    const std::vector<Case> cases{
        {{"2030-01-05T10:00:00.000Z"}, 0},          // the local clock past the expiry, the page's time before it
        {{"2030-01-02T10:00:00.000Z"}, 0},          // at the expiry: not later
        {{"2030-01-02T09:59:59.999Z"}, 2},          // a millisecond before
        {{"2030-01-01T10:00:00.000Z", "2030-01-03T10:00:00.000Z"}, 1}, // the clock passes it between the two
    };
    for (const auto& c : cases) {
        // The callback is copied into the service, so the counter is shared by pointer; that way
        // the test and every copy see the same count.
        auto readings = std::make_shared<std::size_t>(0);
        HTTPUserAccountService service(devConfiguration(), executor, nullptr, [c, readings] {
            // Readings past the end of the list repeat its last time. With two times listed,
            // reading 0 gives 2030-01-01 and every later one 2030-01-03, so the first request is
            // kept and the second is not.
            const std::size_t at = std::min(*readings, c.clock.size() - 1);
            ++*readings;
            return instantAt(c.clock[at]);
        });
        executor->steps.clear();
        scriptSnapshot({page(Json::array({requestItem(1, "pending"), requestItem(2, "pending")}), nullptr)},
                       {page(Json::array(), nullptr)});
        *readings = 0;
        // The counter goes back to zero just before this call, so readings made while the service
        // was set up do not shift the sequence.
        EXPECT_EQ(service.snapshot(credential, {}).value.social.incoming.size(), c.kept) << c.clock.front();
    }
}

TEST_F(AccountListingTest, AReadWithoutSessionHeadersIsNotASuccess) {
    // The body is the same as in meReply and only the session headers are absent. The profile by
    // itself is not enough, because an authenticated read also has to report the session's
    // activity.
    executor->reply(envelopeReply(200, kProfile));
    EXPECT_EQ(validateError(), AccountErrorCase::unavailable);
}

} // namespace
} // namespace tessory::accounthttp::testing
