/*
 * Turns a command value into an HTTP request. request() visits the stored variant with
 * RequestBuilder, whose overload for the held case applies the wire rules and then joins the path
 * and encodes the body through get or post. The rules refuse by throwing, so a request exists only
 * when none of them refused. The public ID, label and cursor rules are shared: SharingResponse.cpp
 * applies them again to decoded answers. Some inputs check themselves in their constructor, but
 * their fields stay public and changeable, so the builder checks them once more before use.
 */
#include "TessorySharing/commands/SharingCommand.hpp"

#include "TessorySharing/crypto/SharingCrypto.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/errors/SharingServiceError.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <ostream>

namespace tessory::sharing {
namespace {

[[noreturn]] void invalidCommand() { throw SharingError(SharingErrorCase::invalidData); }

// Plain range comparisons keep the result independent of the C locale. 'A' to 'F' fail, so an ID
// has one accepted spelling.
bool isLowerHex(char character) noexcept {
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f');
}

// The base64url alphabet without the padding character '=', so a padded cursor segment is refused.
bool isBase64UrlCharacter(char character) noexcept {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
        (character >= '0' && character <= '9') || character == '_' || character == '-';
}

// Direction marks (U+061C, U+200E, U+200F), line and paragraph separators (U+2028, U+2029),
// embeddings and overrides (U+202A to U+202E) and isolates (U+2066 to U+2069). Inside a label they
// could reorder or break the displayed text while staying invisible themselves.
bool isForbiddenInLabel(char32_t scalar) noexcept {
    return scalar == 0x061C || scalar == 0x200E || scalar == 0x200F || scalar == 0x2028 || scalar == 0x2029 ||
        (scalar >= 0x202A && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069);
}

// A check only: the request carries the counter as the text it was given, not as a parsed number.
void counterRule(std::string_view text, bool allowZero) { SharingWire::counter(text, allowZero); }

// Looks at the form alone: the text must decode under a size bound of 64 to 64 bytes, and the
// bytes must pass validateSignature. No message or key takes part.
void signatureRule(std::string_view text) { SharingCrypto::validateSignature(SharingWire::binary(text, 64, 64)); }

void sensitiveChecks(const SharingSensitiveInput& input) { input.validate(); }

// The members that Envelope and Authorize have in common. The grant ID is left out because it
// travels in the path.
nlohmann::json sensitiveBody(const SharingSensitiveInput& input) {
    return {{"operationID", input.operationID},
            {"expectedLifecycleRevision", input.expectedLifecycleRevision},
            {"expectedGrantEpoch", input.expectedGrantEpoch},
            {"envelopeHash", input.envelopeHash}};
}

constexpr std::string_view kRoot = "/v1/sharing";

// The query starts empty; the Grants overload fills it afterwards.
SharingHTTPRequest get(std::string path) { return {"GET", std::string(kRoot) + path, {}, std::nullopt, 16'384}; }

SharingHTTPRequest post(std::string path, const nlohmann::json& body, std::int64_t maximumBodyBytes = 16'384) {
    auto bytes = platform::canonicalJsonBytes(body);
    // Measured after encoding, so the limit applies to the exact bytes of the body, names and
    // punctuation included. With the default limit, 16'384 bytes pass and 16'385 are refused.
    if (static_cast<std::int64_t>(bytes.size()) > maximumBodyBytes) {
        throw SharingServiceError(SharingServiceErrorCase::bodyTooLarge);
    }
    return {"POST", std::string(kRoot) + path, {}, std::move(bytes), maximumBodyBytes};
}

// Needs one overload for each alternative of SharingCommand::Case, or std::visit does not compile;
// a new command also needs one in AnswerChecker. IDs are joined into paths without escaping, so
// their rule must run before the concatenation.
struct RequestBuilder {
    SharingHTTPRequest operator()(const SharingCommand::PeerDevices& command) const {
        // After this rule the ID holds only "qv_" and hexadecimal digits, so it cannot add a slash
        // or a query to the path.
        sharingPublicID(command.publicID);
        return get("/peers/" + command.publicID + "/devices");
    }
    SharingHTTPRequest operator()(const SharingCommand::Challenge& command) const {
        const auto& input = command.input;
        // The constructor ran this already, but the fields may have been assigned since.
        input.validate();
        return post("/device/challenges",
                    {{"operationID", input.operationID},
                     {"keyID", input.keyID},
                     {"signingPublicKey", input.signingPublicKey},
                     {"agreementPublicKey", input.agreementPublicKey},
                     {"expectedDirectoryRevision", input.expectedDirectoryRevision}});
    }
    SharingHTTPRequest operator()(const SharingCommand::Complete& command) const {
        const auto& input = command.input;
        SharingWire::uuid(input.operationID);
        SharingWire::uuid(input.challengeID);
        nlohmann::json body = {{"operationID", input.operationID}, {"challengeID", input.challengeID}};
        // The callback checks each proof value before adding it. Assigning a view to a JSON member
        // copies the characters, so body holds no view of the proof once the callback has
        // returned.
        input.proof.withValues(
            [&](std::string_view agreement, std::string_view signing, std::optional<std::string_view> previous) {
                (void)SharingWire::binary(agreement, 32, 32);
                signatureRule(signing);
                if (previous) signatureRule(*previous);
                body["agreementProof"] = agreement;
                body["signingProof"] = signing;
                // Without a previous proof the member is left out, not sent as null.
                if (previous) body["previousSigningProof"] = *previous;
                return 0;
            });
        return post("/device/complete", body);
    }
    SharingHTTPRequest operator()(const SharingCommand::RevokeDevice& command) const {
        SharingWire::uuid(command.deviceID);
        SharingWire::uuid(command.operationID);
        // Zero is refused here, while SharingChallengeInput accepts it for the same kind of
        // revision.
        counterRule(command.expectedDirectoryRevision, false);
        return post(
            "/devices/" + command.deviceID + "/revoke",
            {{"operationID", command.operationID}, {"expectedDirectoryRevision", command.expectedDirectoryRevision}});
    }
    SharingHTTPRequest operator()(const SharingCommand::Reserve& command) const {
        const auto& input = command.input;
        // Unlike the challenge and sensitive inputs, this one has no checking constructor, so this
        // call is what keeps unchecked fields out of the body.
        input.validate();
        nlohmann::json body = {{"operationID", input.operationID},
                               {"resourceID", input.resourceID},
                               {"recipientPublicID", input.recipientPublicID},
                               {"friendshipID", input.friendshipID},
                               {"friendshipGeneration", input.friendshipGeneration},
                               {"senderKeyID", input.senderKeyID},
                               {"senderKeyEpoch", input.senderKeyEpoch},
                               {"recipientDeviceID", input.recipientDeviceID},
                               {"recipientKeyID", input.recipientKeyID},
                               {"recipientKeyEpoch", input.recipientKeyEpoch},
                               {"durationSeconds", input.durationSeconds}};
        if (input.resourceLabel) body["resourceLabel"] = *input.resourceLabel;
        return post("/grants/reserve", body);
    }
    SharingHTTPRequest operator()(const SharingCommand::Publish& command) const {
        SharingWire::uuid(command.grantID);
        command.envelope.validate();
        // The grant is named twice, in the path and in the envelope's context. Without this
        // comparison an envelope made for one grant could be sent to the address of another.
        if (command.grantID != command.envelope.fields().context.fields().grantID) {
            throw SharingError(SharingErrorCase::invalidBinding);
        }
        SharingWire::uuid(command.operationID);
        counterRule(command.expectedLifecycleRevision, false);
        // The larger limit makes room for the embedded envelope, and it covers the whole body, not
        // the envelope alone.
        return post("/grants/" + command.grantID + "/publish",
                    {{"operationID", command.operationID},
                     {"expectedLifecycleRevision", command.expectedLifecycleRevision},
                     {"envelope", command.envelope.toJson()}},
                    65'536);
    }
    SharingHTTPRequest operator()(const SharingCommand::Grants& command) const {
        // The upper bound equals the longest page that SharingGrantsResponse::decodeJson accepts.
        if (command.limit < 1 || command.limit > 50) invalidCommand();
        if (command.cursor) sharingCursor(*command.cursor);
        auto request = get("/grants");
        request.query["direction"] = std::string(platform::toRaw(command.direction));
        request.query["limit"] = std::to_string(command.limit);
        if (command.cursor) request.query["cursor"] = *command.cursor;
        return request;
    }
    SharingHTTPRequest operator()(const SharingCommand::Grant& command) const {
        SharingWire::uuid(command.grantID);
        return get("/grants/" + command.grantID);
    }
    SharingHTTPRequest operator()(const SharingCommand::Decide& command) const {
        SharingWire::uuid(command.grantID);
        SharingWire::uuid(command.operationID);
        counterRule(command.expectedLifecycleRevision, false);
        // The decision's raw value is the last path segment, so editing its RawValueTable entry
        // changes the address: revoke gives a path ending in "/revoke".
        return post(
            "/grants/" + command.grantID + "/" + std::string(platform::toRaw(command.decision)),
            {{"operationID", command.operationID}, {"expectedLifecycleRevision", command.expectedLifecycleRevision}});
    }
    SharingHTTPRequest operator()(const SharingCommand::Envelope& command) const {
        sensitiveChecks(command.input);
        return post("/grants/" + command.input.grantID + "/envelope", sensitiveBody(command.input));
    }
    SharingHTTPRequest operator()(const SharingCommand::Authorize& command) const {
        sensitiveChecks(command.input);
        auto body = sensitiveBody(command.input);
        // Adding the action last does not change its place in the encoded body, because object
        // members are sorted by name.
        body["action"] = std::string(platform::toRaw(command.action));
        return post("/grants/" + command.input.grantID + "/authorize", body);
    }
    SharingHTTPRequest operator()(const SharingCommand::Operation& command) const {
        SharingWire::uuid(command.operationID);
        return get("/operations/" + command.operationID);
    }
    SharingHTTPRequest operator()(const SharingCommand::Device&) const { return get("/device"); }
    SharingHTTPRequest operator()(const SharingCommand::Devices&) const { return get("/devices"); }
};

} // namespace

void sharingPublicID(std::string_view text) {
    // 35 is the three-byte prefix plus 32 digits. "qv_" with 31 digits fails here; an upper-case
    // digit fails in the loop.
    if (text.size() != 35 || !text.starts_with("qv_")) invalidCommand();
    for (const char character : text.substr(3)) {
        if (!isLowerHex(character)) invalidCommand();
    }
}

void sharingResourceLabel(const std::optional<std::string>& text) {
    if (!text) return;
    SharingWire::label(text, 80);
    // Refuses instead of trimming. reservationChecks later compares the returned label with the
    // caller's text, and a silently trimmed label would no longer match it.
    if (platform::trimWhitespace(*text) != *text) invalidCommand();
    // Steps by whole code points, since a forbidden character spans several bytes: U+200E takes
    // three in UTF-8, so the offset moves from 0 to 3. Bytes that do not decode are refused too.
    for (std::size_t offset = 0; offset < text->size();) {
        const auto decoded = platform::decodeCodePoint(*text, offset);
        if (!decoded || isForbiddenInLabel(decoded->value)) invalidCommand();
        offset += decoded->length;
    }
}

void sharingCursor(std::string_view text) {
    if (text.empty() || text.size() > 1024) invalidCommand();
    // This finds the first dot; a second one fails in the loop, as '.' is outside the alphabet. So
    // "a.b" passes, while ".b", "a." and "a.b.c" are refused.
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) invalidCommand();
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (index != dot && !isBase64UrlCharacter(text[index])) invalidCommand();
    }
}

SharingChallengeInput::SharingChallengeInput(std::string operationID, std::string keyID, std::string signingPublicKey,
                                             std::string agreementPublicKey, std::string expectedDirectoryRevision)
    : operationID(std::move(operationID)), keyID(std::move(keyID)), signingPublicKey(std::move(signingPublicKey)),
      agreementPublicKey(std::move(agreementPublicKey)),
      expectedDirectoryRevision(std::move(expectedDirectoryRevision)) {
    // Throwing here means that no object is created from refused arguments.
    validate();
}

void SharingChallengeInput::validate() const {
    SharingWire::uuid(operationID);
    SharingWire::uuid(keyID);
    (void)SharingWire::publicKey(signingPublicKey);
    (void)SharingWire::publicKey(agreementPublicKey);
    // Each key has passed its own rule by now; this refuses one key used for both purposes.
    if (signingPublicKey == agreementPublicKey) throw SharingError(SharingErrorCase::invalidKey);
    counterRule(expectedDirectoryRevision, true);
}

SharingCompletionInput::SharingCompletionInput(std::string operationID, std::string challengeID,
                                               SharingDeviceProof proof)
    : operationID(std::move(operationID)), challengeID(std::move(challengeID)), proof(std::move(proof)) {
    // The parameters have the members' names and were moved from above, so "this->" is needed to
    // check the stored values.
    SharingWire::uuid(this->operationID);
    SharingWire::uuid(this->challengeID);
}

void SharingReservationInput::validate() const {
    // recipientPublicID is not in this list because it has a form of its own, checked below.
    for (const auto* text :
         {&operationID, &resourceID, &friendshipID, &senderKeyID, &recipientDeviceID, &recipientKeyID}) {
        SharingWire::uuid(*text);
    }
    for (const auto* text : {&friendshipGeneration, &senderKeyEpoch, &recipientKeyEpoch}) counterRule(*text, false);
    sharingPublicID(recipientPublicID);
    // One minute to seven days (7 * 86'400 = 604'800). The upper bound also keeps the conversion
    // to milliseconds in reservationChecks far from overflow.
    if (durationSeconds < 60 || durationSeconds > 604'800) invalidCommand();
    sharingResourceLabel(resourceLabel);
}

SharingSensitiveInput::SharingSensitiveInput(std::string grantID, std::string operationID,
                                             std::string expectedLifecycleRevision, std::string expectedGrantEpoch,
                                             std::string envelopeHash)
    : grantID(std::move(grantID)), operationID(std::move(operationID)),
      expectedLifecycleRevision(std::move(expectedLifecycleRevision)),
      expectedGrantEpoch(std::move(expectedGrantEpoch)), envelopeHash(std::move(envelopeHash)) {
    validate();
}

void SharingSensitiveInput::validate() const {
    SharingWire::uuid(grantID);
    SharingWire::uuid(operationID);
    counterRule(expectedLifecycleRevision, false);
    counterRule(expectedGrantEpoch, false);
    SharingWire::hash(envelopeHash);
}

SharingHTTPRequest SharingCommand::request() const { return std::visit(RequestBuilder{}, case_); }

// Ignores the command's value, so that logging a command does not write out its IDs, keys or
// proofs.
std::ostream& operator<<(std::ostream& stream, const SharingCommand&) {
    return stream << SharingCommand::description();
}

} // namespace tessory::sharing
