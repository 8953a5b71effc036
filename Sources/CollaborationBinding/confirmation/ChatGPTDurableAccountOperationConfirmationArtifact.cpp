/*
 * Decides whether an artefact is well formed and turns it to and from JSON. validate() first
 * applies the rules common to all states, including an identifier recomputed by expectedID(), then
 * the revision, times and optional fields that fit the state. decode() builds a candidate from
 * JSON and passes it through the same validate(), whereas encode() writes what it is given without
 * checking. A change to the permitted transitions therefore has to be made in validate() as well
 * as in the code that builds the artefacts.
 */
#include "CollaborationBinding/confirmation/ChatGPTDurableAccountOperationConfirmationArtifact.hpp"

#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

namespace tessory::binding {
namespace {

using Error = ChatGPTAccountOperationConfirmationError;
using State = ChatGPTAccountOperationConfirmationState;

// Does not say which rule broke. The condition is evaluated before the call, so an optional must
// be tested earlier in the same && chain than it is read.
void requireArtifact(bool condition) {
    if (!condition) throw Error(Error::Case::corrupt);
}

} // namespace

ChatGPTAccountOperationConfirmationArtifactID ChatGPTDurableAccountOperationConfirmationArtifact::expectedID(
    const ChatGPTAccountOperationConfirmationDescriptor& descriptor) {
    // State, revision and times take no part, so the identifier stays the same through the whole
    // life of an artefact.
    const auto digest = foundation::FoundationIntegrity::payloadDigest(descriptor);
    return ChatGPTAccountOperationConfirmationArtifactID::validating(
        std::string(ChatGPTAccountOperationConfirmationArtifactID::prefix) + digest.digest().substr(0, 48));
}

void ChatGPTDurableAccountOperationConfirmationArtifact::validate(
    const ChatGPTDurableAccountOperationConfirmationArtifact& artifact) {
    requireArtifact(artifact.revision != 0);
    requireArtifact(artifact.proposedAt <= artifact.updatedAt);
    requireArtifact(artifact.proposedAt < artifact.proposalValidUntil);
    requireArtifact(artifact.proposalValidUntil - artifact.proposedAt <=
                    foundation::FoundationSeconds(ChatGPTExplicitAccountOperationConfirmationFact::maximumLifetime));
    // Recomputing the identifier catches a descriptor changed after the artefact was proposed, or
    // an identifier taken from another one.
    requireArtifact(expectedID(artifact.descriptor) == artifact.artifactID);
    const auto& confirmation = artifact.confirmation;
    if (confirmation && confirmation->artifactID != artifact.artifactID) throw Error(Error::Case::bindingMismatch);
    // Every case returns, so the throw after the switch is reached only by a state value outside
    // the five listed.
    switch (artifact.state) {
    case State::proposed:
        requireArtifact(artifact.revision == 1 && artifact.updatedAt == artifact.proposedAt && !confirmation &&
                        !artifact.consumedAt && !artifact.revokedAt);
        return;
    case State::confirmed:
        // A confirmed row's last update is the confirmation itself, and the confirmation may end
        // with the proposal but not after it.
        requireArtifact(artifact.revision == 2 && confirmation && confirmation->confirmationRevision == 2 &&
                        artifact.updatedAt == confirmation->confirmedAt &&
                        confirmation->confirmedAt >= artifact.proposedAt &&
                        confirmation->confirmedAt <= artifact.proposalValidUntil &&
                        confirmation->validUntil <= artifact.proposalValidUntil && !artifact.consumedAt &&
                        !artifact.revokedAt);
        return;
    case State::consumed:
        // With a confirmation valid until 350, a consumedAt of 349 passes and 350 does not; from
        // 350 on the row can only be expired.
        requireArtifact(artifact.revision == 3 && confirmation && artifact.consumedAt &&
                        *artifact.consumedAt == artifact.updatedAt && *artifact.consumedAt >= confirmation->confirmedAt &&
                        *artifact.consumedAt < confirmation->validUntil &&
                        *artifact.consumedAt < artifact.proposalValidUntil && !artifact.revokedAt);
        return;
    case State::expired:
        // No separate expiry time is kept: updatedAt holds it and may lie well after validUntil,
        // whenever the expiry was applied.
        requireArtifact(artifact.revision == 3 && confirmation && artifact.updatedAt >= confirmation->validUntil &&
                        !artifact.consumedAt && !artifact.revokedAt);
        return;
    case State::revoked:
        requireArtifact(!artifact.consumedAt && artifact.revokedAt && *artifact.revokedAt == artifact.updatedAt);
        // Presence of the confirmation shows which state was revoked: without it the step was from
        // 1 to 2, with it from 2 to 3. Only the second form is bound by the confirmation's window.
        if (!confirmation) {
            requireArtifact(artifact.revision == 2);
        } else {
            requireArtifact(artifact.revision == 3 && artifact.updatedAt >= confirmation->confirmedAt &&
                            artifact.updatedAt < confirmation->validUntil);
        }
        return;
    }
    throw Error(Error::Case::corrupt);
}

} // namespace tessory::binding

