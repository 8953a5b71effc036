#pragma once
// The values of the account-binding ceremony: what one attempt is bound to
// (the descriptor), its durable journal with the journal's states, the
// projection every ceremony operation answers with, the exchange with the
// seat's host, and the ceremony's error.
//
// The records fail closed: a journal or descriptor that is not exactly right
// is not read at all, and none can say that credential material was
// persisted, that automatic quota rotation is on or that anything will run.
// Decoders refuse an unknown key first ("Unknown account-binding ceremony
// field rejected" at the object's path), then the journal's three flags
// ("Executable account ceremony journal rejected" at "willExecute"), and every
// later fault as a whole ("Account-binding ceremony descriptor failed closed"
// at "schemaVersion", "Account-binding ceremony journal failed closed" at
// "state"); each a platform::JsonReadError of category dataCorrupted.
//
// Immutable values; any thread.

#include "CollaborationBinding/confirmation/ChatGPTAccountOperationConfirmationRecords.hpp"

namespace tessory::binding {

enum class ChatGPTAccountBindingCeremonyState {
    prepared,
    awaitingDestinationAccountRead,
    verified,
    deferred,
    cancelled,
    failed,
    desktopDelegationUnsupported,
    expired,
};

enum class ChatGPTAccountBindingCeremonyProjectionState {
    unavailable,
    recoveryRequired,
    awaitingDestinationAccountRead,
    verified,
    deferred,
    cancelled,
    failed,
    desktopDelegationUnsupported,
    expired,
};

enum class ChatGPTAccountBindingCeremonyErrorCase {
    corrupt,
    futureUnsupported,
    bindingMismatch,
    invalidTransition,
    revisionConflict,
    conflictingDuplicate,
    expired,
    clockRollback,
    recoveryRequired,
    unavailable,
};

} // namespace tessory::binding

namespace tessory::platform {

template <>
struct RawValueTable<binding::ChatGPTAccountBindingCeremonyState> {
    using State = binding::ChatGPTAccountBindingCeremonyState;
    static constexpr std::array<std::pair<State, std::string_view>, 8> entries{{
        {State::prepared, "prepared"},
        {State::awaitingDestinationAccountRead, "awaiting_destination_account_read"},
        {State::verified, "verified"},
        {State::deferred, "deferred"},
        {State::cancelled, "cancelled"},
        {State::failed, "failed"},
        {State::desktopDelegationUnsupported, "desktop_delegation_unsupported"},
        {State::expired, "expired"},
    }};
};

template <>
struct RawValueTable<binding::ChatGPTAccountBindingCeremonyProjectionState> {
    using State = binding::ChatGPTAccountBindingCeremonyProjectionState;
    static constexpr std::array<std::pair<State, std::string_view>, 9> entries{{
        {State::unavailable, "unavailable"},
        {State::recoveryRequired, "recovery_required"},
        {State::awaitingDestinationAccountRead, "awaiting_destination_account_read"},
        {State::verified, "verified"},
        {State::deferred, "deferred"},
        {State::cancelled, "cancelled"},
        {State::failed, "failed"},
        {State::desktopDelegationUnsupported, "desktop_delegation_unsupported"},
        {State::expired, "expired"},
    }};
};

template <>
struct RawValueTable<binding::ChatGPTAccountBindingCeremonyErrorCase> {
    using Case = binding::ChatGPTAccountBindingCeremonyErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 10> entries{{
        {Case::corrupt, "corrupt"},
        {Case::futureUnsupported, "futureUnsupported"},
        {Case::bindingMismatch, "bindingMismatch"},
        {Case::invalidTransition, "invalidTransition"},
        {Case::revisionConflict, "revisionConflict"},
        {Case::conflictingDuplicate, "conflictingDuplicate"},
        {Case::expired, "expired"},
        {Case::clockRollback, "clockRollback"},
        {Case::recoveryRequired, "recoveryRequired"},
        {Case::unavailable, "unavailable"},
    }};
};

} // namespace tessory::platform

