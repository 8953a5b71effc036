/*
 * Keeps one confirmation artefact of one seat as a durable record and moves it from proposal to
 * confirmation and on to consumption, expiry or revocation. The stored state is not taken at its
 * word: transition recomputes the expected predecessor and successor with the reducer and compares
 * the record with both. propose creates revision 1, and the four other operations go through
 * transition. All of them read through loadAuthorized and save through write, which checks the
 * authorization a second time.
 */
#include "CollaborationBinding/confirmation/ChatGPTAccountOperationConfirmationDurableStore.hpp"

#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"
#include "TessoryFoundation/records/DurableStoreError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

namespace tessory::binding {
namespace {

using Error = ChatGPTAccountOperationConfirmationError;
using Reducer = ChatGPTAccountOperationConfirmationReducer;
using Artifact = ChatGPTDurableAccountOperationConfirmationArtifact;
using Outcome = ChatGPTAccountOperationConfirmationStoreLoadOutcome;

[[noreturn]] void failStore(Error::Case errorCase) { throw Error(errorCase); }

// The components of a normalised absolute path, without the empty last one a
// trailing separator leaves.
std::vector<std::filesystem::path> componentsOf(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> components;
    for (const auto& component : path.lexically_normal()) {
        // Iterating "/a/b/" yields an empty last component; dropping it makes the path equal to
        // "/a/b" and keeps the size comparison in pathLiesStrictlyBelow right.
        if (!component.empty()) components.push_back(component);
    }
    return components;
}

} // namespace

// Compares whole components, not characters, so "/data/seat10" does not count as below
// "/data/seat1". The test works on the path text alone and needs neither path to exist.
bool pathLiesStrictlyBelow(const std::filesystem::path& child, const std::filesystem::path& root) {
    if (!child.is_absolute() || !root.is_absolute()) return false;
    const auto below = componentsOf(child);
    const auto above = componentsOf(root);
    // Equal length means the root itself or a sibling, and neither is strictly below.
    if (below.size() <= above.size()) return false;
    for (std::size_t index = 0; index < above.size(); ++index) {
        if (below[index] != above[index]) return false;
    }
    // Normalisation leaves ".." only right below the file system root.
    for (const auto& component : below) {
        if (component == "..") return false;
    }
    return true;
}

// Fixes the seat, the root reference and the record for the life of the store. The profile must
// match the session, and both of its directories must lie inside the seat's runtime root, or
// construction throws bindingMismatch.
ChatGPTAccountOperationConfirmationDurableStore::ChatGPTAccountOperationConfirmationDurableStore(
    const storage::AccountSeatStorageSession& session, const ChatGPTAccountSeatHostProfile& profile,
    DomainID<foundation::RecordDomain> recordID)
    : session_(session), seatID_(session.seatID()), binding_{session.rootReference().id(), std::move(recordID)} {
    const auto& seatRoot = session.runtimeRootURL();
    if (session.seatID() != profile.seatID || !(session.rootReference() == profile.rootReference) ||
        !pathLiesStrictlyBelow(profile.hostRootURL, seatRoot) || !pathLiesStrictlyBelow(profile.codexHomeURL, seatRoot)) {
        failStore(Error::Case::bindingMismatch);
    }
}

// Runs first in propose and transition, so input meant for another record, seat or root is refused
// before the store is read.
void ChatGPTAccountOperationConfirmationDurableStore::checkBinding(
    const ChatGPTAccountOperationConfirmationTrustedInput& trusted) const {
    if (!(binding_ == trusted.storeBinding) || seatID_ != trusted.profile.seatID ||
        binding_.rootReferenceID != trusted.profile.rootReference.id()) {
        failStore(Error::Case::bindingMismatch);
    }
}

// Reports every standard exception from the consent or lease check as bindingMismatch, without
// saying which of the two refused.
void ChatGPTAccountOperationConfirmationDurableStore::authorize(const OperationAuthorization& operationAuthorization,
                                                                const WriteAuthorization& write, FoundationDate at) const {
    try {
        operationAuthorization.validate(foundation::StorageConsentPurpose::writeRecords, binding_.rootReferenceID, at);
        session_.store().validateWriteAuthorization(write, session_.coordinator(), at);
    } catch (const std::exception&) {
        failStore(Error::Case::bindingMismatch);
    }
}

// A refused authorization throws, while trouble with the record itself comes back as an outcome
// kind, so callers can tell a missing record from an unusable one.
Outcome ChatGPTAccountOperationConfirmationDurableStore::loadAuthorized(const OperationAuthorization& operationAuthorization,
                                                                        const WriteAuthorization& write,
                                                                        FoundationDate at) const {
    authorize(operationAuthorization, write, at);
    // Optional because the value is created inside the try block but needed after it.
    std::optional<foundation::DurableReadOutcome<Artifact>> stored;
    try {
        stored.emplace(session_.store().load<Artifact>(binding_.recordID));
    } catch (const foundation::DurableStoreError& error) {
        // Only a record known to be absent counts as unavailable, since propose treats that kind
        // as permission to write the first revision.
        if (error.errorCase() == foundation::DurableStoreError::Case::notFound) return {Outcome::Kind::unavailable};
        return {Outcome::Kind::recoveryRequired};
    } catch (const std::exception&) {
        return {Outcome::Kind::recoveryRequired};
    }
    using Read = foundation::DurableReadOutcome<Artifact>;
    const auto& read = *stored;
    // These two are told apart before the envelope is looked at, because without one they would
    // end up as recoveryRequired below.
    if (std::holds_alternative<Read::MigrationRequired>(read.value)) return {Outcome::Kind::migrationRequired};
    if (std::holds_alternative<Read::FutureUnsupported>(read.value)) return {Outcome::Kind::futureUnsupported};
    const auto* envelope = read.loaded();
    if (!envelope) return {Outcome::Kind::recoveryRequired};
    try {
        // The envelope is checked first and then the artefact's own rules; a failure of either
        // means the content cannot be used.
        foundation::FoundationIntegrity::validate(*envelope);
        Artifact::validate(envelope->payload());
    } catch (const std::exception&) {
        return {Outcome::Kind::recoveryRequired};
    }
    const auto& artifact = envelope->payload();
    // A record can be intact and still not belong here. The envelope must repeat the artefact's
    // revision, and the artefact must name this store's binding and seat.
    if (envelope->revision() != artifact.revision || !(artifact.descriptor.storeBinding == binding_) ||
        artifact.descriptor.seatID != seatID_) {
        return {Outcome::Kind::recoveryRequired};
    }
    return {Outcome::Kind::loaded, artifact, envelope->revision()};
}

// The single way to the store for all operations. The artefact is validated and matched to this
// store before the authorization is checked and anything is saved.
ChatGPTAccountOperationConfirmationStoreSaveResult ChatGPTAccountOperationConfirmationDurableStore::write(
    const Artifact& artifact, std::optional<std::uint64_t> expectedRevision,
    const OperationAuthorization& operationAuthorization, const WriteAuthorization& write, FoundationDate at) const {
    Artifact::validate(artifact);
    if (!(artifact.descriptor.storeBinding == binding_) || artifact.descriptor.seatID != seatID_)
        failStore(Error::Case::bindingMismatch);
    authorize(operationAuthorization, write, at);
    // The envelope takes its revision from the artefact, which loadAuthorized later compares.
    const foundation::PersistenceEnvelope<Artifact> envelope(
        binding_.recordID, artifact.revision, artifact.proposedAt, artifact.updatedAt,
        foundation::RecordProvenance(foundation::FoundationComponent::hostArtifact, std::nullopt),
        foundation::FoundationIntegrity::payloadDigest(artifact), artifact);
    try {
        session_.store().saveAuthorized(envelope, expectedRevision, write, session_.coordinator(), at);
    } catch (const foundation::DurableStoreError& error) {
        // Translates the conflict into the confirmation error; other store errors pass on
        // unchanged.
        if (error.errorCase() == foundation::DurableStoreError::Case::revisionConflict)
            failStore(Error::Case::revisionConflict);
        throw;
    }
    return SaveResult::applied(artifact.revision);
}

ChatGPTAccountOperationConfirmationStoreSaveResult ChatGPTAccountOperationConfirmationDurableStore::propose(
    const ChatGPTAccountOperationConfirmationTrustedInput& trusted, const OperationAuthorization& operationAuthorization,
    const WriteAuthorization& write, FoundationDate at) const {
    checkBinding(trusted);
    const auto proposal = Reducer::propose(trusted, at);
    const auto read = loadAuthorized(operationAuthorization, write, at);
    switch (read.kind) {
    // An unreadable, older or newer record is never replaced by a fresh proposal.
    case Outcome::Kind::recoveryRequired:
    case Outcome::Kind::migrationRequired:
    case Outcome::Kind::futureUnsupported: failStore(Error::Case::recoveryRequired);
    case Outcome::Kind::loaded:
        // A repeat counts as a duplicate while the stored artefact is still the same proposal at
        // revision 1. Once it is confirmed, at revision 2, the same call ends in
        // conflictingDuplicate.
        if (read.revision == 1 && *read.artifact == proposal) return SaveResult::duplicate(1);
        failStore(Error::Case::conflictingDuplicate);
    case Outcome::Kind::unavailable: break;
    }
    // Lies between the read that found nothing and the first write. A record written by someone
    // else at this point must make the save fail, as no earlier revision is expected.
    platform::faultPoint(beforeProposalSaveFaultPoint);
    // The explicit this is needed: the parameter named write hides the member function of that
    // name.
    return this->write(proposal, std::nullopt, operationAuthorization, write, at);
}

// Applies one step, or recognises that it was already applied. The authority must be present when
// the predecessor is revision 2 or the step is a confirmation, because it is dereferenced in both
// cases.
ChatGPTAccountOperationConfirmationStoreSaveResult ChatGPTAccountOperationConfirmationDurableStore::transition(
    const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
    const std::optional<ChatGPTAccountOperationConfirmationAuthority>& authority,
    const OperationAuthorization& operationAuthorization, const WriteAuthorization& write, FoundationDate at,
    std::uint64_t predecessorRevision, Successor successor) const {
    checkBinding(trusted);
    const auto read = loadAuthorized(operationAuthorization, write, at);
    if (read.kind != Outcome::Kind::loaded) failStore(Error::Case::recoveryRequired);
    const auto& current = *read.artifact;
    const auto storedRevision = read.revision;

    // What the record must hold follows from the trusted input and the
    // caller's times alone, never from the current call's clock.
    const auto proposal = Reducer::propose(trusted, current.proposedAt);
    if (!(current.artifactID == proposal.artifactID) || !(current.descriptor == proposal.descriptor))
        failStore(Error::Case::bindingMismatch);
    // Replays the confirmation with the authority's own time. Using the time of the current call
    // would give a different artefact from the one confirmed before.
    const Artifact predecessor =
        predecessorRevision == 1 ? proposal : Reducer::confirm(proposal, *authority, authority->confirmedAt);
    // Revocation is left out because it passes on the revision the predecessor really has.
    if (successor != Successor::revoke && predecessor.revision != predecessorRevision)
        failStore(Error::Case::revisionConflict);

    // Computed from the rebuilt predecessor, not from the stored artefact, so an unexpected stored
    // state cannot flow into the next one.
    Artifact next = [&] {
        switch (successor) {
        case Successor::confirm: return Reducer::confirm(predecessor, *authority, at);
        case Successor::consume: return Reducer::consume(predecessor, 2, at);
        case Successor::expire: return Reducer::expire(predecessor, at);
        case Successor::revoke: break;
        }
        return Reducer::revoke(predecessor, predecessor.revision, at);
    }();
    // Tested before the predecessor so that repeating a call that already succeeded returns
    // duplicate and writes nothing.
    if (storedRevision == next.revision && current == next) return SaveResult::duplicate(storedRevision);
    // For a confirmation the record must equal the proposal at revision 1, and the save expects
    // revision 1 again, so a writer landing in between causes revisionConflict.
    if (storedRevision == predecessor.revision && current == predecessor)
        return this->write(next, predecessor.revision, operationAuthorization, write, at);
    // The record is neither the start nor the result of this step, for example when consume meets
    // an artefact that is still just proposed.
    failStore(Error::Case::bindingMismatch);
}

ChatGPTAccountOperationConfirmationStoreSaveResult ChatGPTAccountOperationConfirmationDurableStore::confirm(
    const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
    const ChatGPTAccountOperationConfirmationAuthority& authority, const OperationAuthorization& operationAuthorization,
    const WriteAuthorization& write, FoundationDate at) const {
    // Starts from the proposal at revision 1.
    return transition(trusted, authority, operationAuthorization, write, at, 1, Successor::confirm);
}

ChatGPTAccountOperationConfirmationStoreSaveResult ChatGPTAccountOperationConfirmationDurableStore::consume(
    const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
    const ChatGPTAccountOperationConfirmationAuthority& authority, const OperationAuthorization& operationAuthorization,
    const WriteAuthorization& write, FoundationDate at) const {
    // Starts from the confirmed artefact at revision 2, which is why the authority is required: it
    // is used to rebuild that state.
    return transition(trusted, authority, operationAuthorization, write, at, 2, Successor::consume);
}

ChatGPTAccountOperationConfirmationStoreSaveResult ChatGPTAccountOperationConfirmationDurableStore::expire(
    const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
    const ChatGPTAccountOperationConfirmationAuthority& authority, const OperationAuthorization& operationAuthorization,
    const WriteAuthorization& write, FoundationDate at) const {
    // Expiry also starts from revision 2, so a proposal that was never confirmed does not match
    // and is refused.
    return transition(trusted, authority, operationAuthorization, write, at, 2, Successor::expire);
}

ChatGPTAccountOperationConfirmationStoreSaveResult ChatGPTAccountOperationConfirmationDurableStore::revoke(
    const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
    const std::optional<ChatGPTAccountOperationConfirmationAuthority>& authority,
    const OperationAuthorization& operationAuthorization, const WriteAuthorization& write, FoundationDate at) const {
    // The authority decides which state is revoked: with one, the confirmed artefact at revision
    // 2; without one, the proposal at revision 1. Leaving it out for a record already confirmed
    // ends in bindingMismatch.
    return transition(trusted, authority, operationAuthorization, write, at, authority ? 2 : 1, Successor::revoke);
}

} // namespace tessory::binding
