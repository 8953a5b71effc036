/*
 * Moves one binding attempt through a stored journal: revision 1 is prepared, revision 2 holds the
 * host's answer or an early end, and revision 3 is a verified account read. begin, recover and
 * verifyDestinationAccountRead rebuild the same descriptor from the accepted operation and compare
 * it with the stored one, so a record of another attempt is not continued. Each authorizes, reads,
 * decides, authorizes again and saves against the revision it expects. The prepared journal must
 * be stored before the host is asked, because recover depends on finding it after an interruption.
 */
#include "CollaborationBinding/ceremony/ChatGPTAccountBindingCeremonyRuntime.hpp"

#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"
#include "TessoryFoundation/records/DurableStoreError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

namespace tessory::binding {
namespace {

using CeremonyError = ChatGPTAccountBindingCeremonyError;
using CeremonyState = ChatGPTAccountBindingCeremonyState;
using ProjectionState = ChatGPTAccountBindingCeremonyProjectionState;
using HostKind = ChatGPTAccountBindingCeremonyHostResult::Kind;
using Journal = ChatGPTAccountBindingCeremonyJournal;
using Projection = ChatGPTAccountBindingCeremonyProjection;

[[noreturn]] void failCeremony(CeremonyError::Case errorCase) { throw CeremonyError(errorCase); }

// Writes the field's size as eight bytes, highest byte first, and then the field itself. The size
// keeps neighbouring fields apart: "ab" followed by "c" and "a" followed by "bc" would otherwise
// give the same bytes and so the same digest.
void appendLengthPrefixed(platform::Bytes& bytes, std::string_view field) {
    const auto length = static_cast<std::uint64_t>(field.size());
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    bytes.insert(bytes.end(), field.begin(), field.end());
}

// A journal still in prepared has no recorded host answer, so callers see it as recoveryRequired;
// the other states keep their names.
ProjectionState projectionStateOf(CeremonyState state) {
    switch (state) {
    case CeremonyState::prepared: return ProjectionState::recoveryRequired;
    case CeremonyState::awaitingDestinationAccountRead: return ProjectionState::awaitingDestinationAccountRead;
    case CeremonyState::verified: return ProjectionState::verified;
    case CeremonyState::deferred: return ProjectionState::deferred;
    case CeremonyState::cancelled: return ProjectionState::cancelled;
    case CeremonyState::failed: return ProjectionState::failed;
    case CeremonyState::desktopDelegationUnsupported: return ProjectionState::desktopDelegationUnsupported;
    case CeremonyState::expired: return ProjectionState::expired;
    }
    // Reached when the value matches none of the enumerators, for which recovery is the cautious
    // reading.
    return ProjectionState::recoveryRequired;
}

// The cast drops whatever is finer than the foundation's time unit, so clock values have the same
// precision as the dates they are compared with.
FoundationDate systemNow() {
    return std::chrono::time_point_cast<foundation::FoundationMilliseconds>(std::chrono::system_clock::now());
}

} // namespace

ChatGPTAccountBindingCeremonyRuntime::ChatGPTAccountBindingCeremonyRuntime(storage::AccountSeatStorageSession session,
                                                                           ChatGPTAccountSeatHostProfile profile)
    : ChatGPTAccountBindingCeremonyRuntime(std::move(session), std::move(profile),
                                           std::make_shared<ChatGPTUnavailableAccountBindingCeremonyHostClient>(),
                                           systemNow) {}

ChatGPTAccountBindingCeremonyRuntime::ChatGPTAccountBindingCeremonyRuntime(
    storage::AccountSeatStorageSession session, ChatGPTAccountSeatHostProfile profile,
    std::shared_ptr<ChatGPTAccountBindingCeremonyHostClient> client, Clock clock)
    : session_(std::move(session)), profile_(std::move(profile)), client_(std::move(client)), clock_(std::move(clock)) {
    // Reads the members, because the parameters were already moved from in the initialiser list.
    if (session_.seatID() != profile_.seatID || !(session_.rootReference() == profile_.rootReference))
        failCeremony(CeremonyError::Case::bindingMismatch);
}

DomainID<foundation::RecordDomain>
ChatGPTAccountBindingCeremonyRuntime::recordID(const ChatGPTAccountOperationConfirmationArtifactID& confirmationArtifactID) {
    // The domain text and a zero byte come before the identifier, so this digest differs from one
    // taken over the same identifier for another purpose. The result has 65 characters: 17 of
    // prefix and 48 of digest. Nothing else goes in, so begin, recover and
    // verifyDestinationAccountRead arrive at the same record for one artefact.
    platform::Bytes bytes(CeremonyConstants::recordIdentifierDomain.begin(), CeremonyConstants::recordIdentifierDomain.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), confirmationArtifactID.rawValue().begin(), confirmationArtifactID.rawValue().end());
    const auto digest = foundation::FoundationIntegrity::digest(bytes);
    return DomainID<foundation::RecordDomain>::validating(
        std::string(CeremonyConstants::recordIdentifierPrefix) +
        digest.digest().substr(0, CeremonyConstants::recordIdentifierDigestCharacters));
}

