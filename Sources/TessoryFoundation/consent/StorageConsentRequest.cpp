/*
 * Builds and checks consent requests and receipts, derives their idempotency keys and converts
 * them to and from JSON. A request sorts its scopes, compares them with the policy's list for its
 * purpose, checks its times and then derives its key. A receipt is built either from its request,
 * with the dates checked, or from bare IDs when decoded. Decoding runs the constructors on the
 * stored fields and then compares the stored key with the derived one, so the key layout and the
 * raw values must stay stable for stored data to load.
 */
#include "TessoryFoundation/consent/StorageConsentRequest.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

using Error = StorageBootstrapError;

// Orders by raw text, not by enumerator position: migration_write sorts before record_read
// although recordRead is declared first.
bool scopeLess(StoragePermissionScope left, StoragePermissionScope right) {
    return platform::toRaw(left) < platform::toRaw(right);
}

// std::unique drops only neighbouring equals, so the sort has to come first. Given recordWrite,
// recordRead, recordWrite the result is recordRead, recordWrite.
std::vector<StoragePermissionScope> sortedUnique(std::vector<StoragePermissionScope> scopes) {
    std::sort(scopes.begin(), scopes.end(), scopeLess);
    scopes.erase(std::unique(scopes.begin(), scopes.end()), scopes.end());
    return scopes;
}

// Expects sorted scopes, so that the same set yields the same key whatever order the caller of the
// constructor used. Issue and expiry times and the root's ownership and project are not part of
// the key.
IdempotencyKey requestKey(const DomainID<ConsentRequestDomain>& requestID, const StorageRootReference& root,
                          StorageConsentPurpose purpose, FoundationComponent owner,
                          const FoundationSchemaVersion& schemaVersion,
                          const std::vector<StoragePermissionScope>& scopes) {
    std::string joinedScopes;
    // Scopes are joined by dots inside the colon-separated key, so writeRecords gives
    // record_read.record_write as the last part.
    for (const auto scope : scopes) {
        if (!joinedScopes.empty()) joinedScopes += '.';
        joinedScopes += platform::toRaw(scope);
    }
    return IdempotencyKey::validating("storage-consent:" + requestID.rawValue() + ':' + root.id().rawValue() + ':' +
                                      std::string(platform::toRaw(purpose)) + ':' +
                                      std::string(platform::toRaw(owner)) + ':' + std::to_string(schemaVersion.major) +
                                      ':' + std::to_string(schemaVersion.minor) + ':' + joinedScopes);
}

// Leaves out the receipt ID and the decision time, so two granted receipts for one request and
// root share a key, and the ledger takes the second as a duplicate or a conflict.
IdempotencyKey receiptKey(const DomainID<ConsentRequestDomain>& requestID,
                          const DomainID<StorageRootReferenceDomain>& rootReferenceID, StorageConsentState state) {
    return IdempotencyKey::validating("storage-consent-receipt:" + requestID.rawValue() + ':' +
                                      rootReferenceID.rawValue() + ':' + std::string(platform::toRaw(state)));
}

} // namespace

