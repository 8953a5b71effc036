/*
 * Runs the sharing transport against a scripted executor instead of a network, checking both the
 * requests it builds and how it reports what comes back. A test queues replies on the executor,
 * sends a command, then reads the recorded requests or the outcome. Failures reach the caller as
 * two exception types, SharingServiceFailure and AccountError, and outcomeOfSharing folds both
 * into one word so that tables can compare them. Reads and writes are tested side by side because
 * the same unusable answer means different things: a failed read changed nothing, while a write
 * may already have taken effect.
 */
#include "AccountTestSupport.hpp"

#include "TessoryUserAccountHTTP/service/HTTPSharingTransport.hpp"

#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <gtest/gtest.h>

namespace tessory::accounthttp {
namespace {

using namespace accounthttp::testing;
using sharing::SharingCommand;
using sharing::SharingServiceErrorCase;
using sharing::SharingServiceFailure;

// Held as a std::string so that it can be put straight into the JSON bodies below.
const std::string kSharingContractText(sharing::SharingWire::contract);

// Encodes 32 bytes of value 7, which gives 43 base64url characters. The result is the same on each
// call, so the header test can rebuild the expected bearer value on its own.
OpaqueCredential sessionCredential() { return OpaqueCredential(platform::base64UrlEncode(platform::Bytes(32, 7))); }

// A null device is a complete answer to the Device read but not to RevokeDevice. The error table
// relies on this to get two outcomes from one body.
Json deviceAnswer() { return {{"sharingContract", kSharingContractText}, {"device", nullptr}}; }

// Works on its own copy of the reply and overwrites headers of the same name, so it can wrap a
// success or a refusal without touching the caller's object.
AccountHTTPResponse withSession(AccountHTTPResponse response) {
    for (auto& [name, value] : sessionHeaders(kNow)) response.headers[name] = value;
    return response;
}

// The cause of the failure, "unauthorized" for the session's own refusal, or "ok".
std::string outcomeOfSharing(const HTTPSharingTransport& transport, const SharingCommand& command) {
    // The decoded answer is dropped because only the outcome matters here. An exception of another
    // type is not caught and fails the test.
    try {
        (void)transport.sharing(command, sessionCredential());
        return "ok";
    } catch (const SharingServiceFailure& failure) {
        return std::string(platform::toRaw(failure.cause()));
    } catch (const AccountError& error) {
        return std::string(platform::toRaw(error.errorCase()));
    }
}

// Covers the request line, the headers and the decoded value together, then sends a second command
// on the same transport to check the query string.
TEST(HTTPSharingTransportTest, ACommandIsSentWithTheSharingHeadersAndItsAnswerDecoded) {
    auto executor = std::make_shared<ScriptedExecutor>();
    // The reply has to be queued before the call, because the executor answers while the command
    // is running.
    executor->reply(withSession(envelopeReply(200, deviceAnswer())));
    const HTTPSharingTransport transport(devConfiguration(), executor);
    const auto answer = transport.sharing(SharingCommand::Device{}, sessionCredential());
    EXPECT_TRUE(std::holds_alternative<sharing::SharingDeviceResponse>(answer.value.value()));
    // The activity comes from the session headers and not from the body, which holds no time at
    // all.
    EXPECT_EQ(answer.activity.lastSeenAt, instantAt(kNow));
    // ASSERT rather than EXPECT, since front() on an empty list would be undefined behaviour.
    ASSERT_EQ(executor->sent.size(), 1u);
    const auto& sent = executor->sent.front();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.url, "https://accounts.example.com/v1/sharing/device");
    EXPECT_EQ(sent.headers.value("X-Tessory-Sharing-Contract"), "QV_CHATGPT_SHARE_V1");
    EXPECT_EQ(sent.headers.value("X-Tessory-Contract"), "QV_USER_ACCOUNT_V1");
    EXPECT_EQ(sent.headers.value("X-Tessory-Audience"), "tessory-user-dev2-v1");
    EXPECT_EQ(sent.headers.value("Authorization"), "Bearer " + platform::base64UrlEncode(platform::Bytes(32, 7)));
    // This read carries no idempotency key, so the header must be absent and not merely empty.
    EXPECT_FALSE(sent.headers.value("Idempotency-Key"));