// Builds the revision 1 journal without touching the store. The time given is used for the checks
// alone and does not enter the journal, so calls at different moments yield equal descriptors for
// the same accepted operation.
Journal ChatGPTAccountBindingCeremonyRuntime::makePreparedJournal(const ChatGPTAcceptedAccountBindingOperation& accepted,
                                                                  FoundationDate at) const {
    const auto& artifact = accepted.artifact();
    // Seat and root must agree in the profile, the accepted operation and the artefact, and the
    // artefact must be consumed no later than the given time.
    const bool bound = accepted.profile().seatID == profile_.seatID &&
        accepted.profile().rootReference == profile_.rootReference && artifact.descriptor.seatID == profile_.seatID &&
        artifact.descriptor.rootReferenceID == profile_.rootReference.id() &&
        artifact.state == ChatGPTAccountOperationConfirmationState::consumed && artifact.consumedAt &&
        !(at < *artifact.consumedAt);
    if (!bound) {
        // Falls back to updatedAt when the artefact was never consumed. The time is tested first,
        // so a call that is both too early and for the wrong seat reports clockRollback.
        const auto reference = artifact.consumedAt.value_or(artifact.updatedAt);
        failCeremony(at < reference ? CeremonyError::Case::clockRollback : CeremonyError::Case::bindingMismatch);
    }
    // The earlier of the two limits wins: a proposal valid until 12:10 under an authority valid
    // until 12:05 gives a window ending at 12:05.
    const auto validUntil = artifact.proposalValidUntil < accepted.authority().validUntil
        ? artifact.proposalValidUntil
        : accepted.authority().validUntil;
    // The end is exclusive, so with a window ending at 12:05 a call at exactly 12:05 is already
    // expired.
    if (!(at < validUntil)) failCeremony(CeremonyError::Case::expired);

    // Covers the whole artefact, not just its identifier, so a changed artefact under the same
    // identifier gives another descriptor and is noticed when it is compared with the stored one.
    auto confirmationBinding = foundation::FoundationIntegrity::payloadDigest(artifact);
    // The order of these fields is part of the digest. Changing it, or adding a field, would make
    // the descriptors of journals already stored compare unequal and block their recovery.
    platform::Bytes attempt(CeremonyConstants::attemptBindingDomain.begin(), CeremonyConstants::attemptBindingDomain.end());
    appendLengthPrefixed(attempt, artifact.artifactID.rawValue());
    appendLengthPrefixed(attempt, platform::toRaw(accepted.operation()));
    appendLengthPrefixed(attempt, profile_.seatID.rawValue());
    appendLengthPrefixed(attempt, profile_.rootReference.id().rawValue());
    appendLengthPrefixed(attempt, confirmationBinding.digest());
    // Must be computed before the descriptor is built, since confirmationBinding is moved away
    // there.
    auto attemptBinding = foundation::FoundationIntegrity::digest(attempt);

    ChatGPTAccountBindingCeremonyDescriptor descriptor{1,
                                                       accepted.operation(),
                                                       profile_.seatID,
                                                       profile_.rootReference.id(),
                                                       artifact.artifactID,
                                                       std::move(confirmationBinding),
                                                       std::move(attemptBinding),
                                                       *artifact.consumedAt,
                                                       validUntil,
                                                       true};
    // Copied out first because the next statement moves the descriptor while also needing this
    // date.
    const auto preparedAt = descriptor.preparedAt;
    return Journal(1, std::move(descriptor), CeremonyState::prepared, 1, preparedAt, std::nullopt, std::nullopt,
                   std::nullopt);
}

