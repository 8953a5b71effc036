#pragma once
// The values an explicit account-operation confirmation is made of: which
// binding operation is confirmed, the lifecycle states, the artefact's
// identifier (derived from its descriptor), where it is stored, what exactly
// is confirmed (identifiers and digests only, no secret and no account name),
// the recorded fact of the user's confirmation, the caller's statement of
// one, and the live input a proposal is computed from.
//
// Every decoder fails closed: an object holding a key it does not define is
// refused with "Unknown account-operation confirmation field rejected" before
// any field is read; the descriptor and the fact then refuse any later fault
// as a whole with their own fixed "... failed closed" text, the cause dropped
// (platform::JsonReadError of category dataCorrupted). Encoders write every
// field and leave out only an absent optional; they do not validate.
//
// Immutable values; any thread. No I/O, no clock.

#include "CollaborationBinding/workflow/ChatGPTAccountBindingWorkflowSupervisor.hpp"

#include "TessoryCodexIntegration/accounts/CodexAccountSessionSnapshot.hpp"
#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::binding {

using foundation::DomainID;
using foundation::IntegrityMetadata;

enum class ChatGPTAccountBindingOperation { manualOfficialAuthorization, adoptCurrentChatGPTLogin };

// Declaration order matters: every state after confirmed is terminal.
enum class ChatGPTAccountOperationConfirmationState { proposed, confirmed, consumed, expired, revoked };

enum class ChatGPTAccountOperationConfirmationErrorCase {
    corrupt,
    futureUnsupported,
    bindingMismatch,
    invalidProfile,
    invalidAdmission,
    confirmationRequired,
    expired,
    revoked,
    alreadyConsumed,
    invalidTransition,
    revisionConflict,
    conflictingDuplicate,
    recoveryRequired,
    unavailable,
    clockRollback,
};

} // namespace tessory::binding

namespace tessory::platform {

template <>
struct RawValueTable<binding::ChatGPTAccountBindingOperation> {
    using Operation = binding::ChatGPTAccountBindingOperation;
    static constexpr std::array<std::pair<Operation, std::string_view>, 2> entries{{
        {Operation::manualOfficialAuthorization, "manual_official_authorization"},
        {Operation::adoptCurrentChatGPTLogin, "adopt_current_chatgpt_login"},
    }};
};

template <>
struct RawValueTable<binding::ChatGPTAccountOperationConfirmationState> {
    using State = binding::ChatGPTAccountOperationConfirmationState;
    static constexpr std::array<std::pair<State, std::string_view>, 5> entries{{
        {State::proposed, "proposed"},
        {State::confirmed, "confirmed"},
        {State::consumed, "consumed"},
        {State::expired, "expired"},
        {State::revoked, "revoked"},
    }};
};

template <>
struct RawValueTable<binding::ChatGPTAccountOperationConfirmationErrorCase> {
    using Case = binding::ChatGPTAccountOperationConfirmationErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 15> entries{{
        {Case::corrupt, "corrupt"},
        {Case::futureUnsupported, "futureUnsupported"},
        {Case::bindingMismatch, "bindingMismatch"},
        {Case::invalidProfile, "invalidProfile"},
        {Case::invalidAdmission, "invalidAdmission"},
        {Case::confirmationRequired, "confirmationRequired"},
        {Case::expired, "expired"},
        {Case::revoked, "revoked"},
        {Case::alreadyConsumed, "alreadyConsumed"},
        {Case::invalidTransition, "invalidTransition"},
        {Case::revisionConflict, "revisionConflict"},
        {Case::conflictingDuplicate, "conflictingDuplicate"},
        {Case::recoveryRequired, "recoveryRequired"},
        {Case::unavailable, "unavailable"},
        {Case::clockRollback, "clockRollback"},
    }};
};

} // namespace tessory::platform

namespace tessory::binding {

// Cases without payload or text; what() is the case's name.
class ChatGPTAccountOperationConfirmationError
    : public platform::CaseError<ChatGPTAccountOperationConfirmationErrorCase> {
public:
    using CaseError::CaseError;
};

namespace ConfirmationDescription {
inline constexpr std::string_view unknownField = "Unknown account-operation confirmation field rejected";
inline constexpr std::string_view descriptorFailedClosed = "Account-operation confirmation descriptor failed closed";
inline constexpr std::string_view factFailedClosed = "Explicit account-operation confirmation failed closed";
inline constexpr std::string_view artifactFailedClosed = "Durable account-operation confirmation failed closed";
} // namespace ConfirmationDescription

// "account-confirmation-" and 48 lower-case hexadecimal digits; nothing trimmed.
class ChatGPTAccountOperationConfirmationArtifactID {
public:
    static constexpr std::string_view prefix = "account-confirmation-";

    // Throws ChatGPTAccountOperationConfirmationError::corrupt.
    static ChatGPTAccountOperationConfirmationArtifactID validating(std::string_view text);
    static std::optional<ChatGPTAccountOperationConfirmationArtifactID> fromRawValue(std::string_view text);

    const std::string& rawValue() const noexcept { return rawValue_; }
    friend bool operator==(const ChatGPTAccountOperationConfirmationArtifactID&,
                           const ChatGPTAccountOperationConfirmationArtifactID&) = default;

private:
    explicit ChatGPTAccountOperationConfirmationArtifactID(std::string rawValue) : rawValue_(std::move(rawValue)) {}
    std::string rawValue_;
};

struct ChatGPTAccountOperationConfirmationStoreBinding {
    DomainID<foundation::StorageRootReferenceDomain> rootReferenceID;
    DomainID<foundation::RecordDomain> recordID;

