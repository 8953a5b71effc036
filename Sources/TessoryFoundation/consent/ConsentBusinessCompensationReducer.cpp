/*
 * Admits the events of one operation step by step and keeps them as a history beside the current
 * state. An event gets its key from the operation and the state, and the reducer looks that key up
 * in the history before it asks the transition table whether the step is legal. A new event must
 * also be no earlier than the last one admitted. Events read from JSON are rebuilt through the
 * constructor, so their key is derived again and compared with the stored one.
 */
#include "TessoryFoundation/consent/ConsentBusinessCompensationReducer.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

using ConsentBusinessCompensationReducerError = ConsentMigrationError;
using ConsentBusinessCompensationReducerState = CrossRecordOperationState;

// Two paths lead to completed: consentCommitted, businessCommitted, completed, or
// consentCommitted, compensationRequired, compensated, completed. No state leads back to planned
// or to itself, so an event for planned is refused.
bool allowed(ConsentBusinessCompensationReducerState from, ConsentBusinessCompensationReducerState to) {
    switch (from) {
    case ConsentBusinessCompensationReducerState::planned: return to == ConsentBusinessCompensationReducerState::consentCommitted;
    case ConsentBusinessCompensationReducerState::consentCommitted: return to == ConsentBusinessCompensationReducerState::businessCommitted || to == ConsentBusinessCompensationReducerState::compensationRequired;
    case ConsentBusinessCompensationReducerState::businessCommitted: return to == ConsentBusinessCompensationReducerState::completed;
    case ConsentBusinessCompensationReducerState::compensationRequired: return to == ConsentBusinessCompensationReducerState::compensated;
    case ConsentBusinessCompensationReducerState::compensated: return to == ConsentBusinessCompensationReducerState::completed;
    case ConsentBusinessCompensationReducerState::completed: return false;
    }
    return false;
}

} // namespace

// The time is not part of the key. Two reports of one state at different times thus share a key
// but compare unequal, which is how apply tells a conflict from a repeat.
CrossRecordOperationEvent::CrossRecordOperationEvent(DomainID<CrossRecordOperationDomain> operationID,
                                                     CrossRecordOperationState state, FoundationDate occurredAt)
    : operationID_(std::move(operationID)), state_(state), occurredAt_(occurredAt),
      idempotencyKey_(IdempotencyKey::validating("cross-record:" + operationID_.rawValue() + ':' +
                                                 std::string(platform::toRaw(state_)))) {}

CrossRecordReducerResult ConsentBusinessCompensationReducer::apply(const CrossRecordOperationEvent& event) {
    if (event.operationID() != plan_.operationID()) throw ConsentBusinessCompensationReducerError(ConsentBusinessCompensationReducerError::Case::invalidConsentGraph);
    const auto repeated = std::find_if(events_.begin(), events_.end(), [&](const auto& applied) {
        return applied.idempotencyKey() == event.idempotencyKey();
    });
    // This has to come before the transition check. Once consentCommitted is applied, a second
    // delivery of it would be an illegal step from the current state, yet it must count as a
    // duplicate, even after later states were reached.
    if (repeated != events_.end()) {
        if (*repeated == event) return CrossRecordReducerResult::duplicate;
        throw ConsentBusinessCompensationReducerError(ConsentBusinessCompensationReducerError::Case::conflictingReceipt);
    }
    if (!allowed(state_, event.state())) throw ConsentBusinessCompensationReducerError(ConsentBusinessCompensationReducerError::Case::invalidConsentGraph);
    // Equal times are accepted; only an event earlier than the last admitted one is refused.
    if (!events_.empty() && events_.back().occurredAt() > event.occurredAt()) {
        throw ConsentBusinessCompensationReducerError(ConsentBusinessCompensationReducerError::Case::invalidConsentGraph);
    }
    // The history grows before the state changes, so if push_back throws, both keep their old
    // values.
    events_.push_back(event);
    state_ = event.state();
    return CrossRecordReducerResult::applied;
}

nlohmann::json JsonCoding<CrossRecordOperationEvent>::encode(const CrossRecordOperationEvent& event) {
    return nlohmann::json{{"operationID", encodeJson(event.operationID())},
                          {"state", encodeRawEnum(event.state())},
                          {"occurredAt", encodeJson(event.occurredAt())},
                          {"idempotencyKey", encodeJson(event.idempotencyKey())}};
}

CrossRecordOperationEvent JsonCoding<CrossRecordOperationEvent>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto operationID = decodeMember<DomainID<CrossRecordOperationDomain>>(object, "operationID");
    const auto state = decodeRawEnum<CrossRecordOperationState>(object.required("state"));
    const auto occurredAt = decodeMember<FoundationDate>(object, "occurredAt");
    const auto storedKey = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    CrossRecordOperationEvent event(std::move(operationID), state, occurredAt);
    // A mismatch means the stored operation or state does not belong to the stored key; a changed
    // time would not show here.
    if (event.idempotencyKey() != storedKey) throw ConsentBusinessCompensationReducerError(ConsentBusinessCompensationReducerError::Case::conflictingReceipt);
    return event;
}

} // namespace tessory::foundation
