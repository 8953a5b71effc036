/*
 * Supplies ready-made values so that compensation tests can share one storage root, one time scale
 * and one naming scheme. Plans feed an outbox, the outbox yields a pending entry, and a claim
 * identity supplies the IDs with which a journal claims it.
 */
#pragma once
// Plans, outbox entries and claims for the compensation tests.

#include "TessoryFoundation/compensation/CompensationClaimJournal.hpp"
#include "TessoryFoundation/compensation/DurableCompensationOutbox.hpp"

#include <chrono>
#include <string>

namespace tessory::foundation::testing {

inline const DomainID<StorageRootReferenceDomain> kCompensationRoot("root-a");
inline const DomainID<CrossRecordOperationDomain> kOp1("op-1");

inline FoundationDate at(double milliseconds) { return dateFromMillisecondsSince1970(milliseconds); }
inline FoundationDate atSeconds(double seconds) { return dateFromMillisecondsSince1970(seconds * 1000); }

// The two revisions differ, 3 and 7, so a mix-up of the consent and business sides shows in a
// comparison.
inline ConsentBusinessCompensationPlan
makePlan(const std::string& operation = "op-1",
         CrossRecordCompensationStrategy strategy = CrossRecordCompensationStrategy::retryBusinessWrite,
         const DomainID<StorageRootReferenceDomain>& root = kCompensationRoot) {
    return ConsentBusinessCompensationPlan(DomainID<CrossRecordOperationDomain>(operation), root,
                                           DomainID<RecordDomain>("consent"), 3, DomainID<RecordDomain>("business"), 7,
                                           strategy);
}

inline DomainID<EventDomain> eventID(const std::string& text) { return DomainID<EventDomain>(text); }

// A pending entry of one enqueued plan.
inline CompensationOutboxEntry pendingEntry(const ConsentBusinessCompensationPlan& plan,
                                            std::int64_t maximumAttempts = 3) {
    DurableCompensationOutbox outbox(plan.rootReferenceID());
    outbox.enqueue(plan, eventID("e-" + plan.operationID().rawValue() + "-1"), atSeconds(1), maximumAttempts);
    // Returned by value, because the pointer leads into an outbox that ends with this function.
    return *outbox.entry(plan.operationID());
}

struct ClaimIdentity {
    CompensationClaimOwnerID owner;
    CompensationClaimID claim;
    CompensationClaimAttemptID attempt;
    CompensationClaimLeaseID lease;

    // Distinct names give four distinct IDs, so claims made under different names cannot be
    // confused.
    static ClaimIdentity named(const std::string& name) {
        return {{"owner-" + name}, {"claim-" + name}, {"attempt-" + name}, {"lease-" + name}};
    }
};

inline IntegrityMetadata digestOf(char fill) {
    // Sixty-four characters is the length of a SHA-256 digest in hex, so fill should be a hex
    // digit.
    return IntegrityMetadata(IntegrityMetadata::Algorithm::sha256, std::string(64, fill));
}

} // namespace tessory::foundation::testing
