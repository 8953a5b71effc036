/*
 * Builds sharing commands and checks the HTTP request each one turns into, or the error with which
 * it is refused. Valid inputs come from small builders here and from the shared record fixtures; a
 * test then changes one value and sends the command through request(). A helper turns the result
 * into a word, "ok" or the name of an error case, so accepted and refused inputs can stand side by
 * side in one table. Limits are probed on both sides, and bodies are parsed back or compared as
 * exact text.
 */
#include "../SharingTestKeys.hpp"

#include "TessorySharing/commands/SharingCommand.hpp"

#include "TessorySharingWire/errors/SharingServiceError.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace tessory::sharing {
namespace {

using namespace sharing::testing;
using Case = SharingErrorCase;

// The operation and grant identifiers differ on purpose of the checks below: a path or body that
// swapped them would not match.
constexpr std::string_view kOperation = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr std::string_view kGrant = "33333333-3333-4333-a333-333333333333";
// The accepted form is "qv_" and 32 lower-case hex digits; the reservation test varies the prefix,
// the case and the length.
constexpr std::string_view kPublicID = "qv_0123456789abcdef0123456789abcdef";

// "ok", a sharing case, or "bodyTooLarge".
std::string outcomeOfRequest(const std::function<SharingHTTPRequest()>& build) {
    // Building the command and making its request both happen inside the callback, so a refusal at
    // either step is reported alike. Exceptions of other types are not caught and fail the test.
    try {
        (void)build();
        return "ok";
    } catch (const SharingError& error) {
        return std::string(toString(error.errorCase()));
    } catch (const SharingServiceError& error) {
        return std::string(toString(error.errorCase()));
    }
}

nlohmann::json bodyOf(const SharingHTTPRequest& request) {
    // The body is optional and is dereferenced unchecked, so pass only requests that carry one,
    // which a GET here does not.
    return nlohmann::json::parse(platform::toString(*request.body));
}

SharingReservationInput reservation() {
    const auto context = contextFields();
    // The twelve values are given by position, and most are strings, so two in the wrong order
    // would still compile. The last is the label, left out here, which is why the plain body has
    // 11 fields.
    return {std::string(kOperation),
            context.resourceID,
            std::string(kPublicID),
            context.friendshipID,
            "3",
            context.senderKeyID,
            "1",
            context.recipientDeviceID,
            context.recipientKeyID,
            "2",
            300,
            std::nullopt};
}

SharingSensitiveInput sensitive() {
    // "2" is the lifecycle revision and "1" the grant epoch, as the exact body text below
    // confirms; different values make a mix-up visible.
    return {std::string(kGrant), std::string(kOperation), "2", "1", std::string(64, 'a')};
}

TEST(SharingCommandTest, EachCommandBuildsItsMethodPathAndLimit) {
    const SharingDeviceKeys keys;
    const SharingEnvelope envelope(envelopeFields());
    struct Row {
        SharingCommand command;
        std::string method;
        std::string path;
        // Publishing is the one row with 65536 in place of 16384, because its body carries a whole
        // envelope, whose ciphertext alone may take 43712 characters.
        std::int64_t limit;
    };
    const Row rows[] = {
        {SharingCommand::PeerDevices{std::string(kPublicID)}, "GET",
         "/v1/sharing/peers/" + std::string(kPublicID) + "/devices", 16384},
        {SharingCommand::Challenge{SharingChallengeInput(std::string(kOperation), std::string(kGrant),
                                                         keys.signingPublicKey(), keys.agreementPublicKey(), "0")},
         "POST", "/v1/sharing/device/challenges", 16384},
        {SharingCommand::RevokeDevice{std::string(kGrant), std::string(kOperation), "4"}, "POST",
         "/v1/sharing/devices/" + std::string(kGrant) + "/revoke", 16384},
        {SharingCommand::Reserve{reservation()}, "POST", "/v1/sharing/grants/reserve", 16384},
        {SharingCommand::Publish{std::string(kGrant), std::string(kOperation), "1", envelope}, "POST",
         "/v1/sharing/grants/" + std::string(kGrant) + "/publish", 65536},
        {SharingCommand::Grant{std::string(kGrant)}, "GET", "/v1/sharing/grants/" + std::string(kGrant), 16384},
        {SharingCommand::Decide{std::string(kGrant), SharingDecision::decline, std::string(kOperation), "2"}, "POST",
         "/v1/sharing/grants/" + std::string(kGrant) + "/decline", 16384},
        {SharingCommand::Envelope{sensitive()}, "POST", "/v1/sharing/grants/" + std::string(kGrant) + "/envelope",
         16384},
        {SharingCommand::Authorize{sensitive(), SharingAuthorizationAction::useHost}, "POST",
         "/v1/sharing/grants/" + std::string(kGrant) + "/authorize", 16384},
        {SharingCommand::Operation{std::string(kOperation)}, "GET", "/v1/sharing/operations/" + std::string(kOperation),
         16384},
        {SharingCommand::Device{}, "GET", "/v1/sharing/device", 16384},
        {SharingCommand::Devices{}, "GET", "/v1/sharing/devices", 16384},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const auto request = row.command.request();
        EXPECT_EQ(request.method, row.method);
        EXPECT_EQ(request.path, row.path);
        EXPECT_EQ(request.maximumBodyBytes, row.limit);
        // A body is present exactly when the method is POST; for a GET it is absent, not empty.
        EXPECT_EQ(request.body.has_value(), row.method == "POST");
        // None of these commands uses the query; the paged grants listing does and has its own
        // test.
        EXPECT_TRUE(request.query.empty());
        // A second request from the same command must equal the first, so building one may not add
        // anything that varies, such as a fresh identifier or time.
        EXPECT_EQ(request, row.command.request());
    }
    const auto authorize =
        SharingCommand(SharingCommand::Authorize{sensitive(), SharingAuthorizationAction::useHost}).request();
    // Comparing text and not parsed JSON fixes the bytes as well: keys in alphabetical order, no
    // spaces, numbers sent as strings, and the action written as "use_host".
    EXPECT_EQ(platform::toString(*authorize.body),
              R"({"action":"use_host","envelopeHash":")" + std::string(64, 'a') +
                  R"(","expectedGrantEpoch":"1","expectedLifecycleRevision":"2","operationID":")" +
                  std::string(kOperation) + R"("})");
    const auto publish =
        SharingCommand(SharingCommand::Publish{std::string(kGrant), std::string(kOperation), "1", envelope}).request();
    // The envelope is nested as a JSON object, not as a string holding JSON.
    EXPECT_EQ(bodyOf(publish)["envelope"], envelope.toJson());
    std::ostringstream printed;
    printed << SharingCommand(SharingCommand::Device{});
    // Printing a command gives this fixed marker, not its method or path.
    EXPECT_EQ(printed.str(), "<sharing-command>");
}