// Builds the successor of a prepared journal and keeps its descriptor unchanged. The revision is
// fixed at 2, so the journal passed in must be the one at revision 1.
Journal ChatGPTAccountBindingCeremonyRuntime::terminal(const Journal& from, CeremonyState state,
                                                       std::optional<IntegrityMetadata> observationBinding,
                                                       FoundationDate at) {
    // A journal that still waits for the account read has no end time; for the other states the
    // end equals the update time.
    const bool ends = state != CeremonyState::awaitingDestinationAccountRead;
    return Journal(1, from.descriptor(), state, 2, at, std::move(observationBinding), std::nullopt,
                   ends ? std::optional<FoundationDate>(at) : std::nullopt);
}

// Checks the storage consent and the write lease for one instant. Whatever standard exception
// either check throws becomes bindingMismatch, so callers handle a single error and do not learn
// which check refused.
void ChatGPTAccountBindingCeremonyRuntime::authorize(const OperationAuthorization& operationAuthorization,
                                                     const WriteAuthorization& write, FoundationDate at) const {
    try {
        operationAuthorization.validate(foundation::StorageConsentPurpose::writeRecords, profile_.rootReference.id(), at);
        session_.store().validateWriteAuthorization(write, session_.coordinator(), at);
    } catch (const std::exception&) {
        failCeremony(CeremonyError::Case::bindingMismatch);
    }
}

// Sorts the stored record into three kinds. The journal is filled for loaded alone, so callers
// must look at the kind before they dereference it.
ChatGPTAccountBindingCeremonyRuntime::Loaded
ChatGPTAccountBindingCeremonyRuntime::read(const DomainID<foundation::RecordDomain>& id) const {
    try {
        const auto outcome = session_.store().load<Journal>(id);
        if (const auto* envelope = outcome.loaded()) return {LoadKind::loaded, envelope->payload()};
        // The store answered, but without a usable envelope. This is kept apart from a missing
        // record so that begin does not write over it.
        return {LoadKind::recoveryRequired};
    } catch (const foundation::DurableStoreError& error) {
        // A missing record is a normal answer here; other store errors pass on to the caller.
        if (error.errorCase() == foundation::DurableStoreError::Case::notFound) return {LoadKind::unavailable};
        throw;
    }
}

// The expected revision is the one being replaced: none for the first write, 1 for the step to
// revision 2 and 2 for the step to revision 3. The envelope repeats the journal's own revision, so
// the two must move together.
void ChatGPTAccountBindingCeremonyRuntime::save(const Journal& journal, const DomainID<foundation::RecordDomain>& id,
                                                std::optional<std::uint64_t> expectedRevision,
                                                const WriteAuthorization& write, FoundationDate at) const {
    const foundation::PersistenceEnvelope<Journal> envelope(
        id, journal.revision(), journal.descriptor().preparedAt, journal.updatedAt(),
        foundation::RecordProvenance(foundation::FoundationComponent::hostArtifact, std::nullopt),
        foundation::FoundationIntegrity::payloadDigest(journal), journal);
    try {
        session_.store().saveAuthorized(envelope, expectedRevision, write, session_.coordinator(), at);
    } catch (const foundation::DurableStoreError& error) {
        // Another writer got there first. The conflict becomes a ceremony error, while other store
        // errors pass through unchanged.
        if (error.errorCase() == foundation::DurableStoreError::Case::revisionConflict)
            failCeremony(CeremonyError::Case::revisionConflict);
        throw;
    }
}

