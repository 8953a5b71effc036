#include "CollaborationBinding/ceremony/ChatGPTAccountBindingCeremonyRecords.hpp"

#include <algorithm>

namespace tessory::binding {
namespace {

using CeremonyError = ChatGPTAccountBindingCeremonyError;
using CeremonyState = ChatGPTAccountBindingCeremonyState;
using ProjectionState = ChatGPTAccountBindingCeremonyProjectionState;

void requireJournal(bool condition, CeremonyError::Case errorCase) {
    if (!condition) throw CeremonyError(errorCase);
}

} // namespace

ChatGPTAccountBindingCeremonyJournal::ChatGPTAccountBindingCeremonyJournal(
    std::int64_t schemaVersion, ChatGPTAccountBindingCeremonyDescriptor descriptor, CeremonyState state,
    std::uint64_t revision, FoundationDate updatedAt, std::optional<IntegrityMetadata> hostObservationBinding,
    std::optional<IntegrityMetadata> destinationObservationBinding, std::optional<FoundationDate> endedAt)
    : schemaVersion_(schemaVersion), descriptor_(std::move(descriptor)), state_(state), revision_(revision),
      updatedAt_(updatedAt), hostObservationBinding_(std::move(hostObservationBinding)),
      destinationObservationBinding_(std::move(destinationObservationBinding)), endedAt_(endedAt) {
    requireJournal(schemaVersion_ <= 1, CeremonyError::Case::futureUnsupported);
    requireJournal(schemaVersion_ == 1, CeremonyError::Case::corrupt);
    requireJournal(descriptor_.preparedAt <= updatedAt_ && updatedAt_ <= descriptor_.validUntil,
                   CeremonyError::Case::corrupt);
    const bool host = hostObservationBinding_.has_value();
    const bool destination = destinationObservationBinding_.has_value();
    const bool endedNow = endedAt_ && *endedAt_ == updatedAt_;
    bool fits = false;
    switch (state_) {
    case CeremonyState::prepared:
        fits = revision_ == 1 && updatedAt_ == descriptor_.preparedAt && !host && !destination && !endedAt_;
        break;
    case CeremonyState::awaitingDestinationAccountRead: fits = revision_ == 2 && host && !destination && !endedAt_; break;
    case CeremonyState::verified: fits = revision_ == 3 && host && destination && endedNow; break;
    case CeremonyState::deferred:
    case CeremonyState::expired: fits = revision_ == 2 && !destination && endedNow && !host; break;
    case CeremonyState::cancelled:
    case CeremonyState::failed: fits = revision_ == 2 && !destination && endedNow; break;
    case CeremonyState::desktopDelegationUnsupported:
        fits = revision_ == 2 && !destination && endedNow && !host &&
            descriptor_.operation == ChatGPTAccountBindingOperation::adoptCurrentChatGPTLogin;
        break;
    }
    requireJournal(fits, CeremonyError::Case::invalidTransition);
}

ChatGPTAccountBindingCeremonyProjection::ChatGPTAccountBindingCeremonyProjection(ProjectionState state,
                                                                                 ChatGPTAccountBindingOperation operation)
    : state(state), operation(operation),
      hostCompletionObserved(state == ProjectionState::awaitingDestinationAccountRead || state == ProjectionState::verified),
      destinationAccountReadVerified(state == ProjectionState::verified),
      persistentBindingReady(state == ProjectionState::verified),
      recoveryRequired(state == ProjectionState::recoveryRequired) {}

nlohmann::ordered_json ChatGPTAccountBindingCeremonyProjection::toJson() const {
    return nlohmann::ordered_json{
        {"state", std::string(platform::toRaw(state))},
        {"operation", std::string(platform::toRaw(operation))},
        {"explicitConfirmationConsumed", explicitConfirmationConsumed},
        {"hostCompletionObserved", hostCompletionObserved},
        {"destinationAccountReadVerified", destinationAccountReadVerified},
        {"persistentBindingReady", persistentBindingReady},
        {"recoveryRequired", recoveryRequired},
        {"credentialMaterialPersisted", credentialMaterialPersisted},
        {"automaticQuotaRotationEnabled", automaticQuotaRotationEnabled},
        {"willExecute", willExecute},
        {"liveAdapterDeferred", liveAdapterDeferred},
    };
}

void rejectUnknownAccountCeremonyKeys(const platform::JsonValueReader& reader,
                                      std::initializer_list<std::string_view> allowed) {
    const auto object = reader.object();
    bool unknown = false;
    object.forEachMember([&](const std::string& key, const platform::JsonValueReader&) {
        if (!unknown && std::find(allowed.begin(), allowed.end(), key) == allowed.end()) unknown = true;
    });
    if (unknown) {
        throw platform::JsonReadError(platform::JsonReadErrorCategory::dataCorrupted, reader.path(),
                                      CeremonyDescription::unknownField);
    }
}

} // namespace tessory::binding

