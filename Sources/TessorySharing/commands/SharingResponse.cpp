/*
 * Decodes an answer of the service and checks that it fits the command that asked for it.
 * decodeResponse visits the command with AnswerChecker; its overload parses the body into a record
 * and, where the command has something to compare, matches the record against the command's
 * arguments. The records' decodeJson methods check the answer in itself: its keys, forms, limits
 * and the agreement between its members. Both stages refuse by throwing, so a SharingResponse is
 * returned only after both have passed. The sent time is passed through to the envelope and
 * authorization answers without being examined.
 */
#include "TessorySharing/commands/SharingResponse.hpp"

#include "TessorySharing/commands/SharingCommand.hpp"
#include "TessorySharing/crypto/SharingCrypto.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/json/JsonDecoding.hpp"

#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include <ostream>
#include <set>

namespace tessory::sharing {
namespace {

using platform::JsonObjectReader;
using platform::JsonValueReader;

// Mainly for content that breaks a rule of form, range or count, such as a wrong contract, a
// repeated ID or a page longer than requested.
[[noreturn]] void invalidAnswer() { throw SharingError(SharingErrorCase::invalidData); }
// Mainly for content that is well formed but does not fit the command or the other members of the
// same answer.
[[noreturn]] void foreignAnswer() { throw SharingError(SharingErrorCase::invalidBinding); }

// Called for the top-level answers. Nested records such as SharingFriendship have no contract
// member, so their decoders do not call it.
void contract(const std::string& text) {
    if (text != SharingWire::contract) invalidAnswer();
}

std::string text(JsonObjectReader& object, std::string_view key) { return object.required(key).readString(); }

// A member that must appear but may hold null.
template <class Record>
std::optional<Record> presentMayBeNull(JsonObjectReader& object, std::string_view key) {
    // Tested before reading, so a missing key is refused while an explicit null becomes an empty
    // optional. For "device", null is a valid statement that there is none; leaving the key out is
    // not.
    if (!object.contains(key)) invalidAnswer();
    const auto value = object.required(key);
    if (value.isNull()) return std::nullopt;
    return Record::decodeJson(value);
}

// A member that may be missing or null.
template <class Record>
std::optional<Record> optionalRecord(JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    // Both cases give an empty optional, so the caller cannot tell a missing member from a null
    // one.
    if (!value || value->isNull()) return std::nullopt;
    return Record::decodeJson(*value);
}

// Keeps the order of the answer. An empty array gives an empty vector, and one element that fails
// to decode refuses the whole list, because the exception leaves before anything is returned.
template <class Record>
std::vector<Record> arrayOf(JsonObjectReader& object, std::string_view key) {
    const auto array = object.required(key).array();
    std::vector<Record> records;
    records.reserve(array.size());
    for (std::size_t index = 0; index < array.size(); ++index) records.push_back(Record::decodeJson(array[index]));
    return records;
}

// Adds the public ID and label rules of SharingCommand.cpp to what SharingGrant::decodeJson does.
// It has to follow each decoding of a grant: grantMember does this for single grants, while the
// list and operation decoders call it themselves.
void grantRules(const SharingGrant& grant) {
    const auto& fields = grant.fields();
    sharingPublicID(fields.ownerPublicID);
    sharingPublicID(fields.recipientPublicID);
    sharingResourceLabel(fields.resourceLabel);
}

SharingGrant grantMember(JsonObjectReader& object, std::string_view key) {
    auto grant = SharingGrant::decodeJson(object.required(key));
    grantRules(grant);
    return grant;
}

void authorityRules(const std::string& operationID, const std::string& checkedAt, const std::string& notAfter) {
    SharingWire::uuid(operationID);
    // Compares points in time, not their text, and strictly: an authority whose end equals its
    // check time would have no duration and is refused.
    if (!(SharingWire::timeMilliseconds(checkedAt) < SharingWire::timeMilliseconds(notAfter))) invalidAnswer();
}

// Depends on the raw names: an action whose name does not begin with "grant." is handled by the
// device branch of SharingOperationRecord::decodeJson.
bool isGrantAction(SharingOperationAction action) noexcept { return platform::toRaw(action).starts_with("grant."); }

// The checks of the sensitive commands against the grant they got back.
void sensitiveChecks(const SharingSensitiveInput& input, const SharingGrant& grant) {
    const auto& fields = grant.fields();
    // The epoch is tested twice: the grant's current epoch must be the expected one, and the
    // context must belong to that same epoch. If "3" is expected, a grant now at "3" whose context
    // still says "2" is refused. The revision and the hash must also be exactly those the caller
    // acted on.
    if (fields.context.fields().grantID != input.grantID ||
        fields.lifecycleRevision != input.expectedLifecycleRevision ||
        fields.currentGrantEpoch != input.expectedGrantEpoch ||
        fields.context.fields().grantEpoch != fields.currentGrantEpoch || fields.envelopeHash != input.envelopeHash) {
        foreignAnswer();
    }
}

void reservationChecks(const SharingReservationInput& input, const SharingGrant& grant) {
    const auto& fields = grant.fields();
    const auto& context = fields.context.fields();
    // What the caller chose must come back unchanged, compared as text. The label is optional on
    // the request side, and absent differs from present: a label in the answer to a request
    // without one is refused.
    if (context.resourceID != input.resourceID || fields.recipientPublicID != input.recipientPublicID ||
        context.friendshipID != input.friendshipID || context.friendshipGeneration != input.friendshipGeneration ||
        context.senderKeyID != input.senderKeyID || context.senderKeyEpoch != input.senderKeyEpoch ||
        context.recipientDeviceID != input.recipientDeviceID || context.recipientKeyID != input.recipientKeyID ||
        context.recipientKeyEpoch != input.recipientKeyEpoch || fields.resourceLabel != input.resourceLabel) {
        foreignAnswer();
    }
    std::optional<std::int64_t> created;
    std::optional<std::int64_t> notAfter;
    // The times are read inside the try so that one that cannot be read ends as invalidBinding,
    // like the other mismatches of this function, whatever error SharingWire::time raised.
    try {
        created = useraccounts::SessionActivity::milliseconds(SharingWire::time(fields.createdAt));
        notAfter = useraccounts::SessionActivity::milliseconds(SharingWire::time(context.notAfter));
    } catch (const SharingError&) {
        foreignAnswer();
    }
    // The lifetime must match to the millisecond: 60 seconds need a difference of exactly 60'000.
    // For a duration that validate accepts, the product is at most 604'800'000, so it cannot
    // overflow. A time without a value is refused before it is dereferenced.
    if (!created || !notAfter || *notAfter - *created != input.durationSeconds * 1000) foreignAnswer();
}

void publicationChecks(const SharingCommand::Publish& command, const SharingGrant& grant) {
    const auto& fields = grant.fields();
    if (!(fields.context == command.envelope.fields().context)) foreignAnswer();
    // A grant that has been published can no longer be merely reserved.
    if (fields.state == SharingGrantState::reserved) foreignAnswer();
    // With reserved refused above, this covers the states other than offered and accepted. For
    // those the hash is not compared; an offered or accepted grant must carry the hash of exactly
    // the envelope that was sent.
    const bool terminal = fields.state != SharingGrantState::offered && fields.state != SharingGrantState::accepted;
    if (!terminal && fields.envelopeHash != command.envelope.envelopeHash()) foreignAnswer();
    // The context comparison ties the answer to the envelope, this one to the command's separate
    // grantID. request() requires the two to agree, but decodeResponse does not depend on
    // request() having been called.
    if (fields.context.fields().grantID != command.grantID) foreignAnswer();
}

// The size limit for answers comes from SharingWire and is independent of the request's
// maximumBodyBytes.
template <class Record>
Record decodeAnswer(platform::ByteView data) {
    return SharingWire::decodeBody<Record>(data, SharingWire::kMaximumBodyBytes);
}

// The counterpart of RequestBuilder, also with one overload per command. Each overload finishes
// its comparisons before it moves the answer into the response, since the checks read the answer's
// fields.
struct AnswerChecker {
    // A view: the caller's bytes must stay alive until decodeResponse returns.
    platform::ByteView data;
    // Stored with the Envelope and Authorize answers, whose authority has an end time; the other
    // overloads do not use it.
    std::chrono::nanoseconds requestSentAt;