namespace tessory::foundation {

using binding::ChatGPTDurableAccountOperationConfirmationArtifact;
using ArtifactError = binding::ChatGPTAccountOperationConfirmationError;

nlohmann::json JsonCoding<ChatGPTDurableAccountOperationConfirmationArtifact>::encode(
    const ChatGPTDurableAccountOperationConfirmationArtifact& artifact) {
    // A key added here must join the list in decode(), which refuses keys it does not know. The
    // fixed fields are written as held, while decode() takes just 1, false and true for
    // schemaVersion, willExecute and liveAdapterDeferred.
    nlohmann::json object{
        {"schemaVersion", artifact.schemaVersion},
        {"artifactID", encodeJson(artifact.artifactID)},
        {"descriptor", encodeJson(artifact.descriptor)},
        {"state", encodeJson(artifact.state)},
        {"revision", artifact.revision},
        {"proposedAt", encodeJson(artifact.proposedAt)},
        {"proposalValidUntil", encodeJson(artifact.proposalValidUntil)},
        {"updatedAt", encodeJson(artifact.updatedAt)},
        {"willExecute", artifact.willExecute},
        {"liveAdapterDeferred", artifact.liveAdapterDeferred},
    };
    encodeOptionalMember(object, "confirmation", artifact.confirmation);
    encodeOptionalMember(object, "consumedAt", artifact.consumedAt);
    encodeOptionalMember(object, "revokedAt", artifact.revokedAt);
    return object;
}

ChatGPTDurableAccountOperationConfirmationArtifact
JsonCoding<ChatGPTDurableAccountOperationConfirmationArtifact>::decode(JsonValueReader reader) {
    binding::rejectUnknownAccountConfirmationKeys(
        reader, {"schemaVersion", "artifactID", "descriptor", "state", "revision", "proposedAt", "proposalValidUntil",
                 "updatedAt", "confirmation", "consumedAt", "revokedAt", "willExecute", "liveAdapterDeferred"});
    auto object = reader.object();
    const auto corrupt = [] { return ArtifactError(ArtifactError::Case::corrupt); };
    // The three fixed-value tests stand before the try block, as the catch below would replace
    // their corrupt error with its own.
    if (object.required("schemaVersion").readInt64() != ChatGPTDurableAccountOperationConfirmationArtifact::currentSchemaVersion)
        throw corrupt();
    if (object.required("willExecute").readBool()) throw corrupt();
    if (!object.required("liveAdapterDeferred").readBool()) throw corrupt();
    try {
        ChatGPTDurableAccountOperationConfirmationArtifact artifact{
            ChatGPTDurableAccountOperationConfirmationArtifact::currentSchemaVersion,
            decodeMember<binding::ChatGPTAccountOperationConfirmationArtifactID>(object, "artifactID"),
            decodeMember<binding::ChatGPTAccountOperationConfirmationDescriptor>(object, "descriptor"),
            decodeMember<binding::ChatGPTAccountOperationConfirmationState>(object, "state"),
            object.required("revision").readUInt64(),
            decodeMember<FoundationDate>(object, "proposedAt"),
            decodeMember<FoundationDate>(object, "proposalValidUntil"),
            decodeMember<FoundationDate>(object, "updatedAt"),
            decodeOptionalMember<binding::ChatGPTExplicitAccountOperationConfirmationFact>(object, "confirmation"),
            decodeOptionalMember<FoundationDate>(object, "consumedAt"),
            decodeOptionalMember<FoundationDate>(object, "revokedAt"),
            false,
            true,
        };
        ChatGPTDurableAccountOperationConfirmationArtifact::validate(artifact);
        return artifact;
    } catch (const std::exception&) {
        // Covers a missing or malformed member as well as a failed validate(). The call has to end
        // by throwing, since no return follows it.
        binding::failClosedAtKey(reader, "schemaVersion", binding::ConfirmationDescription::artifactFailedClosed);
    }
}

} // namespace tessory::foundation