    // The Grants answer has its own shape, an item list and a cursor. An empty list with a null
    // cursor is a valid last page.
    executor->reply(withSession(envelopeReply(
        200, {{"sharingContract", kSharingContractText}, {"items", Json::array()}, {"nextCursor", nullptr}})));
    (void)transport.sharing(SharingCommand::Grants{sharing::SharingDirection::incoming, 5, "ab.cd"},
                            sessionCredential());
    // The parameters come out in alphabetical order (cursor, direction, limit), although the
    // command is built as direction, limit, cursor. The comparison is on the whole URL, so a
    // change of order fails here.
    EXPECT_EQ(executor->sent.back().url,
              "https://accounts.example.com/v1/sharing/grants?cursor=ab.cd&direction=incoming&limit=5");
}

// Three local refusals are covered: the environment, the command's own values and the credential.
// One executor serves both transports, so a single check at the end covers all the attempts.
TEST(HTTPSharingTransportTest, NothingIsSentOutsideTheDevelopmentEnvironmentOrWithABadCredential) {
    auto executor = std::make_shared<ScriptedExecutor>();
    const HTTPSharingTransport production(
        {"https://accounts.example.com", AccountHTTPConfiguration::productionEnvironment()}, executor);
    // The environment blocks reads and writes alike, and the cause is "unavailable" even for the
    // write: nothing left the client, so there is no commit to be unsure about.
    EXPECT_EQ(outcomeOfSharing(production, SharingCommand::Device{}), "unavailable");
    EXPECT_EQ(outcomeOfSharing(production, SharingCommand::Operation{"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"}),
              "unavailable");
    const HTTPSharingTransport transport(devConfiguration(), executor);
    // A page limit of 0 is refused as input before a URL is requested.
    EXPECT_EQ(outcomeOfSharing(transport, SharingCommand::Grants{sharing::SharingDirection::incoming, 0, std::nullopt}),
              "invalidInput");
    // Written out instead of using outcomeOfSharing, because that helper supplies its own
    // well-formed credential.
    try {
        (void)transport.sharing(SharingCommand::Device{}, OpaqueCredential("not-a-credential"));
        ADD_FAILURE() << "a malformed credential was sent";
    } catch (const AccountError& error) {
        // The bad credential surfaces as an AccountError and not as a SharingServiceFailure, so
        // callers have to handle both types.
        EXPECT_EQ(error.errorCase(), AccountErrorCase::invalidSession);
    }
    // No reply was queued either, so the outcomes above cannot have come from the executor.
    EXPECT_TRUE(executor->sent.empty());
}

// Sends one read and one write against each reply. A recognised pair of status and code gives both
// the same cause; otherwise the read usually becomes "unavailable" and the write "unknownCommit".
TEST(HTTPSharingTransportTest, ServiceErrorsMapByStatusAndCodeAndEverythingElseIsUnconfirmed) {
    const SharingCommand read = SharingCommand::Device{};
    const SharingCommand write = SharingCommand::RevokeDevice{"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa",
                                                              "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb", "1"};
    // The two expected strings are in the form outcomeOfSharing returns, including "ok" for a call
    // that did not throw.
    struct Row {
        const char* name;
        AccountHTTPResponse reply;
        std::string forRead;
        std::string forWrite;
    };
    // Each variant starts from a good reply and changes one header, so a failing row points at
    // that header alone. The lower-case keys replace the existing entries.
    auto noStoreMissing = withSession(envelopeReply(200, deviceAnswer()));
    noStoreMissing.headers["cache-control"] = "private";
    auto htmlReply = withSession(envelopeReply(200, deviceAnswer()));
    htmlReply.headers["content-type"] = "text/html";
    // Mixed case, a space before the semicolon and a quoted charset are all still read as JSON in
    // UTF-8.
    auto quotedCharset = withSession(envelopeReply(200, deviceAnswer()));
    quotedCharset.headers["content-type"] = "Application/JSON ; charset=\"utf-8\"";
    // Status and code must match as a pair: NOT_FOUND counts under 404 but not under 409, and
    // "not_found" in lower case is not recognised. A 503 with SERVICE_UNAVAILABLE is
    // "unknownCommit" even for the read, because that pair has a cause of its own and does not
    // reach the fallback.
    const Row rows[] = {
        {"an answer", withSession(envelopeReply(200, deviceAnswer())), "ok", "unknownCommit"},
        {"a quoted charset", quotedCharset, "ok", "unknownCommit"},
        {"no session headers", envelopeReply(200, deviceAnswer()), "unavailable", "unknownCommit"},
        {"created where only 200 is accepted", withSession(envelopeReply(201, deviceAnswer())), "unavailable",
         "unknownCommit"},
        {"no no-store", noStoreMissing, "unavailable", "unknownCommit"},
        {"html", htmlReply, "unavailable", "unknownCommit"},
        {"invalid input", errorReply(400, "INVALID_INPUT"), "invalidInput", "invalidInput"},
        {"another contract", errorReply(400, "SHARING_CONTRACT_MISMATCH"), "contractMismatch", "contractMismatch"},
        {"the session refused", errorReply(401, "SESSION_INVALID"), "unauthorized", "unauthorized"},
        {"a refused proof", errorReply(401, "DEVICE_PROOF_REFUSED"), "proofRefused", "proofRefused"},
        {"not found", errorReply(404, "NOT_FOUND"), "notFound", "notFound"},
        {"a revision conflict", errorReply(409, "DEVICE_REVISION_CONFLICT"), "conflict", "conflict"},
        {"a code under another status", errorReply(409, "NOT_FOUND"), "unavailable", "unknownCommit"},
        {"too large for a small body", errorReply(413, "SHARING_BODY_TOO_LARGE"), "unavailable", "unknownCommit"},
        {"limited", errorReply(429, "SHARING_LIMIT"), "rateLimited", "rateLimited"},
        {"the service down", errorReply(503, "SERVICE_UNAVAILABLE"), "unknownCommit", "unknownCommit"},
        {"a lower-case code", errorReply(404, "not_found"), "unavailable", "unknownCommit"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto executor = std::make_shared<ScriptedExecutor>();
        // Queued twice because each row sends two commands, the read and then the write, and each
        // takes one reply.
        executor->reply(row.reply);
        executor->reply(row.reply);
        const HTTPSharingTransport transport(devConfiguration(), executor);
        EXPECT_EQ(outcomeOfSharing(transport, read), row.forRead);
        // The write's answer must name its device, so a null device is an unconfirmed write.
        EXPECT_EQ(outcomeOfSharing(transport, write), row.forWrite);
    }
    // With no reply at all the write may still have reached the service, so its result is reported
    // as unknown and not as failed.
    auto down = std::make_shared<ScriptedExecutor>();
    down->fail();
    EXPECT_EQ(outcomeOfSharing(HTTPSharingTransport(devConfiguration(), down), write), "unknownCommit");
}

// Only an accepted answer's session headers are taken in: a refusal's are
// not, and an accepted answer the command then refuses keeps them.
TEST(HTTPSharingTransportTest, AFailureCarriesTheActivityOnlyOfAnAcceptedAnswer) {
    // The empty object in the second row passes the checks on status and headers but lacks the
    // members the command needs. That separates accepting an answer from decoding it.
    const struct {
        const char* name;
        AccountHTTPResponse reply;
        SharingServiceErrorCase cause;
        bool carriesActivity;
    } rows[] = {
        {"a refusal with session headers", withSession(errorReply(409, "SHARING_STATE_CONFLICT")),
         SharingServiceErrorCase::conflict, false},
        {"an accepted answer the command refuses", withSession(envelopeReply(200, Json::object())),
         SharingServiceErrorCase::unknownCommit, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto executor = std::make_shared<ScriptedExecutor>();
        executor->reply(row.reply);
        const HTTPSharingTransport transport(devConfiguration(), executor);
        // Caught by hand because the test needs the failure's activity, which outcomeOfSharing
        // discards.
        try {
            (void)transport.sharing(SharingCommand::Decide{"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa",
                                                           sharing::SharingDecision::accept,
                                                           "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb", "1"},
                                    sessionCredential());
            ADD_FAILURE() << "the answer was taken";
        } catch (const SharingServiceFailure& failure) {
            EXPECT_EQ(failure.cause(), row.cause);
            // Stops the test on a mismatch, so the dereference below runs only when an activity is
            // present.
            ASSERT_EQ(failure.activity().has_value(), row.carriesActivity);
            if (row.carriesActivity) {
                EXPECT_EQ(failure.activity()->lastSeenAt, instantAt(kNow));
            }
        }
    }
}

} // namespace
} // namespace tessory::accounthttp

namespace tessory::accounthttp {
namespace {

// Goes through the account service instead of building the transport directly. The request must
// show up on the executor given to serviceWith, which proves that sharing uses that same channel.
// The helpers from the earlier unnamed namespace are visible because both blocks are one namespace
// within this source file.
TEST(HTTPSharingTransportTest, TheAccountServiceSendsSharingCommandsThroughItsOwnExecutor) {
    auto executor = std::make_shared<testing::ScriptedExecutor>();
    executor->reply(withSession(testing::envelopeReply(200, deviceAnswer())));
    const auto service = testing::serviceWith(executor);
    (void)service.sharing(SharingCommand::Device{}, sessionCredential(), {});
    ASSERT_EQ(executor->sent.size(), 1u);
    EXPECT_EQ(executor->sent.front().url, "https://accounts.example.com/v1/sharing/device");
}

} // namespace
} // namespace tessory::accounthttp