    SharingResponse operator()(const SharingCommand::PeerDevices&) const {
        return SharingResponse(decodeAnswer<SharingPeerDevicesResponse>(data));
    }
    SharingResponse operator()(const SharingCommand::Challenge& command) const {
        auto answer = decodeAnswer<SharingChallengeResponse>(data);
        const auto& challenge = answer.challenge.fields();
        const auto& input = command.input;
        // The challenge must repeat the keys and the revision that were sent; otherwise the device
        // would go on to answer a challenge made for a different request.
        if (challenge.keyID != input.keyID || challenge.signingPublicKey != input.signingPublicKey ||
            challenge.agreementPublicKey != input.agreementPublicKey ||
            challenge.expectedDirectoryRevision != input.expectedDirectoryRevision) {
            foreignAnswer();
        }
        return SharingResponse(std::move(answer));
    }
    SharingResponse operator()(const SharingCommand::Complete&) const {
        auto answer = decodeAnswer<SharingDeviceResponse>(data);
        // The record type permits a null device because the Device query uses it too. A completed
        // registration must name one.
        if (!answer.device) foreignAnswer();
        return SharingResponse(std::move(answer));
    }
    SharingResponse operator()(const SharingCommand::RevokeDevice& command) const {
        auto answer = decodeAnswer<SharingDeviceResponse>(data);
        // The null test comes first, so the device is dereferenced only when there is one.
        if (!answer.device || answer.device->fields().deviceID != command.deviceID) foreignAnswer();
        return SharingResponse(std::move(answer));
    }
    SharingResponse operator()(const SharingCommand::Reserve& command) const {
        auto answer = decodeAnswer<SharingGrantResponse>(data);
        reservationChecks(command.input, answer.grant);
        return SharingResponse(std::move(answer));
    }
    SharingResponse operator()(const SharingCommand::Publish& command) const {
        auto answer = decodeAnswer<SharingGrantResponse>(data);
        publicationChecks(command, answer.grant);
        return SharingResponse(std::move(answer));
    }
    SharingResponse operator()(const SharingCommand::Grants& command) const {
        auto answer = decodeAnswer<SharingGrantsResponse>(data);
        // The decoder has already enforced the general maximum of 50; this applies the command's
        // own limit. Eleven items pass the decoder but are refused for a limit of 10.
        if (static_cast<std::int64_t>(answer.items.size()) > command.limit) invalidAnswer();
        return SharingResponse(std::move(answer));
    }
    SharingResponse operator()(const SharingCommand::Grant& command) const { return oneGrant(command.grantID); }
    SharingResponse operator()(const SharingCommand::Decide& command) const { return oneGrant(command.grantID); }
    SharingResponse operator()(const SharingCommand::Envelope& command) const {
        auto answer = decodeAnswer<SharingEnvelopeResponse>(data);
        // By now decodeJson has matched envelope, grant and signature with each other. What
        // remains is to tie the grant and the delivery to this command.
        sensitiveChecks(command.input, answer.grant);
        if (answer.delivery.operationID != command.input.operationID) foreignAnswer();
        return SharingResponse(SharingResponse::EnvelopeCase{std::move(answer), requestSentAt});
    }
    SharingResponse operator()(const SharingCommand::Authorize& command) const {
        auto answer = decodeAnswer<SharingAuthorizationResponse>(data);
        sensitiveChecks(command.input, answer.grant);
        // The action is compared as well as the operation, so that permission for one action is
        // not taken as permission for another.
        if (answer.authorization.operationID != command.input.operationID ||
            answer.authorization.action != command.action) {
            foreignAnswer();
        }
        return SharingResponse(SharingResponse::AuthorizationCase{std::move(answer), requestSentAt});
    }
    SharingResponse operator()(const SharingCommand::Operation& command) const {
        auto answer = decodeAnswer<SharingOperationResponse>(data);
        if (answer.operation.operationID != command.operationID) foreignAnswer();
        return SharingResponse(std::move(answer));
    }
    SharingResponse operator()(const SharingCommand::Device&) const {
        // A null device is accepted here and passed on, unlike after Complete and RevokeDevice.
        return SharingResponse(decodeAnswer<SharingDeviceResponse>(data));
    }
    SharingResponse operator()(const SharingCommand::Devices&) const {
        return SharingResponse(decodeAnswer<SharingDevicesResponse>(data));
    }

