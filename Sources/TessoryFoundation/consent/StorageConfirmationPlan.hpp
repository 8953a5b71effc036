#pragma once
// An action on a storage root that the user must confirm explicitly before it
// runs (creating the root, migrating, recovering from backup, resetting,
// handing it to another owner). Built by the bootstrap planner from a granted
// consent; its idempotency key is derived from its fields. Immutable value.
// The reference's ownership and project are not kept, only the root's id.

#include "TessoryFoundation/consent/StorageConsentRequest.hpp"

#include <optional>

namespace tessory::foundation {

enum class StorageConfirmationAction { createRoot, migrate, recoverBackup, reset, changeOwnership };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::StorageConfirmationAction> {
    static constexpr std::array<std::pair<foundation::StorageConfirmationAction, std::string_view>, 5> entries{{
        {foundation::StorageConfirmationAction::createRoot, "create_root"},
        {foundation::StorageConfirmationAction::migrate, "migrate"},
        {foundation::StorageConfirmationAction::recoverBackup, "recover_backup"},
        {foundation::StorageConfirmationAction::reset, "reset"},
        {foundation::StorageConfirmationAction::changeOwnership, "change_ownership"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

class StorageConfirmationPlan {
public:
    // Throws StorageBootstrapError::invalidOwnership unless a target owner is
    // given exactly for createRoot and changeOwnership; throws the key's
    // FoundationValidationError. requiresExplicitConfirmation is true.
    StorageConfirmationPlan(StorageConfirmationAction action, const StorageRootReference& reference,
                            DomainID<ConsentRequestDomain> consentRequestID,
                            std::optional<StorageRootOwnership> targetOwnership);

    StorageConfirmationAction action() const noexcept { return action_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    const DomainID<ConsentRequestDomain>& consentRequestID() const noexcept { return consentRequestID_; }
    const std::optional<StorageRootOwnership>& targetOwnership() const noexcept { return targetOwnership_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }
    bool requiresExplicitConfirmation() const noexcept { return requiresExplicitConfirmation_; }

    friend bool operator==(const StorageConfirmationPlan&, const StorageConfirmationPlan&) = default;

private:
    friend struct JsonCoding<StorageConfirmationPlan>;
    StorageConfirmationPlan(StorageConfirmationAction action, DomainID<StorageRootReferenceDomain> rootReferenceID,
                            DomainID<ConsentRequestDomain> consentRequestID,
                            std::optional<StorageRootOwnership> targetOwnership, IdempotencyKey idempotencyKey,
                            bool requiresExplicitConfirmation)
        : action_(action), rootReferenceID_(std::move(rootReferenceID)), consentRequestID_(std::move(consentRequestID)),
          targetOwnership_(targetOwnership), idempotencyKey_(std::move(idempotencyKey)),
          requiresExplicitConfirmation_(requiresExplicitConfirmation) {}

    StorageConfirmationAction action_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    DomainID<ConsentRequestDomain> consentRequestID_;
    std::optional<StorageRootOwnership> targetOwnership_;
    IdempotencyKey idempotencyKey_;
    bool requiresExplicitConfirmation_;
};

template <>
struct JsonCoding<StorageConfirmationPlan> {
    static nlohmann::json encode(const StorageConfirmationPlan& plan);
    // Reads the six keys as stored, without re-deriving the key: a plan is
    // checked where it is used (the confirmations built from it).
    static StorageConfirmationPlan decode(JsonValueReader reader);
};

} // namespace tessory::foundation
