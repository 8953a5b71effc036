/*
 * Builds, checks and codes the claim records. Both ways to get a snapshot, the public constructor
 * and stored(), end in validate(), so no snapshot reaches a caller unchecked. The checks lean on
 * compensationReceiptMatches, which rebuilds a completed claim's receipt from the claim, and on
 * contentDigestOf, which digests a sorted copy of the claims. JSON decoding runs bottom up:
 * receipts and claims are read as plain values, and whether they fit together is judged once the
 * enclosing snapshot goes through stored().
 */
#include "TessoryFoundation/compensation/CompensationClaim.hpp"

#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace tessory::foundation {

// ---- receipt ----

CompensationEffectReceipt::CompensationEffectReceipt(const CompensationClaim& claim, IntegrityMetadata resultDigest,
                                                     FoundationDate completedAt)
    : receiptID_(DomainID<ReceiptDomain>::validating("compensation-effect-" + claim.operationID.rawValue() + "-" +
                                                     claim.attemptID.rawValue)),
      operationID_(claim.operationID), rootReferenceID_(claim.rootReferenceID), claimID_(claim.claimID),
      ownerID_(claim.ownerID), attemptID_(claim.attemptID), leaseID_(claim.leaseID),
      consentRevision_(claim.consentRevision), businessRevision_(claim.businessRevision),
      claimRevision_(claim.revision), effectDigest_(claim.effectDigest), resultDigest_(std::move(resultDigest)),
      completedAt_(completedAt),
      idempotencyKey_(IdempotencyKey::validating(
          "compensation-effect-receipt:" + claim.operationID.rawValue() + ":" + claim.rootReferenceID.rawValue() + ":" +
          claim.claimID.rawValue + ":" + claim.attemptID.rawValue + ":" + claim.leaseID.rawValue + ":" +
          std::to_string(claim.consentRevision) + ":" + std::to_string(claim.businessRevision) + ":" +
          std::to_string(claim.revision) + ":" + claim.effectDigest.digest() + ":" + resultDigest_.digest())) {}

// Takes each value as stored and derives nothing, so an identifier or key that does not fit the
// claim gets through here and is caught by compensationReceiptMatches when the snapshot is
// validated.
CompensationEffectReceipt::CompensationEffectReceipt(
    Stored, DomainID<ReceiptDomain> receiptID, DomainID<CrossRecordOperationDomain> operationID,
    DomainID<StorageRootReferenceDomain> rootReferenceID, CompensationClaimID claimID, CompensationClaimOwnerID ownerID,
    CompensationClaimAttemptID attemptID, CompensationClaimLeaseID leaseID, std::uint64_t consentRevision,
    std::uint64_t businessRevision, std::uint64_t claimRevision, IntegrityMetadata effectDigest,
    IntegrityMetadata resultDigest, FoundationDate completedAt, IdempotencyKey idempotencyKey)
    : receiptID_(std::move(receiptID)), operationID_(std::move(operationID)),
      rootReferenceID_(std::move(rootReferenceID)), claimID_(std::move(claimID)), ownerID_(std::move(ownerID)),
      attemptID_(std::move(attemptID)), leaseID_(std::move(leaseID)), consentRevision_(consentRevision),
      businessRevision_(businessRevision), claimRevision_(claimRevision), effectDigest_(std::move(effectDigest)),
      resultDigest_(std::move(resultDigest)), completedAt_(completedAt), idempotencyKey_(std::move(idempotencyKey)) {}

