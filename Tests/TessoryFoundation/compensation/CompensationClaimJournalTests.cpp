// Claims, their snapshot, the claim journal's lease and state rules, and the
// effect runner.

#include "TessoryFoundation/compensation/CompensationTestSupport.hpp"
#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/compensation/CompensationEffectRunner.hpp"
#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::foundation {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using ClaimJournalError = CompensationRunnerError::Case;
using State = CompensationClaimState;
using Strategy = CrossRecordCompensationStrategy;
using Outcome = CompensationRunnerExecutionOutcome;
using Result = CompensationEffectResult;

// Fixes the error type for errorCaseOf. The result compares equal to nullopt when the operation
// succeeds, which the renewal test uses.
const auto runnerError = [](auto&& operation) { return errorCaseOf<CompensationRunnerError>(operation); };

// Gives each test a fresh journal and two identities that compete for it. The helpers look up the
// current revision themselves, so a test that needs a stale revision or a mixed identity calls the
// journal directly.
class CompensationClaimJournalTests : public ::testing::Test {
protected:
    CompensationClaimJournal journal{kCompensationRoot};
    ClaimIdentity a = ClaimIdentity::named("a");
    ClaimIdentity b = ClaimIdentity::named("b");

    // Passes the revision of the whole journal, since there may be no claim yet. The helpers for
    // later steps pass the revision of the claim instead; the two counters move separately.
    CompensationClaimMutation acquire(const CompensationOutboxEntry& entry, const ClaimIdentity& who, double seconds,
                                      double duration = 60) {
        return journal.acquire(entry, who.owner, who.claim, who.attempt, who.lease, atSeconds(seconds), duration,
                               journal.revision());
    }
    // Dereferences the lookup without a check, so the operation must have been acquired earlier in
    // the test.
    const CompensationClaim& claim(const DomainID<CrossRecordOperationDomain>& operation = kOp1) {
        return *journal.claim(operation);
    }
    // Works on kOp1 only. The confirmation may be left out, except for an effect that demands one,
    // such as restoring a backup.
    CompensationEffectRequest prepare(const ClaimIdentity& who, double seconds,
                                      const std::optional<CompensationOperatorConfirmation>& confirmation = {}) {
        return journal.prepareExecution(kOp1, who.owner, who.attempt, who.lease, claim().revision, atSeconds(seconds),
                                        confirmation);
    }
    // Settles the claim on kOp1 under its current revision, so a refusal in a test comes from the
    // identity, the state or the result and not from a stale number.
    Outcome record(const ClaimIdentity& who, const Result& result, double seconds) {
        return journal.recordResult(kOp1, who.owner, who.attempt, who.lease, claim().revision, result,
                                    atSeconds(seconds));
    }
};

TEST_F(CompensationClaimJournalTests, AcquireMakesAClaimBoundToTheLastOutboxEvent) {
    // A new journal starts at revision 1 and not 0; a snapshot with revision 0 counts as corrupt.
    EXPECT_EQ(journal.revision(), 1u);
    EXPECT_TRUE(journal.claims().empty());
    const auto entry = pendingEntry(makePlan());
    const auto mutation = acquire(entry, a, 100);
    EXPECT_EQ(mutation.kind, CompensationClaimMutation::Kind::applied);
    const auto& made = mutation.claim;
    EXPECT_EQ(made.outboxEventID, entry.events.back().eventID());
    EXPECT_EQ(made.outboxEventDigest, entry.events.back().contentDigest());
    // The lease runs from the time of acquiring: 100 + 60 = 160.
    EXPECT_EQ(made.expiresAt, atSeconds(160));
    // The claim's own revision starts at 1, while the same step moves the journal from 1 to 2.
    EXPECT_EQ(made.revision, 1u);
    EXPECT_EQ(made.state, State::claimed);
    EXPECT_EQ(made.consentRevision, 3u);
    EXPECT_EQ(made.businessRevision, 7u);
    EXPECT_EQ(made.retry, entry.retry);
    EXPECT_EQ(journal.revision(), 2u);
    // The effect digest is the digest of what the effect is about.
    const CompensationClaimJournal::EffectIdentity identity{kOp1,
                                                            kCompensationRoot,
                                                            entry.events.back().eventID(),
                                                            1,
                                                            entry.events.back().contentDigest(),
                                                            3,
                                                            7,
                                                            CompensationEffectKind::retryBusinessWrite};
    // The digest covers the operation, root, event, revisions and kind of effect, but no owner,
    // claim, attempt or lease, so who holds the claim does not alter it.
    EXPECT_EQ(made.effectDigest, FoundationIntegrity::payloadDigest(identity));
}

