/*
 * Prepares and applies a change of preferred seat, with the storage work delegated to the shared
 * seatservice steps. Both operations load the registry, replay the selection on a copy and compare
 * payload digests; only apply() goes on to save. The candidate is the sole link between them,
 * since the service keeps no state of its own between calls, so a caller must hand back the
 * candidate that prepare() returned.
 */
#include "TessoryAppStorageRuntime/seats/ChatGPTPreferredSeatSelectionService.hpp"

#include "TessoryAppStorageRuntime/seats/SeatServiceSteps.hpp"

#include <algorithm>

namespace tessory::storage {

namespace {

using ChatGPTPreferredSeatSelectionServiceError = ChatGPTPreferredSeatSelectionError;
using foundation::FoundationDate;

// Passed to each registry and status read in both prepare() and apply(), so the two operations
// read under the same prefix.
const char* const kChatGPTPreferredSeatSelectionServiceConsentPrefix = "preferred-seat";
const char* const kChatGPTPreferredSeatSelectionServiceLeaseOwner = "tessory-preferred-seat-selection";

} // namespace

// The flag is computed from the member state, because stateText has already been moved from. This
// relies on state being declared before the flag in the class: "confirmation_required" gives true,
// "already_preferred" gives false.
ChatGPTPreferredSeatSelectionProjection::ChatGPTPreferredSeatSelectionProjection(std::string stateText)
    : state(std::move(stateText)), explicitConfirmationRequired(state == "confirmation_required") {}

nlohmann::json ChatGPTPreferredSeatSelectionProjection::toJson() const {
    return nlohmann::json{{"state", state},
                          {"futureTasksOnly", futureTasksOnly},
                          {"existingTaskBindingsPreserved", existingTaskBindingsPreserved},
                          {"changesCurrentChatGPTLogin", changesCurrentChatGPTLogin},
                          {"automaticQuotaRotationEnabled", automaticQuotaRotationEnabled},
                          {"explicitConfirmationRequired", explicitConfirmationRequired},
                          {"maximumConfirmationAgeSeconds", maximumConfirmationAgeSeconds},
                          {"willExecute", willExecute}};
}

const foundation::DomainID<foundation::RecordDomain>& ChatGPTPreferredSeatSelectionService::registryRecordID() {
    return seatservice::registryRecordID();
}

const foundation::DomainID<foundation::IntegrationDomain>&
ChatGPTPreferredSeatSelectionService::chatGPTIntegrationID() {
    return seatservice::chatGPTIntegrationID();
}

ChatGPTPreferredSeatSelectionService::ChatGPTPreferredSeatSelectionService(
    boundary::TessoryIdentityChannel channel, ApplicationSupportContainerResolver resolveApplicationSupportContainer,
    SeatServiceClock now)
    : channel_(channel), resolveContainer_(std::move(resolveApplicationSupportContainer)), clock_(std::move(now)) {}

ChatGPTPreferredSeatSelectionService
ChatGPTPreferredSeatSelectionService::system(boundary::TessoryIdentityChannel channel, SeatServiceClock now) {
    return ChatGPTPreferredSeatSelectionService(
        channel, systemApplicationSupportContainerResolver(ChatGPTPreferredSeatSelectionServiceError(ChatGPTPreferredSeatSelectionServiceError::Case::unavailable)),
        seatservice::wallClockUnlessGiven(std::move(now)));
}

ChatGPTPreferredSeatSelectionPreparation ChatGPTPreferredSeatSelectionService::prepare(
    const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID) const {
    // This single reading dates the registry load, the status check, the simulated selection and
    // the start of the window, so they cannot disagree.
    const auto now = clock_();
    const auto context = seatservice::loadRegistry<ChatGPTPreferredSeatSelectionServiceError>(channel_, resolveContainer_, kChatGPTPreferredSeatSelectionServiceConsentPrefix, now);
    const auto& seat = seatservice::requireRegisteredChatGPTSeat<ChatGPTPreferredSeatSelectionServiceError>(seatID, context.registry);
    // Returns before the status is loaded, so a seat that is already preferred is reported as such
    // even when its status could not be verified now.
    if (context.registry.snapshot().preferredSeatID() == seat.seatID) {
        return {ChatGPTPreferredSeatSelectionPreparation::AlreadyPreferred{
            ChatGPTPreferredSeatSelectionProjection("already_preferred")}};
    }
    const auto status = seatservice::loadVerifiedStatus<ChatGPTPreferredSeatSelectionServiceError>(channel_, resolveContainer_, kChatGPTPreferredSeatSelectionServiceConsentPrefix, seat,
                                                               context.registry, now);
    // Works on a copy, so the registry as read stays intact for the comparison and for the first
    // of the two digests below.
    auto successor = context.registry;
    (void)successor.selectPreferredSeat(seat.seatID, now);
    // Selecting a seat must leave task bindings alone; if the simulation altered them, no
    // candidate is issued.
    if (successor.snapshot().taskBindings() != context.registry.snapshot().taskBindings()) {
        throw ChatGPTPreferredSeatSelectionServiceError(ChatGPTPreferredSeatSelectionServiceError::Case::conflict);
    }
    // One digest pins the registry as it is now, the other as it must look after the change.
    // apply() uses the first to detect interference and the second to recognise its own finished
    // work.
    const auto registryBinding = foundation::FoundationIntegrity::payloadDigest(context.registry.snapshot());
    const auto successorBinding = foundation::FoundationIntegrity::payloadDigest(successor.snapshot());
    return {ChatGPTPreferredSeatSelectionCandidate{ChatGPTPreferredSeatSelectionProjection("confirmation_required"),
                                                   seat.seatID, now, now + seatservice::kCandidateWindow,
                                                   context.revision, registryBinding, successorBinding, status.revision,
                                                   status.snapshot}};
}

ChatGPTPreferredSeatSelectionResult
ChatGPTPreferredSeatSelectionService::apply(const ChatGPTPreferredSeatSelectionCandidate& candidate,
                                            bool explicitlyConfirmed) const {
    using Result = ChatGPTPreferredSeatSelectionResult;
    // Checked before the clock or storage is touched, so an unconfirmed call has no effect.
    if (!explicitlyConfirmed) throw ChatGPTPreferredSeatSelectionServiceError(ChatGPTPreferredSeatSelectionServiceError::Case::confirmationRequired);
    const auto now = clock_();
    // Both ends are inclusive: a candidate proposed at 12:00:00 with a 300-second window still
    // passes at 12:05:00. The lower bound rejects a clock that now reads earlier than the
    // proposal.
    if (!(candidate.proposedAt <= now && now <= candidate.validUntil)) throw ChatGPTPreferredSeatSelectionServiceError(ChatGPTPreferredSeatSelectionServiceError::Case::stale);

    const auto context = seatservice::loadRegistry<ChatGPTPreferredSeatSelectionServiceError>(channel_, resolveContainer_, kChatGPTPreferredSeatSelectionServiceConsentPrefix, now);
    const auto digest = foundation::FoundationIntegrity::payloadDigest(context.registry.snapshot());
    // Must come before the revision check. If a first apply moved the registry from revision 7 to
    // 8, a retry with the same candidate finds the expected successor and returns duplicate with
    // 8; the check below would call it a conflict. The retry must still fall inside the window.
    if (digest == candidate.expectedSuccessorBinding &&
        context.registry.snapshot().preferredSeatID() == candidate.seatID) {
        return Result{Result::Kind::duplicate, context.revision};
    }
    // Needs both tests: the revision catches a change that was later undone and left the same
    // digest, while the digest catches different content under an equal revision.
    if (context.revision != candidate.registryRevision || digest != candidate.registryBinding) {
        throw ChatGPTPreferredSeatSelectionServiceError(ChatGPTPreferredSeatSelectionServiceError::Case::conflict);
    }
    // Runs before the save, so an exception here leaves the stored registry as it was.
    seatservice::requirePinnedStatus<ChatGPTPreferredSeatSelectionServiceError>(channel_, resolveContainer_, kChatGPTPreferredSeatSelectionServiceConsentPrefix, candidate, context.registry,
                                            now);
    // Replays with proposedAt, the time prepare() used, not now. Any time recorded by the
    // selection would otherwise differ and the digest comparison below would fail.
    auto successor = context.registry;
    (void)successor.selectPreferredSeat(candidate.seatID, candidate.proposedAt);
    // Last check before writing: the replay must reproduce exactly the state the candidate
    // promised, with task bindings unchanged.
    if (successor.snapshot().taskBindings() != context.registry.snapshot().taskBindings() ||
        foundation::FoundationIntegrity::payloadDigest(successor.snapshot()) != candidate.expectedSuccessorBinding) {
        throw ChatGPTPreferredSeatSelectionServiceError(ChatGPTPreferredSeatSelectionServiceError::Case::conflict);
    }

    // The context supplies the registry state this save is based on, so pass the one loaded above
    // and not a fresh read, which would bypass the checks just made.
    const auto saved =
        seatservice::saveUnderWriterLease<ChatGPTPreferredSeatSelectionServiceError>(context, successor, "preferred-seat-lease-", kChatGPTPreferredSeatSelectionServiceLeaseOwner, now);
    // Any save outcome other than applied is reported as duplicate, with the revision the store
    // returned.
    return Result{saved.kind == foundation::AccountSeatRegistryStoreSaveResult::Kind::applied ? Result::Kind::applied
                                                                                              : Result::Kind::duplicate,
                  saved.revision};
}

} // namespace tessory::storage
