/*
 * Applies host events to the bridge and keeps the ledger in step with the result. handle picks a
 * private method by event kind; that method checks the event against the child's entry, makes the
 * bridge call if the step needs one, then updates the entry and builds the response. The wake
 * state orders the steps: the first host observation makes it pending, prepareParentWake makes it
 * issued, and only then are delivery and transport confirmation accepted, with an acknowledgement
 * closing the path. Timeouts, closes and abandoned deliveries can move it to recoveryRequired,
 * which recoverAfterRestart may undo.
 */
#include "CollaborationRuntime/completion/SubagentLifecycleSupervisor.hpp"

#include <algorithm>
#include <utility>

namespace tessory::collaboration {

namespace {

using SupervisorFault = SubagentLifecycleSupervisorErrorCase;
using SubagentWake = SubagentParentWakeState;
using SubagentDelivery = SubagentCompletionDeliveryState;
using SupervisorResponse = SubagentLifecycleHostResponse;

constexpr std::size_t kSupervisorIdentifierByteLimit = 128;

// Being noreturn, this can end a path in a function that returns a value, as handle and
// requiredEntryIndex rely on.
[[noreturn]] void failSupervisor(SupervisorFault errorCase) { throw SubagentLifecycleSupervisorError(errorCase); }

// A bridge error leaves as bridge(_:) with the bridge's case unchanged.
template <class Call>
decltype(auto) throughBridge(Call&& call) {
    // Only bridge errors are translated; any other exception passes through as it is. The
    // decltype(auto) return also lets the same wrapper serve calls that return nothing, such as
    // the bridge's registerSpawn.
    try {
        return std::forward<Call>(call)();
    } catch (const SubagentCompletionBridgeError& error) {
        throw SubagentLifecycleSupervisorError::bridge(error.errorCase());
    }
}

} // namespace

// Starts with an empty ledger, so a child has to be registered through registerSpawn before any
// other event for it is accepted.
SubagentLifecycleSupervisor::SubagentLifecycleSupervisor(SubagentCompletionBridgeConfiguration configuration)
    : bridge_(configuration) {}

// Checks nothing itself: restore validates the entries before it calls this, and brings the wake
// states in line afterwards.
SubagentLifecycleSupervisor::SubagentLifecycleSupervisor(SubagentCompletionBridge bridge,
                                                         std::vector<SubagentLifecycleLedgerEntry> ledger)
    : bridge_(std::move(bridge)), ledger_(std::move(ledger)) {}

bool SubagentLifecycleSupervisor::isSafeIdentifier(std::string_view text) noexcept {
    if (text.empty() || text.size() > kSupervisorIdentifierByteLimit) return false;
    // Explicit ranges keep the result independent of the locale, which std::isalnum would not.
    // "child-7:a.1" passes, "child 7" fails on the space, and a letter encoded as several UTF-8
    // bytes fails because those bytes lie outside every range.
    return std::all_of(text.begin(), text.end(), [](char character) {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
               (character >= '0' && character <= '9') || character == '.' || character == '_' || character == ':' ||
               character == '-';
    });
}

// Runs before any lookup, so a malformed pair is reported as invalidIdentity and not as
// unknownChild.
void SubagentLifecycleSupervisor::validate(const SubagentLifecycleReference& reference) {
    if (!isSafeIdentifier(reference.parentTaskID) || !isSafeIdentifier(reference.childTaskID)) {
        failSupervisor(SupervisorFault::invalidIdentity);
    }
}

// A linear scan over all children, comparing the whole parent and child pair. At most one entry
// can match, because registerSpawn refuses a pair that is already present and restore refuses
// repeated pairs.
std::optional<std::size_t> SubagentLifecycleSupervisor::entryIndex(const SubagentLifecycleReference& reference) const {
    for (std::size_t index = 0; index < ledger_.size(); ++index) {
        if (ledger_[index].reference == reference) return index;
    }
    return std::nullopt;
}

// Turns a missing entry into unknownChild, so callers can index the ledger with the result
// directly. The index stays valid across the bridge call that follows, since entries are only ever
// appended and never removed.
std::size_t SubagentLifecycleSupervisor::requiredEntryIndex(const SubagentLifecycleReference& reference) const {
    const auto index = entryIndex(reference);
    if (!index) failSupervisor(SupervisorFault::unknownChild);
    return *index;
}

// Reads the bridge's current view of the child. Callers that compare states before and after an
// operation must call it again, as an earlier result does not follow later changes.
SubagentCompletionPublicProjection SubagentLifecycleSupervisor::bridgeProjection(
    const SubagentLifecycleReference& reference) const {
    return throughBridge([&] { return bridge_.projection(reference.parentTaskID, reference.childTaskID); });
}

// Common entry check for the events that carry a plain action. Refusing a non-finite time here
// keeps it out of updatedAt and out of the ordering test in prepareParentWake.
std::size_t SubagentLifecycleSupervisor::actionEntry(const SubagentLifecycleAction& action) const {
    validate(action.reference);
    if (!isFiniteDate(action.observedAt)) failSupervisor(SupervisorFault::invalidTransition);
    return requiredEntryIndex(action.reference);
}

// The kind selects the payload type, so a new kind needs a matching pair here. The methods behind
// it are private, which makes this the one way for a host to change the state of an existing
// supervisor.
SubagentLifecycleHostResponse SubagentLifecycleSupervisor::handle(const SubagentLifecycleHostEvent& event) {
    using Kind = SubagentLifecycleHostEvent::Kind;
    switch (event.kind()) {
    case Kind::registerSpawn:
        return registerSpawn(event.payload<SubagentSpawnRegistration>());
    case Kind::registerParentWaiter:
        return registerParentWaiter(event.payload<SubagentParentWaitRegistration>());
    case Kind::ingestCompletion:
        return ingestCompletion(event.payload<SubagentCompletionEvent>());
    case Kind::observeHostCompletion:
        return observeHostCompletion(event.payload<SubagentHostCompletionObservation>());
    case Kind::prepareParentWake:
        return prepareParentWake(event.payload<SubagentLifecycleAction>());
    case Kind::prepareDelivery:
        return prepareDelivery(event.payload<SubagentLifecycleAction>());
    case Kind::confirmTransportDelivered:
        return confirmTransportDelivered(event.payload<SubagentTransportDeliveryConfirmation>());
    case Kind::ingestAcknowledgement:
        return ingestAcknowledgement(event.payload<SubagentCompletionAcknowledgement>());
    case Kind::markTimedOut:
        return markTimedOut(event.payload<SubagentLifecycleAction>());
    case Kind::recoverAfterRestart:
        return recoverAfterRestart(event.payload<SubagentLifecycleAction>());
    case Kind::closeChild:
        return closeChild(event.payload<SubagentLifecycleAction>());
    // Kept apart from unknown so that the host can tell a damaged event from an unsupported kind.
    // The call does not return, so control cannot fall into the next case.
    case Kind::malformed:
        failSupervisor(SupervisorFault::malformedEvent);
    case Kind::unknown:
        break;
    }
    // Reached for unknown and also for a kind value outside the listed enumerators.
    failSupervisor(SupervisorFault::unknownEvent);
}

// Merges two sources: execution state, delivery state and attempt count come from the bridge,
// waiter, wake and receipt presence from the ledger. Either side alone can raise requiresRecovery.
// The receipt shows up only as a yes or no, not by its identifier.
SubagentLifecyclePublicProjection SubagentLifecycleSupervisor::projection(
    const SubagentLifecycleReference& reference) const {
    validate(reference);
    const auto& entry = ledger_[requiredEntryIndex(reference)];
    const auto bridged = bridgeProjection(reference);
    return {
        .childExecutionState = bridged.childExecutionState,
        .deliveryState = bridged.deliveryState,
        .parentWaiterRegistered = entry.parentWaiterRegistered,
        .wakeState = entry.wakeState,
        .hasReceipt = entry.receiptID.has_value(),
        .deliveryAttemptCount = bridged.deliveryAttemptCount,
        .requiresRecovery = bridged.requiresRecovery || entry.wakeState == SubagentWake::recoveryRequired,
    };
}

SubagentLifecycleHostResponse SubagentLifecycleSupervisor::registerSpawn(const SubagentSpawnRegistration& registration) {
    validate(registration.reference);
    // A bad time counts as invalidIdentity here, as it does in ingestCompletion, while the other
    // events report it as invalidTransition.
    if (!isSafeIdentifier(registration.childName) || !isFiniteDate(registration.registeredAt)) {
        failSupervisor(SupervisorFault::invalidIdentity);
    }
    if (entryIndex(registration.reference)) failSupervisor(SupervisorFault::duplicateSpawn);
    const auto& reference = registration.reference;
    // The bridge goes first: if it refuses the spawn, no ledger entry is added. The reverse order
    // would leave an entry without a bridge counterpart, and restore demands equal numbers on both
    // sides.
    throughBridge([&] {
        bridge_.registerSpawn(reference.parentTaskID, reference.childTaskID, registration.childName,
                              registration.registeredAt);
    });
    ledger_.push_back({
        .reference = reference,
        .childName = registration.childName,
        .parentWaiterRegistered = false,
        .wakeState = SubagentWake::none,
        .wakeID = std::nullopt,
        .receiptID = std::nullopt,
        .idempotencyKey = std::nullopt,
        .updatedAt = registration.registeredAt,
    });
    return SupervisorResponse::spawnRegistered(projection(reference));
}

SubagentLifecycleHostResponse SubagentLifecycleSupervisor::registerParentWaiter(
    const SubagentParentWaitRegistration& registration) {
    validate(registration.reference);
    if (!isFiniteDate(registration.registeredAt)) failSupervisor(SupervisorFault::invalidTransition);
    // The lookup comes before the bridge call, so an unregistered child fails with unknownChild
    // from the supervisor and the bridge is not touched.
    const std::size_t index = requiredEntryIndex(registration.reference);
    const auto& reference = registration.reference;
    throughBridge([&] {
        bridge_.markAwaitingCompletion(reference.parentTaskID, reference.childTaskID, registration.registeredAt);
    });
    ledger_[index].parentWaiterRegistered = true;
    ledger_[index].updatedAt = registration.registeredAt;
    return SupervisorResponse::parentWaiterRegistered(projection(reference));
}

SubagentLifecycleHostResponse SubagentLifecycleSupervisor::ingestCompletion(const SubagentCompletionEvent& event) {
    const SubagentLifecycleReference reference{event.parentTaskID, event.childTaskID};
    validate(reference);
    if (!isSafeIdentifier(event.childName) || !isFiniteDate(event.completedAt)) failSupervisor(SupervisorFault::invalidIdentity);
    const std::size_t index = requiredEntryIndex(reference);
    // The name was fixed at spawn. A completion with the right pair but another name is refused
    // before the bridge can store it.
    if (event.childName != ledger_[index].childName) failSupervisor(SupervisorFault::identityMismatch);
    const auto outcome = throughBridge([&] { return bridge_.ingest(event); });
    // A repeated completion leaves the entry alone. Resetting it would throw away a wake that may
    // already be pending or issued for the same receipt.
    if (!outcome.wasDuplicate) {
        auto& entry = ledger_[index];
        entry.receiptID = outcome.receipt.receiptID;
        entry.idempotencyKey = outcome.receipt.idempotencyKey;
        // A new receipt makes an earlier wake meaningless, because the wake identifier derives
        // from the idempotency key. The wake stays none until the host's own observation arrives.
        entry.wakeID.reset();
        entry.wakeState = SubagentWake::none;
        // The child's completion time may lie before the last recorded step. With updatedAt at 50
        // and completedAt at 40 the entry keeps 50, so its time does not run backwards.
        entry.updatedAt = std::max(entry.updatedAt, event.completedAt);
    }
    return SupervisorResponse::completionIngested(outcome.receipt, outcome.wasDuplicate, outcome.shouldWakeParent);
}

SubagentLifecycleHostResponse SubagentLifecycleSupervisor::observeHostCompletion(
    const SubagentHostCompletionObservation& observation) {
    const auto& reference = observation.reference;
    validate(reference);
    if (!isSafeIdentifier(observation.hostEventID) || !isFiniteDate(observation.observedAt)) {
        failSupervisor(SupervisorFault::invalidTransition);
    }
    const std::size_t index = requiredEntryIndex(reference);
    const auto& current = ledger_[index];
    // The observation must name the receipt recorded by ingestCompletion, so one that arrives
    // before any completion is refused.
    if (!current.receiptID || *current.receiptID != observation.receiptID) failSupervisor(SupervisorFault::invalidTransition);
    if (!current.idempotencyKey) failSupervisor(SupervisorFault::invalidTransition);
    // Read before the bridge call, which may change the delivery state; read afterwards, it could
    // no longer tell a first observation from a repeat.
    const auto before = bridgeProjection(reference).deliveryState;
    const auto receipt = throughBridge([&] {
        return bridge_.observeHostCompletion(reference.parentTaskID, reference.childTaskID, observation.receiptID,
                                             observation.hostEventID, observation.observedAt);
    });
    const bool firstObservation = before == SubagentDelivery::none;
    if (firstObservation) {
        auto& entry = ledger_[index];
        // The same key is used again by restore to recompute and compare this identifier, so both
        // places must derive it with subagentWakeID. The dereference relies on the key check
        // above.
        entry.wakeID = subagentWakeID(*entry.idempotencyKey);
        entry.wakeState = SubagentWake::pending;
        entry.updatedAt = observation.observedAt;
    }
    // The flag marks a repeat. For a repeat the wake state is left as it is, so an issued wake
    // does not become pending again and reach the parent twice.
    return SupervisorResponse::hostCompletionObserved(receipt, !firstObservation);
}

SubagentLifecycleHostResponse SubagentLifecycleSupervisor::prepareParentWake(const SubagentLifecycleAction& action) {
    const std::size_t index = actionEntry(action);
    auto& entry = ledger_[index];
    // Time may stand still but not go back: with updatedAt at 100, an action at 100 passes and one
    // at 99 is refused, even when no wake is pending.
    if (action.observedAt < entry.updatedAt) failSupervisor(SupervisorFault::invalidTransition);
    // An empty answer means there is nothing to send now. It covers a wake already issued, so
    // asking twice yields one request.
    if (entry.wakeState != SubagentWake::pending) return SupervisorResponse::parentWakePrepared(std::nullopt);
    if (!entry.wakeID || !entry.receiptID || !entry.idempotencyKey) failSupervisor(SupervisorFault::invalidTransition);
    entry.wakeState = SubagentWake::issued;
    entry.updatedAt = action.observedAt;
    return SupervisorResponse::parentWakePrepared(SubagentParentWakeRequest::make(*entry.wakeID, action.reference.parentTaskID,
                                                                        action.reference.childTaskID, *entry.receiptID,
                                                                        *entry.idempotencyKey, action.observedAt));
}

SubagentLifecycleHostResponse SubagentLifecycleSupervisor::prepareDelivery(const SubagentLifecycleAction& action) {
    const std::size_t index = actionEntry(action);
    const auto& current = ledger_[index];
    // A delivery belongs to a wake that was handed out, so prepareParentWake has to come first.
    // The bridge receives that wake's identifier with the attempt.
    if (current.wakeState != SubagentWake::issued || !current.wakeID) failSupervisor(SupervisorFault::invalidTransition);
    const auto& reference = action.reference;
    // When the bridge gives the delivery up (attempts used, or the text
    // missing) the wake follows it, as a timeout or a close does: left
    // issued, no snapshot taken afterwards could be restored.
    const auto followIntoRecovery = [&] {
        auto& entry = ledger_[index];
        entry.wakeState = SubagentWake::recoveryRequired;
        entry.updatedAt = action.observedAt;
    };
    std::optional<SubagentCompletionDeliveryAttempt> attempt;
    // throughBridge is not used here because the ledger may have to change before the translated
    // error leaves.
    try {
        attempt = bridge_.prepareNextDelivery(reference.parentTaskID, reference.childTaskID, *current.wakeID,
                                              action.observedAt);
    } catch (const SubagentCompletionBridgeError& error) {
        // A refused call can itself have moved the delivery into recovery, so the bridge is asked
        // for its state after the failure. A refusal without recovery leaves the wake issued.
        if (bridgeProjection(reference).requiresRecovery) followIntoRecovery();
        throw SubagentLifecycleSupervisorError::bridge(error.errorCase());
    }
    // No attempt and no error can also mean the bridge gave up. If it did not, the wake stays
    // issued and the host simply gets an empty answer.
    if (!attempt && bridgeProjection(reference).requiresRecovery) followIntoRecovery();
    return SupervisorResponse::deliveryPrepared(std::move(attempt));
}

SubagentLifecycleHostResponse SubagentLifecycleSupervisor::confirmTransportDelivered(
    const SubagentTransportDeliveryConfirmation& confirmation) {
    const auto& reference = confirmation.reference;
    validate(reference);
    if (!isFiniteDate(confirmation.deliveredAt)) failSupervisor(SupervisorFault::invalidTransition);
    const auto& entry = ledger_[requiredEntryIndex(reference)];
    // Transport confirmation changes only the bridge. The wake stays issued, because arrival at
    // the transport is not yet the parent's acknowledgement.
    if (entry.wakeState != SubagentWake::issued) failSupervisor(SupervisorFault::invalidTransition);
    // An empty optional compares unequal to a plain value, so a missing identifier is refused
    // without a separate test.
    if (entry.receiptID != confirmation.receiptID) failSupervisor(SupervisorFault::invalidTransition);
    if (entry.wakeID != confirmation.wakeID) failSupervisor(SupervisorFault::invalidTransition);
    return SupervisorResponse::transportDeliveryConfirmed(throughBridge([&] {
        return bridge_.confirmTransportDelivered(reference.parentTaskID, reference.childTaskID, confirmation.receiptID,
                                                 confirmation.attemptID, confirmation.wakeID, confirmation.hostEventID,
                                                 confirmation.deliveredAt);
    }));
}

SubagentLifecycleHostResponse SubagentLifecycleSupervisor::ingestAcknowledgement(
    const SubagentCompletionAcknowledgement& acknowledgement) {
    const auto& reference = acknowledgement.reference;
    validate(reference);
    if (!isFiniteDate(acknowledgement.acknowledgedAt)) failSupervisor(SupervisorFault::invalidTransition);
    const std::size_t index = requiredEntryIndex(reference);
    const auto& current = ledger_[index];
    // The acknowledged state is let through so that a repeated acknowledgement reaches the bridge,
    // which decides whether to accept it.
    if ((current.wakeState != SubagentWake::issued && current.wakeState != SubagentWake::acknowledged) || !current.receiptID) {
        failSupervisor(SupervisorFault::invalidTransition);
    }
    if (*current.receiptID != acknowledgement.receiptID) failSupervisor(SupervisorFault::invalidTransition);
    if (current.wakeID != acknowledgement.wakeID) failSupervisor(SupervisorFault::invalidTransition);
    const auto receipt = throughBridge([&] {
        return bridge_.acknowledge(reference.parentTaskID, reference.childTaskID, acknowledgement.receiptID,
                                   acknowledgement.attemptID, acknowledgement.wakeID,
                                   acknowledgement.transportHostEventID, acknowledgement.parentHostEventID,
                                   acknowledgement.acknowledgedAt);
    });
    // Written only once the bridge has accepted the acknowledgement; an exception above skips both
    // updates.
    ledger_[index].wakeState = SubagentWake::acknowledged;
    ledger_[index].updatedAt = acknowledgement.acknowledgedAt;
    return SupervisorResponse::acknowledgementIngested(receipt);
}

SubagentLifecycleHostResponse SubagentLifecycleSupervisor::markTimedOut(const SubagentLifecycleAction& action) {
    const std::size_t index = actionEntry(action);
    throughBridge([&] {
        bridge_.markTimedOut(action.reference.parentTaskID, action.reference.childTaskID, action.observedAt);
    });
    // Set whatever the wake was before. For a child without a receipt, this is the wake state that
    // restore expects beside a timed-out execution.
    ledger_[index].wakeState = SubagentWake::recoveryRequired;
    ledger_[index].updatedAt = action.observedAt;
    return SupervisorResponse::timeoutRecorded(projection(action.reference));
}

SubagentLifecycleHostResponse SubagentLifecycleSupervisor::recoverAfterRestart(const SubagentLifecycleAction& action) {
    const std::size_t index = actionEntry(action);
    const auto& reference = action.reference;
    // The bridge recovers first, because the choice of wake state below depends on the state it
    // settles on.
    const auto decision =
        throughBridge([&] { return bridge_.recover(reference.parentTaskID, reference.childTaskID, action.observedAt); });
    auto wakeState = ledger_[index].wakeState;
    // Other wake states pass through unchanged; an issued wake, for example, stays issued.
    if (wakeState == SubagentWake::recoveryRequired) {
        const auto bridged = bridgeProjection(reference);
        if (bridged.childExecutionState == SubagentChildExecutionState::awaitingCompletion) {
            // No completion to announce yet, so the wake starts over from none and a later host
            // observation can make it pending.
            wakeState = SubagentWake::none;
        } else if (bridged.childExecutionState == SubagentChildExecutionState::completed &&
                   (bridged.deliveryState == SubagentDelivery::deliveryPending || bridged.deliveryState == SubagentDelivery::delivered) &&
                   bridged.hasRetainedCompletion && ledger_[index].receiptID) {
            // The completion is still held, so the parent can be woken again: the next
            // prepareParentWake may issue the wake. When neither branch applies, for instance when
            // the bridge no longer retains the completion, the wake stays recoveryRequired.
            wakeState = SubagentWake::pending;
        }
    }
    ledger_[index].wakeState = wakeState;
    ledger_[index].updatedAt = action.observedAt;
    return SupervisorResponse::restartRecovered({.bridgeDecision = decision, .wakeState = wakeState});
}

// Closing does not remove the entry, so a later spawn with the same pair still fails with
// duplicateSpawn. The bridge decides the outcome; the wake changes only if that outcome is
// recoveryRequired.
SubagentLifecycleHostResponse SubagentLifecycleSupervisor::closeChild(const SubagentLifecycleAction& action) {
    const std::size_t index = actionEntry(action);
    const auto decision = throughBridge(
        [&] { return bridge_.close(action.reference.parentTaskID, action.reference.childTaskID, action.observedAt); });
    if (decision == SubagentCompletionCloseDecision::recoveryRequired) ledger_[index].wakeState = SubagentWake::recoveryRequired;
    ledger_[index].updatedAt = action.observedAt;
    return SupervisorResponse::childClosed(decision);
}

// Copies the ledger, so later events do not alter a snapshot already taken. restore accepts only
// this exact schema version, so a change in the entries' layout or meaning calls for a new one.
SubagentLifecycleSupervisorSnapshot SubagentLifecycleSupervisor::snapshot() const {
    return {
        .schemaVersion = std::string(SubagentLifecycleSupervisorSnapshot::currentSchemaVersion),
        .completionBridge = bridge_.snapshot(),
        .entries = ledger_,
    };
}

} // namespace tessory::collaboration