TEST_F(CompensationClaimJournalTests, LeaseLengthMustBeWithinFiveMinutes) {
    const auto entry = pendingEntry(makePlan());
    // NaN needs its own row because every ordered comparison with it is false: a test for too
    // short or too long would let it pass. 300.001 lies just beyond the limit.
    for (const double duration : {0.0, -1.0, 300.001, std::nan("")}) {
        EXPECT_EQ(runnerError([&] { acquire(entry, a, 1, duration); }), ClaimJournalError::invalidLease) << duration;
    }
    // None of the refused leases used up a revision.
    EXPECT_EQ(journal.revision(), 1u);
    // Exactly 300 seconds is allowed, and the lease then ends at 1 + 300 = 301.
    EXPECT_EQ(acquire(entry, a, 1, 300).claim.expiresAt, atSeconds(301));
}

TEST_F(CompensationClaimJournalTests, AcquireRefusals) {
    const auto entry = pendingEntry(makePlan());
    // The entry belongs to root-b while the journal serves another root. One journal never holds
    // claims of two roots.
    EXPECT_EQ(runnerError([&] {
                  journal.acquire(pendingEntry(makePlan("op-1", Strategy::retryBusinessWrite,
                                                        DomainID<StorageRootReferenceDomain>("root-b"))),
                                  a.owner, a.claim, a.attempt, a.lease, atSeconds(1), 60, 1);
              }),
              ClaimJournalError::wrongRoot);
    // The caller expects revision 2 but the journal is still at 1, so the caller's view does not
    // match and nothing is claimed.
    EXPECT_EQ(runnerError([&] { journal.acquire(entry, a.owner, a.claim, a.attempt, a.lease, atSeconds(1), 60, 2); }),
              ClaimJournalError::staleRevision);
    // Entries that are already running or finished offer no work to claim.
    for (const auto status : {CompensationOutboxStatus::inFlight, CompensationOutboxStatus::compensated,
                              CompensationOutboxStatus::completed}) {
        auto other = entry;
        other.status = status;
        EXPECT_EQ(runnerError([&] { acquire(other, a, 1); }), ClaimJournalError::invalidTransition);
    }
    auto empty = entry;
    // A claim is bound to the last event of its entry, so an entry without events has nothing to
    // bind to.
    empty.events.clear();
    EXPECT_EQ(runnerError([&] { acquire(empty, a, 1); }), ClaimJournalError::invalidTransition);

    auto waiting = entry;
    // One of three attempts is used and the next may start at 50. The bound is inclusive: 49.999
    // is refused and 50 is accepted, even though the entry's status is failed.
    waiting.retry = CompensationRetryMetadata(1, 3, atSeconds(50), CompensationFailureCode::businessWriteFailed);
    waiting.status = CompensationOutboxStatus::failed;
    EXPECT_EQ(runnerError([&] { acquire(waiting, a, 49.999); }), ClaimJournalError::retryNotEligible);
    EXPECT_EQ(acquire(waiting, a, 50).kind, CompensationClaimMutation::Kind::applied);
}

TEST_F(CompensationClaimJournalTests, OneOpenClaimPerOperationAndPerRoot) {
    const auto entry = pendingEntry(makePlan());
    acquire(entry, a, 1);
    const auto revision = journal.revision();
    // The same identity asking again is treated as a repeated request: it gets a duplicate answer
    // and the journal does not move, so a caller unsure of its first call can repeat it.
    EXPECT_EQ(acquire(entry, a, 2).kind, CompensationClaimMutation::Kind::duplicate);
    EXPECT_EQ(journal.revision(), revision);
    // Two different refusals: b wants the operation that a holds, then another operation on the
    // same root. The open claim blocks both, but the error tells the caller which case it is.
    EXPECT_EQ(runnerError([&] { acquire(entry, b, 2); }), ClaimJournalError::operationAlreadyClaimed);
    EXPECT_EQ(runnerError([&] { acquire(pendingEntry(makePlan("op-2")), b, 2); }), ClaimJournalError::rootBusy);

    journal.release(kOp1, a.owner, a.attempt, a.lease, claim().revision, atSeconds(3));
    EXPECT_EQ(claim().state, State::released);
    EXPECT_EQ(acquire(entry, b, 4).kind, CompensationClaimMutation::Kind::applied);
    // The new claim takes the place of the released one, so an operation has at most one claim in
    // the journal. Its revision starts over at 1.
    EXPECT_EQ(journal.claims().size(), 1u);
    EXPECT_EQ(claim().ownerID, b.owner);
    EXPECT_EQ(claim().revision, 1u);
}