namespace tessory::binding {

class ChatGPTAccountBindingCeremonyError : public platform::CaseError<ChatGPTAccountBindingCeremonyErrorCase> {
public:
    using CaseError::CaseError;
};

namespace CeremonyDescription {
inline constexpr std::string_view unknownField = "Unknown account-binding ceremony field rejected";
inline constexpr std::string_view descriptorFailedClosed = "Account-binding ceremony descriptor failed closed";
inline constexpr std::string_view executableJournal = "Executable account ceremony journal rejected";
inline constexpr std::string_view journalFailedClosed = "Account-binding ceremony journal failed closed";
} // namespace CeremonyDescription

// Checks nothing when built; decoding enforces schema version 1, an open
// window (preparedAt before validUntil) and a required destination read.
struct ChatGPTAccountBindingCeremonyDescriptor {
    std::int64_t schemaVersion;
    ChatGPTAccountBindingOperation operation;
    DomainID<foundation::ExecutionSeatDomain> seatID;
    DomainID<foundation::StorageRootReferenceDomain> rootReferenceID;
    ChatGPTAccountOperationConfirmationArtifactID confirmationArtifactID;
    IntegrityMetadata confirmationBinding;
    IntegrityMetadata attemptBinding;
    FoundationDate preparedAt;
    FoundationDate validUntil;
    bool destinationAccountReadRequired;

    friend bool operator==(const ChatGPTAccountBindingCeremonyDescriptor&,
                           const ChatGPTAccountBindingCeremonyDescriptor&) = default;
};

class ChatGPTAccountBindingCeremonyJournal {
public:
    // The validity rules. Throws ChatGPTAccountBindingCeremonyError:
    // futureUnsupported / corrupt for the schema version, corrupt for an
    // updatedAt outside the descriptor's window, invalidTransition for fields
    // that do not fit the state.
    ChatGPTAccountBindingCeremonyJournal(std::int64_t schemaVersion, ChatGPTAccountBindingCeremonyDescriptor descriptor,
                                         ChatGPTAccountBindingCeremonyState state, std::uint64_t revision,
                                         FoundationDate updatedAt, std::optional<IntegrityMetadata> hostObservationBinding,
                                         std::optional<IntegrityMetadata> destinationObservationBinding,
                                         std::optional<FoundationDate> endedAt);

    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    const ChatGPTAccountBindingCeremonyDescriptor& descriptor() const noexcept { return descriptor_; }
    ChatGPTAccountBindingCeremonyState state() const noexcept { return state_; }
    std::uint64_t revision() const noexcept { return revision_; }
    FoundationDate updatedAt() const noexcept { return updatedAt_; }
    const std::optional<IntegrityMetadata>& hostObservationBinding() const noexcept { return hostObservationBinding_; }
    const std::optional<IntegrityMetadata>& destinationObservationBinding() const noexcept {
        return destinationObservationBinding_;
    }
    const std::optional<FoundationDate>& endedAt() const noexcept { return endedAt_; }
    bool credentialMaterialPersisted() const noexcept { return false; }
    bool automaticQuotaRotationEnabled() const noexcept { return false; }
    bool willExecute() const noexcept { return false; }

    friend bool operator==(const ChatGPTAccountBindingCeremonyJournal&, const ChatGPTAccountBindingCeremonyJournal&) = default;

private:
    std::int64_t schemaVersion_;
    ChatGPTAccountBindingCeremonyDescriptor descriptor_;
    ChatGPTAccountBindingCeremonyState state_;
    std::uint64_t revision_;
    FoundationDate updatedAt_;
    std::optional<IntegrityMetadata> hostObservationBinding_;
    std::optional<IntegrityMetadata> destinationObservationBinding_;
    std::optional<FoundationDate> endedAt_;
};

// Made from a state and an operation only; every flag follows from the state.
struct ChatGPTAccountBindingCeremonyProjection {
    ChatGPTAccountBindingCeremonyProjectionState state;
    ChatGPTAccountBindingOperation operation;
    bool explicitConfirmationConsumed = true;
    bool hostCompletionObserved;
    bool destinationAccountReadVerified;
    bool persistentBindingReady;
    bool recoveryRequired;
    bool credentialMaterialPersisted = false;
    bool automaticQuotaRotationEnabled = false;
    bool willExecute = false;
    bool liveAdapterDeferred = true;