// Pairs presence with state first: completed needs a receipt and the other six states must have
// none. A claim in retryScheduled that carries a receipt gives false, as does a completed one
// without. Contents are compared only after that.
bool compensationReceiptMatches(const CompensationClaim& claim) {
    if (!claim.receipt) return claim.state != CompensationClaimState::completed;
    if (claim.state != CompensationClaimState::completed) return false;
    const auto& receipt = *claim.receipt;
    // Compares fields copied from the claim, so a plain mismatch is answered without building a
    // receipt. claimRevision, receiptID and idempotencyKey are not in this list; the rebuild below
    // covers them.
    if (receipt.operationID() != claim.operationID || receipt.rootReferenceID() != claim.rootReferenceID ||
        receipt.claimID() != claim.claimID || receipt.ownerID() != claim.ownerID ||
        receipt.attemptID() != claim.attemptID || receipt.leaseID() != claim.leaseID ||
        receipt.consentRevision() != claim.consentRevision || receipt.businessRevision() != claim.businessRevision ||
        receipt.effectDigest() != claim.effectDigest) {
        return false;
    }
    // Forming the identifier or key can throw. Turning that into false lets validate() report
    // corruptSnapshot instead of letting another error type out.
    try {
        auto bare = claim;
        bare.receipt.reset();
        // Takes from the stored receipt just the two values the claim cannot supply; the rest
        // comes from the claim. With claim.revision 4 and a stored claimRevision of 3, the rebuilt
        // receipt has 4 and the result is false, so a receipt has to be made from the claim at its
        // final revision.
        return CompensationEffectReceipt(bare, receipt.resultDigest(), receipt.completedAt()) == receipt;
    } catch (const FoundationValidationError&) {
        return false;
    }
}

// ---- snapshot ----

namespace {

// Takes the list by value: the snapshot constructor moves its claims in, while contentDigestOf
// passes a const reference and gets a copy sorted, which leaves the snapshot's own order alone.
std::vector<CompensationClaim> sortedByOperation(std::vector<CompensationClaim> claims) {
    // Strings compare character by character without a locale, so "op-10" comes before "op-2".
    // Claims with equal operations keep their given order until validate() rejects them.
    std::stable_sort(claims.begin(), claims.end(), [](const auto& left, const auto& right) {
        return left.operationID.rawValue() < right.operationID.rawValue();
    });
    return claims;
}

// Sorting inside makes the digest independent of the order the caller passes. The version digested
// is the constant, not the stored one, so validate() has to settle the schema before it compares
// digests.
IntegrityMetadata contentDigestOf(const DomainID<StorageRootReferenceDomain>& root, std::uint64_t revision,
                                  const std::vector<CompensationClaim>& claims) {
    return FoundationIntegrity::payloadDigest(CompensationClaimSnapshot::Payload{
        CompensationClaimSnapshot::kSchemaVersion, root, revision, sortedByOperation(claims)});
}

[[noreturn]] void corrupt() { throw CompensationRunnerError(CompensationRunnerError::Case::corruptSnapshot); }

} // namespace

// Stores the parts as given, with no sorting and no check. Whoever calls it still owes a
// validate() call, which is why it is private.
CompensationClaimSnapshot::CompensationClaimSnapshot(std::int64_t schemaVersion,
                                                     DomainID<StorageRootReferenceDomain> rootReferenceID,
                                                     std::uint64_t revision, std::vector<CompensationClaim> claims,
                                                     IntegrityMetadata contentDigest)
    : schemaVersion_(schemaVersion), rootReferenceID_(std::move(rootReferenceID)), revision_(revision),
      claims_(std::move(claims)), contentDigest_(std::move(contentDigest)) {}

// The delegated constructor needs some digest before the body runs, so it gets one over an empty
// claim list. The real claims cannot be digested in that argument list, as they are moved from
// there and the order of evaluation is unspecified. rootReferenceID is copied, not moved, for the
// same reason.
CompensationClaimSnapshot::CompensationClaimSnapshot(DomainID<StorageRootReferenceDomain> rootReferenceID,
                                                     std::uint64_t revision, std::vector<CompensationClaim> claims)
    : CompensationClaimSnapshot(kSchemaVersion, rootReferenceID, revision, sortedByOperation(std::move(claims)),
                                contentDigestOf(rootReferenceID, revision, {})) {
    // Replaces the placeholder, now reading the members, which hold the sorted claims. Has to come
    // before validate(), which recomputes this digest and rejects a difference.
    contentDigest_ = contentDigestOf(rootReferenceID_, revision_, claims_);
    // The digest matches by construction, so this call guards the other rules: a revision of 0,
    // two claims for one operation, an empty lease window or a misfit receipt throws, and no
    // object results.
    validate();
}