TEST_F(CompensationClaimJournalTests, CallersMustPresentTheClaimsIdentityAndRevision) {
    acquire(pendingEntry(makePlan()), a, 1);
    // Time is a parameter so that the same call can be tried on either side of the lease's end.
    const auto renew = [&](const ClaimIdentity& who, std::uint64_t revision, double seconds) {
        return runnerError(
            [&] { journal.renew(kOp1, who.owner, who.attempt, who.lease, revision, atSeconds(seconds), 60); });
    };
    // Each of these two identities differs from a in one id only, so each error can be traced to
    // that id.
    auto wrongAttempt = a;
    wrongAttempt.attempt = b.attempt;
    auto wrongLease = a;
    wrongLease.lease = b.lease;
    // Here the attempt and lease are wrong as well, yet the owner is what gets reported, so the
    // owner is checked before them.
    EXPECT_EQ(renew(b, 1, 2), ClaimJournalError::wrongOwner);
    EXPECT_EQ(renew(wrongAttempt, 1, 2), ClaimJournalError::wrongAttempt);
    EXPECT_EQ(renew(wrongLease, 1, 2), ClaimJournalError::wrongLease);
    EXPECT_EQ(renew(a, 2, 2), ClaimJournalError::staleRevision);
    EXPECT_EQ(runnerError([&] {
                  journal.renew(DomainID<CrossRecordOperationDomain>("op-9"), a.owner, a.attempt, a.lease, 1,
                                atSeconds(2), 60);
              }),
              ClaimJournalError::unknownOperation);
    // Acquired at 1 for 60 seconds, the lease is over at 61 itself and can no longer be renewed by
    // its own holder.
    EXPECT_EQ(renew(a, 1, 61), ClaimJournalError::leaseExpired) << "a lease has run out at expiresAt";
    EXPECT_EQ(renew(a, 1, 30), std::nullopt);
    // The new length counts from the renewal, 30 + 60 = 90, and is not added to the old end, which
    // would give 121.
    EXPECT_EQ(claim().expiresAt, atSeconds(90));
    EXPECT_EQ(claim().acquiredAt, atSeconds(1));
    EXPECT_EQ(claim().revision, 2u);
    // One step for acquiring and one for the renewal; the refused calls in between left the
    // journal at 2.
    EXPECT_EQ(journal.revision(), 3u);
}

TEST_F(CompensationClaimJournalTests, TakeoverOfAPreparedClaimNeedsReconciliation) {
    acquire(pendingEntry(makePlan()), a, 1);
    prepare(a, 2);
    EXPECT_EQ(runnerError([&] {
                  // The counterpart of the renewal rule: at 60.999 the holder still owns the
                  // lease, and from 61 on another may take it. No moment belongs to both or to
                  // neither.
                  journal.takeover(kOp1, b.owner, b.claim, b.attempt, b.lease, claim().revision, atSeconds(60.999), 60);
              }),
              ClaimJournalError::leaseNotExpired);
    const auto taken =
        journal.takeover(kOp1, b.owner, b.claim, b.attempt, b.lease, claim().revision, atSeconds(61), 60);
    // The first owner may have run the effect before its lease ended. The claim keeps the old
    // preparation time and waits for evidence, because simply starting again could run the effect
    // twice.
    EXPECT_EQ(taken.state, State::awaitingReconciliation);
    EXPECT_EQ(taken.preparedAt, atSeconds(2));
    // The earlier owner can no longer act.
    EXPECT_EQ(runnerError([&] { record(a, {Result::Succeeded{digestOf('a')}}, 62); }), ClaimJournalError::wrongOwner);
    // Until the evidence is in, even the rightful new owner may not prepare.
    EXPECT_EQ(runnerError([&] { prepare(b, 62); }), ClaimJournalError::effectAlreadyPrepared);

    // Evidence that nothing happened returns the claim to claimed and clears the preparation time,
    // which is what allows b to prepare afresh.
    const auto outcome = journal.reconcile(kOp1, b.owner, b.attempt, b.lease, claim().revision,
                                           {CompensationReconciliationEvidence::NoEffectObserved{}}, atSeconds(63));
    ASSERT_NE(outcome.as<Outcome::Deferred>(), nullptr);
    EXPECT_EQ(claim().state, State::claimed);
    EXPECT_FALSE(claim().preparedAt);
    EXPECT_NO_THROW(prepare(b, 64));
}