namespace tessory::foundation {

using binding::ChatGPTAccountBindingCeremonyDescriptor;
using binding::ChatGPTAccountBindingCeremonyJournal;
namespace CeremonyText = binding::CeremonyDescription;

nlohmann::json
JsonCoding<ChatGPTAccountBindingCeremonyDescriptor>::encode(const ChatGPTAccountBindingCeremonyDescriptor& descriptor) {
    return nlohmann::json{
        {"schemaVersion", descriptor.schemaVersion},
        {"operation", encodeJson(descriptor.operation)},
        {"seatID", encodeJson(descriptor.seatID)},
        {"rootReferenceID", encodeJson(descriptor.rootReferenceID)},
        {"confirmationArtifactID", encodeJson(descriptor.confirmationArtifactID)},
        {"confirmationBinding", encodeJson(descriptor.confirmationBinding)},
        {"attemptBinding", encodeJson(descriptor.attemptBinding)},
        {"preparedAt", encodeJson(descriptor.preparedAt)},
        {"validUntil", encodeJson(descriptor.validUntil)},
        {"destinationAccountReadRequired", descriptor.destinationAccountReadRequired},
    };
}

ChatGPTAccountBindingCeremonyDescriptor JsonCoding<ChatGPTAccountBindingCeremonyDescriptor>::decode(JsonValueReader reader) {
    binding::rejectUnknownAccountCeremonyKeys(
        reader, {"schemaVersion", "operation", "seatID", "rootReferenceID", "confirmationArtifactID",
                 "confirmationBinding", "attemptBinding", "preparedAt", "validUntil", "destinationAccountReadRequired"});
    auto object = reader.object();
    try {
        ChatGPTAccountBindingCeremonyDescriptor descriptor{
            object.required("schemaVersion").readInt64(),
            decodeMember<binding::ChatGPTAccountBindingOperation>(object, "operation"),
            decodeMember<DomainID<ExecutionSeatDomain>>(object, "seatID"),
            decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID"),
            decodeMember<binding::ChatGPTAccountOperationConfirmationArtifactID>(object, "confirmationArtifactID"),
            decodeMember<IntegrityMetadata>(object, "confirmationBinding"),
            decodeMember<IntegrityMetadata>(object, "attemptBinding"),
            decodeMember<FoundationDate>(object, "preparedAt"),
            decodeMember<FoundationDate>(object, "validUntil"),
            object.required("destinationAccountReadRequired").readBool(),
        };
        if (descriptor.schemaVersion == 1 && descriptor.preparedAt < descriptor.validUntil &&
            descriptor.destinationAccountReadRequired) {
            return descriptor;
        }
        throw binding::ChatGPTAccountBindingCeremonyError(descriptor.schemaVersion > 1
                                                              ? binding::ChatGPTAccountBindingCeremonyError::Case::futureUnsupported
                                                              : binding::ChatGPTAccountBindingCeremonyError::Case::corrupt);
    } catch (const std::exception&) {
        binding::failClosedAtKey(reader, "schemaVersion", CeremonyText::descriptorFailedClosed);
    }
}

nlohmann::json JsonCoding<ChatGPTAccountBindingCeremonyJournal>::encode(const ChatGPTAccountBindingCeremonyJournal& journal) {
    nlohmann::json object{
        {"schemaVersion", journal.schemaVersion()},
        {"descriptor", encodeJson(journal.descriptor())},
        {"state", std::string(platform::toRaw(journal.state()))},
        {"revision", journal.revision()},
        {"updatedAt", encodeJson(journal.updatedAt())},
        {"credentialMaterialPersisted", journal.credentialMaterialPersisted()},
        {"automaticQuotaRotationEnabled", journal.automaticQuotaRotationEnabled()},
        {"willExecute", journal.willExecute()},
    };
    encodeOptionalMember(object, "hostObservationBinding", journal.hostObservationBinding());
    encodeOptionalMember(object, "destinationObservationBinding", journal.destinationObservationBinding());
    encodeOptionalMember(object, "endedAt", journal.endedAt());
    return object;
}

ChatGPTAccountBindingCeremonyJournal JsonCoding<ChatGPTAccountBindingCeremonyJournal>::decode(JsonValueReader reader) {
    binding::rejectUnknownAccountCeremonyKeys(
        reader, {"schemaVersion", "descriptor", "state", "revision", "updatedAt", "hostObservationBinding",
                 "destinationObservationBinding", "endedAt", "credentialMaterialPersisted",
                 "automaticQuotaRotationEnabled", "willExecute"});
    auto object = reader.object();
    const bool credentialMaterialPersisted = object.required("credentialMaterialPersisted").readBool();
    const bool automaticQuotaRotationEnabled = object.required("automaticQuotaRotationEnabled").readBool();
    const bool willExecute = object.required("willExecute").readBool();
    if (credentialMaterialPersisted || automaticQuotaRotationEnabled || willExecute) {
        binding::failClosedAtKey(reader, "willExecute", CeremonyText::executableJournal);
    }
    try {
        const auto schemaVersion = object.required("schemaVersion").readInt64();
        auto descriptor = decodeMember<ChatGPTAccountBindingCeremonyDescriptor>(object, "descriptor");
        const auto stateReader = object.required("state");
        const auto state = platform::fromRaw<binding::ChatGPTAccountBindingCeremonyState>(stateReader.stringRef());
        if (!state) stateReader.fail(JsonReadErrorCategory::invalidValue);
        const auto revision = object.required("revision").readUInt64();
        const auto updatedAt = decodeMember<FoundationDate>(object, "updatedAt");
        auto host = decodeOptionalMember<IntegrityMetadata>(object, "hostObservationBinding");
        auto destination = decodeOptionalMember<IntegrityMetadata>(object, "destinationObservationBinding");
        const auto endedAt = decodeOptionalMember<FoundationDate>(object, "endedAt");
        return ChatGPTAccountBindingCeremonyJournal(schemaVersion, std::move(descriptor), *state, revision, updatedAt,
                                                    std::move(host), std::move(destination), endedAt);
    } catch (const std::exception&) {
        binding::failClosedAtKey(reader, "state", CeremonyText::journalFailedClosed);
    }
}

} // namespace tessory::foundation
