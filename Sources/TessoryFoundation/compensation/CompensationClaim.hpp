/*
 * Declares the values that carry one repair from claim to durable record. A
 * CompensationEffectRequest describes the work and a CompensationEffectResult its end; a result
 * digest and a completion time, joined with the claim, make the CompensationEffectReceipt that a
 * completed claim holds. Claims are gathered in a CompensationClaimSnapshot, the type that
 * enforces the rules between them, and CompensationClaimProjection reduces a snapshot to counts.
 * The RawValueTable specializations give the enums their texts, and the JsonCoding ones near the
 * end give the stored types their JSON form.
 */
#pragma once
// Who repairs one cross-record operation, under which lease, with which
// effect, and how that effect ended: the claim, its effect request, result and
// receipt, and the digest-protected snapshot in which every claim of one
// storage root is kept as one durable record.
//
// A snapshot is valid by construction and by decoding: schema 1, revision at
// least 1, one claim per operation, every claim of the snapshot's root with a
// live-able lease window (acquiredAt before expiresAt), a receipt exactly on
// completed claims and equal to the one the claim itself yields, and a content
// digest over the claims sorted by operation. Plain values; any thread.

#include "TessoryFoundation/compensation/CompensationOutboxRecords.hpp"
#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/IdempotencyKey.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"
#include "TessoryPlatform/base/CaseError.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tessory::foundation {

// Snapshot validation raises the last three: corruptSnapshot for a broken rule, futureUnsupported
// for a schema of 2 or more, migrationRequired for one of 0 or less.
enum class CompensationRunnerErrorCase {
    wrongRoot,
    unknownOperation,
    operationAlreadyClaimed,
    rootBusy,
    wrongOwner,
    wrongAttempt,
    wrongLease,
    staleRevision,
    invalidRevisionTransition,
    leaseExpired,
    leaseNotExpired,
    invalidLease,
    invalidTransition,
    effectAlreadyPrepared,
    digestConflict,
    confirmationRequired,
    retryNotEligible,
    retryExhausted,
    corruptSnapshot,
    futureUnsupported,
    migrationRequired,
};

} // namespace tessory::foundation