    // Shared by Grant and Decide, which are both answered with a single grant and are tied to it
    // by its ID.
    SharingResponse oneGrant(const std::string& grantID) const {
        auto answer = decodeAnswer<SharingGrantResponse>(data);
        if (answer.grant.fields().context.fields().grantID != grantID) foreignAnswer();
        return SharingResponse(std::move(answer));
    }
};

} // namespace

void sharingDevices(const std::vector<SharingDevice>& devices) {
    // The limit holds for a user's own list and for a peer's list, as both decoders call this. An
    // empty list passes.
    if (devices.size() > 5) invalidAnswer();
    std::set<std::string> seen;
    for (const auto& device : devices) {
        // insert reports false in second when the ID is already in the set, which makes a repeated
        // device a refusal.
        if (!seen.insert(device.fields().deviceID).second) invalidAnswer();
    }
}

SharingDeviceResponse SharingDeviceResponse::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"sharingContract", "device"});
    auto object = value.object();
    // Braced initialisation evaluates from left to right, so the members are read from the shared
    // reader in the order written.
    SharingDeviceResponse record{text(object, "sharingContract"), presentMayBeNull<SharingDevice>(object, "device")};
    contract(record.sharingContract);
    return record;
}

SharingDevicesResponse SharingDevicesResponse::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"sharingContract", "devices"});
    auto object = value.object();
    SharingDevicesResponse record{text(object, "sharingContract"), arrayOf<SharingDevice>(object, "devices")};
    contract(record.sharingContract);
    sharingDevices(record.devices);
    return record;
}