TEST(SharingCommandTest, AGrantsPageNamesItsDirectionLimitAndCursor) {
    // 511 letters, a dot and 512 letters make 1024 characters, the longest cursor accepted below;
    // the row with one more letter has 1025 and is refused.
    const std::string longest = std::string(511, 'A') + "." + std::string(512, 'b');
    struct Row {
        std::int64_t limit;
        std::optional<std::string> cursor;
        std::string expected;
    };
    // The limit runs from 1 to 50 inclusive. A cursor needs exactly one dot, so "abc" and "a.b.c"
    // both fail, and a space is refused while "-" and "_" are accepted.
    const Row rows[] = {
        {0, std::nullopt, "invalidData"},
        {51, std::nullopt, "invalidData"},
        {1, std::nullopt, "ok"},
        {50, std::string("ab.c-_"), "ok"},
        {5, std::string("abc"), "invalidData"},
        {5, std::string("a.b.c"), "invalidData"},
        {5, std::string("a .b"), "invalidData"},
        {5, std::string(""), "invalidData"},
        {5, longest, "ok"},
        {5, longest + "c", "invalidData"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.limit);
        // The command is created outside the guarded call, so creating it must accept even a limit
        // of 0; the refusal has to come from request().
        const SharingCommand command(SharingCommand::Grants{SharingDirection::incoming, row.limit, row.cursor});
        EXPECT_EQ(outcomeOfRequest([&] { return command.request(); }), row.expected);
    }
    const auto first = SharingCommand(SharingCommand::Grants{SharingDirection::outgoing, 50, std::nullopt}).request();
    // Comparing the whole map shows that a first page has no cursor key at all, not an empty one,
    // and that the limit is sent as text.
    EXPECT_EQ(first.query, (std::map<std::string, std::string>{{"direction", "outgoing"}, {"limit", "50"}}));
    const auto next = SharingCommand(SharingCommand::Grants{SharingDirection::incoming, 1, "ab.cd"}).request();
    EXPECT_EQ(next.query.at("cursor"), "ab.cd");
}