namespace tessory::platform {

// An explicit specialization has to sit in a namespace that encloses its template, so
// tessory::foundation is closed before it and reopened after.
template <>
struct RawValueTable<foundation::CompensationRunnerErrorCase> {
    // One row for each enumerator. A row beyond the size of 21 does not compile; a size raised
    // without a new row leaves a zero pair, which would list wrongRoot a second time with an empty
    // name.
    static constexpr std::array<std::pair<foundation::CompensationRunnerErrorCase, std::string_view>, 21> entries{{
        {foundation::CompensationRunnerErrorCase::wrongRoot, "wrongRoot"},
        {foundation::CompensationRunnerErrorCase::unknownOperation, "unknownOperation"},
        {foundation::CompensationRunnerErrorCase::operationAlreadyClaimed, "operationAlreadyClaimed"},
        {foundation::CompensationRunnerErrorCase::rootBusy, "rootBusy"},
        {foundation::CompensationRunnerErrorCase::wrongOwner, "wrongOwner"},
        {foundation::CompensationRunnerErrorCase::wrongAttempt, "wrongAttempt"},
        {foundation::CompensationRunnerErrorCase::wrongLease, "wrongLease"},
        {foundation::CompensationRunnerErrorCase::staleRevision, "staleRevision"},
        {foundation::CompensationRunnerErrorCase::invalidRevisionTransition, "invalidRevisionTransition"},
        {foundation::CompensationRunnerErrorCase::leaseExpired, "leaseExpired"},
        {foundation::CompensationRunnerErrorCase::leaseNotExpired, "leaseNotExpired"},
        {foundation::CompensationRunnerErrorCase::invalidLease, "invalidLease"},
        {foundation::CompensationRunnerErrorCase::invalidTransition, "invalidTransition"},
        {foundation::CompensationRunnerErrorCase::effectAlreadyPrepared, "effectAlreadyPrepared"},
        {foundation::CompensationRunnerErrorCase::digestConflict, "digestConflict"},
        {foundation::CompensationRunnerErrorCase::confirmationRequired, "confirmationRequired"},
        {foundation::CompensationRunnerErrorCase::retryNotEligible, "retryNotEligible"},
        {foundation::CompensationRunnerErrorCase::retryExhausted, "retryExhausted"},
        {foundation::CompensationRunnerErrorCase::corruptSnapshot, "corruptSnapshot"},
        {foundation::CompensationRunnerErrorCase::futureUnsupported, "futureUnsupported"},
        {foundation::CompensationRunnerErrorCase::migrationRequired, "migrationRequired"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// Inherits the base's constructors, so it is made from a case alone, as in corrupt(). Being a type
// of its own, it can be caught apart from other CaseError types.
class CompensationRunnerError : public platform::CaseError<CompensationRunnerErrorCase> {
public:
    using Case = CompensationRunnerErrorCase;
    using CaseError::CaseError;
};

// Texts the journal's callers choose; unchecked here, compared exactly.
template <class Tag>
struct CompensationClaimText {
    std::string rawValue;
    friend bool operator==(const CompensationClaimText&, const CompensationClaimText&) = default;
};
// The tags are empty and only tell the template's instances apart: an owner ID and a lease ID both
// hold a string, yet passing one for the other does not compile.
struct CompensationClaimOwnerTag {};
struct CompensationClaimIDTag {};
struct CompensationClaimAttemptTag {};
struct CompensationClaimLeaseTag {};
using CompensationClaimOwnerID = CompensationClaimText<CompensationClaimOwnerTag>;
using CompensationClaimID = CompensationClaimText<CompensationClaimIDTag>;
using CompensationClaimAttemptID = CompensationClaimText<CompensationClaimAttemptTag>;
using CompensationClaimLeaseID = CompensationClaimText<CompensationClaimLeaseTag>;

enum class CompensationEffectKind { retryBusinessWrite, restoreBusinessBackup };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::CompensationEffectKind> {
    // These texts differ from the enumerator names, so renaming an enumerator leaves them alone,
    // while changing a text changes the raw value that stored claims carry under effectKind.
    static constexpr std::array<std::pair<foundation::CompensationEffectKind, std::string_view>, 2> entries{{
        {foundation::CompensationEffectKind::retryBusinessWrite, "retry_business_write"},
        {foundation::CompensationEffectKind::restoreBusinessBackup, "restore_business_backup"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// A new state needs a row in the table below, a case in the switch of CompensationClaimProjection
// and a decision in isOpenClaimState, where it counts as settled unless it is named.
enum class CompensationClaimState {
    claimed,
    executionPrepared,
    awaitingReconciliation,
    retryScheduled,
    failed,
    completed,
    released,
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::CompensationClaimState> {
    static constexpr std::array<std::pair<foundation::CompensationClaimState, std::string_view>, 7> entries{{
        {foundation::CompensationClaimState::claimed, "claimed"},
        {foundation::CompensationClaimState::executionPrepared, "execution_prepared"},
        {foundation::CompensationClaimState::awaitingReconciliation, "awaiting_reconciliation"},
        {foundation::CompensationClaimState::retryScheduled, "retry_scheduled"},
        {foundation::CompensationClaimState::failed, "failed"},
        {foundation::CompensationClaimState::completed, "completed"},
        {foundation::CompensationClaimState::released, "released"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// An open claim holds its operation and its root; a settled one is replaced
// by the next acquisition of its operation.
constexpr bool isOpenClaimState(CompensationClaimState state) noexcept {
    // retryScheduled, failed, completed and released give false. The three open states are the
    // ones a projection counts as active or awaitingReconciliation, so those two counters together
    // give the number of open claims in a snapshot.
    return state == CompensationClaimState::claimed || state == CompensationClaimState::executionPrepared ||
        state == CompensationClaimState::awaitingReconciliation;
}

// What an executor is asked to do; never stored.
struct CompensationEffectRequest {
    // Carries neither the owner, the claim's revision nor the lease times, so an executor cannot
    // tell from the request alone when the lease ends.
    DomainID<CrossRecordOperationDomain> operationID;
    DomainID<StorageRootReferenceDomain> rootReferenceID;
    CompensationClaimID claimID;
    CompensationClaimAttemptID attemptID;
    CompensationClaimLeaseID leaseID;
    std::uint64_t consentRevision;
    std::uint64_t businessRevision;
    CompensationEffectKind kind;
    IntegrityMetadata effectDigest;
    IdempotencyKey idempotencyKey;

    friend bool operator==(const CompensationEffectRequest&, const CompensationEffectRequest&) = default;
};

// What an executor reports; never stored.
struct CompensationEffectResult {
    // Its resultDigest is what the receipt's constructor needs besides the claim and a completion
    // time.
    struct Succeeded {
        IntegrityMetadata resultDigest;
        friend bool operator==(const Succeeded&, const Succeeded&) = default;
    };
    // Has the same members as PermanentFailure but is a type of its own, so the variant keeps them
    // apart: the same code and digest held in one and in the other compare unequal.
    struct RetryableFailure {
        CompensationFailureCode code;
        IntegrityMetadata digest;
        friend bool operator==(const RetryableFailure&, const RetryableFailure&) = default;
    };
    struct PermanentFailure {
        CompensationFailureCode code;
        IntegrityMetadata digest;
        friend bool operator==(const PermanentFailure&, const PermanentFailure&) = default;
    };
    // Carries no digest or code, so two deferred results are equal.
    struct Deferred {
        friend bool operator==(const Deferred&, const Deferred&) = default;
    };

    std::variant<Succeeded, RetryableFailure, PermanentFailure, Deferred> value;

    friend bool operator==(const CompensationEffectResult&, const CompensationEffectResult&) = default;
};

// Declared ahead because the two types need each other: the receipt's constructor takes a claim by
// reference, for which this is enough, while the claim holds a receipt by value and needs the full
// class first.
struct CompensationClaim;

// Proof that a claim's effect completed. Its identifier and key are derived
// from the claim, so a stored receipt can be checked against its claim.
class CompensationEffectReceipt {
public:
    // The claim's own receipt is ignored. Throws FoundationValidationError when
    // the receipt identifier ("compensation-effect-<operation>-<attempt>") or
    // the idempotency key cannot be formed.
    CompensationEffectReceipt(const CompensationClaim& claim, IntegrityMetadata resultDigest,
                              FoundationDate completedAt);

    // The getters that return references point into the receipt, so they last no longer than it
    // does. There are no setters, as changing one field would leave the derived identifier and key
    // behind.
    const DomainID<ReceiptDomain>& receiptID() const noexcept { return receiptID_; }
    const DomainID<CrossRecordOperationDomain>& operationID() const noexcept { return operationID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    const CompensationClaimID& claimID() const noexcept { return claimID_; }
    const CompensationClaimOwnerID& ownerID() const noexcept { return ownerID_; }
    const CompensationClaimAttemptID& attemptID() const noexcept { return attemptID_; }
    const CompensationClaimLeaseID& leaseID() const noexcept { return leaseID_; }
    std::uint64_t consentRevision() const noexcept { return consentRevision_; }
    std::uint64_t businessRevision() const noexcept { return businessRevision_; }
    std::uint64_t claimRevision() const noexcept { return claimRevision_; }
    const IntegrityMetadata& effectDigest() const noexcept { return effectDigest_; }
    const IntegrityMetadata& resultDigest() const noexcept { return resultDigest_; }
    FoundationDate completedAt() const noexcept { return completedAt_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }

    // Compares all 14 members. compensationReceiptMatches relies on this to notice a wrong
    // claimRevision, receiptID or idempotencyKey.
    friend bool operator==(const CompensationEffectReceipt&, const CompensationEffectReceipt&) = default;

private:
    // Opens the private constructor to the JSON decoder, which has to restore the identifier and
    // key as read; deriving them again would hide a difference from the claim.
    friend struct JsonCoding<CompensationEffectReceipt>;
    struct Stored {};
    CompensationEffectReceipt(Stored, DomainID<ReceiptDomain> receiptID,
                              DomainID<CrossRecordOperationDomain> operationID,
                              DomainID<StorageRootReferenceDomain> rootReferenceID, CompensationClaimID claimID,
                              CompensationClaimOwnerID ownerID, CompensationClaimAttemptID attemptID,
                              CompensationClaimLeaseID leaseID, std::uint64_t consentRevision,
                              std::uint64_t businessRevision, std::uint64_t claimRevision,
                              IntegrityMetadata effectDigest, IntegrityMetadata resultDigest,
                              FoundationDate completedAt, IdempotencyKey idempotencyKey);

    // Derived from operation and attempt alone: operation op7 with attempt a2 gives
    // "compensation-effect-op7-a2", so another attempt at the same operation gets its own
    // identifier.
    DomainID<ReceiptDomain> receiptID_;
    DomainID<CrossRecordOperationDomain> operationID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    CompensationClaimID claimID_;
    CompensationClaimOwnerID ownerID_;
    CompensationClaimAttemptID attemptID_;
    CompensationClaimLeaseID leaseID_;
    std::uint64_t consentRevision_;
    std::uint64_t businessRevision_;
    // The claim's revision at the time the receipt was made. A claim revised afterwards no longer
    // matches its receipt.
    std::uint64_t claimRevision_;
    IntegrityMetadata effectDigest_;
    // Has to stay declared above idempotencyKey_: members are initialized in declaration order,
    // and the key is built from this member once the constructor's parameter has been moved into
    // it.
    IntegrityMetadata resultDigest_;
    FoundationDate completedAt_;
    // Joins with colons the operation, root, claim, attempt and lease, then the three revisions
    // and the two digests; consent revision 2, business revision 5 and claim revision 3 add
    // ":2:5:3:" in the middle. Owner and completion time are left out, so receipts that differ
    // just in completedAt share a key yet compare unequal.
    IdempotencyKey idempotencyKey_;
};

// A plain aggregate that enforces nothing itself; its rules are checked when it enters a snapshot.
// The JSON decoder fills it by position, so a member added or moved here has to be added or moved
// there too.
struct CompensationClaim {
    DomainID<CrossRecordOperationDomain> operationID;
    DomainID<StorageRootReferenceDomain> rootReferenceID;
    // The event's identifier, sequence and digest do not enter the receipt, so
    // compensationReceiptMatches does not look at them. The snapshot's content digest does cover
    // them.
    DomainID<EventDomain> outboxEventID;
    std::uint64_t outboxEventSequence;
    IntegrityMetadata outboxEventDigest;
    CompensationClaimID claimID;
    CompensationClaimOwnerID ownerID;
    CompensationClaimAttemptID attemptID;
    CompensationClaimLeaseID leaseID;
    FoundationDate acquiredAt;
    FoundationDate expiresAt;
    // Separate from the snapshot's own revision; both have to be at least 1.
    std::uint64_t revision;
    CompensationClaimState state;
    std::uint64_t consentRevision;
    std::uint64_t businessRevision;
    CompensationEffectKind effectKind;
    IntegrityMetadata effectDigest;
    CompensationRetryMetadata retry;
    std::optional<FoundationDate> preparedAt;
    // Has to be set in the same step as the completed state, since a snapshot built with one and
    // not the other throws corruptSnapshot.
    std::optional<CompensationEffectReceipt> receipt;

    friend bool operator==(const CompensationClaim&, const CompensationClaim&) = default;
};

// No public member changes a part in place. To change a claim, copy the claims, edit the copy and
// build a new snapshot, which sorts, digests and validates again.
class CompensationClaimSnapshot {
public:
    // validate() spells its bounds as the literals 0 and 2, so the two have to change together:
    // with this constant at 2 and validate() as it is, the public constructor would throw
    // futureUnsupported.
    static constexpr std::int64_t kSchemaVersion = 1;

    // The digested part: the snapshot without its content digest, claims sorted.
    struct Payload {
        std::int64_t schemaVersion;
        DomainID<StorageRootReferenceDomain> rootReferenceID;
        std::uint64_t revision;
        std::vector<CompensationClaim> claims;
    };

    // Sorts the claims by operation, digests and validates. Throws
    // CompensationRunnerError (corruptSnapshot) or the digest's encoding error.
    CompensationClaimSnapshot(DomainID<StorageRootReferenceDomain> rootReferenceID, std::uint64_t revision,
                              std::vector<CompensationClaim> claims);

    // Runs the validation on stored values, keeping the stored claim order.
    // Throws CompensationRunnerError (migrationRequired, futureUnsupported,
    // corruptSnapshot) or the digest's encoding error.
    static CompensationClaimSnapshot stored(std::int64_t schemaVersion,
                                            DomainID<StorageRootReferenceDomain> rootReferenceID,
                                            std::uint64_t revision, std::vector<CompensationClaim> claims,
                                            IntegrityMetadata contentDigest);

    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    std::uint64_t revision() const noexcept { return revision_; }
    const std::vector<CompensationClaim>& claims() const noexcept { return claims_; }
    const IntegrityMetadata& contentDigest() const noexcept { return contentDigest_; }

    // Compares the claims in the order held, so a stored snapshot that lists B, A is unequal to
    // one built from the same claims as A, B, although their digests agree.
    friend bool operator==(const CompensationClaimSnapshot&, const CompensationClaimSnapshot&) = default;

private:
    CompensationClaimSnapshot(std::int64_t schemaVersion, DomainID<StorageRootReferenceDomain> rootReferenceID,
                              std::uint64_t revision, std::vector<CompensationClaim> claims,
                              IntegrityMetadata contentDigest);
    void validate() const;

    std::int64_t schemaVersion_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    std::uint64_t revision_;
    std::vector<CompensationClaim> claims_;
    // Covers root, revision and claims, so a later read can tell that one of them no longer fits
    // the rest of the record.
    IntegrityMetadata contentDigest_;
};

// True when the claim's receipt is present exactly when it is completed and
// equals the receipt the claim itself yields.
bool compensationReceiptMatches(const CompensationClaim& claim);

struct CompensationClaimProjection {
    DomainID<StorageRootReferenceDomain> rootReferenceID;
    std::int64_t active = 0; // claimed and executionPrepared
    std::int64_t awaitingReconciliation = 0;
    std::int64_t retryScheduled = 0;
    std::int64_t completed = 0;

    // Explicit, so a snapshot does not silently turn into counts where a projection is expected.
    explicit CompensationClaimProjection(const CompensationClaimSnapshot& snapshot);
    // The parameters bear the members' names: in active(active) the outer name is the member and
    // the inner one the parameter.
    CompensationClaimProjection(DomainID<StorageRootReferenceDomain> rootReferenceID, std::int64_t active,
                                std::int64_t awaitingReconciliation, std::int64_t retryScheduled,
                                std::int64_t completed)
        : rootReferenceID(std::move(rootReferenceID)), active(active), awaitingReconciliation(awaitingReconciliation),
          retryScheduled(retryScheduled), completed(completed) {}

    friend bool operator==(const CompensationClaimProjection&, const CompensationClaimProjection&) = default;
};

// The claim is there for both kinds, so a caller can read it without looking at kind first.
struct CompensationClaimMutation {
    enum class Kind { applied, duplicate };
    Kind kind;
    CompensationClaim claim;
    friend bool operator==(const CompensationClaimMutation&, const CompensationClaimMutation&) = default;
};

struct CompensationRunnerExecutionOutcome {
    struct Completed {
        CompensationEffectReceipt receipt;
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    struct RetryScheduled {
        CompensationClaim claim;
        friend bool operator==(const RetryScheduled&, const RetryScheduled&) = default;
    };
    struct Failed {
        CompensationClaim claim;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Deferred {
        CompensationClaim claim;
        friend bool operator==(const Deferred&, const Deferred&) = default;
    };
    // Holds a receipt just as Completed does, but as a separate type: the same receipt in the two
    // gives unequal outcomes, and as() finds it under one type alone.
    struct Duplicate {
        CompensationEffectReceipt receipt;
        friend bool operator==(const Duplicate&, const Duplicate&) = default;
    };

    std::variant<Completed, RetryScheduled, Failed, Deferred, Duplicate> value;

    template <class Case>
    const Case* as() const noexcept {
        // Null when another alternative is held: on an outcome with Failed, as<Failed>() points to
        // it and as<Completed>() is null. The pointer leads into this object, so it must not be
        // used after the outcome is destroyed or given another alternative. A type that is not in
        // the variant does not compile.
        return std::get_if<Case>(&value);
    }
    friend bool operator==(const CompensationRunnerExecutionOutcome&,
                           const CompensationRunnerExecutionOutcome&) = default;
};

// What was later observed about an effect whose outcome was unknown.
struct CompensationReconciliationEvidence {
    // Carries the same kind of digest as CompensationEffectResult::Succeeded, which a receipt
    // cannot be made without.
    struct EffectCompleted {
        IntegrityMetadata resultDigest;
        friend bool operator==(const EffectCompleted&, const EffectCompleted&) = default;
    };
    struct NoEffectObserved {
        friend bool operator==(const NoEffectObserved&, const NoEffectObserved&) = default;
    };
    std::variant<EffectCompleted, NoEffectObserved> value;
    friend bool operator==(const CompensationReconciliationEvidence&,
                           const CompensationReconciliationEvidence&) = default;
};

// One partial specialization serves the four ID types. The tag is not written: the JSON is a bare
// string, and the key it stands under is what tells an owner from a lease.
template <class Tag>
struct JsonCoding<CompensationClaimText<Tag>> {
    static nlohmann::json encode(const CompensationClaimText<Tag>& text) { return text.rawValue; }
    static CompensationClaimText<Tag> decode(JsonValueReader reader) { return {reader.readString()}; }
};

template <>
struct JsonCoding<CompensationEffectReceipt> {
    static nlohmann::json encode(const CompensationEffectReceipt& receipt);
    static CompensationEffectReceipt decode(JsonValueReader reader);
};

template <>
struct JsonCoding<CompensationClaim> {
    static nlohmann::json encode(const CompensationClaim& claim);
    static CompensationClaim decode(JsonValueReader reader);
};

template <>
struct JsonCoding<CompensationClaimSnapshot::Payload> {
    // Encode only, as a payload is built to be digested and is not read back.
    static nlohmann::json encode(const CompensationClaimSnapshot::Payload& payload);
};

template <>
struct JsonCoding<CompensationClaimSnapshot> {
    static nlohmann::json encode(const CompensationClaimSnapshot& snapshot);
    // Decodes the five keys, then validates (CompensationRunnerError).
    static CompensationClaimSnapshot decode(JsonValueReader reader);
};

template <>
struct JsonCoding<CompensationClaimProjection> {
    static nlohmann::json encode(const CompensationClaimProjection& projection);
    static CompensationClaimProjection decode(JsonValueReader reader);
};

} // namespace tessory::foundation

// Lets the ID types serve as keys of unordered containers. A program may specialize std::hash for
// its own types, and the qualified name allows that from global scope.
template <class Tag>
struct std::hash<tessory::foundation::CompensationClaimText<Tag>> {
    std::size_t operator()(const tessory::foundation::CompensationClaimText<Tag>& text) const noexcept {
        // Hashes rawValue alone, in step with operator==, which compares that same member, so
        // equal IDs hash alike. The tag needs no part in it, as IDs with different tags are
        // different key types.
        return std::hash<std::string>{}(text.rawValue);
    }
};