// Everything tied to the attempt comes from the journal's descriptor, so a start and a later
// resume carry the same attempt binding and validity window.
ChatGPTAccountBindingCeremonyHostRequest ChatGPTAccountBindingCeremonyRuntime::hostRequest(const Journal& journal) const {
    const auto& descriptor = journal.descriptor();
    return {descriptor.operation,
            descriptor.attemptBinding,
            profile_.appServerInvocation,
            std::string(CeremonyConstants::appServerMethod),
            std::string(CeremonyConstants::loginType),
            descriptor.preparedAt,
            descriptor.validUntil};
}

Projection ChatGPTAccountBindingCeremonyRuntime::projectionOf(const Journal& journal) {
    return Projection(projectionStateOf(journal.state()), journal.descriptor().operation);
}

Projection ChatGPTAccountBindingCeremonyRuntime::begin(const ChatGPTAcceptedAccountBindingOperation& accepted,
                                                       const OperationAuthorization& operationAuthorization,
                                                       const WriteAuthorization& write, std::stop_token stop) const {
    const auto t = clock_();
    // Runs before any store access, so a mismatched or expired operation throws without reading or
    // writing.
    const auto prepared = makePreparedJournal(accepted, t);
    const auto id = recordID(prepared.descriptor().confirmationArtifactID);
    authorize(operationAuthorization, write, t);
    const auto stored = read(id);
    // A repeated begin reports the stored state and does not ask the host again. If the first call
    // stopped at prepared, the repeat yields recoveryRequired and the caller has to use recover.
    if (stored.kind == LoadKind::loaded) {
        if (stored.journal->descriptor() == prepared.descriptor()) return projectionOf(*stored.journal);
        // The record identifier depends on the artefact's identifier alone, so a different
        // descriptor can meet an existing record here. That record is left as it is.
        failCeremony(CeremonyError::Case::conflictingDuplicate);
    }
    if (stored.kind == LoadKind::recoveryRequired) return Projection(ProjectionState::recoveryRequired, accepted.operation());

    // Between the read that found no journal and the first write: another
    // writer may land here, and the compare-and-write must stop this one.
    platform::faultPoint(CeremonyConstants::beforePreparedSaveFaultPoint);
    authorize(operationAuthorization, write, t);
    // Saved before the host is asked. If the process ends during the host call, recover finds
    // revision 1 and asks to resume; without this record it would report unavailable.
    save(prepared, id, std::nullopt, write, t);
    // Adoption passes through both revisions in one call and never reaches the host. If the second
    // save fails, recover finds the prepared journal and takes the same step.
    if (accepted.operation() == ChatGPTAccountBindingOperation::adoptCurrentChatGPTLogin) {
        const auto next = terminal(prepared, CeremonyState::desktopDelegationUnsupported, std::nullopt, t);
        authorize(operationAuthorization, write, t);
        save(next, id, 1, write, t);
        return projectionOf(next);
    }
    // A stop request does not undo the first write. The journal stays at revision 1 for recover to
    // pick up.
    if (stop.stop_requested()) return Projection(ProjectionState::recoveryRequired, accepted.operation());
    const auto result = client_->observe(hostRequest(prepared), ChatGPTAccountBindingCeremonyHostAction::start);
    // The host has answered by now, but the answer is dropped and not journalled; recover asks for
    // it again with resume.
    if (stop.stop_requested()) return Projection(ProjectionState::recoveryRequired, accepted.operation());
    // The clock is read again because the host call may take long, so the window and the
    // authorization are judged at the time of the answer.
    return apply(result, prepared, id, operationAuthorization, write, clock_());
}

