/*
 * Checks the profile service request by request against scripted replies: the route and body of a
 * command, what is refused before sending, how strictly an answer is read, and how refusals and
 * delays are mapped. ProfileHarness joins a service to its executor, and failureOf turns a thrown
 * failure into a value that tables can compare. The JSON helpers build valid answers, and the
 * tests then spoil one detail at a time. A scripted failure still records the request, so the
 * request tests need no valid answer.
 */
#include "TessoryUserAccountHTTP/service/HTTPUserProfileService.hpp"

#include "AccountTestSupport.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TestSupport/CanonicalAvatarPng.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

namespace tessory::accounthttp::testing {
namespace {

namespace command = useraccounts::profilecommand;
using platform::Uuid;

// A static object, so that its address can serve as the default credential in
// ProfileHarness::send. Its 43 characters are the length of 32 bytes in unpadded base64url.
const OpaqueCredential& token() {
    static const OpaqueCredential credential(std::string(43, 'A'));
    return credential;
}

const char* kUser = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
// The prefix is followed by 32 lower-case hexadecimal digits. The test for local refusals uses a
// short upper-case variant to show that the form is checked.
const char* kPublic = "qv_0123456789abcdef0123456789abcdef";

// The revision is sent as text, "3", and is expected to be read back as the number 3. The avatar
// member is present even when it is null.
Json profileJson(Json avatar = nullptr) {
    return {{"userID", kUser},        {"canonicalPublicID", kPublic}, {"displayName", "Ada"},
            {"email", "ada@example.com"}, {"revision", "3"},           {"friendCode", "QV-ABCD-EFGH"},
            {"avatar", std::move(avatar)}};
}

// Takes the revision as JSON rather than as a string, so a test can also send the number 7 or the
// text "07", both of which must be refused.
Json flowJson(const Uuid& flowID, Json expectedRevision = "7") {
    return {{"flowID", flowID.lowercaseString()}, {"state", "current_pending"},
            {"expectedRevision", std::move(expectedRevision)}, {"expiresAt", "2030-01-01T10:15:00.000Z"},
            {"currentDelivery", "queued"}, {"newDelivery", nullptr}};
}

// Adds the contract member that most profile answers must carry. Activity answers are the
// exception: there it counts as an extra member and the answer is refused.
Json withContract(Json data) {
    data["profileContract"] = "QV_USER_PROFILE_V1";
    return data;
}

// Builds a success reply, by default with session headers. Passing false leaves them out, as
// needed for answers that carry no session.
AccountHTTPResponse accepted(Json data, bool session = true, int status = 200) {
    return envelopeReply(status, std::move(data), false,
                         session ? sessionHeaders("2030-01-01T09:59:00.000Z") : std::map<std::string, std::string>{});
}

// The executor has to stay declared before the service, since members are initialised in that
// order and the service takes the executor as an argument.
struct ProfileHarness {
    std::shared_ptr<ScriptedExecutor> executor = std::make_shared<ScriptedExecutor>();
    HTTPUserProfileService service{devConfiguration(), executor};