TEST_F(CompensationClaimJournalTests, ReconcileWithEvidenceOfTheEffectCompletesWithoutRunningIt) {
    acquire(pendingEntry(makePlan()), a, 1);
    prepare(a, 2);
    // A deferred result leaves open whether the effect took place, so the claim waits for
    // reconciliation under the same owner.
    record(a, {Result::Deferred{}}, 3);
    EXPECT_EQ(claim().state, State::awaitingReconciliation);
    const auto outcome =
        journal.reconcile(kOp1, a.owner, a.attempt, a.lease, claim().revision,
                          {CompensationReconciliationEvidence::EffectCompleted{digestOf('e')}}, atSeconds(4));
    ASSERT_NE(outcome.as<Outcome::Completed>(), nullptr);
    EXPECT_EQ(claim().state, State::completed);
    // Reconciliation issues a receipt just as a recorded success does, and the claim stores the
    // same one that the outcome carries.
    EXPECT_EQ(claim().receipt, outcome.as<Outcome::Completed>()->receipt);
    // A completed claim cannot be taken over or prepared again.
    EXPECT_EQ(runnerError([&] {
                  // At 999 the lease is long over, so it is the completed state that refuses the
                  // takeover, not the time.
                  journal.takeover(kOp1, b.owner, b.claim, b.attempt, b.lease, claim().revision, atSeconds(999), 60);
              }),
              ClaimJournalError::invalidTransition);
}

TEST_F(CompensationClaimJournalTests, PreparationStatesAndConfirmation) {
    acquire(pendingEntry(makePlan()), a, 1);
    // The literal 1 is the revision of a claim that has just been acquired.
    journal.release(kOp1, a.owner, a.attempt, a.lease, 1, atSeconds(2));
    EXPECT_EQ(runnerError([&] { prepare(a, 3); }), ClaimJournalError::invalidTransition);

    const auto restore = makePlan("op-1", Strategy::restoreBusinessBackup);
    // The released claim on the same operation is no longer open, so b can acquire it, now with a
    // plan that restores a backup.
    acquire(pendingEntry(restore), b, 10);
    // The confirmation covers 11 up to but not including 20. The lease runs from 10 to 70, so the
    // refusals below come from the confirmation alone: missing, at its end, and before its start
    // at 10.5. At 11 it counts.
    const CompensationOperatorConfirmation confirmation(restore, atSeconds(11), atSeconds(20), true);
    EXPECT_EQ(runnerError([&] { prepare(b, 11); }), ClaimJournalError::confirmationRequired);
    EXPECT_EQ(runnerError([&] { prepare(b, 20, confirmation); }), ClaimJournalError::confirmationRequired);
    EXPECT_EQ(runnerError([&] { prepare(b, 10.5, confirmation); }), ClaimJournalError::confirmationRequired);
    const auto request = prepare(b, 11, confirmation);
    EXPECT_EQ(request.kind, CompensationEffectKind::restoreBusinessBackup);
    // The key joins operation, root, claim, attempt, lease, both revisions and the effect digest
    // with colons. Another attempt or lease therefore yields another key, while the digest stays
    // tied to the effect.
    EXPECT_EQ(request.idempotencyKey.rawValue(),
              "compensation-effect:op-1:root-a:claim-b:attempt-b:lease-b:3:7:" + claim().effectDigest.digest());
    EXPECT_EQ(claim().preparedAt, atSeconds(11));
}

TEST_F(CompensationClaimJournalTests, AnInvalidEffectKeyFailsAfterThePreparationIsKept) {
    // The slash is accepted when the claim is acquired and only refused once the id becomes part
    // of the effect key.
    ClaimIdentity slash{{"owner"}, {"claim/x"}, {"attempt"}, {"lease"}};
    acquire(pendingEntry(makePlan()), slash, 1);
    EXPECT_THROW(prepare(slash, 2), FoundationValidationError);
    // The preparation is recorded before the key is built, so the exception leaves the claim
    // prepared and not merely claimed. Callers cannot assume that a throwing prepare changed
    // nothing.
    EXPECT_EQ(claim().state, State::executionPrepared);
}

