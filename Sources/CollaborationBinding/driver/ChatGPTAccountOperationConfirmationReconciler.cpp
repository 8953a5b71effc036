/*
 * Accepts a stored confirmation in two stages: a gate on state, authority and time, then a replay
 * through the reducer whose outcome must equal the stored artefact. The gate has to come first,
 * because the replay dereferences the consumption time that only a passed gate guarantees.
 */
#include "CollaborationBinding/driver/ChatGPTAccountOperationConfirmationReconciler.hpp"

namespace tessory::binding {
namespace {

using DriverError = ChatGPTAccountBindingHostDriverError;
using Reducer = ChatGPTAccountOperationConfirmationReducer;
using State = ChatGPTAccountOperationConfirmationState;

// The window includes its start and excludes its end: consumed at 100 with both limits at 200, the
// instants 100 and 199 pass and 200 fails. The presence tests stand before the dereferences and
// rely on short-circuit order.
bool passesGate(const ChatGPTDurableAccountOperationConfirmationArtifact& artifact,
                const ChatGPTAccountOperationConfirmationAuthority& authority, FoundationDate at) {
    const auto& fact = artifact.confirmation;
    return artifact.state == State::consumed && artifact.consumedAt && fact && authority.artifactID == artifact.artifactID &&
        authority.confirmedAt == fact->confirmedAt && authority.validUntil == fact->validUntil &&
        !(at < *artifact.consumedAt) && at < fact->validUntil && at < artifact.proposalValidUntil;
}

// Runs only after the gate has failed and picks the error by time. Without a confirmation the
// deadline is the instant itself, so the outcome is expired; a wrong state or differing authority
// inside the window ends as invalidConfirmation.
[[noreturn]] void refuseByTime(const ChatGPTDurableAccountOperationConfirmationArtifact& artifact, FoundationDate at) {
    const auto reference = artifact.consumedAt.value_or(artifact.updatedAt);
    if (at < reference) throw DriverError(DriverError::Case::clockRollback);
    const auto deadline = artifact.confirmation ? artifact.confirmation->validUntil : at;
    if (!(at < deadline)) throw DriverError(DriverError::Case::expired);
    throw DriverError(DriverError::Case::invalidConfirmation);
}

} // namespace

ChatGPTAcceptedAccountBindingOperation
ChatGPTAccountOperationConfirmationReconciler::accept(const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
                                                      const ChatGPTDurableAccountOperationConfirmationArtifact& artifact,
                                                      const ChatGPTAccountOperationConfirmationAuthority& authority,
                                                      FoundationDate at) {
    if (!passesGate(artifact, authority, at)) refuseByTime(artifact, at);

    // The replay: propose anew, confirm with the authority at its own instant
    // (the confirm transition's checks in the replay's order), consume at the
    // stored consumption time.
    const auto fresh = Reducer::propose(trusted, artifact.proposedAt);
    ChatGPTDurableAccountOperationConfirmationArtifact::validate(fresh);
    const auto confirmed = Reducer::confirm(fresh, authority, authority.confirmedAt);
    const auto replayed = Reducer::consume(confirmed, 2, *artifact.consumedAt);

    const auto& descriptor = artifact.descriptor;
    // All four differences give the same error, so a caller cannot tell an altered artefact from
    // one bound to another seat, root or store.
    if (!(replayed == artifact) || descriptor.seatID != trusted.profile.seatID ||
        descriptor.rootReferenceID.rawValue() != trusted.profile.rootReference.id().rawValue() ||
        !(descriptor.storeBinding == trusted.storeBinding)) {
        throw DriverError(DriverError::Case::bindingMismatch);
    }
    return ChatGPTAcceptedAccountBindingOperation(descriptor.operation, trusted.profile, artifact, authority);
}

} // namespace tessory::binding