    // Uses the standard token unless told otherwise. A null pointer sends the command without a
    // credential, which Reconcile requires.
    ProfileServiceResponse send(const ProfileCommand& profileCommand, const OpaqueCredential* credential = &token()) {
        return service.profile(profileCommand, credential, {});
    }
    // Parses the latest request, so comparisons ignore the order of members. At least one request
    // must have been recorded, because back() is undefined on an empty list.
    Json sentBody() const {
        const auto& body = executor->sent.back().body;
        return Json::parse(body.begin(), body.end());
    }
    // The raw text, for checks where the exact bytes matter and not just the JSON value.
    std::string sentText() const {
        const auto& body = executor->sent.back().body;
        return {body.begin(), body.end()};
    }
};

// Returns the failure, or nothing if the call succeeded. Other exception types pass through and
// fail the test, so a mistake such as a refused identifier is not taken for a service failure.
template <class Operation>
std::optional<ProfileServiceFailure> failureOf(Operation&& operation) {
    try {
        operation();
    } catch (const ProfileServiceFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// Checks the route of each command in the table first, then the exact bodies of the commands whose
// encoding has rules of its own.
TEST(ProfileServiceTests, EachCommandTakesItsRouteMethodAndBody) {
    const auto flowID = Uuid::random();
    const auto operationID = Uuid::random();
    const FlowVerifier verifier;
    const std::string flow = flowID.lowercaseString();
    struct Route {
        ProfileCommand command;
        const char* method;
        std::string path;
    };
    // Activity appears twice because its flag selects the method on one shared path: false reads
    // with GET, true records with POST.
    const std::vector<Route> routes = {
        {command::Activity{false}, "GET", "/v1/profile/activity"},
        {command::Activity{true}, "POST", "/v1/profile/activity"},
        {command::PeerDetails{kPublic}, "GET", std::string("/v1/profile/peers/") + kPublic + "/details"},
        {command::PeerAvatar{kPublic}, "GET", std::string("/v1/profile/peers/") + kPublic + "/avatar"},
        {command::Invite{"abcdefgh", operationID}, "POST", "/v1/profile/friend-requests"},
        {command::Flow{flowID}, "GET", "/v1/profile/changes/" + flow},
        {command::ConfirmCurrent{flowID, operationID, verifier, VerificationCode("12345678")}, "POST",
         "/v1/profile/changes/" + flow + "/current/confirm"},
        {command::SendNew{flowID, operationID, verifier}, "POST", "/v1/profile/changes/" + flow + "/new/send"},
        {command::ConfirmNew{flowID, operationID, verifier, VerificationCode("87654321")}, "POST",
         "/v1/profile/changes/" + flow + "/new/confirm"},
        {command::Commit{flowID, operationID, verifier}, "POST", "/v1/profile/changes/" + flow + "/commit"},
        {command::Cancel{flowID, operationID, verifier}, "POST", "/v1/profile/changes/" + flow + "/cancel"},
        {command::Details{}, "GET", "/v1/profile/details"},
        {command::Avatar{}, "GET", "/v1/profile/avatar"},
    };
    // A new harness for each row keeps the count of sent requests at one. The scripted failure
    // makes the call throw, but only after the request has been recorded.
    for (const auto& route : routes) {
        ProfileHarness harness;
        harness.executor->fail();
        (void)failureOf([&] { harness.send(route.command); });
        ASSERT_EQ(harness.executor->sent.size(), 1u) << route.path;
        const auto& sent = harness.executor->sent.back();
        EXPECT_EQ(sent.method, route.method) << route.path;
        EXPECT_EQ(sent.url, "https://accounts.example.com" + route.path);
        EXPECT_EQ(sent.headers.value("X-Tessory-Profile-Contract"), "QV_USER_PROFILE_V1");
        EXPECT_EQ(sent.headers.value("X-Tessory-Contract"), "QV_USER_ACCOUNT_V1");
        EXPECT_EQ(sent.headers.value("Authorization"), "Bearer " + std::string(43, 'A'));
        EXPECT_EQ(sent.requestTimeout, std::chrono::seconds(20));
        // Content-Type has to be present on POST and absent on GET, so one comparison covers both
        // directions.
        EXPECT_EQ(sent.headers.value("Content-Type").has_value(), std::string(route.method) == "POST") << route.path;
        // The header stays unused even for writes; where a command needs a key, it travels inside
        // the body.
        EXPECT_FALSE(sent.headers.value("Idempotency-Key"));
    }

    ProfileHarness harness;
    harness.executor->fail();
    (void)failureOf([&] { harness.send(command::Activity{true}); });
    // A POST without arguments still sends an empty object and not an empty body.
    EXPECT_EQ(harness.sentText(), "{}");

    harness.executor->fail();
    (void)failureOf([&] { harness.send(command::Cancel{flowID, operationID, verifier}); });
    // Compared as text, which fixes the member order as alphabetical and allows no spaces.
    EXPECT_EQ(harness.sentText(), R"({"flowVerifier":")" + textOf(verifier) + R"(","operationID":")" +
                                      operationID.lowercaseString() + R"("})");

    harness.executor->fail();
    (void)failureOf([&] { harness.send(command::Invite{"qv-abcd-efgh", operationID}); });
    // The friend code typed in lower case goes out in upper case, and the operation ID becomes the
    // idempotency key in the body.
    EXPECT_EQ(harness.sentBody(), (Json{{"idempotencyKey", operationID.lowercaseString()}, {"targetID", "QV-ABCD-EFGH"}}));

    harness.executor->fail();
    const ProfileEditValues keep("Ada", std::nullopt, ProfileAvatarKeep{});
    (void)failureOf([&] { harness.send(command::Start{flowID, operationID, 42, keep, verifier}); });
    // The revision 42 travels as text, and an unchanged address is sent as an explicit null. Start
    // reveals only the challenge; the verifier itself appears in later steps such as Cancel.
    EXPECT_EQ(harness.sentBody(), (Json{{"avatar", {{"action", "keep"}}},
                                        {"displayName", "Ada"},
                                        {"expectedRevision", "42"},
                                        {"flowChallenge", verifier.challenge()},
                                        {"flowID", flow},
                                        {"newEmail", nullptr},
                                        {"operationID", operationID.lowercaseString()}}));

    harness.executor->fail();
    // These four bytes are picked for their encoding. The first three, fb ff 00, split into the
    // values 62, 63, 60 and 0, giving "-_8A"; the last, 80, gives "gA". The result shows both
    // characters special to base64url and the missing padding.
    const ProfileEditValues replace("Ada", "new@example.com",
                                    ProfileAvatarPixels(1, 1, platform::Bytes{0xfb, 0xff, 0, 0x80}));
    (void)failureOf([&] { harness.send(command::Start{flowID, operationID, 1, replace, verifier}); });
    EXPECT_EQ(harness.sentBody()["avatar"], (Json{{"action", "replace"}, {"format", "RGBA8_SRGB"}, {"height", 1},
                                                  {"pixelsBase64URL", "-_8AgA"}, {"width", 1}}));
    EXPECT_EQ(harness.sentBody()["newEmail"], "new@example.com");

    const auto deviceID = Uuid::random();
    const auto commitID = Uuid::random();
    // Reconcile identifies itself by flow, device and verifier instead of a session, so the
    // credential is null and no Authorization header may be sent.
    harness.executor->fail();
    (void)failureOf([&] { harness.send(command::Reconcile{flowID, deviceID, verifier, commitID}, nullptr); });
    EXPECT_EQ(harness.sentBody(), (Json{{"commitOperationID", commitID.lowercaseString()},
                                        {"deviceID", deviceID.lowercaseString()},
                                        {"flowID", flow},
                                        {"flowVerifier", textOf(verifier)}}));
    EXPECT_FALSE(harness.executor->sent.back().headers.value("Authorization"));
}

// Refusals here come as AccountError for a malformed identifier or credential and as
// ProfileServiceError for bad values or pairings. The executor must stay untouched throughout.
TEST(ProfileServiceTests, ACommandThatCannotBeSentIsRefusedBeforeAnythingLeaves) {
    const auto flowID = Uuid::random();
    const FlowVerifier verifier;
    const ProfileEditValues values("Ada", std::nullopt, ProfileAvatarRemove{});
    // The third group starts with 1, which marks a version 1 UUID. It parses correctly, so the
    // refusal comes from the command's own rule and not from the parser.
    const auto timeBased = *Uuid::parse("55555555-5555-1555-8555-555555555555");
    ProfileHarness harness;
    // Revisions just outside the range: 0, and 2 to the power of 53, one more than the largest
    // integer a JSON number can hold exactly in double precision.
    for (const std::int64_t revision : {std::int64_t{0}, std::int64_t{9'007'199'254'740'992}}) {
        EXPECT_ERROR_CASE(ProfileServiceError,
                          harness.send(command::Start{flowID, Uuid::random(), revision, values, verifier}),
                          ProfileServiceErrorCase::invalidInput);
    }
    EXPECT_ERROR_CASE(AccountError, harness.send(command::Flow{timeBased}), AccountErrorCase::invalidIdentifier);
    EXPECT_ERROR_CASE(AccountError, harness.send(command::PeerDetails{"qv_ABC"}), AccountErrorCase::invalidIdentifier);
    EXPECT_ERROR_CASE(ProfileServiceError, harness.send(command::Invite{"nobody at all", Uuid::random()}),
                      ProfileServiceErrorCase::invalidInput);
    // The harness adds the standard token by default, and Reconcile must not have one. The next
    // check is the mirror case: Details without a credential.
    EXPECT_ERROR_CASE(ProfileServiceError,
                      harness.send(command::Reconcile{flowID, Uuid::random(), verifier, Uuid::random()}),
                      ProfileServiceErrorCase::invalidBinding);
    EXPECT_ERROR_CASE(ProfileServiceError, harness.send(command::Details{}, nullptr),
                      ProfileServiceErrorCase::invalidBinding);
    const OpaqueCredential shortToken("short");
    EXPECT_ERROR_CASE(AccountError, harness.send(command::Details{}, &shortToken), AccountErrorCase::invalidSession);
    EXPECT_TRUE(harness.executor->sent.empty());

    // In the production environment the commands about other users are blocked, while the user's
    // own profile stays available.
    auto production = std::make_shared<ScriptedExecutor>();
    HTTPUserProfileService gated({"https://accounts.example.com", AccountHTTPConfiguration::productionEnvironment()},
                                 production);
    for (const ProfileCommand& peer : std::vector<ProfileCommand>{command::PeerDetails{kPublic},
                                                                  command::PeerAvatar{kPublic},
                                                                  command::Invite{"abcdefgh", Uuid::random()}}) {
        // The block is reported as a ProfileServiceFailure with no activity, so callers handle it
        // like an unavailable service and not like a programming error.
        const auto failure = failureOf([&] { gated.profile(peer, &token(), {}); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->cause(), ProfileServiceErrorCase::unavailable);
        EXPECT_FALSE(failure->activity());
    }
    EXPECT_TRUE(production->sent.empty());
    // The request fails, but it was sent, which is enough to show that Details passes the
    // environment check.
    production->fail();
    (void)failureOf([&] { gated.profile(command::Details{}, &token(), {}); });
    EXPECT_EQ(production->sent.size(), 1u);
}

// Tests answers one deviation at a time. An answer must have the right headers, size, members and
// value types, and must also name the flow, operation or peer that the command asked about.
TEST(ProfileServiceTests, AnswersAreReadStrictlyAndPairedWithTheirCommand) {
    const auto flowID = Uuid::random();
    const auto operationID = Uuid::random();
    const FlowVerifier verifier;
    // A real image of one pixel, so its digest and length can be computed and the metadata below
    // agrees with the bytes.
    const auto png = tessory::testing::canonicalAvatarPng(1, 1, platform::Bytes{1, 2, 3, 4});
    const Json avatarMeta = {{"contentType", "image/png"}, {"revision", "2"}, {"width", 1}, {"height", 1},
                             {"sha256", platform::sha256Hex(png)}, {"byteLength", static_cast<int>(png.size())}};
    const auto details = withContract({{"profile", profileJson()}});
    // Header names are separate map keys when their case differs. Passing "Cache-Control"
    // therefore adds a second header beside the lower-case one, while passing "cache-control"
    // replaces it.
    const auto withHeader = [](AccountHTTPResponse response, std::string name, std::string value) {
        response.headers[std::move(name)] = std::move(value);
        return response;
    };
    const auto withBody = [](AccountHTTPResponse response, std::string body) {
        response.body.assign(body.begin(), body.end());
        return response;
    };
    // The profile is given separately from the outcome so that rows can pair them wrongly, such as
    // "applied" with a null profile.
    const auto commit = [&](const char* outcome, Json profile) {
        return withContract({{"flowID", flowID.lowercaseString()}, {"operationID", operationID.lowercaseString()},
                             {"outcome", outcome}, {"profile", std::move(profile)}});
    };
    // The accepted flag says whether send should return a value. The expected cause is not stored,
    // since it follows from the command.
    struct Reply {
        const char* name;
        ProfileCommand command;
        AccountHTTPResponse response;
        bool accepted;
    };
    const ProfileCommand detailsCommand = command::Details{};
    const ProfileCommand activity = command::Activity{false};
    const ProfileCommand flowCommand = command::Flow{flowID};
    const ProfileCommand commitCommand = command::Commit{flowID, operationID, verifier};
    const ProfileCommand avatarCommand = command::Avatar{};
    // Fills up with spaces, which JSON allows after the value, so only the length can decide the
    // result. The size must be at least that of the unpadded body, or the unsigned subtraction
    // would wrap around.
    const auto padded = [&](std::size_t size) {
        auto reply = accepted(details);
        std::string body(reply.body.begin(), reply.body.end());
        body.append(size - body.size(), ' ');
        return withBody(reply, body);
    };
    // The size limit is 16 times 1024, so 16,384 bytes pass and 16,385 do not. Activity accepts
    // 3.0, a whole number, but not 2.5, true or "3". The outcome that requires signing in again
    // must come with neither profile nor session headers, while a plain "applied" needs its
    // profile. An image one byte short no longer matches its metadata.
    const std::vector<Reply> replies = {
        {"details", detailsCommand, accepted(details), true},
        {"two cache-control headers", detailsCommand, withHeader(accepted(details), "Cache-Control", "no-store"),
         false},
        {"private, No-Store", detailsCommand, withHeader(accepted(details), "cache-control", "private, No-Store"), true},
        {"charset in quotes", detailsCommand,
         withHeader(accepted(details), "content-type", "Application/JSON;charset=\"UTF-8\""), true},
        {"text/json", detailsCommand, withHeader(accepted(details), "content-type", "text/json"), false},
        {"latin-1", detailsCommand,
         withHeader(accepted(details), "content-type", "application/json; charset=iso-8859-1"), false},
        {"exactly the limit", detailsCommand, padded(16'384), true},
        {"one byte over", detailsCommand, padded(16'385), false},
        {"trailing bytes", detailsCommand,
         [&] {
             // Unlike the spaces in the padded rows, a letter after the JSON value makes the body
             // invalid.
             auto reply = accepted(details);
             reply.body.push_back('x');
             return reply;
         }(),
         false},
        {"no profileContract", detailsCommand, accepted({{"profile", profileJson()}}), false},
        {"an extra member", detailsCommand, accepted(withContract({{"profile", profileJson()}, {"more", 1}})), false},
        {"no session headers", detailsCommand, accepted(details, false), false},
        {"activity 0", activity, accepted({{"activeDays", 0}}), true},
        {"activity 3.0", activity, accepted({{"activeDays", 3.0}}), true},
        {"activity 2.5", activity, accepted({{"activeDays", 2.5}}), false},
        {"activity true", activity, accepted({{"activeDays", true}}), false},
        {"activity \"3\"", activity, accepted({{"activeDays", "3"}}), false},
        {"activity with a contract", activity, accepted(withContract({{"activeDays", 1}})), false},
        {"flow", flowCommand, accepted(withContract({{"flow", flowJson(flowID)}})), true},
        {"flow revision as a number", flowCommand, accepted(withContract({{"flow", flowJson(flowID, 7)}})), false},
        {"flow revision 07", flowCommand, accepted(withContract({{"flow", flowJson(flowID, "07")}})), false},
        {"another flow", flowCommand, accepted(withContract({{"flow", flowJson(Uuid::random())}})), false},
        {"applied with details", commitCommand, accepted(commit("applied", profileJson())), true},
        {"applied without details", commitCommand, accepted(commit("applied", nullptr)), false},
        {"reauthentication with details", commitCommand,
         accepted(commit("applied_reauthentication_required", profileJson()), false), false},
        {"reauthentication without session", commitCommand,
         accepted(commit("applied_reauthentication_required", nullptr), false), true},
        {"reauthentication with a session header", commitCommand,
         accepted(commit("applied_reauthentication_required", nullptr), true), false},
        {"no avatar", avatarCommand, accepted(withContract({{"avatar", nullptr}, {"pngBase64URL", nullptr}})), true},
        {"no avatar but bytes", avatarCommand,
         accepted(withContract({{"avatar", nullptr}, {"pngBase64URL", sharing::SharingWire::base64(png)}})), false},
        {"an avatar", avatarCommand,
         accepted(withContract({{"avatar", avatarMeta}, {"pngBase64URL", sharing::SharingWire::base64(png)}})), true},
        {"an avatar a byte short", avatarCommand,
         accepted(withContract({{"avatar", avatarMeta},
                                {"pngBase64URL", sharing::SharingWire::base64(
                                                     platform::ByteView(png).first(png.size() - 1))}})),
         false},
        {"a peer for another id", command::PeerDetails{kPublic},
         accepted(withContract({{"peer",
                                 {{"canonicalPublicID", "qv_ffffffffffffffffffffffffffffffff"}, {"friendCode", nullptr},
                                  {"displayName", "B"}, {"avatar", nullptr}}}})),
         false},
    };
    for (const auto& reply : replies) {
        ProfileHarness harness;
        harness.executor->reply(reply.response);
        std::optional<ProfileServiceResponse> answer;
        // The answer is assigned only if send returns, so it stays empty after a failure.
        const auto failure = failureOf([&] { answer = harness.send(reply.command); });
        EXPECT_EQ(answer.has_value(), reply.accepted) << reply.name;
        if (failure) {
            // Commit is the only writing command in this table. An unreadable answer to it leaves
            // the result unknown, while for the reads it simply means unavailable.
            const bool read = reply.command.as<command::Commit>() == nullptr;
            EXPECT_EQ(failure->cause(),
                      read ? ProfileServiceErrorCase::unavailable : ProfileServiceErrorCase::unknownCommit)
                << reply.name;
        }
    }

    ProfileHarness harness;
    harness.executor->reply(accepted(details));
    const auto answer = harness.send(command::Details{});
    // Reads the values themselves, since the table above only looked at whether an answer was
    // accepted.
    const auto& read = std::get<UserProfileDetails>(answer.value);
    EXPECT_EQ(read.friendCode, "QV-ABCD-EFGH");
    EXPECT_EQ(read.profile.revision, 3);
    EXPECT_TRUE(answer.activity);

    const auto commitID = Uuid::random();
    // Has to repeat both the flow ID and the commit ID from the command, and carries no session
    // headers because Reconcile is sent without a session.
    harness.executor->reply(accepted(withContract({{"flowID", flowID.lowercaseString()},
                                                   {"commitOperationID", commitID.lowercaseString()},
                                                   {"outcome", "cancelled"}}),
                                     false));
    const auto recovered = harness.send(command::Reconcile{flowID, Uuid::random(), verifier, commitID}, nullptr);
    EXPECT_EQ(std::get<ProfileRecoveryResult>(recovered.value).outcome, ProfileRecoveryOutcome::cancelled);
    EXPECT_FALSE(recovered.activity);
}

// Goes from the parts to the whole: the mapping of status and code, the parsing of one delay, and
// then complete refusals through the service.
TEST(ProfileServiceTests, RefusalsMapByStatusAndCodeAndCarryTheLongerDelay) {
    struct Row {
        int status;
        const char* code;
        ProfileServiceErrorCase get;
        ProfileServiceErrorCase post;
    };
    using C = ProfileServiceErrorCase;
    // The get and post columns differ only where the pair is not recognised. INVALID_INPUT under
    // status 500 is such a pair, as is STATE_CONFLICT without its prefix.
    const std::vector<Row> rows = {
        {409, "PROFILE_STATE_CONFLICT", C::conflict, C::conflict},
        {409, "STATE_CONFLICT", C::unavailable, C::unknownCommit},
        {400, "INVALID_EMAIL", C::invalidEmail, C::invalidEmail},
        {400, "NOT_FOUND", C::unavailable, C::unknownCommit},
        {404, "NOT_FOUND", C::notFound, C::notFound},
        {401, "PROFILE_VERIFICATION_REFUSED", C::proofRefused, C::proofRefused},
        {413, "PROFILE_BODY_TOO_LARGE", C::invalidInput, C::invalidInput},
        {429, "VERIFY_LIMIT", C::rateLimited, C::rateLimited},
        {503, "DELIVERY_UNCONFIRMED", C::deliveryUnconfirmed, C::deliveryUnconfirmed},
        {500, "INVALID_INPUT", C::unavailable, C::unknownCommit},
    };
    for (const auto& row : rows) {
        // The last argument tells whether the command was a write, and it matters only for the
        // fallback cause.
        EXPECT_EQ(HTTPUserProfileService::refusal(row.status, row.code, false), row.get) << row.code;
        EXPECT_EQ(HTTPUserProfileService::refusal(row.status, row.code, true), row.post) << row.code;
    }

    const auto server = instantAt(kNow);
    // Turns a refused delay into an empty value, so that it can be told apart from a valid delay
    // of 0.
    const auto delay = [&](std::string_view text) -> std::optional<std::int64_t> {
        try {
            return HTTPUserProfileService::retryDelay(text, server);
        } catch (const AccountError&) {
            return std::nullopt;
        }
    };
    // Shifts the server time by fractions of a second to show how date delays are rounded.
    const auto at = [&](double seconds) { return platform::SwiftDate{server.secondsSinceReferenceDate + seconds}; };
    EXPECT_EQ(delay("0"), 0);
    // One day, 86,400 seconds, is the longest delay accepted. One second more is refused and not
    // shortened to the limit.
    EXPECT_EQ(delay("86400"), 86'400);
    EXPECT_EQ(delay("86401"), std::nullopt);
    // This number is beyond the range of a signed 64-bit integer, so it must be refused without
    // overflowing.
    EXPECT_EQ(delay("12345678901234567890"), std::nullopt);
    EXPECT_EQ(delay(""), std::nullopt);
    EXPECT_EQ(delay("Tue, 01 Jan 2030 10:00:11 GMT"), 11);
    EXPECT_EQ(HTTPUserProfileService::retryDelay("Tue, 01 Jan 2030 10:00:11 GMT", at(0.8)), 11);
    EXPECT_EQ(HTTPUserProfileService::retryDelay("Tue, 01 Jan 2030 10:00:11 GMT", at(1.2)), 10);
    // A date already past means no wait, not an error.
    EXPECT_EQ(delay("Tue, 01 Jan 2030 09:00:00 GMT"), 0);
    // This date lies 86,401 seconds ahead, so the one-day limit applies to dates as well as to
    // plain numbers.
    EXPECT_EQ(delay("Wed, 02 Jan 2030 10:00:01 GMT"), std::nullopt);
    // The form of the date is strict: that day is a Tuesday, the day of the month needs two
    // digits, and the zone must be written GMT.
    EXPECT_EQ(delay("Wed, 01 Jan 2030 10:00:11 GMT"), std::nullopt);
    EXPECT_EQ(delay("Tue, 1 Jan 2030 10:00:11 GMT"), std::nullopt);
    EXPECT_EQ(delay("Tue, 01 Jan 2030 10:00:11 UTC"), std::nullopt);

    // A null delay leaves the member out of the body altogether, which differs from sending 0: a
    // missing delay is fine, a body delay of 0 is refused.
    const auto refusalWith = [](Json retryAfterSeconds, std::map<std::string, std::string> headers, int status = 429,
                                const char* code = "PROFILE_LIMIT") {
        Json error = {{"code", code}, {"message", "slow down"}, {"retryable", true}};
        if (!retryAfterSeconds.is_null()) error["retryAfterSeconds"] = retryAfterSeconds;
        return envelopeReply(status, error, true, std::move(headers));
    };
    struct Failure {
        const char* name;
        AccountHTTPResponse response;
        ProfileServiceErrorCase cause;
        std::optional<std::int64_t> retryAfter;
        bool activity;
    };
    // Removing one header leaves an incomplete set. That makes the whole refusal unreadable,
    // whereas having none of them is fine.
    auto oneHeader = sessionHeaders("2030-01-01T09:59:00.000Z");
    oneHeader.erase("x-tessory-session-idle-expires-at");
    auto allHeaders = sessionHeaders("2030-01-01T09:59:00.000Z");
    // With 30 in the body and 120 in the header the result is 120. A header of 0 is valid, yet a
    // body of 0 is not, and an invalid delay turns the cause into unavailable. SESSION_INVALID is
    // the exception: its body delay of 0 does not spoil the cause, no delay is reported, and its
    // complete session headers yield no activity.
    const std::vector<Failure> failures = {
        {"both delays", refusalWith(30, {{"retry-after", "120"}}), C::rateLimited, 120, false},
        {"body delay", refusalWith(30, {}), C::rateLimited, 30, false},
        {"no delay", refusalWith(nullptr, {}), C::rateLimited, std::nullopt, false},
        {"header 0", refusalWith(nullptr, {{"retry-after", "0"}}), C::rateLimited, 0, false},
        {"header too long", refusalWith(nullptr, {{"retry-after", "86401"}}), C::unavailable, std::nullopt, false},
        {"body 0", refusalWith(0, {}), C::unavailable, std::nullopt, false},
        {"body 30.5", refusalWith(30.5, {}), C::unavailable, std::nullopt, false},
        {"body true", refusalWith(true, {}), C::unavailable, std::nullopt, false},
        {"session invalid", refusalWith(0, allHeaders, 401, "SESSION_INVALID"), C::sessionInvalid, std::nullopt,
         false},
        {"one session header", refusalWith(nullptr, oneHeader), C::unavailable, std::nullopt, false},
        {"with activity", refusalWith(nullptr, allHeaders), C::rateLimited, std::nullopt, true},
    };
    for (const auto& expected : failures) {
        ProfileHarness harness;
        harness.executor->reply(expected.response);
        const auto failure = failureOf([&] { harness.send(command::Details{}); });
        // Ends the test if nothing was thrown, since the lines below dereference the failure.
        ASSERT_TRUE(failure) << expected.name;
        EXPECT_EQ(failure->cause(), expected.cause) << expected.name;
        EXPECT_EQ(failure->retryAfterSeconds(), expected.retryAfter) << expected.name;
        EXPECT_EQ(failure->activity().has_value(), expected.activity) << expected.name;
    }

    ProfileHarness harness;
    harness.executor->fail();
    // With no reply at all, the read is merely unavailable.
    EXPECT_EQ(failureOf([&] { harness.send(command::Details{}); })->cause(), C::unavailable);
    harness.executor->fail();
    // Recording a day is a write, so the same lost connection leaves its result unknown.
    EXPECT_EQ(failureOf([&] { harness.send(command::Activity{true}); })->cause(), C::unknownCommit);
}

} // namespace
} // namespace tessory::accounthttp::testing
