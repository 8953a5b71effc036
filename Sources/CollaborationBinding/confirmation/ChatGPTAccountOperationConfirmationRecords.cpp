/*
 * Turns the values of an account-operation confirmation into JSON and back, and holds the
 * identifier check and the two refusal helpers that decoding rests on. Each object decoder first
 * compares the keys present with its own list, then reads the members, and the descriptor and the
 * fact go on to check that their members agree with each other. The store binding is decoded on
 * its own or as a member of the descriptor, and in the second case its errors are replaced by the
 * descriptor's. Nothing here compares a time with the present, so a fact whose validity has passed
 * still decodes.
 */
#include "CollaborationBinding/confirmation/ChatGPTAccountOperationConfirmationRecords.hpp"

#include <algorithm>

namespace tessory::binding {
namespace {

using Error = ChatGPTAccountOperationConfirmationError;

// Plain range comparisons give false for a negative char, a value for which std::isxdigit is
// undefined. Upper case is refused, so an identifier has one spelling and can be compared as a
// string.
bool isLowerHexDigit(char character) noexcept {
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f');
}

} // namespace

// The throwing form of fromRawValue, for callers that cannot go on without an identifier.
ChatGPTAccountOperationConfirmationArtifactID ChatGPTAccountOperationConfirmationArtifactID::validating(std::string_view text) {
    auto id = fromRawValue(text);
    if (!id) throw Error(Error::Case::corrupt);
    return std::move(*id);
}

std::optional<ChatGPTAccountOperationConfirmationArtifactID>
ChatGPTAccountOperationConfirmationArtifactID::fromRawValue(std::string_view text) {
    // Has to come before the substr below, which throws std::out_of_range when the text is shorter
    // than the prefix.
    if (!text.starts_with(prefix)) return std::nullopt;
    const auto rest = text.substr(prefix.size());
    // Bytes, so a multi-byte scalar never passes as one digit.
    if (rest.size() != 48 || !std::all_of(rest.begin(), rest.end(), isLowerHexDigit)) return std::nullopt;
    // Keeps the whole text with its prefix: 21 + 48 = 69 characters.
    return ChatGPTAccountOperationConfirmationArtifactID(std::string(text));
}

// Looks only for surplus keys. A missing key passes here and fails later, when the decoder reads
// that member.
void rejectUnknownAccountConfirmationKeys(const platform::JsonValueReader& reader,
                                          std::initializer_list<std::string_view> allowed) {
    const auto object = reader.object();
    bool unknown = false;
    object.forEachMember([&](const std::string& key, const platform::JsonValueReader&) {
        // Sets a flag instead of throwing from inside the callback; the error is raised once the
        // walk is over.
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) unknown = true;
    });
    // The error carries the path of the object and a fixed text, so the unexpected key is not
    // echoed.
    if (unknown) {
        throw platform::JsonReadError(platform::JsonReadErrorCategory::dataCorrupted, reader.path(),
                                      ConfirmationDescription::unknownField);
    }
}

void failClosedAtKey(const platform::JsonValueReader& object, std::string_view key, std::string_view description) {
    // Works on its own copy of the path, which is then moved into the error.
    auto path = object.path();
    platform::appendPathKey(path, key, true);
    throw platform::JsonReadError(platform::JsonReadErrorCategory::dataCorrupted, std::move(path), description);
}

} // namespace tessory::binding