SharingFriendship SharingFriendship::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"friendshipID", "friendshipGeneration"});
    auto object = value.object();
    SharingFriendship record{text(object, "friendshipID"), text(object, "friendshipGeneration")};
    SharingWire::uuid(record.friendshipID);
    // Generations start above zero here, as in SharingReservationInput::validate, so a generation
    // taken from this answer passes that rule when it is used in a reservation.
    SharingWire::counter(record.friendshipGeneration, false);
    return record;
}

SharingPeerDevicesResponse SharingPeerDevicesResponse::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"sharingContract", "peerUserID", "friendship", "devices"});
    auto object = value.object();
    auto sharingContract = text(object, "sharingContract");
    auto peerUserID = text(object, "peerUserID");
    auto friendship = SharingFriendship::decodeJson(object.required("friendship"));
    SharingPeerDevicesResponse record{std::move(sharingContract), std::move(peerUserID), std::move(friendship),
                                      arrayOf<SharingDevice>(object, "devices")};
    contract(record.sharingContract);
    SharingWire::uuid(record.peerUserID);
    sharingDevices(record.devices);
    for (const auto& device : record.devices) {
        // One device of another user, or one that is not active, refuses the whole answer; it is
        // not filtered out of the list.
        if (device.fields().userID != record.peerUserID || device.fields().state != "active") foreignAnswer();
    }
    return record;
}

SharingChallengeResponse SharingChallengeResponse::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"sharingContract", "challenge", "device"});
    auto object = value.object();
    auto sharingContract = text(object, "sharingContract");
    auto challenge = SharingChallenge::decodeJson(object.required("challenge"));
    SharingChallengeResponse record{std::move(sharingContract), std::move(challenge),
                                    presentMayBeNull<SharingDevice>(object, "device")};
    contract(record.sharingContract);
    return record;
}

SharingGrantResponse SharingGrantResponse::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"sharingContract", "grant"});
    auto object = value.object();
    auto sharingContract = text(object, "sharingContract");
    SharingGrantResponse record{std::move(sharingContract), grantMember(object, "grant")};
    contract(record.sharingContract);
    return record;
}