TEST_F(CompensationClaimJournalTests, ResultsSettleThePreparedClaim) {
    acquire(pendingEntry(makePlan()), a, 1);
    prepare(a, 2);
    // Recorded even after the lease ran out.
    const auto first = record(a, {Result::Succeeded{digestOf('1')}}, 500);
    ASSERT_NE(first.as<Outcome::Completed>(), nullptr);
    const auto& receipt = first.as<Outcome::Completed>()->receipt;
    // The receipt id is made of the operation and the attempt, so it is the same whenever that
    // attempt is settled.
    EXPECT_EQ(receipt.receiptID().rawValue(), "compensation-effect-op-1-attempt-a");
    // The receipt names the revision the claim has after settling, and a snapshot is refused when
    // the two differ.
    EXPECT_EQ(receipt.claimRevision(), claim().revision);
    EXPECT_EQ(receipt.completedAt(), atSeconds(500));
    const auto revision = journal.revision();
    // The same digest reported again returns the first receipt, still dated 500 and not 600, and
    // leaves the journal as it was.
    const auto again = record(a, {Result::Succeeded{digestOf('1')}}, 600);
    ASSERT_NE(again.as<Outcome::Duplicate>(), nullptr);
    EXPECT_EQ(again.as<Outcome::Duplicate>()->receipt, receipt);
    EXPECT_EQ(journal.revision(), revision);
    // A settled claim does not change its answer: another digest, or another kind of result, is a
    // conflict and not a repetition.
    EXPECT_EQ(runnerError([&] { record(a, {Result::Succeeded{digestOf('2')}}, 600); }), ClaimJournalError::digestConflict);
    EXPECT_EQ(runnerError([&] { record(a, {Result::Deferred{}}, 600); }), ClaimJournalError::digestConflict);
}

TEST_F(CompensationClaimJournalTests, RetryableFailuresAreBoundedByTheClaimsCopyOfTheCounter) {
    auto entry = pendingEntry(makePlan());
    // Two of three attempts are used, so one more retryable failure fits.
    entry.retry = CompensationRetryMetadata(2, 3);
    acquire(entry, a, 1);
    prepare(a, 2);
    const auto scheduled =
        record(a, {Result::RetryableFailure{CompensationFailureCode::businessWriteFailed, digestOf('f')}}, 3);
    ASSERT_NE(scheduled.as<Outcome::RetryScheduled>(), nullptr);
    // The counter goes from 2 to 3, and the failure is stored with the time it was recorded, 3.
    EXPECT_EQ(claim().retry,
              CompensationRetryMetadata(3, 3, atSeconds(3), CompensationFailureCode::businessWriteFailed));
    EXPECT_EQ(claim().state, State::retryScheduled);

    // Recording updated the claim's copy and left this entry alone, so the used-up counter has to
    // be set here before acquiring again. A claim with a scheduled retry is not open and gives way
    // to b.
    entry.retry = CompensationRetryMetadata(3, 3);
    acquire(entry, b, 4);
    prepare(b, 5);
    const auto revision = journal.revision();
    // With 3 of 3 used, a retryable failure is refused and nothing changes.
    EXPECT_EQ(runnerError([&] {
                  record(b, {Result::RetryableFailure{CompensationFailureCode::runtimeUnavailable, digestOf('f')}}, 6);
              }),
              ClaimJournalError::retryExhausted);
    EXPECT_EQ(claim().state, State::executionPrepared);
    EXPECT_EQ(journal.revision(), revision);
    // The refusal left the claim prepared, so the same owner can still settle it, here with a
    // permanent failure, which needs no attempt left over.
    const auto failed =
        record(b, {Result::PermanentFailure{CompensationFailureCode::integrityRejected, digestOf('f')}}, 7);
    ASSERT_NE(failed.as<Outcome::Failed>(), nullptr);
    EXPECT_EQ(claim().state, State::failed);
}

TEST_F(CompensationClaimJournalTests, RevisionsCannotPassTheirLimit) {
    // From the largest 64-bit value the next step would wrap to 0, so the journal refuses the
    // change instead of moving on.
    const auto last = std::numeric_limits<std::uint64_t>::max();
    journal = CompensationClaimJournal::replaying(CompensationClaimSnapshot(kCompensationRoot, last, {}));
    EXPECT_EQ(runnerError([&] { acquire(pendingEntry(makePlan()), a, 1); }), ClaimJournalError::invalidRevisionTransition);
}

// ---- snapshots ----

class CompensationClaimSnapshotTests : public CompensationClaimJournalTests {
protected:
    // Goes through the text and the record parser, so a test can edit the JSON and have it read as
    // stored data would be.
    CompensationClaimSnapshot decode(const std::string& text) {
        const auto tree = parseRecordJson(platform::asBytes(text));
        return decodeJson<CompensationClaimSnapshot>(JsonValueReader(tree));
    }
    // Leaves op-1 completed at index 0 and op-0 open at index 1. The second acquire works on the
    // same root because a completed claim no longer blocks it. The edits below depend on this
    // order.
    std::vector<CompensationClaim> completedClaims() {
        acquire(pendingEntry(makePlan()), a, 1);
        prepare(a, 2);
        record(a, {Result::Succeeded{digestOf('1')}}, 3);
        acquire(pendingEntry(makePlan("op-0")), b, 4);
        return journal.claims();
    }
};