TEST(SharingCommandTest, AReservationChecksItsDurationLabelAndRecipient) {
    struct Row {
        const char* name;
        std::function<void(SharingReservationInput&)> change;
        std::string expected;
    };
    const Row rows[] = {
        {"59 seconds", [](auto& i) { i.durationSeconds = 59; }, "invalidData"},
        {"60 seconds", [](auto& i) { i.durationSeconds = 60; }, "ok"},
        {"seven days", [](auto& i) { i.durationSeconds = 604800; }, "ok"},
        {"a second more", [](auto& i) { i.durationSeconds = 604801; }, "invalidData"},
        {"negative", [](auto& i) { i.durationSeconds = -60; }, "invalidData"},
        {"80 letters", [](auto& i) { i.resourceLabel = std::string(80, 'x'); }, "ok"},
        {"81 letters", [](auto& i) { i.resourceLabel = std::string(81, 'x'); }, "invalidData"},
        {"a leading space", [](auto& i) { i.resourceLabel = " Work"; }, "invalidData"},
        {"a trailing newline", [](auto& i) { i.resourceLabel = "Work\n"; }, "invalidData"},
        {"an override", [](auto& i) { i.resourceLabel = "Wo\u202erk"; }, "invalidData"},
        {"upper-case hex", [](auto& i) { i.recipientPublicID = "qv_0123456789ABCDEF0123456789abcdef"; }, "invalidData"},
        {"31 digits", [](auto& i) { i.recipientPublicID = "qv_0123456789abcdef0123456789abcde"; }, "invalidData"},
        {"another prefix", [](auto& i) { i.recipientPublicID = "qx_0123456789abcdef0123456789abcdef"; }, "invalidData"},
        {"a zero epoch", [](auto& i) { i.senderKeyEpoch = "0"; }, "invalidData"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh valid reservation, so its one change alone decides the
        // outcome.
        auto input = reservation();
        row.change(input);
        EXPECT_EQ(outcomeOfRequest([&] { return SharingCommand(SharingCommand::Reserve{input}).request(); }),
                  row.expected);
    }
    auto labelled = reservation();
    EXPECT_EQ(bodyOf(SharingCommand(SharingCommand::Reserve{labelled}).request()).size(), 11u);
    labelled.resourceLabel = "Work";
    const auto body = bodyOf(SharingCommand(SharingCommand::Reserve{labelled}).request());
    // The label adds one field when given, 11 becoming 12; when absent it is left out of the body.
    EXPECT_EQ(body.size(), 12u);
    // The duration is a JSON number, unlike the epochs and revisions, which are strings.
    EXPECT_EQ(body["durationSeconds"], 300);
}

TEST(SharingCommandTest, DeviceCommandsCheckRevisionsKeysAndProofs) {
    const SharingDeviceKeys keys;
    const std::string operation(kOperation);
    // The signing key is passed for both roles. It is a valid key, so the refusal is about using
    // one key twice.
    EXPECT_EQ(outcomeOfRequest([&] {
                  return SharingCommand(SharingCommand::Challenge{SharingChallengeInput(operation, operation,
                                                                                        keys.signingPublicKey(),
                                                                                        keys.signingPublicKey(), "0")})
                      .request();
              }),
              "invalidKey");
    // A revoke refuses "0" here, while "4" is accepted in the table of the first test.
    EXPECT_EQ(outcomeOfRequest([&] {
                  return SharingCommand(SharingCommand::RevokeDevice{operation, operation, "0"}).request();
              }),
              "invalidData");
    const auto signature = signatureOf(1, 1);
    // The agreement value must decode to exactly 32 bytes; the loop below tries 31 and 33.
    const auto agreement = SharingWire::base64(platform::Bytes(32, 7));
    // The previous signature is optional: without it the body has 4 fields, with it 5.
    const auto complete = [&](std::string agreementText, std::optional<std::string> previous) {
        return SharingCommand(SharingCommand::Complete{SharingCompletionInput(
                                  operation, operation, SharingDeviceProof(agreementText, signature, previous))})
            .request();
    };
    EXPECT_EQ(bodyOf(complete(agreement, std::nullopt)).size(), 4u);
    EXPECT_EQ(bodyOf(complete(agreement, signature)).size(), 5u);
    for (const std::size_t size : {std::size_t{31}, std::size_t{33}}) {
        EXPECT_EQ(
            outcomeOfRequest([&] { return complete(SharingWire::base64(platform::Bytes(size, 7)), std::nullopt); }),
            "invalidData");
    }
    // 62 zeros and "01" form the first 32 bytes and the other 64 digits the second 32. The length
    // is therefore right for a signature, and it is the value that gets refused, as invalidProof
    // and not as the invalidData given for a wrong size.
    const auto high = SharingWire::base64(*platform::hexDecode(
        std::string(62, '0') + "01" + "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a9"));
    EXPECT_EQ(outcomeOfRequest([&] { return complete(agreement, high); }), "invalidProof");
}

TEST(SharingCommandTest, APublicationMustNameItsEnvelopesGrantAndFitItsLimit) {
    const SharingEnvelope envelope(envelopeFields());
    const std::string operation(kOperation);
    // The operation's identifier stands in the grant's place here, so it disagrees with the grant
    // named inside the envelope. The first test publishes the same envelope under kGrant and
    // succeeds.
    EXPECT_EQ(outcomeOfRequest([&] {
                  return SharingCommand(SharingCommand::Publish{operation, operation, "1", envelope}).request();
              }),
              "invalidBinding");
    // The largest envelope stays well inside the publication's limit (its
    // ciphertext is at most 43712 characters), so only a grant the rules refuse
    // could make the body too large.
    auto large = envelopeFields();
    // 32784 bytes are 10928 groups of three, and base64 writes four characters for each, giving
    // 43712 with no padding.
    large.ciphertext = SharingWire::base64(platform::Bytes(32784, 0xcc));
    const auto request =
        SharingCommand(SharingCommand::Publish{std::string(kGrant), operation, "1", SharingEnvelope(large)}).request();
    EXPECT_LT(request.body->size(), 65536u);
    // The body must exceed the ciphertext alone, which shows that the envelope really went in; up
    // to the limit, 21824 bytes remain for everything else.
    EXPECT_GT(request.body->size(), 43712u);
}

} // namespace
} // namespace tessory::sharing
