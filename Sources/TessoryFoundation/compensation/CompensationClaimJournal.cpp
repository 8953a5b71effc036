/*
 * Keeps the repair claims of one storage root and moves them from acquisition to a recorded
 * outcome. The usual path is acquire, then prepareExecution, whose request the caller carries out
 * elsewhere, then recordResult; an outcome that stays unknown goes through reconcile, and takeover
 * replaces the holder of an expired lease. The methods share claims_ and revision_: they look a
 * claim up, make the checks the step needs on caller, revision, lease and state, and only then
 * write. Since a change raises the claim's revision, the caller must present the new number at the
 * next step.
 */
#include "TessoryFoundation/compensation/CompensationClaimJournal.hpp"

#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

#include <limits>
#include <string>

namespace tessory::foundation {

namespace {

using Error = CompensationRunnerError;
using State = CompensationClaimState;

// Being noreturn lets requireIndex end in a raise without a return value after it.
[[noreturn]] void raise(Error::Case errorCase) { throw Error(errorCase); }

// No counter may move past this value: an unsigned increment would wrap to 0 and make an old
// revision look current again.
constexpr std::uint64_t kLastRevision = std::numeric_limits<std::uint64_t>::max();

void requireLeaseLength(double duration) {
    // NaN fails both comparisons.
    if (!(duration > 0 && duration <= CompensationClaimJournal::kMaximumLeaseSeconds)) raise(Error::Case::invalidLease);
}

// Callers run requireLeaseLength first, so the duration is finite and small when it reaches the
// cast. The end is counted from now, not from an earlier expiry.
FoundationDate leaseEnd(FoundationDate now, double duration) {
    return now + std::chrono::duration_cast<FoundationMilliseconds>(FoundationSeconds(duration));
}

// The end instant no longer belongs to the lease. When now equals expiresAt, renew and release
// fail and takeover is allowed, so the old and the new holder never both pass at the same time.
bool leaseIsLive(const CompensationClaim& claim, FoundationDate now) { return now < claim.expiresAt; }

// The first mismatch decides the error: if takeover changed all three ids, the former holder sees
// wrongOwner. The claimID is not compared.
void requireIdentity(const CompensationClaim& claim, const CompensationClaimOwnerID& ownerID,
                     const CompensationClaimAttemptID& attemptID, const CompensationClaimLeaseID& leaseID) {
    if (claim.ownerID != ownerID) raise(Error::Case::wrongOwner);
    if (claim.attemptID != attemptID) raise(Error::Case::wrongAttempt);
    if (claim.leaseID != leaseID) raise(Error::Case::wrongLease);
}

// Optimistic check: a caller that read revision 3 is refused once another change has made it 4,
// and has to read the claim again.
void requireClaimRevision(const CompensationClaim& claim, std::uint64_t expectedRevision) {
    if (claim.revision != expectedRevision) raise(Error::Case::staleRevision);
}

// Every strategy other than retryBusinessWrite becomes a restore, the kind that prepareExecution
// refuses without an operator confirmation. A new strategy would land there too unless it gets its
// own branch.
CompensationEffectKind effectKindOf(CrossRecordCompensationStrategy strategy) {
    return strategy == CrossRecordCompensationStrategy::retryBusinessWrite
        ? CompensationEffectKind::retryBusinessWrite
        : CompensationEffectKind::restoreBusinessBackup;
}

} // namespace

// The discarded temporary exists for its constructor's checks, which run before a journal is
// built. The claims are then taken from the argument and not from the temporary, which is what
// preserves the stored order.
CompensationClaimJournal CompensationClaimJournal::replaying(const CompensationClaimSnapshot& snapshot) {
    (void)CompensationClaimSnapshot(snapshot.rootReferenceID(), snapshot.revision(), snapshot.claims());
    CompensationClaimJournal journal(snapshot.rootReferenceID());
    journal.revision_ = snapshot.revision();
    journal.claims_ = snapshot.claims();
    return journal;
}

// Any sorting happens in the snapshot; claims_ keeps its own order, in which a newly acquired
// claim comes last.
CompensationClaimSnapshot CompensationClaimJournal::snapshot() const {
    return CompensationClaimSnapshot(rootReferenceID_, revision_, claims_);
}

// The pointer leads into claims_, so a later acquire can invalidate it, and the other operations
// change the claim behind it. Copy the claim if it must outlive the next call.
const CompensationClaim*
CompensationClaimJournal::claim(const DomainID<CrossRecordOperationDomain>& operationID) const noexcept {
    for (const auto& candidate : claims_) {
        if (candidate.operationID == operationID) return &candidate;
    }
    return nullptr;
}

std::size_t CompensationClaimJournal::requireIndex(const DomainID<CrossRecordOperationDomain>& operationID) const {
    for (std::size_t index = 0; index < claims_.size(); ++index) {
        if (claims_[index].operationID == operationID) return index;
    }
    raise(Error::Case::unknownOperation);
}

// Identity is checked before revision, so a former holder learns that the claim is no longer
// theirs and not merely that their number is old. Lease time and state are left to the callers,
// because reconcile also accepts an expired lease.
std::size_t CompensationClaimJournal::requireHeldClaim(const DomainID<CrossRecordOperationDomain>& operationID,
                                                       const CompensationClaimOwnerID& ownerID,
                                                       const CompensationClaimAttemptID& attemptID,
                                                       const CompensationClaimLeaseID& leaseID,
                                                       std::uint64_t expectedRevision) const {
    const auto index = requireIndex(operationID);
    requireIdentity(claims_[index], ownerID, attemptID, leaseID);
    requireClaimRevision(claims_[index], expectedRevision);
    return index;
}

// The newest event is the one a claim is bound to, so an entry without events cannot be claimed.
// The reference points into the entry and is valid only as long as that is.
const CompensationOutboxEvent& CompensationClaimJournal::requireLineage(const CompensationOutboxEntry& entry) {
    if (entry.events.empty()) raise(Error::Case::invalidTransition);
    return entry.events.back();
}

// Tests both counters because each change raises both. It must run before the first write to the
// claim, or a throw would leave it half changed.
void CompensationClaimJournal::requireAdvance(const CompensationClaim& claim) const {
    if (revision_ == kLastRevision || claim.revision == kLastRevision) raise(Error::Case::invalidRevisionTransition);
}

CompensationEffectRequest CompensationClaimJournal::request(const CompensationClaim& claim) {
    // The key holds the attempt and lease ids, so a takeover with new ids yields a new key. Claim
    // revision and expiry are left out: renewing a lease, or preparing again after reconcile,
    // gives the same key for the same effect. With consent revision 4 and business revision 7 it
    // ends in ":4:7:" and the effect digest.
    auto key = IdempotencyKey::validating("compensation-effect:" + claim.operationID.rawValue() + ":" +
                                          claim.rootReferenceID.rawValue() + ":" + claim.claimID.rawValue + ":" +
                                          claim.attemptID.rawValue + ":" + claim.leaseID.rawValue + ":" +
                                          std::to_string(claim.consentRevision) + ":" +
                                          std::to_string(claim.businessRevision) + ":" + claim.effectDigest.digest());
    return CompensationEffectRequest{
        claim.operationID,     claim.rootReferenceID,  claim.claimID,    claim.attemptID,    claim.leaseID,
        claim.consentRevision, claim.businessRevision, claim.effectKind, claim.effectDigest, std::move(key)};
}

CompensationClaimMutation CompensationClaimJournal::acquire(const CompensationOutboxEntry& entry,
                                                            const CompensationClaimOwnerID& ownerID,
                                                            const CompensationClaimID& claimID,
                                                            const CompensationClaimAttemptID& attemptID,
                                                            const CompensationClaimLeaseID& leaseID, FoundationDate now,
                                                            double duration, std::uint64_t expectedRevision) {
    const auto& plan = entry.plan;
    if (plan.rootReferenceID() != rootReferenceID_) raise(Error::Case::wrongRoot);
    // This comes before the duplicate check. If the first acquire took the journal from 1 to 2, a
    // repeat is recognised with 2, while one still sending 1 gets staleRevision.
    if (expectedRevision != revision_) raise(Error::Case::staleRevision);
    requireLeaseLength(duration);
    if (entry.status != CompensationOutboxStatus::pending && entry.status != CompensationOutboxStatus::failed) {
        raise(Error::Case::invalidTransition);
    }
    if (const auto* existing = claim(plan.operationID())) {
        // A repeat must match all four ids and returns the stored claim as it stands, without
        // extending its lease. State is not looked at, so claiming again after a release needs at
        // least one new id.
        if (existing->claimID == claimID && existing->ownerID == ownerID && existing->attemptID == attemptID &&
            existing->leaseID == leaseID) {
            return {CompensationClaimMutation::Kind::duplicate, *existing};
        }
        if (isOpenClaimState(existing->state)) raise(Error::Case::operationAlreadyClaimed);
    }
    // This operation's own claim, if there is one, is known to be closed by now, so a hit here
    // belongs to another operation.
    for (const auto& other : claims_) {
        if (other.rootReferenceID == rootReferenceID_ && isOpenClaimState(other.state)) raise(Error::Case::rootBusy);
    }
    // The eligible instant itself is accepted; only an earlier time is refused.
    if (entry.retry.nextEligibleAt() && now < *entry.retry.nextEligibleAt()) raise(Error::Case::retryNotEligible);
    const auto& last = requireLineage(entry);
    // Describes the effect, not who runs it: claim, owner, attempt and lease ids are absent. The
    // digest therefore stays the same when another holder claims the same event with the same
    // revisions.
    const EffectIdentity identity{plan.operationID(),
                                  rootReferenceID_,
                                  last.eventID(),
                                  last.sequence(),
                                  last.contentDigest(),
                                  plan.expectedConsentRevision(),
                                  plan.expectedBusinessRevision(),
                                  effectKindOf(plan.strategy())};
    auto effectDigest = FoundationIntegrity::payloadDigest(identity);
    CompensationClaim fresh{plan.operationID(),
                            rootReferenceID_,
                            last.eventID(),
                            last.sequence(),
                            last.contentDigest(),
                            claimID,
                            ownerID,
                            attemptID,
                            leaseID,
                            now,
                            leaseEnd(now, duration),
                            1,
                            State::claimed,
                            plan.expectedConsentRevision(),
                            plan.expectedBusinessRevision(),
                            identity.kind,
                            std::move(effectDigest),
                            entry.retry,
                            std::nullopt,
                            std::nullopt};
    // Only the journal's counter needs the check, since the new claim starts at revision 1. It
    // precedes the erase so that a refusal does not cost the old claim.
    if (revision_ == kLastRevision) raise(Error::Case::invalidRevisionTransition);
    // Drops the closed claim of this operation, which keeps one claim per operation. Its revision
    // count goes with it.
    std::erase_if(claims_,
                  [&](const CompensationClaim& candidate) { return candidate.operationID == plan.operationID(); });
    claims_.push_back(fresh);
    ++revision_;
    return {CompensationClaimMutation::Kind::applied, std::move(fresh)};
}

CompensationClaim CompensationClaimJournal::renew(const DomainID<CrossRecordOperationDomain>& operationID,
                                                  const CompensationClaimOwnerID& ownerID,
                                                  const CompensationClaimAttemptID& attemptID,
                                                  const CompensationClaimLeaseID& leaseID,
                                                  std::uint64_t expectedRevision, FoundationDate now, double duration) {
    requireLeaseLength(duration);
    const auto index = requireHeldClaim(operationID, ownerID, attemptID, leaseID, expectedRevision);
    auto& claim = claims_[index];
    if (!leaseIsLive(claim, now)) raise(Error::Case::leaseExpired);
    if (claim.state != State::claimed) raise(Error::Case::invalidTransition);
    requireAdvance(claim);
    // Replaces the old end instead of adding to it: with 200 seconds left, renewing for 60 leaves
    // 60.
    claim.expiresAt = leaseEnd(now, duration);
    ++claim.revision;
    ++revision_;
    return claim;
}

CompensationClaim CompensationClaimJournal::release(const DomainID<CrossRecordOperationDomain>& operationID,
                                                    const CompensationClaimOwnerID& ownerID,
                                                    const CompensationClaimAttemptID& attemptID,
                                                    const CompensationClaimLeaseID& leaseID,
                                                    std::uint64_t expectedRevision, FoundationDate now) {
    const auto index = requireHeldClaim(operationID, ownerID, attemptID, leaseID, expectedRevision);
    auto& claim = claims_[index];
    if (!leaseIsLive(claim, now)) raise(Error::Case::leaseExpired);
    if (claim.state != State::claimed) raise(Error::Case::invalidTransition);
    requireAdvance(claim);
    claim.state = State::released;
    ++claim.revision;
    ++revision_;
    return claim;
}

CompensationClaim
CompensationClaimJournal::takeover(const DomainID<CrossRecordOperationDomain>& operationID,
                                   const CompensationClaimOwnerID& ownerID, const CompensationClaimID& claimID,
                                   const CompensationClaimAttemptID& attemptID, const CompensationClaimLeaseID& leaseID,
                                   std::uint64_t expectedRevision, FoundationDate now, double duration) {
    // No identity check here, because the caller is not the present holder. The claim's revision
    // guards against two takeovers: the first raises it, so the second fails as stale.
    const auto index = requireIndex(operationID);
    auto& claim = claims_[index];
    requireClaimRevision(claim, expectedRevision);
    if (leaseIsLive(claim, now)) raise(Error::Case::leaseNotExpired);
    requireLeaseLength(duration);
    // A receipt means the effect is done and recorded, so there is nothing left to hand over.
    if (claim.receipt) raise(Error::Case::invalidTransition);
    requireAdvance(claim);
    claim.claimID = claimID;
    claim.ownerID = ownerID;
    claim.attemptID = attemptID;
    claim.leaseID = leaseID;
    claim.acquiredAt = now;
    claim.expiresAt = leaseEnd(now, duration);
    // The previous owner may have run the effect: its outcome must be
    // reconciled before anything runs again.
    claim.state = claim.preparedAt ? State::awaitingReconciliation : State::claimed;
    ++claim.revision;
    ++revision_;
    return claim;
}

CompensationEffectRequest CompensationClaimJournal::prepareExecution(
    const DomainID<CrossRecordOperationDomain>& operationID, const CompensationClaimOwnerID& ownerID,
    const CompensationClaimAttemptID& attemptID, const CompensationClaimLeaseID& leaseID,
    std::uint64_t expectedRevision, FoundationDate now,
    const std::optional<CompensationOperatorConfirmation>& confirmation) {
    const auto index = requireHeldClaim(operationID, ownerID, attemptID, leaseID, expectedRevision);
    auto& claim = claims_[index];
    if (!leaseIsLive(claim, now)) raise(Error::Case::leaseExpired);
    if (claim.state != State::claimed) {
        // A set preparedAt tells a second preparation apart from a claim that is simply in the
        // wrong state, such as a released one.
        raise(claim.preparedAt ? Error::Case::effectAlreadyPrepared : Error::Case::invalidTransition);
    }
    if (claim.effectKind == CompensationEffectKind::restoreBusinessBackup &&
        !(confirmation && confirmation->covers(operationID, rootReferenceID_, now))) {
        raise(Error::Case::confirmationRequired);
    }
    requireAdvance(claim);
    // The claim is marked before the request is handed out, so a holder that vanishes afterwards
    // leaves a trace that takeover can see. The request carries no revision: a claim prepared at
    // revision 1 is now at 2, and recordResult expects 2.
    claim.state = State::executionPrepared;
    claim.preparedAt = now;
    ++claim.revision;
    ++revision_;
    return request(claim);
}

CompensationRunnerExecutionOutcome
CompensationClaimJournal::complete(std::size_t index, const IntegrityMetadata& resultDigest, FoundationDate now) {
    requireAdvance(claims_[index]);
    // Works on a copy because the receipt is built from the completed claim, with its raised
    // revision, and building it may throw. The stored claim is replaced only once the receipt
    // exists.
    auto changed = claims_[index];
    ++changed.revision;
    changed.state = State::completed;
    CompensationEffectReceipt receipt(changed, resultDigest, now);
    changed.receipt = receipt;
    claims_[index] = std::move(changed);
    ++revision_;
    return {CompensationRunnerExecutionOutcome::Completed{std::move(receipt)}};
}

CompensationRunnerExecutionOutcome CompensationClaimJournal::recordResult(
    const DomainID<CrossRecordOperationDomain>& operationID, const CompensationClaimOwnerID& ownerID,
    const CompensationClaimAttemptID& attemptID, const CompensationClaimLeaseID& leaseID,
    std::uint64_t expectedRevision, const CompensationEffectResult& result, FoundationDate now) {
    using Result = CompensationEffectResult;
    const auto index = requireIndex(operationID);
    auto& claim = claims_[index];
    // The receipt is examined before the revision, because completing raised it and a repeated
    // report still carries the old number. The same digest from the same holder yields Duplicate;
    // another digest or a failure conflicts with what is recorded.
    if (claim.receipt) {
        const auto& receipt = *claim.receipt;
        if (receipt.ownerID() != ownerID) raise(Error::Case::wrongOwner);
        if (receipt.attemptID() != attemptID) raise(Error::Case::wrongAttempt);
        if (receipt.leaseID() != leaseID) raise(Error::Case::wrongLease);
        const auto* succeeded = std::get_if<Result::Succeeded>(&result.value);
        if (succeeded && succeeded->resultDigest == receipt.resultDigest()) {
            return {CompensationRunnerExecutionOutcome::Duplicate{receipt}};
        }
        raise(Error::Case::digestConflict);
    }
    // The lease time is not checked, so a late result still counts as long as no takeover has
    // changed the ids.
    requireIdentity(claim, ownerID, attemptID, leaseID);
    requireClaimRevision(claim, expectedRevision);
    if (claim.state != State::executionPrepared) raise(Error::Case::invalidTransition);
    if (const auto* succeeded = std::get_if<Result::Succeeded>(&result.value)) {
        return complete(index, succeeded->resultDigest, now);
    }
    if (const auto* retryable = std::get_if<Result::RetryableFailure>(&result.value)) {
        // With a maximum of 3, a failure at attempt 2 schedules attempt 3, and a failure at 3
        // throws and leaves the claim executionPrepared.
        if (claim.retry.attempt() >= claim.retry.maximumAttempts()) raise(Error::Case::retryExhausted);
        requireAdvance(claim);
        // Built before the claim is touched, so that a throw from the constructor changes nothing.
        CompensationRetryMetadata retry(claim.retry.attempt() + 1, claim.retry.maximumAttempts(), now, retryable->code);
        claim.retry = std::move(retry);
        claim.state = State::retryScheduled;
        ++claim.revision;
        ++revision_;
        return {CompensationRunnerExecutionOutcome::RetryScheduled{claim}};
    }
    requireAdvance(claim);
    if (std::holds_alternative<Result::PermanentFailure>(result.value)) {
        claim.state = State::failed;
        ++claim.revision;
        ++revision_;
        return {CompensationRunnerExecutionOutcome::Failed{claim}};
    }
    // What remains is neither success nor a known failure, so the effect may have happened. The
    // claim waits for reconcile before it can be prepared again.
    claim.state = State::awaitingReconciliation;
    ++claim.revision;
    ++revision_;
    return {CompensationRunnerExecutionOutcome::Deferred{claim}};
}

CompensationRunnerExecutionOutcome CompensationClaimJournal::reconcile(
    const DomainID<CrossRecordOperationDomain>& operationID, const CompensationClaimOwnerID& ownerID,
    const CompensationClaimAttemptID& attemptID, const CompensationClaimLeaseID& leaseID,
    std::uint64_t expectedRevision, const CompensationReconciliationEvidence& evidence, FoundationDate now) {
    using Evidence = CompensationReconciliationEvidence;
    const auto index = requireHeldClaim(operationID, ownerID, attemptID, leaseID, expectedRevision);
    auto& claim = claims_[index];
    if (claim.state != State::awaitingReconciliation) raise(Error::Case::invalidTransition);
    if (const auto* completed = std::get_if<Evidence::EffectCompleted>(&evidence.value)) {
        return complete(index, completed->resultDigest, now);
    }
    requireAdvance(claim);
    // Without this reset, a later takeover would send the claim back to awaitingReconciliation
    // although the question is settled. Preparing again still needs a live lease, so after expiry
    // a takeover has to come first.
    claim.preparedAt.reset();
    claim.state = State::claimed;
    ++claim.revision;
    ++revision_;
    return {CompensationRunnerExecutionOutcome::Deferred{claim}};
}

nlohmann::json
JsonCoding<CompensationClaimJournal::EffectIdentity>::encode(const CompensationClaimJournal::EffectIdentity& identity) {
    // The key names and value forms are part of the encoded identity, so changing one changes any
    // digest taken over this JSON. The order written here does not matter, as nlohmann::json sorts
    // object keys.
    return nlohmann::json{
        {"operationID", encodeJson(identity.operationID)}, {"rootReferenceID", encodeJson(identity.rootReferenceID)},
        {"eventID", encodeJson(identity.eventID)},         {"sequence", identity.sequence},
        {"eventDigest", encodeJson(identity.eventDigest)}, {"consentRevision", identity.consentRevision},
        {"businessRevision", identity.businessRevision},   {"kind", encodeRawEnum(identity.kind)}};
}

} // namespace tessory::foundation