    ChatGPTAccountBindingCeremonyProjection(ChatGPTAccountBindingCeremonyProjectionState state,
                                            ChatGPTAccountBindingOperation operation);

    friend bool operator==(const ChatGPTAccountBindingCeremonyProjection&,
                           const ChatGPTAccountBindingCeremonyProjection&) = default;
    // The eleven keys in field order, state and operation first.
    nlohmann::ordered_json toJson() const;
};

struct ChatGPTAccountBindingCeremonyHostRequest {
    ChatGPTAccountBindingOperation operation;
    IntegrityMetadata attemptBinding;
    storage::ChatGPTAccountSeatHostInvocation invocation;
    std::string appServerMethod;
    std::string loginType;
    FoundationDate preparedAt;
    FoundationDate validUntil;
};

enum class ChatGPTAccountBindingCeremonyHostAction { start, resume };

struct ChatGPTAccountBindingCeremonyHostResult {
    // indeterminate stands for every answer the runtime cannot journal.
    enum class Kind { completed, cancelled, failed, deferred, indeterminate };
    Kind kind;
    // With completed, cancelled and failed.
    std::optional<IntegrityMetadata> observationBinding{};

    static ChatGPTAccountBindingCeremonyHostResult deferred() { return {Kind::deferred}; }
    static ChatGPTAccountBindingCeremonyHostResult indeterminate() { return {Kind::indeterminate}; }
    static ChatGPTAccountBindingCeremonyHostResult withBinding(Kind kind, IntegrityMetadata binding) {
        return {kind, std::move(binding)};
    }
    friend bool operator==(const ChatGPTAccountBindingCeremonyHostResult&,
                           const ChatGPTAccountBindingCeremonyHostResult&) = default;
};

class ChatGPTAccountBindingCeremonyHostClient {
public:
    virtual ~ChatGPTAccountBindingCeremonyHostClient() = default;
    // Blocks as long as it needs; every outcome is a result.
    virtual ChatGPTAccountBindingCeremonyHostResult observe(const ChatGPTAccountBindingCeremonyHostRequest& request,
                                                            ChatGPTAccountBindingCeremonyHostAction action) = 0;
};

// Answers deferred at once, whatever it is asked: no host carries out the login.
class ChatGPTUnavailableAccountBindingCeremonyHostClient final : public ChatGPTAccountBindingCeremonyHostClient {
public:
    ChatGPTAccountBindingCeremonyHostResult observe(const ChatGPTAccountBindingCeremonyHostRequest&,
                                                    ChatGPTAccountBindingCeremonyHostAction) override {
        return ChatGPTAccountBindingCeremonyHostResult::deferred();
    }
};

// Refuses, at the object's own path, the first key (in the reader's order)
// outside `allowed`; a value that is not an object fails with the reader's error.
void rejectUnknownAccountCeremonyKeys(const platform::JsonValueReader& reader,
                                      std::initializer_list<std::string_view> allowed);

} // namespace tessory::binding

namespace tessory::foundation {

template <>
struct JsonCoding<binding::ChatGPTAccountBindingCeremonyDescriptor> {
    static nlohmann::json encode(const binding::ChatGPTAccountBindingCeremonyDescriptor& descriptor);
    static binding::ChatGPTAccountBindingCeremonyDescriptor decode(JsonValueReader reader);
};

template <>
struct JsonCoding<binding::ChatGPTAccountBindingCeremonyJournal> {
    static nlohmann::json encode(const binding::ChatGPTAccountBindingCeremonyJournal& journal);
    static binding::ChatGPTAccountBindingCeremonyJournal decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::binding::ChatGPTAccountBindingCeremonyDescriptor> {
    std::size_t operator()(const tessory::binding::ChatGPTAccountBindingCeremonyDescriptor& descriptor) const {
        return std::hash<std::string>{}(tessory::foundation::canonicalText(tessory::foundation::encodeJson(descriptor)));
    }
};
template <>
struct std::hash<tessory::binding::ChatGPTAccountBindingCeremonyJournal> {
    std::size_t operator()(const tessory::binding::ChatGPTAccountBindingCeremonyJournal& journal) const {
        return std::hash<std::string>{}(tessory::foundation::canonicalText(tessory::foundation::encodeJson(journal)));
    }
};
