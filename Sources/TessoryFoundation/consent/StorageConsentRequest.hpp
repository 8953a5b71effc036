/*
 * Declares the types that carry a consent question and its answer, their stored spellings and
 * their JSON codings. A request contains the full root reference, while a receipt keeps only the
 * IDs of the request and the root, which tie it back to its request. The RawValueTable
 * specialisations supply the texts used in JSON, in the keys and in the ordering of scopes, so a
 * spelling is part of the stored format. Decoding builds each value through a constructor, so the
 * checks made there run on loaded data too.
 */
#pragma once
// The vocabulary of consent to operations on a storage root: the root
// reference, the purposes and permission scopes, the request put to the user
// and the receipt that records the decision. Requests and receipts validate
// themselves when built and when decoded, and derive their own idempotency
// keys; decoding refuses a stored key that does not match. Immutable values.

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationComponent.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/FoundationVersions.hpp"
#include "TessoryFoundation/records/IdempotencyKey.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <exception>
#include <optional>
#include <ostream>
#include <vector>

namespace tessory::foundation {

// Reasons for refusing a reference, a request, a receipt or a ledger step. In the ledger,
// unknownRequest also covers a receipt that names a held request but another root.
enum class StorageBootstrapErrorCase {
    invalidOwnership,
    nonMinimalScope,
    invalidTime,
    invalidConsentTransition,
    conflictingRequest,
    conflictingReceipt,
    unknownRequest,
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::StorageBootstrapErrorCase> {
    // The size is written by hand. An entry too many fails to compile, but one too few leaves a
    // default pair with an empty text at the end, so change the number together with the enum.
    static constexpr std::array<std::pair<foundation::StorageBootstrapErrorCase, std::string_view>, 7> entries{{
        {foundation::StorageBootstrapErrorCase::invalidOwnership, "invalidOwnership"},
        {foundation::StorageBootstrapErrorCase::nonMinimalScope, "nonMinimalScope"},
        {foundation::StorageBootstrapErrorCase::invalidTime, "invalidTime"},
        {foundation::StorageBootstrapErrorCase::invalidConsentTransition, "invalidConsentTransition"},
        {foundation::StorageBootstrapErrorCase::conflictingRequest, "conflictingRequest"},
        {foundation::StorageBootstrapErrorCase::conflictingReceipt, "conflictingReceipt"},
        {foundation::StorageBootstrapErrorCase::unknownRequest, "unknownRequest"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// Inherits the constructors of CaseError, so a throw site passes just a case, as in
// Error(Error::Case::invalidTime).
class StorageBootstrapError : public platform::CaseError<StorageBootstrapErrorCase> {
public:
    using Case = StorageBootstrapErrorCase;
    using CaseError::CaseError;
};

// Only projectScoped goes with a project ID; the other two must come without one.
enum class StorageRootOwnership { appManaged, userSelected, projectScoped };
// Each purpose fixes its scopes through minimumScopes, so a new purpose needs a case there as well
// as an entry in its RawValueTable.
enum class StorageConsentPurpose {
    configureRoot,
    readHealth,
    writeRecords,
    migrateRecords,
    recoverBackup,
    resetStorage,
    changeOwnership,
};
// The declaration order has no effect on how scopes are sorted; their raw values decide that.
enum class StoragePermissionScope {
    healthRead,
    recordRead,
    recordWrite,
    migrationWrite,
    recoveryWrite,
    destructiveReset,
    ownershipChange,
};
// granted and denied are decisions, of which the ledger records at most one for a request; revoked
// and expired end a grant. requested stands for a request without receipts and is refused as the
// state of a receipt.
enum class StorageConsentState { requested, granted, denied, revoked, expired };

} // namespace tessory::foundation

namespace tessory::platform {

// These texts appear in the JSON of a root reference but not in the request key.
template <>
struct RawValueTable<foundation::StorageRootOwnership> {
    static constexpr std::array<std::pair<foundation::StorageRootOwnership, std::string_view>, 3> entries{{
        {foundation::StorageRootOwnership::appManaged, "app_managed"},
        {foundation::StorageRootOwnership::userSelected, "user_selected"},
        {foundation::StorageRootOwnership::projectScoped, "project_scoped"},
    }};
};

// The request key contains the purpose text, so renaming an entry breaks both the reading of
// stored purposes and the match with stored keys.
template <>
struct RawValueTable<foundation::StorageConsentPurpose> {
    static constexpr std::array<std::pair<foundation::StorageConsentPurpose, std::string_view>, 7> entries{{
        {foundation::StorageConsentPurpose::configureRoot, "configure_root"},
        {foundation::StorageConsentPurpose::readHealth, "read_health"},
        {foundation::StorageConsentPurpose::writeRecords, "write_records"},
        {foundation::StorageConsentPurpose::migrateRecords, "migrate_records"},
        {foundation::StorageConsentPurpose::recoverBackup, "recover_backup"},
        {foundation::StorageConsentPurpose::resetStorage, "reset_storage"},
        {foundation::StorageConsentPurpose::changeOwnership, "change_ownership"},
    }};
};

// The spelling also sets the sort order. If migration_write became write_migration, it would sort
// after record_read, and the list in minimumScopes for migrateRecords would no longer equal the
// sorted scopes.
template <>
struct RawValueTable<foundation::StoragePermissionScope> {
    static constexpr std::array<std::pair<foundation::StoragePermissionScope, std::string_view>, 7> entries{{
        {foundation::StoragePermissionScope::healthRead, "health_read"},
        {foundation::StoragePermissionScope::recordRead, "record_read"},
        {foundation::StoragePermissionScope::recordWrite, "record_write"},
        {foundation::StoragePermissionScope::migrationWrite, "migration_write"},
        {foundation::StoragePermissionScope::recoveryWrite, "recovery_write"},
        {foundation::StoragePermissionScope::destructiveReset, "destructive_reset"},
        {foundation::StoragePermissionScope::ownershipChange, "ownership_change"},
    }};
};

// The state text is the last part of a receipt's key, which keeps a granted and a revoked receipt
// of one request apart.
template <>
struct RawValueTable<foundation::StorageConsentState> {
    static constexpr std::array<std::pair<foundation::StorageConsentState, std::string_view>, 5> entries{{
        {foundation::StorageConsentState::requested, "requested"},
        {foundation::StorageConsentState::granted, "granted"},
        {foundation::StorageConsentState::denied, "denied"},
        {foundation::StorageConsentState::revoked, "revoked"},
        {foundation::StorageConsentState::expired, "expired"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

namespace StorageConsentPolicy {
// The minimum scopes of a purpose, sorted by raw value.
std::vector<StoragePermissionScope> minimumScopes(StorageConsentPurpose purpose);
} // namespace StorageConsentPolicy

// Names a storage root by ID and carries no path. Equality also takes in ownership and project,
// whereas the ledger matches a receipt to its root by the ID alone.
class StorageRootReference {
public:
    // Throws StorageBootstrapError::invalidOwnership unless projectID is
    // present exactly for projectScoped.
    StorageRootReference(DomainID<StorageRootReferenceDomain> id, StorageRootOwnership ownership,
                         std::optional<DomainID<ProjectDomain>> projectID);

    const DomainID<StorageRootReferenceDomain>& id() const noexcept { return id_; }
    StorageRootOwnership ownership() const noexcept { return ownership_; }
    const std::optional<DomainID<ProjectDomain>>& projectID() const noexcept { return projectID_; }

    friend bool operator==(const StorageRootReference&, const StorageRootReference&) = default;

private:
    // The one part of the reference that enters the request and receipt keys.
    DomainID<StorageRootReferenceDomain> id_;
    StorageRootOwnership ownership_;
    std::optional<DomainID<ProjectDomain>> projectID_;
};

// One question about one root and one purpose. Equality covers all fields, times included, which
// is how the ledger tells a repeated request from a conflicting one.
class StorageConsentRequest {
public:
    // Throws StorageBootstrapError (nonMinimalScope, invalidTime) or the key's
    // FoundationValidationError.
    StorageConsentRequest(DomainID<ConsentRequestDomain> requestID, StorageRootReference rootReference,
                          StorageConsentPurpose purpose, std::vector<StoragePermissionScope> scopes,
                          FoundationComponent owner, FoundationDate issuedAt, std::optional<FoundationDate> expiresAt,
                          FoundationSchemaVersion schemaVersion = FoundationVersions::schema);

    const DomainID<ConsentRequestDomain>& requestID() const noexcept { return requestID_; }
    const StorageRootReference& rootReference() const noexcept { return rootReference_; }
    StorageConsentPurpose purpose() const noexcept { return purpose_; }
    // Sorted by raw value, free of duplicates and equal to the minimum scopes of the purpose.
    const std::vector<StoragePermissionScope>& scopes() const noexcept { return scopes_; }
    FoundationComponent owner() const noexcept { return owner_; }
    const FoundationSchemaVersion& schemaVersion() const noexcept { return schemaVersion_; }
    FoundationDate issuedAt() const noexcept { return issuedAt_; }
    const std::optional<FoundationDate>& expiresAt() const noexcept { return expiresAt_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }

    friend bool operator==(const StorageConsentRequest&, const StorageConsentRequest&) = default;

private:
    DomainID<ConsentRequestDomain> requestID_;
    StorageRootReference rootReference_;
    StorageConsentPurpose purpose_;
    std::vector<StoragePermissionScope> scopes_;
    FoundationComponent owner_;
    // Its major and minor numbers are in the key, so the same request under another version has
    // another key.
    FoundationSchemaVersion schemaVersion_;
    FoundationDate issuedAt_;
    // nullopt means that the request does not run out: a grant then holds until it is revoked, and
    // an expired receipt is refused.
    std::optional<FoundationDate> expiresAt_;
    // Must stay the last member, because its initialiser reads fields above it; moved up, it would
    // read members not yet constructed.
    IdempotencyKey idempotencyKey_;
};

// The recorded outcome for one request. It copies the IDs and holds no link to the request object,
// so it can be stored and decoded on its own.
class StorageConsentReceipt {
public:
    // Throws StorageBootstrapError::invalidConsentTransition for the state
    // requested, a decision before the request's issue, or an expiry before
    // the request's expiry.
    StorageConsentReceipt(DomainID<ReceiptDomain> receiptID, const StorageConsentRequest& request,
                          StorageConsentState state, FoundationDate decidedAt);

    const DomainID<ReceiptDomain>& receiptID() const noexcept { return receiptID_; }
    const DomainID<ConsentRequestDomain>& requestID() const noexcept { return requestID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    StorageConsentState state() const noexcept { return state_; }
    FoundationDate decidedAt() const noexcept { return decidedAt_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }

    friend bool operator==(const StorageConsentReceipt&, const StorageConsentReceipt&) = default;

private:
    // Decoding has no request to pass, so it needs the private constructor below.
    friend struct JsonCoding<StorageConsentReceipt>;
    // Checks the state but not the dates, for which the request is needed. The public constructor
    // adds those checks, and the ledger makes them again when it records the receipt.
    StorageConsentReceipt(DomainID<ReceiptDomain> receiptID, DomainID<ConsentRequestDomain> requestID,
                          DomainID<StorageRootReferenceDomain> rootReferenceID, StorageConsentState state,
                          FoundationDate decidedAt);

    DomainID<ReceiptDomain> receiptID_;
    DomainID<ConsentRequestDomain> requestID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    // Never requested, as both ways of building a receipt go through the constructor that refuses
    // it.
    StorageConsentState state_;
    // For an expired receipt this may be later than the request's expiresAt, but not earlier once
    // the ledger has recorded it.
    FoundationDate decidedAt_;
    // Derived from the request ID, the root ID and the state, so it has to be declared after them.
    IdempotencyKey idempotencyKey_;
};

template <>
struct JsonCoding<StorageRootReference> {
    static nlohmann::json encode(const StorageRootReference& reference);
    // Throws invalidOwnership when the presence of projectID does not fit the ownership.
    static StorageRootReference decode(JsonValueReader reader);
};

template <>
struct JsonCoding<StorageConsentRequest> {
    // Writes the key next to the fields it was derived from, so that decode can compare the two.
    static nlohmann::json encode(const StorageConsentRequest& request);
    // Also throws StorageBootstrapError::conflictingRequest for a stored key
    // that the other fields do not derive.
    static StorageConsentRequest decode(JsonValueReader reader);
};

template <>
struct JsonCoding<StorageConsentReceipt> {
    static nlohmann::json encode(const StorageConsentReceipt& receipt);
    // Also throws invalidConsentTransition (state requested) and
    // conflictingReceipt (a stored key the fields do not derive).
    static StorageConsentReceipt decode(JsonValueReader reader);
};

} // namespace tessory::foundation
