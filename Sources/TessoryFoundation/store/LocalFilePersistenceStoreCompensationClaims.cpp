// The compensation claim journal on the record store: its validator, save,
// load with diagnostics, confirmed recovery and projection.

#include "TessoryFoundation/compensation/CompensationClaimStore.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include <algorithm>
#include <chrono>
#include <string>

namespace tessory::foundation {

namespace {

using StoreError = CompensationClaimStoreError;
using Code = CompensationClaimStoreDiagnosticCode;
using Snapshot = CompensationClaimSnapshot;

// Declared as never returning, so it can stand as the throwing arm of the conditional in the
// confirmation constructor and callers need no return after it.
[[noreturn]] void raise(StoreError::Case errorCase) { throw StoreError(errorCase); }

// Checks one claim by itself: identifiers and counters first, then whether the evidence it carries
// fits its state. It returns false instead of throwing, so the validator can pass it to all_of and
// raise a single error for the whole snapshot.
bool claimFollowsLineage(const CompensationClaim& claim) {
    using State = CompensationClaimState;
    if (claim.operationID.rawValue().empty() || claim.outboxEventID.rawValue().empty() ||
        claim.claimID.rawValue.empty() || claim.attemptID.rawValue.empty() || claim.leaseID.rawValue.empty()) {
        return false;
    }
    // Sequence and revisions count from 1, so a zero or negative value is refused whatever the
    // state is.
    if (claim.outboxEventSequence < 1 || claim.consentRevision < 1 || claim.businessRevision < 1) return false;
    // preparedAt marks that execution was prepared and receipt that a result was obtained. For
    // example, a claimed entry with preparedAt set is refused, while an executionPrepared entry
    // must have it and must still lack a receipt.
    switch (claim.state) {
    case State::claimed: return !claim.preparedAt && !claim.receipt;
    case State::executionPrepared:
    case State::awaitingReconciliation: return claim.preparedAt && !claim.receipt;
    // These three states may follow either a claimed or a prepared attempt, so preparedAt may be
    // set or empty; only a receipt is ruled out.
    case State::retryScheduled:
    case State::failed:
    case State::released: return !claim.receipt;
    case State::completed: return claim.receipt.has_value();
    }
    // Reached only when the state holds a value outside the listed ones, which is then treated as
    // invalid.
    return false;
}

// Builds the result for every load that yields no journal. The last field is fixed to false, so a
// diagnostic from here does not ask for execution.
CompensationClaimStoreLoadOutcome notLoaded(Code code, bool backupAvailable) {
    return {CompensationClaimStoreLoadOutcome::NotLoaded{{code, backupAvailable, false}}};
}

} // namespace

// The checks run from the outside in, so a snapshot of another root is reported as wrongRoot even
// if its claims are damaged too. An empty claim list passes the lineage check, since all_of is
// true for an empty range.
void CompensationClaimStoreValidator::validate(const Snapshot& snapshot, const CompensationClaimStoreBinding& binding) {
    if (snapshot.rootReferenceID() != binding.rootReferenceID) raise(StoreError::Case::wrongRoot);
    // Building the snapshot again from its own parts reruns whatever its constructor enforces. The
    // copy is discarded; only whether it throws matters, and each exception type becomes
    // corruptSnapshot.
    try {
        (void)Snapshot(snapshot.rootReferenceID(), snapshot.revision(), snapshot.claims());
    } catch (...) {
        raise(StoreError::Case::corruptSnapshot);
    }
    if (!std::all_of(snapshot.claims().begin(), snapshot.claims().end(), claimFollowsLineage)) {
        raise(StoreError::Case::invalidLineage);
    }
}

// The window is checked inside the first initializer, through the comma expression, before the
// binding is moved. It must be explicitly confirmed, have a positive length and last at most
// kMaximumValiditySeconds: equal times are refused, and a window of exactly the maximum is
// accepted. The key reads this->binding because the parameter has been moved from by then, so
// binding must stay declared ahead of confirmationKey. The key leaves out the times, so repeated
// confirmations for one root and record share it.
CompensationClaimRecoveryConfirmation::CompensationClaimRecoveryConfirmation(CompensationClaimStoreBinding binding,
                                                                             FoundationDate confirmedAt,
                                                                             FoundationDate validUntil,
                                                                             bool explicitlyConfirmed)
    : binding((explicitlyConfirmed && confirmedAt < validUntil &&
                       validUntil - confirmedAt <= std::chrono::duration_cast<FoundationMilliseconds>(
                                                       FoundationSeconds(kMaximumValiditySeconds))
                   ? void()
                   : raise(StoreError::Case::confirmationRequired),
               std::move(binding))),
      confirmationKey(IdempotencyKey::validating("claim-store-recovery:" + this->binding.rootReferenceID.rawValue() +
                                                 ":" + this->binding.recordID.rawValue())),
      confirmedAt(confirmedAt), validUntil(validUntil) {}

CompensationClaimStoreSaveResult LocalFilePersistenceStore::saveCompensationClaimJournal(
    const CompensationClaimJournal& journal, const CompensationClaimStoreBinding& binding,
    std::uint64_t envelopeRevision, std::optional<std::uint64_t> expectedRevision, FoundationDate createdAt,
    FoundationDate updatedAt, const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator,
    FoundationDate at) {
    // Journal, binding and authorization must all name the same root, and this is settled before
    // anything is read or written.
    if (binding.rootReferenceID != journal.rootReferenceID() ||
        binding.rootReferenceID != authorization.rootReferenceID()) {
        raise(StoreError::Case::wrongRoot);
    }
    auto snapshot = journal.snapshot();
    CompensationClaimStoreValidator::validate(snapshot, binding);
    const auto envelope = sealedEnvelope(binding.recordID, envelopeRevision, createdAt, updatedAt,
                                         "compensation-claim-journal", std::move(snapshot));

    // Set only when the record already on disk carries the very revision being saved, which is the
    // sign of a repeated call.
    std::optional<Snapshot> stored;
    try {
        const auto read = load<Snapshot>(binding.recordID);
        if (const auto* current = read.loaded(); current && current->revision() == envelopeRevision) {
            stored = current->payload();
        }
    } catch (...) {
        // An unreadable record counts as no record of this revision.
    }

    // The lease is judged before the store's lock is taken again for the write.
    validateWriteAuthorization(authorization, coordinator, at);

    // With revision 4 stored and revision 4 offered, the save is tried with 4 as the expected
    // revision too. A refusal as an invalid transition then means the record still stands at 4,
    // and the payloads decide between duplicate and conflict. The caller's expectedRevision is not
    // used on this path.
    if (stored) {
        // A possible repetition: the compare-and-swap decides, so a record
        // written meanwhile is still caught as a revision conflict.
        try {
            save(envelope, envelopeRevision);
        } catch (const DurableStoreError& error) {
            // Other store errors, a revision conflict among them, go to the caller unchanged.
            if (error.errorCase() != DurableStoreError::Case::invalidRevisionTransition) throw;
            // Only the payload is compared, so a repetition with different createdAt or updatedAt
            // values still counts as a duplicate.
            if (*stored == envelope.payload()) {
                return {CompensationClaimStoreSaveResult::Kind::duplicate, envelopeRevision};
            }
            raise(StoreError::Case::conflictingEvidence);
        }
        raise(StoreError::Case::conflictingEvidence);
    }
    // The ordinary path leaves the revision check to save, and its errors pass through
    // untranslated.
    save(envelope, expectedRevision);
    return {CompensationClaimStoreSaveResult::Kind::applied, envelopeRevision};
}

CompensationClaimStoreLoadOutcome
LocalFilePersistenceStore::loadCompensationClaimJournal(const CompensationClaimStoreBinding& binding) {
    // Held until return, so the record and the backup flag reported with it are read under one
    // lock.
    std::lock_guard lock(mutex_);
    using Read = DurableReadOutcome<Snapshot>;
    std::optional<Read> read;
    try {
        read = load<Snapshot>(binding.recordID);
    } catch (const DurableStoreError& error) {
        // A missing record is an expected answer and becomes a diagnostic; other store errors are
        // rethrown.
        if (error.errorCase() == DurableStoreError::Case::notFound) return notLoaded(Code::unavailable, false);
        throw;
    }
    if (const auto* envelope = read->loaded()) {
        // A record that decodes can still fail validation or replay. Both failures leave this
        // block without returning and fall to the recoveryRequired result below, so a record of
        // the wrong root is reported that way as well.
        try {
            CompensationClaimStoreValidator::validate(envelope->payload(), binding);
            return {CompensationClaimStoreLoadOutcome::Loaded{CompensationClaimJournal::replaying(envelope->payload()),
                                                              envelope->revision()}};
        } catch (const CompensationClaimStoreError&) {
        } catch (const CompensationRunnerError&) {
            // Reported as a record that needs recovery, without the reason.
        }
        return notLoaded(Code::recoveryRequired, backupExists(binding.recordID));
    }
    if (const auto* recovery = read->as<Read::RecoveryRequired>()) {
        return notLoaded(Code::recoveryRequired, recovery->backupAvailable);
    }
    // What remains after this test is reported as futureUnsupported, so a new read outcome needs
    // its own branch ahead of the final return.
    if (read->as<Read::MigrationRequired>()) return notLoaded(Code::migrationRequired, backupExists(binding.recordID));
    return notLoaded(Code::futureUnsupported, backupExists(binding.recordID));
}

// Takes both a confirmation for exactly this binding and a valid write authorization, judged in
// that order before the backup is touched. The restored payload is replayed into a journal just as
// a normal load does.
CompensationClaimJournal LocalFilePersistenceStore::recoverCompensationClaimJournalFromBackup(
    const CompensationClaimStoreBinding& binding, const CompensationClaimRecoveryConfirmation& confirmation,
    const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator, FoundationDate at) {
    // The window is half open: a recovery at confirmedAt is accepted, one at validUntil is
    // refused.
    if (confirmation.binding != binding || !(confirmation.confirmedAt <= at) || !(at < confirmation.validUntil)) {
        raise(StoreError::Case::confirmationRequired);
    }
    validateWriteAuthorization(authorization, coordinator, at);
    // The callback applies the rules of a normal save to the backup's snapshot, and reports a
    // violation by throwing.
    const auto restored = recoverFromBackup<Snapshot>(binding.recordID, [&](const Snapshot& snapshot) {
        CompensationClaimStoreValidator::validate(snapshot, binding);
    });
    return CompensationClaimJournal::replaying(restored.payload());
}

// Reduces a load outcome to counts or to a diagnostic, never both. A loaded journal leaves status
// unset, and a failed load leaves the counts at their defaults.
CompensationClaimStoreProjection::CompensationClaimStoreProjection(const CompensationClaimStoreLoadOutcome& outcome) {
    const auto capped = [](std::int64_t count) { return std::min(count, kCountCap); };
    if (const auto* loaded = outcome.loaded()) {
        std::int64_t active = 0;
        std::int64_t awaiting = 0;
        std::int64_t completed = 0;
        for (const auto& claim : loaded->journal.claims()) {
            switch (claim.state) {
            case CompensationClaimState::claimed:
            case CompensationClaimState::executionPrepared: ++active; break;
            case CompensationClaimState::awaitingReconciliation: ++awaiting; break;
            case CompensationClaimState::completed: ++completed; break;
            // Scheduled retries, failed and released claims count only towards claimCount, so the
            // other counts need not add up to it. One claimed, one prepared and one failed claim
            // give a claimCount of 3 and an activeCount of 2.
            default: break;
            }
        }
        // Each count is capped separately after counting, so at the cap a figure means that many
        // or more.
        claimCount = capped(static_cast<std::int64_t>(loaded->journal.claims().size()));
        activeCount = capped(active);
        awaitingReconciliationCount = capped(awaiting);
        completedCount = capped(completed);
        return;
    }
    // Relies on an outcome without a loaded journal having a diagnostic, as the pointer is
    // dereferenced unchecked.
    const auto& diagnostic = *outcome.diagnostic();
    status = diagnostic.code;
    backupAvailable = diagnostic.backupAvailable;
}

nlohmann::json
JsonCoding<CompensationClaimStoreDiagnostic>::encode(const CompensationClaimStoreDiagnostic& diagnostic) {
    return nlohmann::json{{"code", encodeRawEnum(diagnostic.code)},
                          {"backupAvailable", diagnostic.backupAvailable},
                          {"willExecute", diagnostic.willExecute}};
}

CompensationClaimStoreDiagnostic JsonCoding<CompensationClaimStoreDiagnostic>::decode(JsonValueReader reader) {
    auto object = reader.object();
    // A diagnostic that claims it will execute is rejected before its other fields are read, so
    // the false returned below matches what the input said.
    if (object.required("willExecute").readBool()) raise(StoreError::Case::executableRecoveryRejected);
    const auto code = decodeRawEnum<Code>(object.required("code"));
    const auto backupAvailable = object.required("backupAvailable").readBool();
    return {code, backupAvailable, false};
}

nlohmann::json
JsonCoding<CompensationClaimStoreProjection>::encode(const CompensationClaimStoreProjection& projection) {
    nlohmann::json object{{"claimCount", projection.claimCount},
                          {"activeCount", projection.activeCount},
                          {"awaitingReconciliationCount", projection.awaitingReconciliationCount},
                          {"completedCount", projection.completedCount},
                          {"backupAvailable", projection.backupAvailable},
                          {"willExecute", projection.willExecute}};
    // The key is left out when there is no status, instead of being written as null; the decoder
    // reads it as optional to match.
    if (projection.status) object["status"] = encodeRawEnum(*projection.status);
    return object;
}

CompensationClaimStoreProjection JsonCoding<CompensationClaimStoreProjection>::decode(JsonValueReader reader) {
    auto object = reader.object();
    CompensationClaimStoreProjection projection;
    if (auto status = object.optional("status")) projection.status = decodeRawEnum<Code>(*status);
    projection.claimCount = object.required("claimCount").readInt64();
    projection.activeCount = object.required("activeCount").readInt64();
    projection.awaitingReconciliationCount = object.required("awaitingReconciliationCount").readInt64();
    projection.completedCount = object.required("completedCount").readInt64();
    projection.backupAvailable = object.required("backupAvailable").readBool();
    projection.willExecute = object.required("willExecute").readBool();
    return projection;
}

} // namespace tessory::foundation
