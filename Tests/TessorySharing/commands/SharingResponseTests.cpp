/*
 * Tests how a SharingCommand decodes the JSON answer to it: a case builds a command and an answer
 * from shared fixture records, runs decodeResponse, and compares the error case with the expected
 * one. Two refusals are kept apart. An answer that is malformed or contradicts itself gives
 * invalidData, while a well-formed answer that does not fit what the command asked for gives
 * invalidBinding. Tests usually start from an accepted answer and change one thing, so that the
 * change alone explains the result. The last test leaves decoding aside and checks what a
 * SharingServiceFailure carries.
 */
#include "../SharingTestKeys.hpp"

#include "TessorySharing/commands/SharingCommand.hpp"
#include "TessorySharing/commands/SharingResponse.hpp"
#include "TessorySharing/crypto/SharingCrypto.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace tessory::sharing {
namespace {

using namespace sharing::testing;
using namespace std::chrono_literals;
using Case = SharingErrorCase;
using Json = nlohmann::json;

// Commands and answers here share this operation ID, so the echo matches unless a test changes one
// side. It also serves as a well-formed device ID that differs from the fixture's.
constexpr std::string_view kAnswerOperation = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
const std::string kAnswerContract(SharingWire::contract);

// Returns std::nullopt when decoding raised no SharingError, so acceptance and refusal can be
// compared in one expression. The parameter is a SharingCommand reference, which lets callers pass
// an alternative such as SharingCommand::Reserve{input} directly and have it converted.
std::optional<Case> answerCase(const SharingCommand& command, const Json& answer) {
    const auto text = answer.dump();
    const auto error =
        tessory::testing::errorOf<SharingError>([&] { (void)command.decodeResponse(platform::asBytes(text), 7s); });
    return error ? std::optional<Case>(error->errorCase()) : std::nullopt;
}

// Builds the record through SharingDevice rather than as loose JSON, so the text has the exact
// keys the decoder expects and only the three given values differ from the fixture.
Json deviceJson(std::string userID, std::string deviceID, std::string state = "active") {
    auto fields = deviceFields();
    fields.userID = std::move(userID);
    fields.deviceID = std::move(deviceID);
    fields.state = std::move(state);
    return SharingDevice(fields).toJson();
}

// The number fills the first eight digits: 7 gives 00000007-0000-4000-8000-000000000000. Distinct
// numbers give distinct IDs, and values from 0 to 99999999 keep the UUID shape. The result is 36
// characters plus the terminator, which fits the 40-byte buffer.
std::string uuidNumbered(int number) {
    char text[40];
    std::snprintf(text, sizeof text, "%08d-0000-4000-8000-000000000000", number);
    return text;
}

// A missing "device" key and a null one are different things. Without the key the answer is
// malformed for the command. With null it is well formed, and the command decides: Device accepts
// it, while Complete and RevokeDevice expect a record and report invalidBinding.
TEST(SharingResponseTest, ADeviceAnswerNeedsItsKeyAndMayHoldNullWhereTheCommandAllows) {
    const SharingCommand device(SharingCommand::Device{});
    const SharingCommand complete(SharingCommand::Complete{SharingCompletionInput(
        std::string(kAnswerOperation), std::string(kAnswerOperation), SharingDeviceProof("a", "b", std::nullopt))});
    const auto deviceID = deviceFields().deviceID;
    const SharingCommand revoke(SharingCommand::RevokeDevice{deviceID, std::string(kAnswerOperation), "4"});
    const Json present = {{"sharingContract", kAnswerContract}, {"device", SharingDevice(deviceFields()).toJson()}};
    const Json null = {{"sharingContract", kAnswerContract}, {"device", nullptr}};
    const Json missing = {{"sharingContract", kAnswerContract}};
    // Unknown keys are refused at both levels, beside "device" and inside the device record, so
    // adding a field to the wire format means changing the decoder as well.
    Json extra = present;
    extra["x"] = 1;
    Json nestedExtra = present;
    nestedExtra["device"]["x"] = 1;
    Json otherContract = present;
    otherContract["sharingContract"] = "QV_CHATGPT_SHARE_V2";
    EXPECT_EQ(answerCase(device, present), std::nullopt);
    EXPECT_EQ(answerCase(device, null), std::nullopt);
    EXPECT_EQ(answerCase(device, missing), Case::invalidData);
    EXPECT_EQ(answerCase(device, extra), Case::invalidData);
    EXPECT_EQ(answerCase(device, nestedExtra), Case::invalidData);
    EXPECT_EQ(answerCase(device, otherContract), Case::invalidData);
    EXPECT_EQ(answerCase(complete, null), Case::invalidBinding);
    EXPECT_EQ(answerCase(revoke, null), Case::invalidBinding);
    EXPECT_EQ(answerCase(revoke, present), std::nullopt);
    // The answer is the same one that the matching revocation accepted. Only the device ID in the
    // command differs, so the refusal comes from comparing the answer with the command.
    const SharingCommand revokeOther(
        SharingCommand::RevokeDevice{std::string(kAnswerOperation), std::string(kAnswerOperation), "4"});
    EXPECT_EQ(answerCase(revokeOther, present), Case::invalidBinding);

    // Trailing spaces are legal JSON whitespace, so the content is still the accepted answer and
    // only its length, now exactly 262145 bytes, can cause the refusal. The subtraction is
    // unsigned: the answer must be shorter than that before padding, or the count would wrap
    // around.
    std::string huge = present.dump();
    huge.append(262145 - huge.size(), ' ');
    EXPECT_ERROR_CASE(SharingError, (void)device.decodeResponse(platform::asBytes(huge), 0s), Case::invalidData);
}

// One answer stays fixed while the command varies. Each row changes a single field of the input,
// which shows that the key ID, both public keys and the directory revision are compared one by one
// with the challenge that came back.
TEST(SharingResponseTest, AChallengeAnswerMustEchoTheKeysAndRevisionAskedFor) {
    const auto challenge = challengeFields();
    const SharingDeviceKeys otherKeys;
    // Starts from an input that agrees with the challenge in every compared field, then lets the
    // row spoil it. The command is built after the change because it takes the finished input.
    const auto inputWith = [&](const std::function<void(SharingChallengeInput&)>& change) {
        SharingChallengeInput input(std::string(kAnswerOperation), challenge.keyID, challenge.signingPublicKey,
                                    challenge.agreementPublicKey, challenge.expectedDirectoryRevision);
        change(input);
        return SharingCommand(SharingCommand::Challenge{input});
    };
    const Json answer = {{"sharingContract", kAnswerContract},
                         {"challenge", SharingChallenge(challenge).toJson()},
                         {"device", nullptr}};
    struct Row {
        const char* name;
        std::function<void(SharingChallengeInput&)> change;
        std::optional<Case> expected;
    };
    // The revision row works only while the fixture's expected revision is something other than
    // "1". The two key rows use the keys of a separate SharingDeviceKeys, which are well formed,
    // so they fail as a mismatch and not as bad data.
    const Row rows[] = {
        {"the keys and revision asked for", [](SharingChallengeInput&) {}, std::nullopt},
        {"another key identifier", [](SharingChallengeInput& input) { input.keyID = uuidNumbered(7); },
         Case::invalidBinding},
        {"another signing key",
         [&](SharingChallengeInput& input) { input.signingPublicKey = otherKeys.signingPublicKey(); },
         Case::invalidBinding},
        {"another agreement key",
         [&](SharingChallengeInput& input) { input.agreementPublicKey = otherKeys.agreementPublicKey(); },
         Case::invalidBinding},
        {"another directory revision", [](SharingChallengeInput& input) { input.expectedDirectoryRevision = "1"; },
         Case::invalidBinding},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(answerCase(inputWith(row.change), answer), row.expected);
    }
    // A null device is accepted above, but the key itself must be there.
    auto withoutDevice = answer;
    withoutDevice.erase("device");
    EXPECT_EQ(answerCase(inputWith([](SharingChallengeInput&) {}), withoutDevice), Case::invalidData);
}

// The limits apply to the list as a whole as well as to each device: five devices pass and six do
// not, no device ID may appear twice, and each device must be active and belong to the user named
// in the same answer. These failures are invalidData because the answer contradicts itself,
// whatever the command asked.
TEST(SharingResponseTest, APeersDevicesMustBeItsOwnActiveAndFewDevices) {
    const SharingCommand peers(SharingCommand::PeerDevices{"qv_0123456789abcdef0123456789abcdef"});
    const std::string peer = deviceFields().userID;
    const auto answer = [&](Json devices) {
        return Json{{"sharingContract", kAnswerContract},
                    {"peerUserID", peer},
                    {"friendship", {{"friendshipID", contextFields().friendshipID}, {"friendshipGeneration", "3"}}},
                    {"devices", std::move(devices)}};
    };
    Json five = Json::array();
    for (int index = 1; index <= 5; ++index) five.push_back(deviceJson(peer, uuidNumbered(index)));
    // Six is five plus one more valid, distinct device, so the count is the only thing that can be
    // refused.
    Json six = five;
    six.push_back(deviceJson(peer, uuidNumbered(6)));
    EXPECT_EQ(answerCase(peers, answer(five)), std::nullopt);
    EXPECT_EQ(answerCase(peers, answer(six)), Case::invalidData);
    EXPECT_EQ(
        answerCase(peers, answer(Json::array({deviceJson(peer, uuidNumbered(1)), deviceJson(peer, uuidNumbered(1))}))),
        Case::invalidData);
    EXPECT_EQ(answerCase(peers, answer(Json::array({deviceJson(peer, uuidNumbered(1), "revoked")}))),
              Case::invalidData);
    // The device belongs to user 9 while "peerUserID" still names the fixture's user.
    EXPECT_EQ(answerCase(peers, answer(Json::array({deviceJson(uuidNumbered(9), uuidNumbered(1))}))),
              Case::invalidData);
}

// The grant's ID sits inside its context, so the context has to be rebuilt to change it. Pages
// need this because they refuse repeated grants, and the plain fixture would give the same ID for
// every item.
SharingGrant::Fields grantNumbered(int number) {
    auto fields = grantFields();
    auto context = contextFields();
    context.grantID = uuidNumbered(number);
    fields.context = SharingContext(context);
    return fields;
}

// The item count is held to the limit the command asked for, not to a fixed maximum: 3 items are
// too many for a limit of 2, though a limit of 50 allows them. A full page may carry a cursor, but
// an empty page may not, since it would promise more after delivering nothing.
TEST(SharingResponseTest, AGrantsPageIsBoundedDistinctAndHonestAboutItsCursor) {
    const auto page = [](int count, Json cursor) {
        Json items = Json::array();
        for (int index = 1; index <= count; ++index) items.push_back(SharingGrant(grantNumbered(index)).toJson());
        return Json{{"sharingContract", kAnswerContract}, {"items", items}, {"nextCursor", cursor}};
    };
    const SharingCommand fifty(SharingCommand::Grants{SharingDirection::incoming, 50, std::nullopt});
    const SharingCommand two(SharingCommand::Grants{SharingDirection::incoming, 2, std::nullopt});
    EXPECT_EQ(answerCase(fifty, page(50, "ab.cd")), std::nullopt);
    EXPECT_EQ(answerCase(fifty, page(51, nullptr)), Case::invalidData);
    EXPECT_EQ(answerCase(two, page(3, nullptr)), Case::invalidData);
    EXPECT_EQ(answerCase(two, page(0, "ab.cd")), Case::invalidData);
    EXPECT_EQ(answerCase(two, page(1, nullptr)), std::nullopt);
    // A cursor has a form of its own: "ab.cd" passes above, and the same kind of page with a
    // cursor lacking the dot is refused. The end of the list is an explicit null, so leaving the
    // key out is an error too.
    EXPECT_EQ(answerCase(two, page(1, "no-dot")), Case::invalidData);
    auto withoutCursor = page(1, nullptr);
    withoutCursor.erase("nextCursor");
    EXPECT_EQ(answerCase(two, withoutCursor), Case::invalidData);
    // Two items are well within the limit of 50, so the repeated grant is what gets refused.
    auto twice = page(1, nullptr);
    twice["items"].push_back(twice["items"][0]);
    EXPECT_EQ(answerCase(fifty, twice), Case::invalidData);
}

// The command never names a grant ID, so the answer is tied to the request through the values they
// share: keys and epochs, the label, and the length of the grant's window.
TEST(SharingResponseTest, AReservationAnswerMustBeTheGrantThatWasAskedFor) {
    const auto context = contextFields();
    // createdAt 00:00:00.000, notAfter 00:10:00.000: 600 seconds.
    SharingReservationInput input{std::string(kAnswerOperation),
                                  context.resourceID,
                                  "qv_fedcba9876543210fedcba9876543210",
                                  context.friendshipID,
                                  context.friendshipGeneration,
                                  context.senderKeyID,
                                  context.senderKeyEpoch,
                                  context.recipientDeviceID,
                                  context.recipientKeyID,
                                  context.recipientKeyEpoch,
                                  600,
                                  std::nullopt};
    const auto answerFor = [](const SharingGrant::Fields& fields) {
        return Json{{"sharingContract", kAnswerContract}, {"grant", SharingGrant(fields).toJson()}};
    };
    EXPECT_EQ(answerCase(SharingCommand::Reserve{input}, answerFor(grantFields())), std::nullopt);
    auto longer = input;
    // The grant still lasts 600 seconds, one more than is asked for here. A duration that differs
    // by a single second is refused.
    longer.durationSeconds = 599;
    EXPECT_EQ(answerCase(SharingCommand::Reserve{longer}, answerFor(grantFields())), Case::invalidBinding);
    auto oneMillisecond = grantFields();
    auto lateContext = contextFields();
    // The window is now 600.001 seconds. Comparing whole seconds would cut this down to 600 and
    // accept it, so the check has to work in milliseconds.
    lateContext.notAfter = "2030-01-01T00:10:00.001Z";
    oneMillisecond.context = SharingContext(lateContext);
    EXPECT_EQ(answerCase(SharingCommand::Reserve{input}, answerFor(oneMillisecond)), Case::invalidBinding);
    auto labelled = grantFields();
    // The input asks for no label, so a label on the returned grant counts as a mismatch even
    // though the grant is valid by itself.
    labelled.resourceLabel = "Work";
    EXPECT_EQ(answerCase(SharingCommand::Reserve{input}, answerFor(labelled)), Case::invalidBinding);
    auto otherKey = input;
    otherKey.recipientKeyEpoch = "9";
    EXPECT_EQ(answerCase(SharingCommand::Reserve{otherKey}, answerFor(grantFields())), Case::invalidBinding);
}

// Holds a really sealed envelope with both parties' keys, because the envelope answer is checked
// down to its hash and signature and made-up values would not pass. The keys are new for each
// instance, so hashes and signatures differ between runs.
struct SealedGrant {
    SharingDeviceKeys sender;
    SharingDeviceKeys recipient;
    // The initializer uses both key sets. Members are initialized in the order they are declared,
    // so sender and recipient must stay above this one.
    SharingEnvelope envelope =
        SharingCrypto::seal(ProtectedSharingPayload(platform::toBytes("login")), SharingContext(contextFields()),
                            recipient.agreementPublicKey(), sender);

