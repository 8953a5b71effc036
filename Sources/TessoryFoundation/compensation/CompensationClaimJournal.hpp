#pragma once
// Who may repair which operation of one storage root, when, and under which
// identity, and what came of it: one claim per operation, at most one open
// claim per root, each bound to an owner, an attempt and a lease of at most
// 300 seconds.
//
// A plain value: it never reads a clock, touches a file or runs an effect.
// Each operation is given the time, checks its preconditions in a fixed order
// and either changes the journal and returns what changed, or throws
// CompensationRunnerError (or a passed-on validation error) and leaves the
// journal as it was. The one exception: prepareExecution keeps the prepared
// claim when the effect request cannot be derived afterwards. Every applied
// change raises the journal's revision and the touched claim's revision by one.
// Whoever shares a journal serialises the calls.

#include "TessoryFoundation/compensation/CompensationClaim.hpp"
#include "TessoryFoundation/compensation/CompensationOutboxRecords.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessory::foundation {

class CompensationClaimJournal {
public:
    static constexpr double kMaximumLeaseSeconds = 300;

    // What a claimed effect is about; its digest is the claim's effectDigest.
    struct EffectIdentity {
        DomainID<CrossRecordOperationDomain> operationID;
        DomainID<StorageRootReferenceDomain> rootReferenceID;
        DomainID<EventDomain> eventID;
        std::uint64_t sequence;
        IntegrityMetadata eventDigest;
        std::uint64_t consentRevision;
        std::uint64_t businessRevision;
        CompensationEffectKind kind;
        friend bool operator==(const EffectIdentity&, const EffectIdentity&) = default;
    };

    // Revision 1, no claims.
    explicit CompensationClaimJournal(DomainID<StorageRootReferenceDomain> rootReferenceID)
        : rootReferenceID_(std::move(rootReferenceID)) {}

    // Checks the snapshot's claims again and keeps their stored order. Throws
    // CompensationRunnerError.
    static CompensationClaimJournal replaying(const CompensationClaimSnapshot& snapshot);
    // The journal's claims sorted and digested. Throws CompensationRunnerError.
    CompensationClaimSnapshot snapshot() const;

    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    std::uint64_t revision() const noexcept { return revision_; }
    const std::vector<CompensationClaim>& claims() const noexcept { return claims_; }
    // The operation's claim, or nullptr.
    const CompensationClaim* claim(const DomainID<CrossRecordOperationDomain>& operationID) const noexcept;

    // expectedRevision is the journal's revision here, the claim's in every
    // other operation. Durations are seconds in (0, 300].
    CompensationClaimMutation acquire(const CompensationOutboxEntry& entry, const CompensationClaimOwnerID& ownerID,
                                      const CompensationClaimID& claimID, const CompensationClaimAttemptID& attemptID,
                                      const CompensationClaimLeaseID& leaseID, FoundationDate now, double duration,
                                      std::uint64_t expectedRevision);
    CompensationClaim renew(const DomainID<CrossRecordOperationDomain>& operationID,
                            const CompensationClaimOwnerID& ownerID, const CompensationClaimAttemptID& attemptID,
                            const CompensationClaimLeaseID& leaseID, std::uint64_t expectedRevision, FoundationDate now,
                            double duration);
    CompensationClaim release(const DomainID<CrossRecordOperationDomain>& operationID,
                              const CompensationClaimOwnerID& ownerID, const CompensationClaimAttemptID& attemptID,
                              const CompensationClaimLeaseID& leaseID, std::uint64_t expectedRevision,
                              FoundationDate now);
    // Hands a claim whose lease ran out to a new owner; a claim that was
    // prepared becomes awaitingReconciliation, since its effect may have run.
    CompensationClaim takeover(const DomainID<CrossRecordOperationDomain>& operationID,
                               const CompensationClaimOwnerID& ownerID, const CompensationClaimID& claimID,
                               const CompensationClaimAttemptID& attemptID, const CompensationClaimLeaseID& leaseID,
                               std::uint64_t expectedRevision, FoundationDate now, double duration);
    CompensationEffectRequest prepareExecution(const DomainID<CrossRecordOperationDomain>& operationID,
                                               const CompensationClaimOwnerID& ownerID,
                                               const CompensationClaimAttemptID& attemptID,
                                               const CompensationClaimLeaseID& leaseID, std::uint64_t expectedRevision,
                                               FoundationDate now,
                                               const std::optional<CompensationOperatorConfirmation>& confirmation);
    CompensationRunnerExecutionOutcome
    recordResult(const DomainID<CrossRecordOperationDomain>& operationID, const CompensationClaimOwnerID& ownerID,
                 const CompensationClaimAttemptID& attemptID, const CompensationClaimLeaseID& leaseID,
                 std::uint64_t expectedRevision, const CompensationEffectResult& result, FoundationDate now);
    CompensationRunnerExecutionOutcome
    reconcile(const DomainID<CrossRecordOperationDomain>& operationID, const CompensationClaimOwnerID& ownerID,
              const CompensationClaimAttemptID& attemptID, const CompensationClaimLeaseID& leaseID,
              std::uint64_t expectedRevision, const CompensationReconciliationEvidence& evidence, FoundationDate now);

    friend bool operator==(const CompensationClaimJournal&, const CompensationClaimJournal&) = default;

private:
    std::size_t requireIndex(const DomainID<CrossRecordOperationDomain>& operationID) const;
    // The index of the operation's claim, when the caller presents the claim's
    // owner, attempt and lease and its current revision.
    std::size_t requireHeldClaim(const DomainID<CrossRecordOperationDomain>& operationID,
                                 const CompensationClaimOwnerID& ownerID, const CompensationClaimAttemptID& attemptID,
                                 const CompensationClaimLeaseID& leaseID, std::uint64_t expectedRevision) const;
    static const CompensationOutboxEvent& requireLineage(const CompensationOutboxEntry& entry);
    static CompensationEffectRequest request(const CompensationClaim& claim);
    void requireAdvance(const CompensationClaim& claim) const;
    CompensationRunnerExecutionOutcome complete(std::size_t index, const IntegrityMetadata& resultDigest,
                                                FoundationDate now);

    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    std::uint64_t revision_ = 1;
    std::vector<CompensationClaim> claims_;
};

template <>
struct JsonCoding<CompensationClaimJournal::EffectIdentity> {
    static nlohmann::json encode(const CompensationClaimJournal::EffectIdentity& identity);
};

} // namespace tessory::foundation
