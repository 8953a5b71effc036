#pragma once
// The persisted form of one account-operation confirmation, as the durable
// store keeps it in a seat's record store: the descriptor it confirms, its
// lifecycle state, a revision counting the steps, and the time of each step.
//
// It fails closed: every producer (decoder, reducer, store, reconciler) runs
// validate() before handing an artefact on, and an artefact that breaks an
// invariant is refused, never repaired. The decoder refuses an unknown key,
// then a wrong fixed value (schemaVersion, willExecute, liveAdapterDeferred)
// with corrupt, and every later fault with the data-corrupted error "Durable
// account-operation confirmation failed closed" at "schemaVersion".
//
// Immutable value; any thread.

#include "CollaborationBinding/confirmation/ChatGPTAccountOperationConfirmationRecords.hpp"

namespace tessory::binding {

struct ChatGPTDurableAccountOperationConfirmationArtifact {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    ChatGPTAccountOperationConfirmationArtifactID artifactID;
    ChatGPTAccountOperationConfirmationDescriptor descriptor;
    ChatGPTAccountOperationConfirmationState state;
    std::uint64_t revision;
    FoundationDate proposedAt;
    FoundationDate proposalValidUntil;
    FoundationDate updatedAt;
    std::optional<ChatGPTExplicitAccountOperationConfirmationFact> confirmation;
    std::optional<FoundationDate> consumedAt;
    std::optional<FoundationDate> revokedAt;
    bool willExecute = false;
    bool liveAdapterDeferred = true;

    friend bool operator==(const ChatGPTDurableAccountOperationConfirmationArtifact&,
                           const ChatGPTDurableAccountOperationConfirmationArtifact&) = default;

    // The artefact validation. Throws ChatGPTAccountOperationConfirmationError:
    // corrupt for a broken invariant, bindingMismatch for a confirmation of
    // another artefact, and what forming the expected identifier throws.
    static void validate(const ChatGPTDurableAccountOperationConfirmationArtifact& artifact);

    // "account-confirmation-" and the first 48 digits of the descriptor's
    // payload digest. Digest and identifier errors pass unchanged.
    static ChatGPTAccountOperationConfirmationArtifactID
    expectedID(const ChatGPTAccountOperationConfirmationDescriptor& descriptor);
};

} // namespace tessory::binding

namespace tessory::foundation {

template <>
struct JsonCoding<binding::ChatGPTDurableAccountOperationConfirmationArtifact> {
    static nlohmann::json encode(const binding::ChatGPTDurableAccountOperationConfirmationArtifact& artifact);
    static binding::ChatGPTDurableAccountOperationConfirmationArtifact decode(JsonValueReader reader);
};

} // namespace tessory::foundation

namespace tessory::binding {

// A hash over every field, through the canonical bytes the digests use, so
// values equal field for field hash alike.
template <class T>
std::size_t canonicalRecordHash(const T& value) {
    return std::hash<std::string>{}(foundation::canonicalText(foundation::encodeJson(value)));
}

} // namespace tessory::binding

template <>
struct std::hash<tessory::binding::ChatGPTAccountOperationConfirmationArtifactID> {
    std::size_t operator()(const tessory::binding::ChatGPTAccountOperationConfirmationArtifactID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue());
    }
};
template <>
struct std::hash<tessory::binding::ChatGPTAccountOperationConfirmationStoreBinding> {
    std::size_t operator()(const tessory::binding::ChatGPTAccountOperationConfirmationStoreBinding& binding) const {
        return tessory::binding::canonicalRecordHash(binding);
    }
};
template <>
struct std::hash<tessory::binding::ChatGPTAccountOperationConfirmationDescriptor> {
    std::size_t operator()(const tessory::binding::ChatGPTAccountOperationConfirmationDescriptor& descriptor) const {
        return tessory::binding::canonicalRecordHash(descriptor);
    }
};
template <>
struct std::hash<tessory::binding::ChatGPTExplicitAccountOperationConfirmationFact> {
    std::size_t operator()(const tessory::binding::ChatGPTExplicitAccountOperationConfirmationFact& fact) const {
        return tessory::binding::canonicalRecordHash(fact);
    }
};
template <>
struct std::hash<tessory::binding::ChatGPTAccountOperationConfirmationAuthority> {
    std::size_t operator()(const tessory::binding::ChatGPTAccountOperationConfirmationAuthority& authority) const {
        return std::hash<std::string>{}(authority.artifactID.rawValue()) ^
            (std::hash<double>{}(tessory::foundation::millisecondsSince1970(authority.confirmedAt)) * 31u) ^
            (std::hash<double>{}(tessory::foundation::millisecondsSince1970(authority.validUntil)) * 961u);
    }
};
template <>
struct std::hash<tessory::binding::ChatGPTDurableAccountOperationConfirmationArtifact> {
    std::size_t operator()(const tessory::binding::ChatGPTDurableAccountOperationConfirmationArtifact& artifact) const {
        return tessory::binding::canonicalRecordHash(artifact);
    }
};