TEST_F(CompensationClaimSnapshotTests, ValidationOfClaimsAndDigest) {
    const CompensationClaimSnapshot empty(kCompensationRoot, 1, {});
    // A snapshot without claims is valid and survives the round trip.
    EXPECT_EQ(decode(canonicalText(encodeJson(empty))), empty);

    const auto claims = completedClaims();
    const auto snapshot = journal.snapshot();
    // The journal lists claims as they were added, op-1 first, while its snapshot sorts them by
    // operation id.
    EXPECT_EQ(snapshot.claims().front().operationID.rawValue(), "op-0");
    // Stored out of order, digest over the sorted claims: decodes and keeps the stored order.
    auto tree = encodeJson(snapshot);
    std::swap(tree["claims"][0], tree["claims"][1]);
    const auto reordered = decode(canonicalText(tree));
    EXPECT_EQ(reordered.claims().front().operationID.rawValue(), "op-1");

    // Each edit gets its own copy of the claims, so one broken field never hides another. The
    // snapshot is constructed directly, without a stored digest, so it is the rules for claims
    // that refuse it.
    const auto refuse = [&](const std::function<void(std::vector<CompensationClaim>&)>& edit) {
        auto edited = claims;
        edit(edited);
        return runnerError([&] { CompensationClaimSnapshot(kCompensationRoot, 5, edited); });
    };
    // A lease must end later than it began; equal times are refused too.
    EXPECT_EQ(refuse([](auto& c) { c[1].expiresAt = c[1].acquiredAt; }), ClaimJournalError::corruptSnapshot);
    // A receipt and the completed state belong together: this removes it from the finished claim,
    // and the next edit gives it to the open one.
    EXPECT_EQ(refuse([](auto& c) { c[0].receipt.reset(); }), ClaimJournalError::corruptSnapshot);
    EXPECT_EQ(refuse([](auto& c) { c[1].receipt = c[0].receipt; }), ClaimJournalError::corruptSnapshot);
    EXPECT_EQ(refuse([](auto& c) { ++c[0].revision; }), ClaimJournalError::corruptSnapshot) << "receipt claimRevision differs";
    // Two claims for one operation are refused, even when they are identical.
    EXPECT_EQ(refuse([](auto& c) { c.push_back(c[0]); }), ClaimJournalError::corruptSnapshot);
    EXPECT_EQ(refuse([](auto& c) { c[1].revision = 0; }), ClaimJournalError::corruptSnapshot);
    EXPECT_EQ(refuse([](auto& c) { c[1].rootReferenceID = DomainID<StorageRootReferenceDomain>("root-b"); }),
              ClaimJournalError::corruptSnapshot);
    EXPECT_EQ(runnerError([&] { CompensationClaimSnapshot(kCompensationRoot, 0, {}); }), ClaimJournalError::corruptSnapshot);

    for (const auto& [version, error] :
         {std::pair{0, ClaimJournalError::migrationRequired}, std::pair{2, ClaimJournalError::futureUnsupported}}) {
        auto versioned = encodeJson(snapshot);
        // Revision 0 alone would make the snapshot corrupt. Setting it as well shows that the
        // version is checked first, so data of another version is reported as such and not as
        // damaged.
        versioned["schemaVersion"] = version;
        versioned["revision"] = 0;
        EXPECT_EQ(runnerError([&] { decode(canonicalText(versioned)); }), error);
    }
    auto tampered = encodeJson(snapshot);
    // The raised revision is valid in itself and only disagrees with the stored digest, so the
    // digest must cover the revision too.
    tampered["revision"] = snapshot.revision() + 1;
    EXPECT_EQ(runnerError([&] { decode(canonicalText(tampered)); }), ClaimJournalError::corruptSnapshot);
}

TEST_F(CompensationClaimSnapshotTests, ClaimJsonLeavesOutAbsentOptionals) {
    acquire(pendingEntry(makePlan()), a, 1);
    const auto json = encodeJson(claim());
    // An absent value has no key at all, not even a null, and decoding without the key gives back
    // an equal claim.
    EXPECT_FALSE(json.contains("preparedAt"));
    EXPECT_FALSE(json.contains("receipt"));
    const auto tree = parseRecordJson(platform::asBytes(canonicalText(json)));
    EXPECT_EQ(decodeJson<CompensationClaim>(JsonValueReader(tree)), claim());
}

