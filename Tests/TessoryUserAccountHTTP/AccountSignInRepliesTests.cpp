// The sign-in endpoints' checks before sending and of the replies they read.

#include "AccountTestSupport.hpp"

namespace tessory::accounthttp::testing {
namespace {

// Each test gets its own fixture. The executor must stay declared before the service, because
// members are initialised in that order and serviceWith shares the pointer. Replies queued on the
// executor are then the ones the service reads, against a clock stopped at kNow.
class AccountSignInRepliesTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedExecutor> executor = std::make_shared<ScriptedExecutor>();
    HTTPUserAccountService service = serviceWith(executor);
    ProtectedLoginContext context = loginContext();

    // Builds the data of a verification reply that echoes the context. It reads through
    // context.flow and context.verificationOperationID, so a test must set both first, and the
    // echoed ids are those held at the moment of the call.
    Json verifyData(const std::string& outcome = "authenticated") {
        Json data = {{"outcome", outcome},
                     {"flowId", context.flow->id},
                     {"operationId", context.verificationOperationID->lowercaseString()}};
        // Only the authenticated outcome carries an account and a session. With another outcome
        // the reply holds just the three members above, and adding a session to it is one of the
        // faults tried below.
        if (outcome == "authenticated") {
            data["accountCreated"] = false;
            data["me"] = {{"userId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                          {"publicId", "qv_0123456789abcdef0123456789abcdef"},
                          {"displayName", "Ada"},
                          {"email", context.email},
                          {"revision", "1"}};
            // A FlowVerifier's text has the form the token reader takes, whereas 42 letters are
            // refused further down. The text is copied inside the callback because the view is
            // only lent there. The absolute expiry lies 30 days after kNow and the idle one 7
            // days, so both are live and in the right order.
            data["session"] = {{"token", FlowVerifier().withValue([](std::string_view v) { return std::string(v); })},
                               {"absoluteExpiresAt", "2030-01-31T10:00:00.000Z"},
                               {"idleExpiresAt", "2030-01-08T10:00:00.000Z"}};
        }
        return data;
    }
};

TEST_F(AccountSignInRepliesTest, AStartThatCannotBeSentRightIsRefusedBeforeSending) {
    // Each row spoils one thing in an otherwise valid context, so the error belongs to that
    // change. An address with a capital in its domain counts as a bad identifier, while one
    // without a domain is a bad email. A context marked revokeOnly, or one for another environment
    // than the service's, gives invalidSession.
    const std::vector<std::pair<std::function<void(ProtectedLoginContext&)>, AccountErrorCase>> cases{
        {[](auto& c) { c.email = "ada@Example.com"; }, AccountErrorCase::invalidIdentifier},
        {[](auto& c) { c.email = "ada"; }, AccountErrorCase::invalidEmail},
        {[](auto& c) { c.deviceLabel = std::string(81, 'l'); }, AccountErrorCase::invalidIdentifier},
        {[](auto& c) { c.deviceLabel.clear(); }, AccountErrorCase::invalidIdentifier},
        {[](auto& c) { c.deviceLabel = "Ada's\nlaptop"; }, AccountErrorCase::invalidIdentifier},
        {[](auto& c) { c.revokeOnly = true; }, AccountErrorCase::invalidSession},
        {[](auto& c) { c.environment = AccountHTTPConfiguration::productionEnvironment(); },
         AccountErrorCase::invalidSession},
    };
    for (const auto& [change, expected] : cases) {
        // The copy keeps one row's change from leaking into the next.
        ProtectedLoginContext changed = context;
        change(changed);
        EXPECT_EQ(accountErrorOf([&] { service.start(changed, {}); }), expected);
    }
    // The context is still as loginContext made it. The verification test below assigns a flow and
    // an operation id before it calls verify, and without that step the call is refused here.
    EXPECT_EQ(accountErrorOf([&] { service.verify(context, VerificationCode("12345678"), {}); }),
              AccountErrorCase::invalidIdentifier);
    // The executor records a request before it looks for a reply, so an empty list shows that the
    // refusals came before anything was handed to it.
    EXPECT_TRUE(executor->sent.empty());
}

TEST_F(AccountSignInRepliesTest, AStartReplyThatIsNotALiveFlowIsUnconfirmed) {
    // Varies only the delivery state and the two deadlines; the envelope's server time stays at
    // kNow.
    const auto reply = [](const char* delivery, const char* expires, const char* resend) {
        return envelopeReply(202,
                             {{"flowId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                              {"expiresAt", expires},
                              {"resendAfter", resend},
                              {"deliveryState", delivery}});
    };
    // The state "queued" is as good as "accepted": both let the flow through.
    executor->reply(reply("queued", "2030-01-01T10:10:00.000Z", "2030-01-01T10:01:00.000Z"));
    EXPECT_EQ(service.start(context, {}).id, "0f8fad5b-d9cb-469f-a165-70867728950e");
    // The first reply has a delivery state that is not taken, the second allows a resend one
    // millisecond after the code expires, and the third expires exactly at the server time, which
    // already counts as expired. The third puts its resend time before the expiry, so only the
    // expiry is wrong.
    for (const auto& bad : {reply("sent", "2030-01-01T10:10:00.000Z", "2030-01-01T10:01:00.000Z"),
                            reply("accepted", "2030-01-01T10:10:00.000Z", "2030-01-01T10:10:00.001Z"),
                            reply("accepted", kNow, "2030-01-01T09:59:00.000Z")}) {
        executor->reply(bad);
        EXPECT_EQ(accountErrorOf([&] { service.start(context, {}); }), AccountErrorCase::unknownCommit);
    }
    // A well-formed error envelope is a definite answer, so it maps to its own error instead of
    // unknownCommit.
    executor->reply(errorReply(429, "SEND_LIMIT"));
    EXPECT_EQ(accountErrorOf([&] { service.start(context, {}); }), AccountErrorCase::rateLimited);
}

TEST_F(AccountSignInRepliesTest, AFlowsDeadlinesAreHandedOverOnTheCallersClock) {
    // The service answers at 10:00 with a code for ten minutes and a resend
    // after one; a caller whose clock stands two hours ahead or behind gets
    // the same ten minutes and one minute on its own clock.
    struct Row {
        const char* localNow;
        const char* expires;
        const char* resend;
    };
    // In the first row the expiry is 10:10 minus the server's 10:00, ten minutes, added to the
    // local 12:00 to give 12:10. The last row has no skew, so the deadlines come through
    // unchanged.
    for (const Row& row : {Row{"2030-01-01T12:00:00.000Z", "2030-01-01T12:10:00.000Z", "2030-01-01T12:01:00.000Z"},
                           Row{"2030-01-01T08:00:00.000Z", "2030-01-01T08:10:00.000Z", "2030-01-01T08:01:00.000Z"},
                           Row{kNow, "2030-01-01T10:10:00.000Z", "2030-01-01T10:01:00.000Z"}}) {
        // Only the client's clock differs per row. By the 12:00 clock the expiry of 10:10 would
        // look long past, so a flow can be accepted here only if its life is measured from the
        // envelope's server time.
        auto skewed = serviceWith(executor, devConfiguration(), row.localNow);
        executor->reply(envelopeReply(202, {{"flowId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                                            {"expiresAt", "2030-01-01T10:10:00.000Z"},
                                            {"resendAfter", "2030-01-01T10:01:00.000Z"},
                                            {"deliveryState", "accepted"}}));
        const EmailFlow flow = skewed.start(context, {});
        EXPECT_EQ(flow.expiresAt, instantAt(row.expires)) << row.localNow;
        EXPECT_EQ(flow.resendAfter, instantAt(row.resend)) << row.localNow;
    }
}

TEST_F(AccountSignInRepliesTest, AVerificationReplyMustEchoTheRequestAndHoldALiveSession) {
    // Must come before the first verifyData call, which reads the id. The deadlines keep their
    // default values, and verify succeeds with them below.
    context.flow = EmailFlow{"0f8fad5b-d9cb-469f-a165-70867728950e", {}, {}};
    context.verificationOperationID = platform::Uuid::random();
    const auto code = VerificationCode("12345678");

    executor->reply(envelopeReply(200, verifyData("confirmed_reauthentication_required")));
    // Without a session the call still succeeds, and the result signals it by a null
    // authentication().
    EXPECT_TRUE(service.verify(context, code, {}).authentication() == nullptr);
    executor->reply(envelopeReply(200, verifyData()));
    EXPECT_EQ(service.verify(context, code, {}).authentication()->profile.email, context.email);

    // Each entry damages a valid reply: a session beside an outcome that must have none, a foreign
    // operation id, a short token, an idle expiry one millisecond past the absolute one, an
    // absolute expiry at the server time, another account's email, and an outcome that does not
    // fit the members sent with it.
    std::vector<std::function<void(Json&)>> faults{
        [&](Json& d) { d = verifyData("confirmed_reauthentication_required"), d["session"] = verifyData()["session"]; },
        [](Json& d) { d["operationId"] = platform::Uuid::random().lowercaseString(); },
        [](Json& d) { d["session"]["token"] = std::string(42, 'a'); },
        [](Json& d) { d["session"]["idleExpiresAt"] = "2030-01-31T10:00:00.001Z"; },
        [](Json& d) { d["session"]["absoluteExpiresAt"] = kNow; },
        [](Json& d) { d["me"]["email"] = "grace@example.com"; },
        [](Json& d) { d["outcome"] = "closed_reauthentication_required"; },
    };
    for (std::size_t index = 0; index < faults.size(); ++index) {
        // Every fault starts from a fresh valid reply, so faults do not add up; the index printed
        // on failure tells which one it was.
        Json data = verifyData();
        faults[index](data);
        executor->reply(envelopeReply(200, data));
        EXPECT_EQ(accountErrorOf([&] { service.verify(context, code, {}); }), AccountErrorCase::unknownCommit) << index;
    }
    executor->reply(errorReply(401, "VERIFICATION_REFUSED"));
    EXPECT_EQ(accountErrorOf([&] { service.verify(context, code, {}); }), AccountErrorCase::invalidCode);
    executor->reply(errorReply(401, "VERIFICATION_REFUSED"));
    // The same refusal reads differently here. Recovery is called without a code, so the reply
    // cannot mean a wrong one, and the outcome of the verification stays unknown.
    EXPECT_EQ(accountErrorOf([&] { service.recoverVerification(context, {}); }), AccountErrorCase::unknownCommit);
}

} // namespace
} // namespace tessory::accounthttp::testing