    // Never shows the identifiers.
    std::string description() const {
        return "ChatGPTAccountOperationConfirmationStoreBinding(root: opaque, record: opaque)";
    }
    friend bool operator==(const ChatGPTAccountOperationConfirmationStoreBinding&,
                           const ChatGPTAccountOperationConfirmationStoreBinding&) = default;
};

struct ChatGPTAccountOperationConfirmationDescriptor {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    ChatGPTAccountBindingOperation operation;
    DomainID<foundation::ExecutionSeatDomain> seatID;
    DomainID<foundation::StorageRootReferenceDomain> rootReferenceID;
    IntegrityMetadata admissionBinding;
    IntegrityMetadata workflowBinding;
    std::optional<IntegrityMetadata> sourceObservationBinding;
    ChatGPTAccountOperationConfirmationStoreBinding storeBinding;
    bool destinationAccountReadRequired = true;

    friend bool operator==(const ChatGPTAccountOperationConfirmationDescriptor&,
                           const ChatGPTAccountOperationConfirmationDescriptor&) = default;
};

struct ChatGPTExplicitAccountOperationConfirmationFact {
    static constexpr std::int64_t currentSchemaVersion = 1;
    // Seconds.
    static constexpr double maximumLifetime = 300;

    std::int64_t schemaVersion = currentSchemaVersion;
    ChatGPTAccountOperationConfirmationArtifactID artifactID;
    std::uint64_t confirmationRevision = 2;
    FoundationDate confirmedAt;
    FoundationDate validUntil;
    bool explicitlyConfirmed = true;
    bool willExecute = false;

    friend bool operator==(const ChatGPTExplicitAccountOperationConfirmationFact&,
                           const ChatGPTExplicitAccountOperationConfirmationFact&) = default;
};

// The caller's statement that the user confirmed an artefact; never stored.
struct ChatGPTAccountOperationConfirmationAuthority {
    ChatGPTAccountOperationConfirmationArtifactID artifactID;
    FoundationDate confirmedAt;
    FoundationDate validUntil;

    friend bool operator==(const ChatGPTAccountOperationConfirmationAuthority&,
                           const ChatGPTAccountOperationConfirmationAuthority&) = default;
};

// Assembled by the process from its own current state; never read from
// storage and checked by the reducer, not here.
struct ChatGPTAccountOperationConfirmationTrustedInput {
    ChatGPTAccountSeatHostProfile profile;
    ChatGPTAccountBindingPlan admissionPlan;
    ChatGPTAccountBindingWorkflowPlan workflowPlan;
    std::optional<codexintegration::CodexAccountSessionSnapshot> currentHostSnapshot;
    ChatGPTAccountOperationConfirmationStoreBinding storeBinding;
};

// Refuses an object that holds a key outside `allowed` with the data-corrupted
// error "Unknown account-operation confirmation field rejected" at the
// object's own path; a value that is not an object fails with the reader's
// own error. Looks at the top level only.
void rejectUnknownAccountConfirmationKeys(const platform::JsonValueReader& reader,
                                          std::initializer_list<std::string_view> allowed);

// The data-corrupted error of a refusal as a whole, at `key` of the object.
[[noreturn]] void failClosedAtKey(const platform::JsonValueReader& object, std::string_view key,
                                  std::string_view description);

} // namespace tessory::binding

namespace tessory::foundation {

template <>
struct JsonCoding<binding::ChatGPTAccountBindingOperation> {
    static nlohmann::json encode(binding::ChatGPTAccountBindingOperation value) { return encodeRawEnum(value); }
    static binding::ChatGPTAccountBindingOperation decode(JsonValueReader reader) {
        return decodeRawEnum<binding::ChatGPTAccountBindingOperation>(reader);
    }
};

template <>
struct JsonCoding<binding::ChatGPTAccountOperationConfirmationState> {
    static nlohmann::json encode(binding::ChatGPTAccountOperationConfirmationState value) { return encodeRawEnum(value); }
    static binding::ChatGPTAccountOperationConfirmationState decode(JsonValueReader reader) {
        return decodeRawEnum<binding::ChatGPTAccountOperationConfirmationState>(reader);
    }
};

template <>
struct JsonCoding<binding::ChatGPTAccountOperationConfirmationArtifactID> {
    static nlohmann::json encode(const binding::ChatGPTAccountOperationConfirmationArtifactID& id) {
        return id.rawValue();
    }
    // corrupt passes unchanged.
    static binding::ChatGPTAccountOperationConfirmationArtifactID decode(JsonValueReader reader) {
        return binding::ChatGPTAccountOperationConfirmationArtifactID::validating(reader.stringRef());
    }
};

template <>
struct JsonCoding<binding::ChatGPTAccountOperationConfirmationStoreBinding> {
    static nlohmann::json encode(const binding::ChatGPTAccountOperationConfirmationStoreBinding& binding);
    static binding::ChatGPTAccountOperationConfirmationStoreBinding decode(JsonValueReader reader);
};

template <>
struct JsonCoding<binding::ChatGPTAccountOperationConfirmationDescriptor> {
    static nlohmann::json encode(const binding::ChatGPTAccountOperationConfirmationDescriptor& descriptor);
    static binding::ChatGPTAccountOperationConfirmationDescriptor decode(JsonValueReader reader);
};

template <>
struct JsonCoding<binding::ChatGPTExplicitAccountOperationConfirmationFact> {
    static nlohmann::json encode(const binding::ChatGPTExplicitAccountOperationConfirmationFact& fact);
    static binding::ChatGPTExplicitAccountOperationConfirmationFact decode(JsonValueReader reader);
};

} // namespace tessory::foundation