// Turns a host answer into revision 2. It expects a journal in the prepared state at revision 1,
// which both begin and recover pass.
Projection ChatGPTAccountBindingCeremonyRuntime::apply(const ChatGPTAccountBindingCeremonyHostResult& result,
                                                       const Journal& journal, const DomainID<foundation::RecordDomain>& id,
                                                       const OperationAuthorization& operationAuthorization,
                                                       const WriteAuthorization& write, FoundationDate at) const {
    if (at < journal.updatedAt()) failCeremony(CeremonyError::Case::clockRollback);
    const auto operation = journal.descriptor().operation;
    // An answer at or after the end of the window is not recorded. The journal stays prepared, and
    // a later recover marks it expired.
    if (!(at < journal.descriptor().validUntil)) return Projection(ProjectionState::recoveryRequired, operation);
    std::optional<Journal> next;
    switch (result.kind) {
    // Completion at the host is not yet verification, so this journal gets no end time and waits
    // for verifyDestinationAccountRead.
    case HostKind::completed:
        // A completion without its binding cannot be journalled: the journal's rules refuse it.
        next.emplace(1, journal.descriptor(), CeremonyState::awaitingDestinationAccountRead, 2, at,
                     result.observationBinding, std::nullopt, std::nullopt);
        break;
    case HostKind::cancelled: next = terminal(journal, CeremonyState::cancelled, result.observationBinding, at); break;
    case HostKind::failed: next = terminal(journal, CeremonyState::failed, result.observationBinding, at); break;
    case HostKind::deferred: next = terminal(journal, CeremonyState::deferred, std::nullopt, at); break;
    // Nothing is written, so the attempt remains open and recover can ask the host again.
    case HostKind::indeterminate: return Projection(ProjectionState::recoveryRequired, operation);
    }
    authorize(operationAuthorization, write, at);
    // Of two answers for one attempt, the first to be saved takes revision 2; the other still
    // expects revision 1 and ends in revisionConflict.
    save(*next, id, 1, write, at);
    return projectionOf(*next);
}

Projection ChatGPTAccountBindingCeremonyRuntime::recover(const ChatGPTAcceptedAccountBindingOperation& accepted,
                                                         const OperationAuthorization& operationAuthorization,
                                                         const WriteAuthorization& write) const {
    // Uses the consumption time, not the present. makePreparedJournal throws expired for a time
    // past the window, which would keep recover from recording an expiry. An artefact that was
    // never consumed still fails there with bindingMismatch.
    const auto anchor = accepted.artifact().consumedAt.value_or(accepted.artifact().updatedAt);
    const auto prepared = makePreparedJournal(accepted, anchor);
    const auto id = recordID(prepared.descriptor().confirmationArtifactID);
    const auto t = clock_();
    authorize(operationAuthorization, write, t);
    const auto stored = read(id);
    // Recovery continues an existing record and never creates the first one.
    if (stored.kind == LoadKind::unavailable) return Projection(ProjectionState::unavailable, accepted.operation());
    if (stored.kind == LoadKind::recoveryRequired) return Projection(ProjectionState::recoveryRequired, accepted.operation());
    const auto& journal = *stored.journal;
    if (!(journal.descriptor() == prepared.descriptor())) failCeremony(CeremonyError::Case::bindingMismatch);
    // Any later state is returned as stored, without a host call or a write, so recover can be
    // repeated.
    if (journal.state() != CeremonyState::prepared) return projectionOf(journal);

    const auto& descriptor = journal.descriptor();
    if (t < descriptor.preparedAt) failCeremony(CeremonyError::Case::clockRollback);
    // With a window ending at 12:05 and a call at 14:00, the journal is stamped 12:05 while the
    // authorization is checked for 14:00. The host is not asked.
    if (!(t < descriptor.validUntil)) {
        // Stamped at the window's end, not at the late instant of the call.
        const auto next = terminal(journal, CeremonyState::expired, std::nullopt, descriptor.validUntil);
        authorize(operationAuthorization, write, t);
        save(next, id, 1, write, t);
        return projectionOf(next);
    }
    // Reached when begin saved the prepared journal of an adoption but not its second revision.
    if (descriptor.operation == ChatGPTAccountBindingOperation::adoptCurrentChatGPTLogin) {
        const auto next = terminal(journal, CeremonyState::desktopDelegationUnsupported, std::nullopt, t);
        authorize(operationAuthorization, write, t);
        save(next, id, 1, write, t);
        return projectionOf(next);
    }
    // Asks with resume, not start, because the stored journal shows that this attempt was already
    // opened.
    const auto result = client_->observe(hostRequest(journal), ChatGPTAccountBindingCeremonyHostAction::resume);
    return apply(result, journal, id, operationAuthorization, write, clock_());
}