CompensationClaimSnapshot CompensationClaimSnapshot::stored(std::int64_t schemaVersion,
                                                            DomainID<StorageRootReferenceDomain> rootReferenceID,
                                                            std::uint64_t revision,
                                                            std::vector<CompensationClaim> claims,
                                                            IntegrityMetadata contentDigest) {
    // Keeps the claims in the order read, so encoding the snapshot again lists them as before.
    CompensationClaimSnapshot snapshot(schemaVersion, std::move(rootReferenceID), revision, std::move(claims),
                                       std::move(contentDigest));
    snapshot.validate();
    return snapshot;
}

void CompensationClaimSnapshot::validate() const {
    // Schema comes first, so that a record of another version is reported as such and not as
    // corrupt: 0 or -1 gives migrationRequired, 2 or 9 gives futureUnsupported, and 1 goes on.
    if (schemaVersion_ <= 0) throw CompensationRunnerError(CompensationRunnerError::Case::migrationRequired);
    if (schemaVersion_ >= 2) throw CompensationRunnerError(CompensationRunnerError::Case::futureUnsupported);
    if (revision_ == 0) corrupt();
    std::unordered_set<std::string> operations;
    for (const auto& claim : claims_) {
        // insert().second is false when the text is already in the set: for operations A, B, A the
        // third insert ends in corruptSnapshot.
        if (!operations.insert(claim.operationID.rawValue()).second) corrupt();
    }
    for (const auto& claim : claims_) {
        // The window test is strict, so acquiredAt equal to expiresAt is rejected as well as the
        // reverse. An empty claim list skips this loop and is valid.
        if (claim.rootReferenceID != rootReferenceID_ || claim.revision == 0 || !(claim.acquiredAt < claim.expiresAt) ||
            !compensationReceiptMatches(claim)) {
            corrupt();
        }
    }
    // Claims stored as B, A are sorted to A, B inside contentDigestOf and so still match a digest
    // made over A, B; a changed claim field alters the payload and ends in corruptSnapshot.
    if (contentDigestOf(rootReferenceID_, revision_, claims_).digest() != contentDigest_.digest()) corrupt();
}

CompensationClaimProjection::CompensationClaimProjection(const CompensationClaimSnapshot& snapshot)
    : rootReferenceID(snapshot.rootReferenceID()) {
    // The counters start at 0 from their member initializers. Claims in claimed,
    // executionPrepared, failed and completed give active 2, completed 1 and 0 elsewhere.
    for (const auto& claim : snapshot.claims()) {
        // There is no default label, so a compiler that warns about unhandled enumerators points
        // here when a state is added.
        switch (claim.state) {
        case CompensationClaimState::claimed:
        case CompensationClaimState::executionPrepared: ++active; break;
        case CompensationClaimState::awaitingReconciliation: ++awaitingReconciliation; break;
        case CompensationClaimState::retryScheduled: ++retryScheduled; break;
        case CompensationClaimState::completed: ++completed; break;
        // Counted nowhere, so the four counters may add up to less than the number of claims.
        case CompensationClaimState::failed:
        case CompensationClaimState::released: break;
        }
    }
}

// ---- JSON ----

nlohmann::json JsonCoding<CompensationEffectReceipt>::encode(const CompensationEffectReceipt& receipt) {
    // The key texts are a stored format: decode looks up the same 14 names, so renaming one here
    // alone would leave written receipts unreadable.
    return nlohmann::json{{"receiptID", encodeJson(receipt.receiptID())},
                          {"operationID", encodeJson(receipt.operationID())},
                          {"rootReferenceID", encodeJson(receipt.rootReferenceID())},
                          {"claimID", encodeJson(receipt.claimID())},
                          {"ownerID", encodeJson(receipt.ownerID())},
                          {"attemptID", encodeJson(receipt.attemptID())},
                          {"leaseID", encodeJson(receipt.leaseID())},
                          {"consentRevision", receipt.consentRevision()},
                          {"businessRevision", receipt.businessRevision()},
                          {"claimRevision", receipt.claimRevision()},
                          {"effectDigest", encodeJson(receipt.effectDigest())},
                          {"resultDigest", encodeJson(receipt.resultDigest())},
                          {"completedAt", encodeJson(receipt.completedAt())},
                          {"idempotencyKey", encodeJson(receipt.idempotencyKey())}};
}