namespace tessory::foundation {

using binding::ChatGPTAccountBindingOperation;
using binding::ChatGPTAccountOperationConfirmationArtifactID;
using binding::ChatGPTAccountOperationConfirmationDescriptor;
using binding::ChatGPTAccountOperationConfirmationError;
using binding::ChatGPTAccountOperationConfirmationStoreBinding;
using binding::ChatGPTExplicitAccountOperationConfirmationFact;
namespace Description = binding::ConfirmationDescription;

nlohmann::json JsonCoding<ChatGPTAccountOperationConfirmationStoreBinding>::encode(
    const ChatGPTAccountOperationConfirmationStoreBinding& binding) {
    return nlohmann::json{{"rootReferenceID", encodeJson(binding.rootReferenceID)},
                          {"recordID", encodeJson(binding.recordID)}};
}

// Has no catch of its own: when called directly, a missing or malformed member surfaces with the
// error of the read that failed.
ChatGPTAccountOperationConfirmationStoreBinding
JsonCoding<ChatGPTAccountOperationConfirmationStoreBinding>::decode(JsonValueReader reader) {
    binding::rejectUnknownAccountConfirmationKeys(reader, {"rootReferenceID", "recordID"});
    auto object = reader.object();
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    auto record = decodeMember<DomainID<RecordDomain>>(object, "recordID");
    return {std::move(root), std::move(record)};
}

// A member added here must also join the key list in decode, or decode refuses what this wrote.
nlohmann::json JsonCoding<ChatGPTAccountOperationConfirmationDescriptor>::encode(
    const ChatGPTAccountOperationConfirmationDescriptor& descriptor) {
    nlohmann::json object{
        {"schemaVersion", descriptor.schemaVersion},
        {"operation", encodeJson(descriptor.operation)},
        {"seatID", encodeJson(descriptor.seatID)},
        {"rootReferenceID", encodeJson(descriptor.rootReferenceID)},
        {"admissionBinding", encodeJson(descriptor.admissionBinding)},
        {"workflowBinding", encodeJson(descriptor.workflowBinding)},
        {"storeBinding", encodeJson(descriptor.storeBinding)},
        {"destinationAccountReadRequired", descriptor.destinationAccountReadRequired},
    };
    encodeOptionalMember(object, "sourceObservationBinding", descriptor.sourceObservationBinding);
    return object;
}

ChatGPTAccountOperationConfirmationDescriptor
JsonCoding<ChatGPTAccountOperationConfirmationDescriptor>::decode(JsonValueReader reader) {
    // Stays outside the try, so an unknown key keeps its own message instead of the descriptor's
    // general one.
    binding::rejectUnknownAccountConfirmationKeys(
        reader, {"schemaVersion", "operation", "seatID", "rootReferenceID", "admissionBinding", "workflowBinding",
                 "sourceObservationBinding", "storeBinding", "destinationAccountReadRequired"});
    auto object = reader.object();
    try {
        const auto schemaVersion = object.required("schemaVersion").readInt64();
        const auto operation = decodeMember<ChatGPTAccountBindingOperation>(object, "operation");
        auto seatID = decodeMember<DomainID<ExecutionSeatDomain>>(object, "seatID");
        auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
        auto admissionBinding = decodeMember<IntegrityMetadata>(object, "admissionBinding");
        auto workflowBinding = decodeMember<IntegrityMetadata>(object, "workflowBinding");
        auto sourceObservationBinding = decodeOptionalMember<IntegrityMetadata>(object, "sourceObservationBinding");
        auto storeBinding = decodeMember<ChatGPTAccountOperationConfirmationStoreBinding>(object, "storeBinding");
        const bool destinationAccountReadRequired = object.required("destinationAccountReadRequired").readBool();
        const bool adoption = operation == ChatGPTAccountBindingOperation::adoptCurrentChatGPTLogin;
        // The root is held twice, here and in the store binding, and both must agree. The source
        // observation must be present exactly when a current login is adopted:
        // adopt_current_chatgpt_login without one gives true != false and is refused, and
        // manual_official_authorization with one gives false != true and is refused too.
        if (schemaVersion != ChatGPTAccountOperationConfirmationDescriptor::currentSchemaVersion ||
            rootReferenceID != storeBinding.rootReferenceID || !destinationAccountReadRequired ||
            adoption != sourceObservationBinding.has_value()) {
            // Does not leave this function: the catch below turns it into the same refusal as a
            // failed read.
            throw ChatGPTAccountOperationConfirmationError(ChatGPTAccountOperationConfirmationError::Case::corrupt);
        }
        // Filled by position, so the order must follow the member declarations of the struct.
        return {schemaVersion,
                operation,
                std::move(seatID),
                std::move(rootReferenceID),
                std::move(admissionBinding),
                std::move(workflowBinding),
                std::move(sourceObservationBinding),
                std::move(storeBinding),
                destinationAccountReadRequired};
    } catch (const std::exception&) {
        // Names schemaVersion whichever member failed. The call never returns, so no return is
        // needed after it.
        binding::failClosedAtKey(reader, "schemaVersion", Description::descriptorFailedClosed);
    }
}

// A fact with willExecute set is written as it stands, but decode will not take it back.
nlohmann::json JsonCoding<ChatGPTExplicitAccountOperationConfirmationFact>::encode(
    const ChatGPTExplicitAccountOperationConfirmationFact& fact) {
    return nlohmann::json{
        {"schemaVersion", fact.schemaVersion},
        {"artifactID", encodeJson(fact.artifactID)},
        {"confirmationRevision", fact.confirmationRevision},
        {"confirmedAt", encodeJson(fact.confirmedAt)},
        {"validUntil", encodeJson(fact.validUntil)},
        {"explicitlyConfirmed", fact.explicitlyConfirmed},
        {"willExecute", fact.willExecute},
    };
}

ChatGPTExplicitAccountOperationConfirmationFact
JsonCoding<ChatGPTExplicitAccountOperationConfirmationFact>::decode(JsonValueReader reader) {
    binding::rejectUnknownAccountConfirmationKeys(reader, {"schemaVersion", "artifactID", "confirmationRevision",
                                                           "confirmedAt", "validUntil", "explicitlyConfirmed",
                                                           "willExecute"});
    auto object = reader.object();
    // Read ahead of the try, so a true value leaves as corrupt, and a missing or non-boolean one
    // with the reader's own error, not with the fact's general text.
    if (object.required("willExecute").readBool()) {
        throw ChatGPTAccountOperationConfirmationError(ChatGPTAccountOperationConfirmationError::Case::corrupt);
    }
    try {
        const auto schemaVersion = object.required("schemaVersion").readInt64();
        auto artifactID = decodeMember<ChatGPTAccountOperationConfirmationArtifactID>(object, "artifactID");
        const auto confirmationRevision = object.required("confirmationRevision").readUInt64();
        const auto confirmedAt = decodeMember<FoundationDate>(object, "confirmedAt");
        const auto validUntil = decodeMember<FoundationDate>(object, "validUntil");
        const bool explicitlyConfirmed = object.required("explicitlyConfirmed").readBool();
        // The window must be longer than zero and at most 300 seconds, the upper bound included.
        // With confirmedAt at 1000, validUntil 1300 passes, while 1000 and 1301 are refused.
        const bool sound = schemaVersion == ChatGPTExplicitAccountOperationConfirmationFact::currentSchemaVersion &&
            confirmationRevision == 2 && explicitlyConfirmed && confirmedAt < validUntil &&
            validUntil - confirmedAt <= FoundationSeconds(ChatGPTExplicitAccountOperationConfirmationFact::maximumLifetime);
        if (!sound) {
            throw ChatGPTAccountOperationConfirmationError(ChatGPTAccountOperationConfirmationError::Case::corrupt);
        }
        // The checks above leave only true for explicitlyConfirmed and false for willExecute, so
        // both are given as literals.
        return {schemaVersion, std::move(artifactID), confirmationRevision, confirmedAt, validUntil, true, false};
    } catch (const std::exception&) {
        binding::failClosedAtKey(reader, "schemaVersion", Description::factFailedClosed);
    }
}

} // namespace tessory::foundation
