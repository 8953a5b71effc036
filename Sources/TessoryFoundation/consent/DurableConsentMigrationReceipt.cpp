/*
 * Builds receipts for a migration that moves a record forward by one revision, collects them in a
 * ledger and converts them to and from JSON. The constructor checks the revisions and digests and
 * derives both the receipt id and the idempotency key. The ledger uses these two to recognise a
 * migration it already holds. Decoding goes through the same constructor and then compares the
 * stored id and key with the derived ones.
 */
#include "TessoryFoundation/consent/DurableConsentMigrationReceipt.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"

#include <algorithm>
#include <limits>

namespace tessory::foundation {

namespace {

using DurableConsentMigrationReceiptError = ConsentMigrationError;

// Only the revisions enter the id: a step from 4 to 5 gives "consent-migration-4-5" for any
// record.
std::string receiptIdentifier(std::uint64_t source, std::uint64_t target) {
    return "consent-migration-" + std::to_string(source) + "-" + std::to_string(target);
}

} // namespace

const char* ConsentMigrationError::what() const noexcept {
    return platform::rawText(errorCase(), "ConsentMigrationError");
}

// The checks sit in the initialiser of receiptID_ and read the digest parameters, so that member
// must be initialised before the digests are moved into theirs. The key, in turn, reads the
// members and must come after them. The confirmation key and completion time are left out of it,
// so the same migration finished at another time has the same key but is not an equal receipt.
DurableConsentMigrationReceipt::DurableConsentMigrationReceipt(DomainID<RecordDomain> recordID,
                                                               DomainID<StorageRootReferenceDomain> rootReferenceID,
                                                               std::uint64_t sourceRevision,
                                                               std::uint64_t targetRevision, std::string sourceDigest,
                                                               std::string targetDigest, IdempotencyKey confirmationKey,
                                                               FoundationDate completedAt)
    : receiptID_([&] {
          // The maximum is tested first because adding 1 to it wraps to 0, and a target of 0 would
          // then pass as the next revision.
          if (sourceRevision == std::numeric_limits<std::uint64_t>::max() || targetRevision != sourceRevision + 1) {
              throw DurableConsentMigrationReceiptError(DurableConsentMigrationReceiptError::Case::invalidRevisionTransition);
          }
          if (!isSha256HexDigest(sourceDigest) || !isSha256HexDigest(targetDigest)) {
              throw FoundationValidationError::invalidDigest();
          }
          return DomainID<ReceiptDomain>(receiptIdentifier(sourceRevision, targetRevision));
      }()),
      recordID_(std::move(recordID)), rootReferenceID_(std::move(rootReferenceID)), sourceRevision_(sourceRevision),
      targetRevision_(targetRevision), sourceDigest_(std::move(sourceDigest)), targetDigest_(std::move(targetDigest)),
      confirmationKey_(std::move(confirmationKey)), completedAt_(completedAt),
      idempotencyKey_(IdempotencyKey::validating("consent-migration:" + recordID_.rawValue() + ':' +
                                                 rootReferenceID_.rawValue() + ':' + std::to_string(sourceRevision_) +
                                                 ':' + std::to_string(targetRevision_) + ':' + sourceDigest_ + ':' +
                                                 targetDigest_)) {}

// A match on either the id or the key counts as already held. Since the id consists of the
// revisions alone, append accepts one receipt per revision step: after one for 4 to 5, another for
// 4 to 5 is a duplicate if equal in full and a conflict otherwise, even for a different record. A
// conflict throws before anything is added, so the ledger stays as it was.
ConsentMigrationReceiptResult ConsentMigrationReceiptLedger::append(const DurableConsentMigrationReceipt& receipt) {
    const auto found = std::find_if(receipts.begin(), receipts.end(), [&](const auto& held) {
        return held.receiptID() == receipt.receiptID() || held.idempotencyKey() == receipt.idempotencyKey();
    });
    if (found != receipts.end()) {
        if (*found == receipt) return ConsentMigrationReceiptResult::duplicate;
        throw DurableConsentMigrationReceiptError(DurableConsentMigrationReceiptError::Case::conflictingReceipt);
    }
    receipts.push_back(receipt);
    return ConsentMigrationReceiptResult::appended;
}

nlohmann::json JsonCoding<DurableConsentMigrationReceipt>::encode(const DurableConsentMigrationReceipt& receipt) {
    return nlohmann::json{
        {"receiptID", encodeJson(receipt.receiptID())},
        {"recordID", encodeJson(receipt.recordID())},
        {"rootReferenceID", encodeJson(receipt.rootReferenceID())},
        {"sourceSchemaVersion", receipt.sourceSchemaVersion()},
        {"targetSchemaVersion", receipt.targetSchemaVersion()},
        {"sourceRevision", receipt.sourceRevision()},
        {"targetRevision", receipt.targetRevision()},
        {"sourceDigest", receipt.sourceDigest()},
        {"targetDigest", receipt.targetDigest()},
        {"confirmationKey", encodeJson(receipt.confirmationKey())},
        {"completedAt", encodeJson(receipt.completedAt())},
        {"idempotencyKey", encodeJson(receipt.idempotencyKey())},
    };
}

DurableConsentMigrationReceipt JsonCoding<DurableConsentMigrationReceipt>::decode(JsonValueReader reader) {
    auto object = reader.object();
    // The id, the two schema versions and the key are read only to be compared below; the
    // constructor does not take them.
    const auto receiptID = decodeMember<DomainID<ReceiptDomain>>(object, "receiptID");
    auto recordID = decodeMember<DomainID<RecordDomain>>(object, "recordID");
    auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto sourceSchema = object.required("sourceSchemaVersion").readInt64();
    const auto targetSchema = object.required("targetSchemaVersion").readInt64();
    const auto sourceRevision = object.required("sourceRevision").readUInt64();
    const auto targetRevision = object.required("targetRevision").readUInt64();
    auto sourceDigest = object.required("sourceDigest").readString();
    auto targetDigest = object.required("targetDigest").readString();
    auto confirmationKey = decodeMember<IdempotencyKey>(object, "confirmationKey");
    const auto completedAt = decodeMember<FoundationDate>(object, "completedAt");
    const auto storedKey = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    // Revisions that are not consecutive or malformed digests throw from here with the
    // constructor's errors, before the comparison that reports conflictingReceipt.
    DurableConsentMigrationReceipt receipt(std::move(recordID), std::move(rootReferenceID), sourceRevision,
                                           targetRevision, std::move(sourceDigest), std::move(targetDigest),
                                           std::move(confirmationKey), completedAt);
    // Only a move from schema 0 to schema 1 is accepted. The confirmation key and completion time
    // are part of neither the id nor the key, so a change to them is not noticed here.
    if (receipt.receiptID() != receiptID || sourceSchema != 0 || targetSchema != 1 ||
        receipt.idempotencyKey() != storedKey) {
        throw ConsentMigrationError(ConsentMigrationError::Case::conflictingReceipt);
    }
    return receipt;
}

} // namespace tessory::foundation