TEST_F(CompensationClaimSnapshotTests, ProjectionCountsByState) {
    std::vector<CompensationClaim> claims;
    acquire(pendingEntry(makePlan()), a, 1);
    const auto base = claim();
    // The completed state is not in this list, since the snapshot would refuse it without a
    // receipt.
    const State states[] = {
        State::claimed, State::executionPrepared, State::awaitingReconciliation, State::retryScheduled,
        State::failed,  State::released};
    int serial = 0;
    for (const auto state : states) {
        auto copy = base;
        // Each copy needs its own operation id, as a snapshot refuses two claims for one
        // operation.
        copy.operationID = DomainID<CrossRecordOperationDomain>("op-" + std::to_string(serial++));
        copy.state = state;
        claims.push_back(copy);
    }
    const CompensationClaimProjection projection(CompensationClaimSnapshot(kCompensationRoot, 3, claims));
    // The four counts add up to 4 for six claims, so not every state is counted. The last is 0
    // because nothing here is completed or holds a receipt.
    EXPECT_EQ(projection, CompensationClaimProjection(kCompensationRoot, 2, 1, 1, 0));
}

// ---- the runner ----

class CountingExecutor final : public CompensationEffectExecutor {
public:
    // The clock is borrowed and may be null, in which case running the effect takes no time.
    explicit CountingExecutor(Result result, platform::ManualClock* clock = nullptr)
        : result_(std::move(result)), clock_(clock) {}
    // Notes the request first, then moves the clock by five seconds as though the effect had taken
    // that long, so readings before and after the call differ.
    Result execute(const CompensationEffectRequest& request) override {
        requests.push_back(request);
        if (clock_) clock_->advance(5s);
        return result_;
    }
    // Its length tells a test whether, and how often, the effect was actually run.
    std::vector<CompensationEffectRequest> requests;

private:
    Result result_;
    platform::ManualClock* clock_;
};

class CompensationEffectRunnerTests : public CompensationClaimJournalTests {
protected:
    // Declared before the clock that wraps it, because members are initialized in order of
    // declaration and the wrapper is built from this one.
    platform::ManualClock manual{platform::WallTime(100s)};
    SystemCompensationClock clock{manual};

    // Acquires at 100 for 60 seconds, so the lease ends at 160, and returns a copy of the journal.
    // The runner works on that copy, which is why the tests look at runner.journal() and not at
    // the fixture's own.
    CompensationClaimJournal acquired(std::int64_t attempt = 0) {
        auto entry = pendingEntry(makePlan());
        entry.retry = CompensationRetryMetadata(attempt, 3);
        journal.acquire(entry, a.owner, a.claim, a.attempt, a.lease, atSeconds(100), 60, journal.revision());
        return journal;
    }
    // Takes the claim's revision from the runner's journal at each call, so a second run does not
    // fail merely for being stale. Without a commit callback the preparation is not handed to
    // anyone.
    CompensationRunnerExecutionOutcome run(CompensationEffectRunner& runner, const ClaimIdentity& who,
                                           const CompensationEffectRunner::PreparationCommit& commit = {}) {
        return runner.executePrepared(kOp1, who.owner, who.attempt, who.lease, runner.journal().claim(kOp1)->revision,
                                      std::nullopt, commit);
    }
};

TEST_F(CompensationEffectRunnerTests, ASuccessRecordsItsReceiptWithTheSecondClockReading) {
    CountingExecutor executor({Result::Succeeded{digestOf('d')}}, &manual);
    CompensationEffectRunner runner(acquired(), clock, executor);
    const auto before = runner.journal().revision();
    const auto outcome = run(runner, a);
    ASSERT_NE(outcome.as<Outcome::Completed>(), nullptr);
    const auto& settled = *runner.journal().claim(kOp1);
    // The clock is read twice: 100 for the preparation and, after the executor moved it by five
    // seconds, 105 for the receipt.
    EXPECT_EQ(settled.preparedAt, atSeconds(100));
    EXPECT_EQ(outcome.as<Outcome::Completed>()->receipt.completedAt(), atSeconds(105));
    // One revision for the preparation and one for the result.
    EXPECT_EQ(runner.journal().revision(), before + 2);
    EXPECT_EQ(executor.requests.size(), 1u);
}

TEST_F(CompensationEffectRunnerTests, TheDeferringExecutorLeavesTheClaimAwaitingReconciliation) {
    DeferredCompensationEffectExecutor executor;
    CompensationEffectRunner runner(acquired(), clock, executor);
    const auto outcome = run(runner, a);
    ASSERT_NE(outcome.as<Outcome::Deferred>(), nullptr);
    // The runner records the deferral within the same call, so the claim does not stay in the
    // prepared state.
    EXPECT_EQ(runner.journal().claim(kOp1)->state, State::awaitingReconciliation);
}

