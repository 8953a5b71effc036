/*
 * Moves a confirmation artefact from one state to the next, returning a new value and leaving the
 * argument untouched. descriptor() cross-checks the trusted input and digests both plans, and
 * propose() wraps the result as revision 1. Every later step starts with validateCurrent(), tests
 * its own state and time rules, then builds its result through successorOf(), which validates it.
 * The revision follows the path: 1 proposed, 2 confirmed, 3 consumed or expired, while a
 * revocation takes 2 or 3.
 */
#include "CollaborationBinding/confirmation/ChatGPTAccountOperationConfirmationReducer.hpp"

#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

namespace tessory::binding {
namespace {

using Error = ChatGPTAccountOperationConfirmationError;
using State = ChatGPTAccountOperationConfirmationState;
using Artifact = ChatGPTDurableAccountOperationConfirmationArtifact;
using Action = ChatGPTAccountBindingWorkflowAction;
using codexintegration::ChatGPTAccountBindingRequest;
namespace Admission = codexintegration::ChatGPTAccountBindingAdmission;

void requireReducer(bool condition, Error::Case errorCase) {
    if (!condition) throw Error(errorCase);
}

IntegrityMetadata digestOfTree(const nlohmann::json& tree) {
    return foundation::FoundationIntegrity::digest(foundation::canonicalBytes(tree));
}

// A successor keeps identifier, descriptor and proposal window; the rest is the row's.
Artifact successorOf(const Artifact& current, State state, std::uint64_t revision, FoundationDate updatedAt,
                     std::optional<ChatGPTExplicitAccountOperationConfirmationFact> confirmation,
                     std::optional<FoundationDate> consumedAt, std::optional<FoundationDate> revokedAt) {
    // The fields are filled by position, and consumedAt and revokedAt share a type, so swapping
    // them would still compile. Artifact::validate would then refuse the result, as a consumed row
    // needs consumedAt and must lack revokedAt.
    Artifact next{Artifact::currentSchemaVersion,
                  current.artifactID,
                  current.descriptor,
                  state,
                  revision,
                  current.proposedAt,
                  current.proposalValidUntil,
                  updatedAt,
                  std::move(confirmation),
                  consumedAt,
                  revokedAt,
                  false,
                  true};
    Artifact::validate(next);
    return next;
}

} // namespace

ChatGPTAccountOperationConfirmationDescriptor
ChatGPTAccountOperationConfirmationReducer::descriptor(const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
                                                       FoundationDate at) {
    try {
        ChatGPTAccountBindingWorkflowSupervisor::validate(trusted.profile);
    } catch (const ChatGPTAccountBindingWorkflowError&) {
        throw Error(Error::Case::invalidProfile);
    }
    const auto& workflow = trusted.workflowPlan;
    const auto& admission = trusted.admissionPlan;
    const auto sameRoot = [&] { return trusted.storeBinding.rootReferenceID == trusted.profile.rootReference.id(); };
    // Both ends of the window count: prepared at 100 and valid until 400, a time of 100 or 400
    // passes and 401 fails. A missed window is reported as bindingMismatch like the other
    // conditions here, not as expired.
    requireReducer(sameRoot() && workflow.workflowActive && workflow.preparedAt <= at && at <= workflow.validUntil &&
                       workflow.explicitConfirmationRequired && workflow.destinationAccountReadRequired &&
                       !workflow.credentialOperationAllowed && workflow.readOnly && !workflow.willExecute &&
                       workflow.liveAdapterDeferred,
                   Error::Case::bindingMismatch);
    Action action;
    try {
        action = ChatGPTAccountBindingWorkflowSupervisor::validateAndMap(admission);
    } catch (const ChatGPTAccountBindingWorkflowError&) {
        throw Error(Error::Case::invalidAdmission);
    }
    const bool adoptionMode = admission.mode == ChatGPTAccountBindingMode::recognizeCurrentChatGPTLogin;
    // Ties the two plans together, so a workflow plan made for a different mode, recognition
    // result or action is refused. The source read flag must match the admission mode in both
    // directions.
    requireReducer(workflow.mode == admission.mode && workflow.currentLoginRecognized == admission.currentLoginRecognized &&
                       workflow.action == action && workflow.sourceAccountReadRequired == adoptionMode,
                   Error::Case::bindingMismatch);

    const auto& snapshot = trusted.currentHostSnapshot;
    // Manual authorization is the starting value and the adoption case alone replaces it, so a
    // fallback also ends as a manual operation without a source binding.
    ChatGPTAccountBindingOperation operation = ChatGPTAccountBindingOperation::manualOfficialAuthorization;
    std::optional<IntegrityMetadata> sourceBinding;
    switch (action) {
    case Action::awaitManualAuthorizationConfirmation:
        // The admission is planned again from the request and snapshot and compared as a whole;
        // mapping to the right action is not enough.
        requireReducer(!snapshot && admission == Admission::plan(ChatGPTAccountBindingRequest::manual, std::nullopt),
                       Error::Case::invalidAdmission);
        break;
    case Action::awaitCurrentLoginAdoptionConfirmation:
        // The presence test also protects the dereference of snapshot below, where its digest
        // becomes the source binding.
        requireReducer(snapshot && admission == Admission::plan(ChatGPTAccountBindingRequest::currentChatGPTLogin, snapshot),
                       Error::Case::invalidAdmission);
        operation = ChatGPTAccountBindingOperation::adoptCurrentChatGPTLogin;
        sourceBinding = digestOfTree(snapshot->toJson());
        break;
    case Action::fallbackToManualAuthorization:
        // A snapshot may be present or absent here; it goes into the new plan as it is, and even a
        // present one leaves no source binding.
        requireReducer(admission == Admission::plan(ChatGPTAccountBindingRequest::currentChatGPTLogin, snapshot) &&
                           !admission.currentLoginRecognized,
                       Error::Case::invalidAdmission);
        break;
    default: throw Error(Error::Case::invalidAdmission);
    }
    auto admissionBinding = digestOfTree(admission.toJson());
    auto workflowBinding = digestOfTree(workflow.toJson());
    requireReducer(sameRoot() && sourceBinding.has_value() ==
                                     (operation == ChatGPTAccountBindingOperation::adoptCurrentChatGPTLogin),
                   Error::Case::bindingMismatch);
    return {ChatGPTAccountOperationConfirmationDescriptor::currentSchemaVersion,
            operation,
            trusted.profile.seatID,
            trusted.profile.rootReference.id(),
            std::move(admissionBinding),
            std::move(workflowBinding),
            std::move(sourceBinding),
            trusted.storeBinding,
            true};
}

Artifact ChatGPTAccountOperationConfirmationReducer::propose(const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
                                                             FoundationDate at) {
    auto proposed = descriptor(trusted, at);
    // Formed before the descriptor is moved into the artefact, as the identifier is derived from
    // its contents.
    auto id = Artifact::expectedID(proposed);
    // updatedAt takes preparedAt rather than `at`, because validation wants it equal to proposedAt
    // in a proposal. Proposing the same input at 120 and again at 300 therefore gives equal
    // artefacts.
    Artifact artifact{Artifact::currentSchemaVersion,
                      std::move(id),
                      std::move(proposed),
                      State::proposed,
                      1,
                      trusted.workflowPlan.preparedAt,
                      trusted.workflowPlan.validUntil,
                      trusted.workflowPlan.preparedAt,
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      false,
                      true};
    Artifact::validate(artifact);
    return artifact;
}

void ChatGPTAccountOperationConfirmationReducer::validateCurrent(const Artifact& current, std::uint64_t expectedRevision,
                                                                 FoundationDate at) {
    // The order settles which error a caller sees: a broken artefact first, then a stale revision,
    // then a clock behind the last update. A time equal to updatedAt passes.
    Artifact::validate(current);
    requireReducer(current.revision == expectedRevision, Error::Case::revisionConflict);
    requireReducer(at >= current.updatedAt, Error::Case::clockRollback);
}

Artifact ChatGPTAccountOperationConfirmationReducer::confirm(const Artifact& current,
                                                             const ChatGPTAccountOperationConfirmationAuthority& authority,
                                                             FoundationDate at) {
    validateCurrent(current, 1, at);
    // The authority's time must equal `at`, since `at` becomes updatedAt and validation requires a
    // confirmed row's updatedAt to match confirmedAt.
    requireReducer(current.state == State::proposed && authority.artifactID == current.artifactID &&
                       authority.confirmedAt == at,
                   Error::Case::invalidTransition);
    // With a proposal open from 100 to 400, confirming at 150 until 350 passes. Confirming at 400
    // cannot: the authority would have to end after 400, beyond the proposal.
    requireReducer(authority.confirmedAt >= current.proposedAt && authority.confirmedAt <= current.proposalValidUntil &&
                       at < authority.validUntil && authority.validUntil <= current.proposalValidUntil,
                   Error::Case::invalidTransition);
    requireReducer(authority.confirmedAt < authority.validUntil &&
                       authority.validUntil - authority.confirmedAt <=
                           foundation::FoundationSeconds(ChatGPTExplicitAccountOperationConfirmationFact::maximumLifetime),
                   Error::Case::confirmationRequired);
    ChatGPTExplicitAccountOperationConfirmationFact fact{ChatGPTExplicitAccountOperationConfirmationFact::currentSchemaVersion,
                                                         current.artifactID,
                                                         2,
                                                         authority.confirmedAt,
                                                         authority.validUntil,
                                                         true,
                                                         false};
    return successorOf(current, State::confirmed, 2, at, std::move(fact), std::nullopt, std::nullopt);
}

Artifact ChatGPTAccountOperationConfirmationReducer::consume(const Artifact& current, std::uint64_t expectedRevision,
                                                             FoundationDate at) {
    validateCurrent(current, expectedRevision, at);
    // Tested before the general state check so that a repeated consume given the current revision
    // 3 gets its own error; a caller still expecting revision 2 gets revisionConflict above.
    requireReducer(current.state != State::consumed, Error::Case::alreadyConsumed);
    requireReducer(current.state == State::confirmed && current.confirmation, Error::Case::invalidTransition);
    const auto& fact = *current.confirmation;
    // The end is exclusive: confirmed at 150 until 350, consuming at 349 passes and at 350 fails,
    // which is the moment expire() starts to accept.
    requireReducer(fact.confirmedAt <= at && at < fact.validUntil && at < current.proposalValidUntil,
                   Error::Case::expired);
    return successorOf(current, State::consumed, 3, at, current.confirmation, at, std::nullopt);
}

Artifact ChatGPTAccountOperationConfirmationReducer::expire(const Artifact& current, FoundationDate at) {
    // A proposal is at revision 1 and so cannot expire through here. A proposal that was revoked
    // is also at revision 2, which is why the state is still tested.
    validateCurrent(current, 2, at);
    requireReducer(current.state == State::confirmed && current.confirmation && at >= current.confirmation->validUntil,
                   Error::Case::invalidTransition);
    return successorOf(current, State::expired, 3, at, current.confirmation, std::nullopt, std::nullopt);
}

Artifact ChatGPTAccountOperationConfirmationReducer::revoke(const Artifact& current, std::uint64_t expectedRevision,
                                                            FoundationDate at) {
    validateCurrent(current, expectedRevision, at);
    requireReducer(current.state == State::proposed || current.state == State::confirmed,
                   Error::Case::invalidTransition);
    // Once a confirmation has run out, expire() is the step left. A proposal without confirmation
    // has no time limit here and can be revoked even after proposalValidUntil.
    requireReducer(!(current.confirmation && at >= current.confirmation->validUntil), Error::Case::expired);
    // Gives 2 from a proposal and 3 from a confirmed row, the revisions validation expects for a
    // revocation without and with a confirmation.
    return successorOf(current, State::revoked, current.revision + 1, at, current.confirmation, std::nullopt, at);
}

} // namespace tessory::binding