// Each list must be written in raw-value order, since the request constructor compares it element
// by element with its sorted scopes. A list out of order would make requests with that purpose
// fail with nonMinimalScope.
std::vector<StoragePermissionScope> StorageConsentPolicy::minimumScopes(StorageConsentPurpose purpose) {
    using Scope = StoragePermissionScope;
    switch (purpose) {
    case StorageConsentPurpose::configureRoot:
    case StorageConsentPurpose::changeOwnership: return {Scope::ownershipChange};
    case StorageConsentPurpose::readHealth: return {Scope::healthRead};
    case StorageConsentPurpose::writeRecords: return {Scope::recordRead, Scope::recordWrite};
    case StorageConsentPurpose::migrateRecords: return {Scope::migrationWrite, Scope::recordRead};
    case StorageConsentPurpose::recoverBackup: return {Scope::recordRead, Scope::recoveryWrite};
    case StorageConsentPurpose::resetStorage: return {Scope::destructiveReset};
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

StorageRootReference::StorageRootReference(DomainID<StorageRootReferenceDomain> id, StorageRootOwnership ownership,
                                           std::optional<DomainID<ProjectDomain>> projectID)
    : id_(std::move(id)), ownership_(ownership), projectID_(std::move(projectID)) {
    // Both sides are booleans, so this rejects a project ID on an appManaged or userSelected root
    // as well as a projectScoped root without one.
    if (projectID_.has_value() != (ownership_ == StorageRootOwnership::projectScoped)) {
        throw Error(Error::Case::invalidOwnership);
    }
}

// Members are initialised in the order of their declaration, so the lambda for the key, which is
// declared last, sees the other fields already filled. A throw inside it means that no request
// object comes into being.
StorageConsentRequest::StorageConsentRequest(DomainID<ConsentRequestDomain> requestID,
                                             StorageRootReference rootReference, StorageConsentPurpose purpose,
                                             std::vector<StoragePermissionScope> scopes, FoundationComponent owner,
                                             FoundationDate issuedAt, std::optional<FoundationDate> expiresAt,
                                             FoundationSchemaVersion schemaVersion)
    : requestID_(std::move(requestID)), rootReference_(std::move(rootReference)), purpose_(purpose),
      scopes_(sortedUnique(std::move(scopes))), owner_(owner), schemaVersion_(schemaVersion), issuedAt_(issuedAt),
      expiresAt_(expiresAt), idempotencyKey_([&] {
          // The comparison is exact, so extra scopes fail as well as missing ones: readHealth with
          // healthRead and recordRead throws. Doubled or reordered minimum scopes pass, because
          // they were normalised above.
          if (scopes_ != StorageConsentPolicy::minimumScopes(purpose_)) throw Error(Error::Case::nonMinimalScope);
          // An expiry equal to the issue time is refused; a missing one is accepted.
          if (expiresAt_ && !(issuedAt_ < *expiresAt_)) throw Error(Error::Case::invalidTime);
          return requestKey(requestID_, rootReference_, purpose_, owner_, schemaVersion_, scopes_);
      }()) {}

// Delegates first, so a requested state throws before the dates are looked at. The request is read
// for its two IDs and its times and is not kept.
StorageConsentReceipt::StorageConsentReceipt(DomainID<ReceiptDomain> receiptID, const StorageConsentRequest& request,
                                             StorageConsentState state, FoundationDate decidedAt)
    : StorageConsentReceipt(std::move(receiptID), request.requestID(), request.rootReference().id(), state, decidedAt) {
    // Without an expiry on the request no expired receipt can be built this way. With expiry 100,
    // a decision at 100 passes and one at 99 throws.
    const bool expiredTooEarly =
        state == StorageConsentState::expired && (!request.expiresAt() || decidedAt < *request.expiresAt());
    if (decidedAt < request.issuedAt() || expiredTooEarly) throw Error(Error::Case::invalidConsentTransition);
}

// Has no request at hand, so it checks only the state. Decoding calls it directly, and the dates
// of a decoded receipt are compared with the request in StorageConsentLedger::record.
StorageConsentReceipt::StorageConsentReceipt(DomainID<ReceiptDomain> receiptID,
                                             DomainID<ConsentRequestDomain> requestID,
                                             DomainID<StorageRootReferenceDomain> rootReferenceID,
                                             StorageConsentState state, FoundationDate decidedAt)
    : receiptID_(std::move(receiptID)), requestID_(std::move(requestID)), rootReferenceID_(std::move(rootReferenceID)),
      state_(state), decidedAt_(decidedAt), idempotencyKey_([&] {
          if (state_ == StorageConsentState::requested) throw Error(Error::Case::invalidConsentTransition);
          return receiptKey(requestID_, rootReferenceID_, state_);
      }()) {}

nlohmann::json JsonCoding<StorageRootReference>::encode(const StorageRootReference& reference) {
    nlohmann::json object{{"id", encodeJson(reference.id())}, {"ownership", encodeRawEnum(reference.ownership())}};
    encodeOptionalMember(object, "projectID", reference.projectID());
    return object;
}

StorageRootReference JsonCoding<StorageRootReference>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto id = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "id");
    const auto ownership = decodeRawEnum<StorageRootOwnership>(object.required("ownership"));
    auto projectID = decodeOptionalMember<DomainID<ProjectDomain>>(object, "projectID");
    // The constructor applies the ownership rule again, so stored JSON whose project ID does not
    // fit its ownership throws invalidOwnership.
    return StorageRootReference(std::move(id), ownership, std::move(projectID));
}