CompensationEffectReceipt JsonCoding<CompensationEffectReceipt>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto receiptID = decodeMember<DomainID<ReceiptDomain>>(object, "receiptID");
    auto operationID = decodeMember<DomainID<CrossRecordOperationDomain>>(object, "operationID");
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    auto claimID = decodeMember<CompensationClaimID>(object, "claimID");
    auto ownerID = decodeMember<CompensationClaimOwnerID>(object, "ownerID");
    auto attemptID = decodeMember<CompensationClaimAttemptID>(object, "attemptID");
    auto leaseID = decodeMember<CompensationClaimLeaseID>(object, "leaseID");
    const auto consentRevision = object.required("consentRevision").readUInt64();
    const auto businessRevision = object.required("businessRevision").readUInt64();
    const auto claimRevision = object.required("claimRevision").readUInt64();
    auto effectDigest = decodeMember<IntegrityMetadata>(object, "effectDigest");
    auto resultDigest = decodeMember<IntegrityMetadata>(object, "resultDigest");
    const auto completedAt = decodeMember<FoundationDate>(object, "completedAt");
    auto key = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    // Each member was read in its own statement above, which fixes the order of reading; as
    // arguments of this call they would be evaluated in an unspecified order.
    return CompensationEffectReceipt(CompensationEffectReceipt::Stored{}, std::move(receiptID), std::move(operationID),
                                     std::move(root), std::move(claimID), std::move(ownerID), std::move(attemptID),
                                     std::move(leaseID), consentRevision, businessRevision, claimRevision,
                                     std::move(effectDigest), std::move(resultDigest), completedAt, std::move(key));
}

nlohmann::json JsonCoding<CompensationClaim>::encode(const CompensationClaim& claim) {
    // These 18 members are on each claim; the two optional ones follow separately. state and
    // effectKind go out as raw enum values.
    nlohmann::json object{{"operationID", encodeJson(claim.operationID)},
                          {"rootReferenceID", encodeJson(claim.rootReferenceID)},
                          {"outboxEventID", encodeJson(claim.outboxEventID)},
                          {"outboxEventSequence", claim.outboxEventSequence},
                          {"outboxEventDigest", encodeJson(claim.outboxEventDigest)},
                          {"claimID", encodeJson(claim.claimID)},
                          {"ownerID", encodeJson(claim.ownerID)},
                          {"attemptID", encodeJson(claim.attemptID)},
                          {"leaseID", encodeJson(claim.leaseID)},
                          {"acquiredAt", encodeJson(claim.acquiredAt)},
                          {"expiresAt", encodeJson(claim.expiresAt)},
                          {"revision", claim.revision},
                          {"state", encodeRawEnum(claim.state)},
                          {"consentRevision", claim.consentRevision},
                          {"businessRevision", claim.businessRevision},
                          {"effectKind", encodeRawEnum(claim.effectKind)},
                          {"effectDigest", encodeJson(claim.effectDigest)},
                          {"retry", encodeJson(claim.retry)}};
    encodeOptionalMember(object, "preparedAt", claim.preparedAt);
    encodeOptionalMember(object, "receipt", claim.receipt);
    return object;
}