// Accepts a snapshot as proof of the destination account when all conditions hold; a single one
// missing gives false, not an error.
bool ChatGPTAccountBindingCeremonyRuntime::isFreshAuthoritativeDestination(
    const codexintegration::CodexAccountSessionSnapshot& snapshot, FoundationDate at) {
    using codexintegration::CodexAccountSessionCapability;
    if (snapshot.accountCapability() != CodexAccountSessionCapability::readOnlyAvailable ||
        snapshot.sessionCapability() != CodexAccountSessionCapability::switchingUnsupported)
        return false;
    if (snapshot.mutationEnabled()) return false;
    // Exactly one account and no sessions leave no doubt about which account was read.
    if (snapshot.accounts().size() != 1 || !snapshot.sessions().empty()) return false;
    const auto& account = snapshot.accounts().front();
    if (account.activeState() != codexintegration::CodexObservedActiveState::active ||
        account.source() != codexintegration::CodexAccountSessionEvidenceSource::officialAppServerAccountRead ||
        account.freshness() != codexintegration::CodexObservationFreshness::fresh ||
        account.confidence() != codexintegration::CodexEvidenceConfidence::high)
        return false;
    // An observation without a time, or dated after the given instant, is refused. This also keeps
    // the age below from being negative.
    if (!account.observedAt() || *account.observedAt() > at) return false;
    // The limit is inclusive: an observation 300 seconds old passes and one of 301 seconds does
    // not.
    return at - *account.observedAt() <= foundation::FoundationSeconds(CeremonyConstants::maximumDestinationObservationAge);
}

Projection ChatGPTAccountBindingCeremonyRuntime::verifyDestinationAccountRead(
    const ChatGPTAcceptedAccountBindingOperation& accepted, const codexintegration::CodexAccountSessionSnapshot& snapshot,
    const OperationAuthorization& operationAuthorization, const WriteAuthorization& write) const {
    const auto anchor = accepted.artifact().consumedAt.value_or(accepted.artifact().updatedAt);
    const auto prepared = makePreparedJournal(accepted, anchor);
    const auto id = recordID(prepared.descriptor().confirmationArtifactID);
    const auto t = clock_();
    authorize(operationAuthorization, write, t);
    const auto stored = read(id);
    // The kind is tested first, since the journal may be absent otherwise. A missing record,
    // another descriptor and a wrong state all end in invalidTransition, and so does a second
    // verification after a successful one.
    if (stored.kind != LoadKind::loaded || !(stored.journal->descriptor() == prepared.descriptor()) ||
        stored.journal->state() != CeremonyState::awaitingDestinationAccountRead) {
        failCeremony(CeremonyError::Case::invalidTransition);
    }
    const auto& journal = *stored.journal;
    if (t < journal.updatedAt()) failCeremony(CeremonyError::Case::clockRollback);
    if (!(t < journal.descriptor().validUntil)) failCeremony(CeremonyError::Case::expired);
    if (!isFreshAuthoritativeDestination(snapshot, t)) failCeremony(CeremonyError::Case::bindingMismatch);
    // The journal keeps a digest of the snapshot's canonical JSON, not the snapshot itself.
    auto destination = foundation::FoundationIntegrity::digest(foundation::canonicalBytes(snapshot.toJson()));
    // Revision 3 carries the host's observation binding forward from revision 2, so the final
    // record ties both pieces of evidence to one descriptor.
    const Journal next(1, journal.descriptor(), CeremonyState::verified, 3, t, journal.hostObservationBinding(),
                       std::move(destination), t);
    authorize(operationAuthorization, write, t);
    save(next, id, 2, write, t);
    return projectionOf(next);
}

} // namespace tessory::binding