nlohmann::json JsonCoding<StorageConsentRequest>::encode(const StorageConsentRequest& request) {
    auto scopes = nlohmann::json::array();
    for (const auto scope : request.scopes()) scopes.push_back(encodeRawEnum(scope));
    nlohmann::json object{
        {"requestID", encodeJson(request.requestID())}, {"rootReference", encodeJson(request.rootReference())},
        {"purpose", encodeRawEnum(request.purpose())},  {"scopes", std::move(scopes)},
        {"owner", encodeRawEnum(request.owner())},      {"schemaVersion", encodeJson(request.schemaVersion())},
        {"issuedAt", encodeJson(request.issuedAt())},   {"idempotencyKey", encodeJson(request.idempotencyKey())},
    };
    encodeOptionalMember(object, "expiresAt", request.expiresAt());
    return object;
}

StorageConsentRequest JsonCoding<StorageConsentRequest>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto requestID = decodeMember<DomainID<ConsentRequestDomain>>(object, "requestID");
    auto rootReference = decodeMember<StorageRootReference>(object, "rootReference");
    const auto purpose = decodeRawEnum<StorageConsentPurpose>(object.required("purpose"));
    std::vector<StoragePermissionScope> scopes;
    // The stored order of the scopes does not matter, as the constructor sorts them before it
    // compares them and derives the key.
    object.required("scopes").array().forEach(
        [&](JsonValueReader scope) { scopes.push_back(decodeRawEnum<StoragePermissionScope>(scope)); });
    const auto owner = decodeRawEnum<FoundationComponent>(object.required("owner"));
    const auto schemaVersion = decodeMember<FoundationSchemaVersion>(object, "schemaVersion");
    const auto issuedAt = decodeMember<FoundationDate>(object, "issuedAt");
    const auto expiresAt = decodeOptionalMember<FoundationDate>(object, "expiresAt");
    const auto storedKey = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    // The stored schema version is passed on instead of the default, because the key contains it:
    // a request stored under another version would otherwise derive a different key and be
    // refused.
    StorageConsentRequest request(std::move(requestID), std::move(rootReference), purpose, std::move(scopes), owner,
                                  issuedAt, expiresAt, schemaVersion);
    // A changed owner, for example, passes the constructor but derives another key and ends here.
    // Changed scopes throw nonMinimalScope earlier.
    if (request.idempotencyKey() != storedKey) throw Error(Error::Case::conflictingRequest);
    return request;
}

nlohmann::json JsonCoding<StorageConsentReceipt>::encode(const StorageConsentReceipt& receipt) {
    return nlohmann::json{{"receiptID", encodeJson(receipt.receiptID())},
                          {"requestID", encodeJson(receipt.requestID())},
                          {"rootReferenceID", encodeJson(receipt.rootReferenceID())},
                          {"state", encodeRawEnum(receipt.state())},
                          {"decidedAt", encodeJson(receipt.decidedAt())},
                          {"idempotencyKey", encodeJson(receipt.idempotencyKey())}};
}

StorageConsentReceipt JsonCoding<StorageConsentReceipt>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto receiptID = decodeMember<DomainID<ReceiptDomain>>(object, "receiptID");
    auto requestID = decodeMember<DomainID<ConsentRequestDomain>>(object, "requestID");
    auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto state = decodeRawEnum<StorageConsentState>(object.required("state"));
    const auto decidedAt = decodeMember<FoundationDate>(object, "decidedAt");
    const auto storedKey = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    StorageConsentReceipt receipt(std::move(receiptID), std::move(requestID), std::move(rootReferenceID), state,
                                  decidedAt);
    // Ends here when the request ID, root ID or state no longer derive the stored key, as when
    // granted was replaced by denied.
    if (receipt.idempotencyKey() != storedKey) throw Error(Error::Case::conflictingReceipt);
    return receipt;
}

} // namespace tessory::foundation
