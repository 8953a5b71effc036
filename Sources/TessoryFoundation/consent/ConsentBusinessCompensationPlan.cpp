/*
 * Turns seven inputs into a plan whose key is computed from them, and carries that plan to and
 * from JSON. New and decoded plans go through the same constructor, which checks the records and
 * revisions first and then derives the key. Decoding therefore repeats no checks of its own; it
 * only compares the key that was stored with the one the constructor has just derived.
 */
#include "TessoryFoundation/consent/ConsentBusinessCompensationPlan.hpp"

#include "TessoryFoundation/consent/DurableConsentMigrationReceipt.hpp"

#include <string>

namespace tessory::foundation {

namespace {

// Joins all seven inputs with colons, so equal plans give equal keys and changing a single field
// changes the key. With the ids op-1, root-1, c-1 and b-1, revisions 3 and 7 and
// retryBusinessWrite, the text is
// "consent-business-compensation:op-1:root-1:c-1:3:b-1:7:retry_business_write". Stored plans are
// compared with this text on decoding, so changing the prefix, the order or a raw strategy name
// makes plans already stored fail to decode.
IdempotencyKey planKey(const DomainID<CrossRecordOperationDomain>& operationID,
                       const DomainID<StorageRootReferenceDomain>& rootReferenceID,
                       const DomainID<RecordDomain>& consentRecordID, std::uint64_t consentRevision,
                       const DomainID<RecordDomain>& businessRecordID, std::uint64_t businessRevision,
                       CrossRecordCompensationStrategy strategy) {
    return IdempotencyKey::validating("consent-business-compensation:" + operationID.rawValue() + ":" +
                                      rootReferenceID.rawValue() + ":" + consentRecordID.rawValue() + ":" +
                                      std::to_string(consentRevision) + ":" + businessRecordID.rawValue() + ":" +
                                      std::to_string(businessRevision) + ":" + std::string(platform::toRaw(strategy)));
}

void requirePlanShape(const DomainID<RecordDomain>& consentRecordID, std::uint64_t consentRevision,
                      const DomainID<RecordDomain>& businessRecordID, std::uint64_t businessRevision) {
    // Revision 0 is refused for either record, so 1 is the lowest revision a plan can expect.
    if (consentRecordID == businessRecordID || consentRevision == 0 || businessRevision == 0) {
        throw ConsentMigrationError(ConsentMigrationError::Case::invalidRevisionTransition);
    }
}

} // namespace

// The key's initialiser uses the comma operator to run the shape check before the derivation, so a
// bad shape is reported ahead of an invalid key. It reads the id members, not the parameters,
// because those have been moved from by then. This relies on idempotencyKey_ being declared last
// in the class, since members are initialised in declaration order.
ConsentBusinessCompensationPlan::ConsentBusinessCompensationPlan(DomainID<CrossRecordOperationDomain> operationID,
                                                                 DomainID<StorageRootReferenceDomain> rootReferenceID,
                                                                 DomainID<RecordDomain> consentRecordID,
                                                                 std::uint64_t expectedConsentRevision,
                                                                 DomainID<RecordDomain> businessRecordID,
                                                                 std::uint64_t expectedBusinessRevision,
                                                                 CrossRecordCompensationStrategy strategy)
    : operationID_(std::move(operationID)), rootReferenceID_(std::move(rootReferenceID)),
      consentRecordID_(std::move(consentRecordID)), expectedConsentRevision_(expectedConsentRevision),
      businessRecordID_(std::move(businessRecordID)), expectedBusinessRevision_(expectedBusinessRevision),
      strategy_(strategy),
      idempotencyKey_(
          (requirePlanShape(consentRecordID_, expectedConsentRevision, businessRecordID_, expectedBusinessRevision),
           planKey(operationID_, rootReferenceID_, consentRecordID_, expectedConsentRevision, businessRecordID_,
                   expectedBusinessRevision, strategy))) {}

// The key is written although it could be derived again, because decoding needs it as a check on
// the other seven fields.
nlohmann::json JsonCoding<ConsentBusinessCompensationPlan>::encode(const ConsentBusinessCompensationPlan& plan) {
    return nlohmann::json{{"operationID", encodeJson(plan.operationID())},
                          {"rootReferenceID", encodeJson(plan.rootReferenceID())},
                          {"consentRecordID", encodeJson(plan.consentRecordID())},
                          {"expectedConsentRevision", plan.expectedConsentRevision()},
                          {"businessRecordID", encodeJson(plan.businessRecordID())},
                          {"expectedBusinessRevision", plan.expectedBusinessRevision()},
                          {"strategy", encodeRawEnum(plan.strategy())},
                          {"idempotencyKey", encodeJson(plan.idempotencyKey())}};
}

ConsentBusinessCompensationPlan JsonCoding<ConsentBusinessCompensationPlan>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto operationID = decodeMember<DomainID<CrossRecordOperationDomain>>(object, "operationID");
    auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    auto consentRecordID = decodeMember<DomainID<RecordDomain>>(object, "consentRecordID");
    const auto consentRevision = object.required("expectedConsentRevision").readUInt64();
    auto businessRecordID = decodeMember<DomainID<RecordDomain>>(object, "businessRecordID");
    const auto businessRevision = object.required("expectedBusinessRevision").readUInt64();
    const auto strategy = decodeRawEnum<CrossRecordCompensationStrategy>(object.required("strategy"));
    const auto storedKey = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    // The constructor's own errors come before the key comparison: a stored revision of 0 ends in
    // invalidRevisionTransition, not in conflictingReceipt.
    ConsentBusinessCompensationPlan plan(std::move(operationID), std::move(rootReferenceID), std::move(consentRecordID),
                                         consentRevision, std::move(businessRecordID), businessRevision, strategy);
    // Catches fields that changed without their key: if the stored consent revision went from 3 to
    // 4, the derived key contains ":4:" where the stored one has ":3:".
    if (plan.idempotencyKey() != storedKey) {
        throw ConsentMigrationError(ConsentMigrationError::Case::conflictingReceipt);
    }
    return plan;
}

} // namespace tessory::foundation