SharingGrantsResponse SharingGrantsResponse::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"sharingContract", "items", "nextCursor"});
    auto object = value.object();
    auto sharingContract = text(object, "sharingContract");
    auto items = arrayOf<SharingGrant>(object, "items");
    // arrayOf runs only the record's own decoder, so the extra grant rules have to be applied to
    // the items here.
    for (const auto& item : items) grantRules(item);
    // The last page must say null explicitly, so a missing cursor is not mistaken for the end of
    // the list.
    if (!object.contains("nextCursor")) invalidAnswer();
    const auto cursorValue = object.required("nextCursor");
    std::optional<std::string> nextCursor;
    if (!cursorValue.isNull()) nextCursor = cursorValue.readString();
    SharingGrantsResponse record{std::move(sharingContract), std::move(items), std::move(nextCursor)};
    contract(record.sharingContract);
    if (record.items.size() > 50) invalidAnswer();
    std::set<std::string> seen;
    for (const auto& item : record.items) {
        // A grant may appear only once within a page; repeats across pages are not visible here.
        if (!seen.insert(item.fields().context.fields().grantID).second) invalidAnswer();
    }
    if (record.nextCursor) {
        sharingCursor(*record.nextCursor);
        // A cursor after an empty page is refused, so a caller that follows cursors gets at least
        // one item for each further request.
        if (record.items.empty()) invalidAnswer();
    }
    return record;
}

SharingDeliveryAuthority SharingDeliveryAuthority::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"operationID", "checkedAt", "notAfter"});
    auto object = value.object();
    SharingDeliveryAuthority record{text(object, "operationID"), text(object, "checkedAt"), text(object, "notAfter")};
    authorityRules(record.operationID, record.checkedAt, record.notAfter);
    return record;
}

SharingActionAuthority SharingActionAuthority::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"operationID", "action", "checkedAt", "notAfter"});
    auto object = value.object();
    auto operationID = text(object, "operationID");
    // Decoded before the record is built, because the record takes the action as a finished value
    // between its text members.
    const auto action = decodeSharingAuthorizationAction(object.required("action"));
    SharingActionAuthority record{std::move(operationID), action, text(object, "checkedAt"), text(object, "notAfter")};
    authorityRules(record.operationID, record.checkedAt, record.notAfter);
    return record;
}

SharingEnvelopeResponse SharingEnvelopeResponse::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"sharingContract", "grant", "envelope", "senderSigningPublicKey", "delivery"});
    auto object = value.object();
    auto sharingContract = text(object, "sharingContract");
    auto grant = grantMember(object, "grant");
    auto envelope = SharingEnvelope::decodeJson(object.required("envelope"));
    auto senderKey = text(object, "senderSigningPublicKey");
    SharingEnvelopeResponse record{std::move(sharingContract), std::move(grant), std::move(envelope),
                                   std::move(senderKey),
                                   SharingDeliveryAuthority::decodeJson(object.required("delivery"))};
    contract(record.sharingContract);
    (void)SharingWire::publicKey(record.senderSigningPublicKey);
    const auto& grantFields = record.grant.fields();
    // From here on the members are checked against each other. An envelope is accepted only
    // together with a grant in the accepted state.
    if (grantFields.state != SharingGrantState::accepted) foreignAnswer();
    if (!(grantFields.context == record.envelope.fields().context)) foreignAnswer();
    // Built once and used for both the hash and the signature, so both checks concern the same
    // bytes.
    const auto transcript = record.envelope.signatureTranscript();
    // The hash is computed from the envelope that was received and compared with the grant's,
    // which ties the contents to the grant and not just the context.
    if (grantFields.envelopeHash != SharingWire::digest(transcript)) foreignAnswer();
    // Compared as text: the delivery must end exactly when the grant does, written in the same
    // way.
    if (record.delivery.notAfter != grantFields.context.fields().notAfter) foreignAnswer();
    // The result is not returned, so a signature that does not fit has to end this decoder by an
    // exception before the record is handed out.
    SharingCrypto::verify(record.envelope.fields().signature, transcript, record.senderSigningPublicKey);
    return record;
}

SharingAuthorizationResponse SharingAuthorizationResponse::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"sharingContract", "grant", "authorization"});
    auto object = value.object();
    auto sharingContract = text(object, "sharingContract");
    auto grant = grantMember(object, "grant");
    SharingAuthorizationResponse record{std::move(sharingContract), std::move(grant),
                                        SharingActionAuthority::decodeJson(object.required("authorization"))};
    contract(record.sharingContract);
    if (record.grant.fields().state != SharingGrantState::accepted) foreignAnswer();
    // As with a delivery, the authorization must repeat the grant's end time character for
    // character.
    if (record.authorization.notAfter != record.grant.fields().context.fields().notAfter) foreignAnswer();
    return record;
}