// Accepts a claim on its shape alone. Rules that tie members together, such as the lease window or
// a receipt exactly on a completed claim, wait for the snapshot's validate(), so a claim decoded
// by itself has not met them.
CompensationClaim JsonCoding<CompensationClaim>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto operationID = decodeMember<DomainID<CrossRecordOperationDomain>>(object, "operationID");
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    auto eventID = decodeMember<DomainID<EventDomain>>(object, "outboxEventID");
    const auto sequence = object.required("outboxEventSequence").readUInt64();
    auto eventDigest = decodeMember<IntegrityMetadata>(object, "outboxEventDigest");
    auto claimID = decodeMember<CompensationClaimID>(object, "claimID");
    auto ownerID = decodeMember<CompensationClaimOwnerID>(object, "ownerID");
    auto attemptID = decodeMember<CompensationClaimAttemptID>(object, "attemptID");
    auto leaseID = decodeMember<CompensationClaimLeaseID>(object, "leaseID");
    const auto acquiredAt = decodeMember<FoundationDate>(object, "acquiredAt");
    const auto expiresAt = decodeMember<FoundationDate>(object, "expiresAt");
    const auto revision = object.required("revision").readUInt64();
    const auto state = decodeRawEnum<CompensationClaimState>(object.required("state"));
    const auto consentRevision = object.required("consentRevision").readUInt64();
    const auto businessRevision = object.required("businessRevision").readUInt64();
    const auto kind = decodeRawEnum<CompensationEffectKind>(object.required("effectKind"));
    auto effectDigest = decodeMember<IntegrityMetadata>(object, "effectDigest");
    auto retry = decodeMember<CompensationRetryMetadata>(object, "retry");
    auto preparedAt = decodeOptionalMember<FoundationDate>(object, "preparedAt");
    auto receipt = decodeOptionalMember<CompensationEffectReceipt>(object, "receipt");
    // Aggregate initialization goes by position, so this list has to follow the member order of
    // CompensationClaim. acquiredAt and expiresAt share a type, as do consentRevision and
    // businessRevision: swapping either pair would still compile and mix up the values.
    return CompensationClaim{std::move(operationID),
                             std::move(root),
                             std::move(eventID),
                             sequence,
                             std::move(eventDigest),
                             std::move(claimID),
                             std::move(ownerID),
                             std::move(attemptID),
                             std::move(leaseID),
                             acquiredAt,
                             expiresAt,
                             revision,
                             state,
                             consentRevision,
                             businessRevision,
                             kind,
                             std::move(effectDigest),
                             std::move(retry),
                             preparedAt,
                             std::move(receipt)};
}

// Leaves out contentDigest, which cannot cover itself. The claims are written in the order given,
// so they must arrive sorted, as contentDigestOf sees to.
nlohmann::json
JsonCoding<CompensationClaimSnapshot::Payload>::encode(const CompensationClaimSnapshot::Payload& payload) {
    return nlohmann::json{{"schemaVersion", payload.schemaVersion},
                          {"rootReferenceID", encodeJson(payload.rootReferenceID)},
                          {"revision", payload.revision},
                          {"claims", encodeJson(payload.claims)}};
}

// Lists claims as the snapshot holds them: sorted when the public constructor built it, in stored
// order when it came through stored().
nlohmann::json JsonCoding<CompensationClaimSnapshot>::encode(const CompensationClaimSnapshot& snapshot) {
    return nlohmann::json{{"schemaVersion", snapshot.schemaVersion()},
                          {"rootReferenceID", encodeJson(snapshot.rootReferenceID())},
                          {"revision", snapshot.revision()},
                          {"claims", encodeJson(snapshot.claims())},
                          {"contentDigest", encodeJson(snapshot.contentDigest())}};
}

CompensationClaimSnapshot JsonCoding<CompensationClaimSnapshot>::decode(JsonValueReader reader) {
    auto object = reader.object();
    // Read as signed, so that a version below 0 can reach validate() and be reported as
    // migrationRequired.
    const auto schemaVersion = object.required("schemaVersion").readInt64();
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto revision = object.required("revision").readUInt64();
    auto claims = decodeMember<std::vector<CompensationClaim>>(object, "claims");
    auto digest = decodeMember<IntegrityMetadata>(object, "contentDigest");
    // Goes through stored() and not the public constructor, which would compute a fresh digest and
    // so never notice a mismatch with the stored one.
    return CompensationClaimSnapshot::stored(schemaVersion, std::move(root), revision, std::move(claims),
                                             std::move(digest));
}

nlohmann::json JsonCoding<CompensationClaimProjection>::encode(const CompensationClaimProjection& projection) {
    return nlohmann::json{{"rootReferenceID", encodeJson(projection.rootReferenceID)},
                          {"active", projection.active},
                          {"awaitingReconciliation", projection.awaitingReconciliation},
                          {"retryScheduled", projection.retryScheduled},
                          {"completed", projection.completed}};
}

CompensationClaimProjection JsonCoding<CompensationClaimProjection>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto active = object.required("active").readInt64();
    const auto awaiting = object.required("awaitingReconciliation").readInt64();
    const auto retry = object.required("retryScheduled").readInt64();
    const auto completed = object.required("completed").readInt64();
    // Uses the memberwise constructor: the counts are taken as read, since no snapshot is at hand
    // to count again.
    return CompensationClaimProjection(std::move(root), active, awaiting, retry, completed);
}

} // namespace tessory::foundation