    // Puts the real envelope's hash into the grant, so that grant, envelope and input() agree
    // until a test changes one of them.
    SharingGrant::Fields grant(SharingGrantState state) const {
        auto fields = grantFields();
        fields.state = state;
        fields.envelopeHash = envelope.envelopeHash();
        return fields;
    }
    SharingSensitiveInput input() const {
        return {contextFields().grantID, std::string(kAnswerOperation), "1", "1", envelope.envelopeHash()};
    }
    // Assembles a consistent answer except for what the caller chooses: the grant's state and the
    // end of the delivery window. The signing key is the sender's, the one that made the
    // envelope's signature.
    Json envelopeAnswer(const SharingGrant::Fields& grant, std::string notAfter) const {
        return {
            {"sharingContract", kAnswerContract},
            {"grant", SharingGrant(grant).toJson()},
            {"envelope", envelope.toJson()},
            {"senderSigningPublicKey", sender.signingPublicKey()},
            {"delivery",
             {{"operationID", kAnswerOperation}, {"checkedAt", "2030-01-01T00:00:00.000Z"}, {"notAfter", notAfter}}}};
    }
};

// An envelope is delivered only for an accepted grant, with a delivery window that ends exactly
// when the grant does. Contradictions within the answer give invalidData, and a different
// operation ID or lifecycle revision in the command gives invalidBinding.
TEST(SharingResponseTest, AnEnvelopeAnswerIsAcceptedBoundHashedAndSigned) {
    const SealedGrant sealed;
    const SharingCommand command(SharingCommand::Envelope{sealed.input()});
    const auto end = contextFields().notAfter;
    const auto good = sealed.envelopeAnswer(sealed.grant(SharingGrantState::accepted), end);
    // The dumped text is a temporary that is gone after this statement, so the response must own
    // whatever is read from it below.
    const auto response = command.decodeResponse(platform::asBytes(good.dump()), 7s);
    const auto* envelopeCase = std::get_if<SharingResponse::EnvelopeCase>(&response.value());
    ASSERT_NE(envelopeCase, nullptr);
    EXPECT_EQ(envelopeCase->requestSentAt, 7s);
    // A printed answer (a log line, a failing test) shows its name, never the sealed login it carries.
    EXPECT_EQ(::testing::PrintToString(envelopeCase->response), "<sharing-envelope-response>");
    EXPECT_EQ(::testing::PrintToString(response), "<sharing-response>");

    EXPECT_EQ(answerCase(command,
                         sealed.envelopeAnswer(sealed.grant(SharingGrantState::accepted), "2030-01-01T00:09:00.000Z")),
              Case::invalidData);
    EXPECT_EQ(answerCase(command, sealed.envelopeAnswer(sealed.grant(SharingGrantState::offered), end)),
              Case::invalidData);
    auto otherSender = good;
    // The recipient's key is a well-formed signing key, but it did not sign this envelope. Within
    // a decoded answer the failed signature surfaces as invalidData, not as the invalidProof that
    // SharingCrypto::verify gives.
    otherSender["senderSigningPublicKey"] = sealed.recipient.signingPublicKey();
    EXPECT_EQ(answerCase(command, otherSender), Case::invalidData);
    auto early = good;
    // The check time equals the end, which leaves a window of no length. The end is exclusive, so
    // nothing could be delivered in it.
    early["delivery"]["checkedAt"] = end;
    early["delivery"]["notAfter"] = end;
    EXPECT_EQ(answerCase(command, early), Case::invalidData);
    auto otherOperation = sealed.input();
    otherOperation.operationID = uuidNumbered(5);
    EXPECT_EQ(answerCase(SharingCommand::Envelope{otherOperation}, good), Case::invalidBinding);
    auto otherRevision = sealed.input();
    otherRevision.expectedLifecycleRevision = "2";
    EXPECT_EQ(answerCase(SharingCommand::Envelope{otherRevision}, good), Case::invalidBinding);
}

// As with envelopes, the grant must be accepted and the authorization must end with it. In
// addition, the action has to be the one the command named.
TEST(SharingResponseTest, AnAuthorizationMustBeForTheActionAskedAndEndWithTheGrant) {
    const SealedGrant sealed;
    const auto answer = [&](SharingGrantState state, std::string action, std::string notAfter) {
        return Json{{"sharingContract", kAnswerContract},
                    {"grant", SharingGrant(sealed.grant(state)).toJson()},
                    {"authorization",
                     {{"operationID", kAnswerOperation},
                      {"action", action},
                      {"checkedAt", "2030-01-01T00:00:00.000Z"},
                      {"notAfter", notAfter}}}};
    };
    const SharingCommand command(SharingCommand::Authorize{sealed.input(), SharingAuthorizationAction::load});
    const auto end = contextFields().notAfter;
    EXPECT_EQ(answerCase(command, answer(SharingGrantState::accepted, "load", end)), std::nullopt);
    const auto good = answer(SharingGrantState::accepted, "load", end).dump();
    const auto response = command.decodeResponse(platform::asBytes(good), 9s);
    const auto* authorizationCase = std::get_if<SharingResponse::AuthorizationCase>(&response.value());
    ASSERT_NE(authorizationCase, nullptr);
    EXPECT_EQ(authorizationCase->requestSentAt, 9s);
    EXPECT_EQ(::testing::PrintToString(authorizationCase->response), "<sharing-authorization-response>");
    // "bind" is a known action but not the one asked for, so it fails against the command. "Load"
    // is no action at all, because names are matched with their case, and so it fails as data.
    EXPECT_EQ(answerCase(command, answer(SharingGrantState::accepted, "bind", end)), Case::invalidBinding);
    EXPECT_EQ(answerCase(command, answer(SharingGrantState::accepted, "Load", end)), Case::invalidData);
    EXPECT_EQ(answerCase(command, answer(SharingGrantState::offered, "load", end)), Case::invalidData);
    EXPECT_EQ(answerCase(command, answer(SharingGrantState::accepted, "load", "2030-01-01T00:05:00.000Z")),
              Case::invalidData);
}

// A publication is confirmed by a grant carrying the hash of the envelope just sent. A grant that
// has already ended, such as a declined one, is accepted without that hash.
TEST(SharingResponseTest, APublicationAnswerMayEndTerminalButNeverUnhashedWhileLive) {
    const SealedGrant sealed;
    const auto grantID = contextFields().grantID;
    const SharingCommand command(SharingCommand::Publish{grantID, std::string(kAnswerOperation), "1", sealed.envelope});
    const auto answerFor = [](const SharingGrant::Fields& fields) {
        return Json{{"sharingContract", kAnswerContract}, {"grant", SharingGrant(fields).toJson()}};
    };
    EXPECT_EQ(answerCase(command, answerFor(sealed.grant(SharingGrantState::offered))), std::nullopt);
    auto declined = grantFields();
    declined.state = SharingGrantState::declined;
    declined.currentGrantEpoch = "2";
    EXPECT_EQ(answerCase(command, answerFor(declined)), std::nullopt);
    // The fixture's grant is still live but lacks the published envelope's hash, so it does not
    // confirm this publication. A well-formed hash of another value, 64 times 'b', fails in the
    // same way.
    EXPECT_EQ(answerCase(command, answerFor(grantFields())), Case::invalidBinding);
    auto otherHash = sealed.grant(SharingGrantState::offered);
    otherHash.envelopeHash = std::string(64, 'b');
    EXPECT_EQ(answerCase(command, answerFor(otherHash)), Case::invalidBinding);
}

// A record must be consistent in itself: the action decides what kind of target it names, which
// record may accompany it and which outcomes are possible. A reservation, for example, targets the
// resource and not the grant it created.
TEST(SharingResponseTest, OperationRecordsMatchTheirActionTargetAndOutcome) {
    const auto grant = SharingGrant(grantFields()).toJson();
    const auto context = contextFields();
    const auto device = SharingDevice(deviceFields()).toJson();
    struct Row {
        const char* name;
        std::string action;
        std::string target;
        std::string outcome;
        std::function<void(Json&)> add;
        std::optional<Case> expected;
    };
    // The lambdas refer to grant and device by reference, so both must outlive the table. An empty
    // lambda leaves the record without an attachment, which is accepted for a refused proof and
    // for a challenge.
    const Row rows[] = {
        {"a publication with a device", "grant.publish", context.grantID, "applied",
         [&](Json& r) { r["device"] = device; }, Case::invalidData},
        {"a reservation aimed at the grant", "grant.reserve", context.grantID, "applied",
         [&](Json& r) { r["grant"] = grant; }, Case::invalidData},
        {"a reservation aimed at the resource", "grant.reserve", context.resourceID, "applied",
         [&](Json& r) { r["grant"] = grant; }, std::nullopt},
        {"a refused proof", "device.complete", deviceFields().deviceID, "proof_refused", [](Json&) {}, std::nullopt},
        {"an acceptance with a refused proof", "grant.accept", context.grantID, "proof_refused", [](Json&) {},
         Case::invalidData},
        {"a challenge without its challenge", "device.challenge", deviceFields().deviceID, "applied", [](Json&) {},
         std::nullopt},
        {"a revocation of another device", "device.revoke", context.grantID, "applied",
         [&](Json& r) { r["device"] = device; }, Case::invalidData},
        {"a device action with a grant", "device.revoke", deviceFields().deviceID, "applied",
         [&](Json& r) { r["grant"] = grant; }, Case::invalidData},
        {"an unknown action", "grant.copy", context.grantID, "applied", [](Json&) {}, Case::invalidData},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Json record = {{"operationID", kAnswerOperation},
                       {"action", row.action},
                       {"targetID", row.target},
                       {"outcome", row.outcome}};
        // The attachment has to be added before the answer is built, because the answer takes a
        // copy of the record.
        row.add(record);
        const Json answer = {{"sharingContract", kAnswerContract}, {"operation", record}};
        EXPECT_EQ(answerCase(SharingCommand::Operation{std::string(kAnswerOperation)}, answer), row.expected);
    }
    const Json someone = {{"sharingContract", kAnswerContract},
                          {"operation",
                           {{"operationID", kAnswerOperation},
                            {"action", "grant.accept"},
                            {"targetID", context.grantID},
                            {"outcome", "applied"}}}};
    // The record names the shared operation ID while the command asks about another, so the
    // expected failure is one of binding.
    EXPECT_EQ(answerCase(SharingCommand::Operation{uuidNumbered(3)}, someone), Case::invalidBinding);
}

} // namespace
} // namespace tessory::sharing

namespace tessory::sharing {
namespace {

TEST(SharingServiceFailureTest, AFailureCarriesItsCauseAndActivityAndNoText) {
    // The three dates all differ, so fields swapped on the way through would make the comparison
    // fail.
    const useraccounts::SessionActivity activity{platform::SwiftDate{100}, platform::SwiftDate{50},
                                                 platform::SwiftDate{10}};
    const SharingServiceFailure failure(SharingServiceErrorCase::unknownCommit, activity);
    EXPECT_EQ(failure.cause(), SharingServiceErrorCase::unknownCommit);
    EXPECT_EQ(failure.activity(), activity);
    EXPECT_STREQ(failure.what(), "<sharing-service-failure>");
    EXPECT_FALSE(SharingServiceFailure(SharingServiceErrorCase::bodyTooLarge, std::nullopt).activity());
}

} // namespace
} // namespace tessory::sharing