SharingOperationRecord SharingOperationRecord::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"operationID", "action", "targetID", "outcome", "grant", "device", "challenge"});
    auto object = value.object();
    auto operationID = text(object, "operationID");
    const auto action = platform::fromRaw<SharingOperationAction>(object.required("action").stringRef());
    // A name outside the enum's table gives no value and is refused, so a new action of the
    // service needs an entry there before its records can be read.
    if (!action) invalidAnswer();
    auto targetID = text(object, "targetID");
    const auto outcome = platform::fromRaw<SharingOperationOutcome>(object.required("outcome").stringRef());
    if (!outcome) invalidAnswer();
    auto grant = optionalRecord<SharingGrant>(object, "grant");
    // grantMember cannot be used because the grant may be missing here, so its rules are applied
    // separately.
    if (grant) grantRules(*grant);
    SharingOperationRecord record{std::move(operationID),
                                  *action,
                                  std::move(targetID),
                                  *outcome,
                                  std::move(grant),
                                  optionalRecord<SharingDevice>(object, "device"),
                                  optionalRecord<SharingChallenge>(object, "challenge")};
    SharingWire::uuid(record.operationID);
    SharingWire::uuid(record.targetID);
    // The action decides which records may accompany the operation. A grant action may carry only
    // a grant; the others may carry a device and, for deviceChallenge, a challenge. Absent records
    // are accepted, and the comparisons with targetID are made only for those present.
    if (isGrantAction(record.action)) {
        if (record.device || record.challenge) foreignAnswer();
        if (record.grant) {
            const auto& context = record.grant->fields().context.fields();
            // A reservation targets the resource, since the grant's ID is not among the inputs of
            // a reservation; the other grant actions target the grant itself. Both operands are
            // members of the record's context, so the reference stays valid for the comparison.
            const auto& expected =
                record.action == SharingOperationAction::grantReserve ? context.resourceID : context.grantID;
            if (record.targetID != expected) foreignAnswer();
        }
    } else {
        if (record.grant) foreignAnswer();
        if (record.action != SharingOperationAction::deviceChallenge && record.challenge) foreignAnswer();
        // A revocation targets the device it removes, so an accompanying device must be that one.
        if (record.action == SharingOperationAction::deviceRevoke && record.device &&
            record.device->fields().deviceID != record.targetID) {
            foreignAnswer();
        }
        // For a challenge the target is the device ID named inside the challenge.
        if (record.action == SharingOperationAction::deviceChallenge && record.challenge &&
            record.challenge->fields().deviceID != record.targetID) {
            foreignAnswer();
        }
    }
    // Only completing a registration submits proofs, so a refused proof makes no sense as the
    // outcome of another action.
    if (record.outcome == SharingOperationOutcome::proofRefused &&
        record.action != SharingOperationAction::deviceComplete) {
        invalidAnswer();
    }
    return record;
}

SharingOperationResponse SharingOperationResponse::decodeJson(const JsonValueReader& value) {
    sharingKeys(value, {"sharingContract", "operation"});
    auto object = value.object();
    auto sharingContract = text(object, "sharingContract");
    SharingOperationResponse record{std::move(sharingContract),
                                    SharingOperationRecord::decodeJson(object.required("operation"))};
    contract(record.sharingContract);
    return record;
}

// Defined here and not beside request() because returning a SharingResponse by value needs the
// complete class, which SharingCommand.hpp only declares.
SharingResponse SharingCommand::decodeResponse(platform::ByteView data, std::chrono::nanoseconds requestSentAt) const {
    return std::visit(AnswerChecker{data, requestSentAt}, case_);
}

// Prints a fixed text and ignores the value, so an answer sent to a log does not reveal its
// contents.
std::ostream& operator<<(std::ostream& stream, const SharingResponse&) {
    return stream << SharingResponse::description();
}

// The envelope answer can also be streamed on its own, outside a SharingResponse, and hides its
// envelope and sender key in the same way.
std::ostream& operator<<(std::ostream& stream, const SharingEnvelopeResponse&) {
    return stream << SharingEnvelopeResponse::description();
}

std::ostream& operator<<(std::ostream& stream, const SharingAuthorizationResponse&) {
    return stream << SharingAuthorizationResponse::description();
}

} // namespace tessory::sharing