TEST_F(CompensationEffectRunnerTests, AFailedPreparationNeverReachesTheExecutor) {
    CountingExecutor executor({Result::Succeeded{digestOf('d')}});
    CompensationEffectRunner runner(acquired(), clock, executor);
    const auto before = runner.journal();
    EXPECT_EQ(runnerError([&] { run(runner, b); }), ClaimJournalError::wrongOwner);
    // The identity is right and only the revision, 99, is wrong.
    EXPECT_EQ(runnerError([&] { runner.executePrepared(kOp1, a.owner, a.attempt, a.lease, 99, std::nullopt); }),
              ClaimJournalError::staleRevision);
    // Brings the clock to 160, the very end of the lease, which already counts as expired.
    manual.advance(60s);
    EXPECT_EQ(runnerError([&] { run(runner, a); }), ClaimJournalError::leaseExpired);
    // Compares the whole journal and not just its revision, after all three refusals together.
    EXPECT_EQ(runner.journal(), before);
    EXPECT_TRUE(executor.requests.empty());
}

TEST_F(CompensationEffectRunnerTests, APreparationThatCannotBeMadeDurableRunsNothing) {
    CountingExecutor executor({Result::Succeeded{digestOf('d')}});
    CompensationEffectRunner runner(acquired(), clock, executor);
    const auto before = runner.journal();
    // The callback stands for writing the prepared journal to storage. When it throws, the
    // exception reaches the caller and the runner drops the preparation; otherwise the next run
    // would find the effect already prepared.
    EXPECT_THROW(run(runner, a, [](const CompensationClaimJournal&) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    EXPECT_EQ(runner.journal(), before);
    EXPECT_TRUE(executor.requests.empty());

    std::optional<CompensationClaimJournal> committed;
    // The second run succeeds only because the first left no trace. The callback keeps a copy of
    // the journal as it was handed over, before the result changes it.
    run(runner, a, [&](const CompensationClaimJournal& prepared) {
        EXPECT_TRUE(executor.requests.empty()) << "the preparation is committed before the effect runs";
        committed = prepared;
    });
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed->claim(kOp1)->state, State::executionPrepared);
}

TEST_F(CompensationEffectRunnerTests, AJournalAtItsRevisionLimitRunsNothing) {
    // The returned copy is not needed; the call is made to put a claim into the fixture's journal,
    // whose claims go into the snapshot below.
    acquired();
    // One step below the maximum there is room for the preparation but not for the result after
    // it. The run is refused before anything starts, since an effect whose result cannot be
    // recorded would be left unsettled.
    const auto near = std::numeric_limits<std::uint64_t>::max() - 1;
    auto journalNearLimit =
        CompensationClaimJournal::replaying(CompensationClaimSnapshot(kCompensationRoot, near, journal.claims()));
    CountingExecutor executor({Result::Succeeded{digestOf('d')}});
    CompensationEffectRunner runner(journalNearLimit, clock, executor);
    EXPECT_EQ(runnerError([&] { run(runner, a); }), ClaimJournalError::invalidRevisionTransition);
    EXPECT_EQ(runner.journal().revision(), near);
    EXPECT_TRUE(executor.requests.empty());
}

TEST_F(CompensationEffectRunnerTests, ExhaustedRetriesLeaveTheClaimPrepared) {
    CountingExecutor executor({Result::RetryableFailure{CompensationFailureCode::businessWriteFailed, digestOf('f')}});
    // All three attempts are already used when the claim is made.
    CompensationEffectRunner runner(acquired(3), clock, executor);
    const auto before = runner.journal().revision();
    // The error comes after the effect has run: the executor's retryable failure cannot be
    // recorded, but the preparation before it stays, hence one revision more and not two.
    EXPECT_EQ(runnerError([&] { run(runner, a); }), ClaimJournalError::retryExhausted);
    EXPECT_EQ(runner.journal().claim(kOp1)->state, State::executionPrepared);
    EXPECT_EQ(runner.journal().revision(), before + 1);
    // The remaining preparation blocks a second run, so the executor is still at one request.
    EXPECT_EQ(runnerError([&] { run(runner, a); }), ClaimJournalError::effectAlreadyPrepared);
    EXPECT_EQ(executor.requests.size(), 1u);
}

} // namespace
} // namespace tessory::foundation
