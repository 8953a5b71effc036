#include "TessoryFoundation/ConsentBusinessCompensationPlan.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

using Error = ConsentMigrationError;
using State = CrossRecordOperationState;

bool allowed(State from, State to) {
    switch (from) {
    case State::planned: return to == State::consentCommitted;
    case State::consentCommitted: return to == State::businessCommitted || to == State::compensationRequired;
    case State::businessCommitted: return to == State::completed;
    case State::compensationRequired: return to == State::compensated;
    case State::compensated: return to == State::completed;
    case State::completed: return false;
    }
    return false;
}

} // namespace

ConsentBusinessCompensationPlan::ConsentBusinessCompensationPlan(
    DomainID<CrossRecordOperationDomain> operationID, DomainID<StorageRootReferenceDomain> rootReferenceID,
    DomainID<RecordDomain> consentRecordID, std::uint64_t expectedConsentRevision,
    DomainID<RecordDomain> businessRecordID, std::uint64_t expectedBusinessRevision,
    CrossRecordCompensationStrategy strategy)
    : operationID_(std::move(operationID)), rootReferenceID_(std::move(rootReferenceID)),
      consentRecordID_(std::move(consentRecordID)), expectedConsentRevision_(expectedConsentRevision),
      businessRecordID_(std::move(businessRecordID)), expectedBusinessRevision_(expectedBusinessRevision),
      strategy_(strategy), idempotencyKey_([&] {
          if (consentRecordID_ == businessRecordID_ || expectedConsentRevision_ == 0 || expectedBusinessRevision_ == 0) {
              throw Error(Error::Case::invalidRevisionTransition);
          }
          return IdempotencyKey::validating(
              "consent-business-compensation:" + operationID_.rawValue() + ':' + rootReferenceID_.rawValue() + ':' +
              consentRecordID_.rawValue() + ':' + std::to_string(expectedConsentRevision_) + ':' +
              businessRecordID_.rawValue() + ':' + std::to_string(expectedBusinessRevision_) + ':' +
              std::string(toRaw(strategy_)));
      }()) {}

CrossRecordOperationEvent::CrossRecordOperationEvent(DomainID<CrossRecordOperationDomain> operationID,
                                                     CrossRecordOperationState state, FoundationDate occurredAt)
    : operationID_(std::move(operationID)), state_(state), occurredAt_(occurredAt),
      idempotencyKey_(IdempotencyKey::validating("cross-record:" + operationID_.rawValue() + ':' +
                                                 std::string(toRaw(state_)))) {}

CrossRecordReducerResult ConsentBusinessCompensationReducer::apply(const CrossRecordOperationEvent& event) {
    if (event.operationID() != plan_.operationID()) throw Error(Error::Case::invalidConsentGraph);
    const auto repeated = std::find_if(events_.begin(), events_.end(), [&](const auto& applied) {
        return applied.idempotencyKey() == event.idempotencyKey();
    });
    if (repeated != events_.end()) {
        if (*repeated == event) return CrossRecordReducerResult::duplicate;
        throw Error(Error::Case::conflictingReceipt);
    }
    if (!allowed(state_, event.state())) throw Error(Error::Case::invalidConsentGraph);
    if (!events_.empty() && events_.back().occurredAt() > event.occurredAt()) {
        throw Error(Error::Case::invalidConsentGraph);
    }
    events_.push_back(event);
    state_ = event.state();
    return CrossRecordReducerResult::applied;
}

nlohmann::json JsonCoding<ConsentBusinessCompensationPlan>::encode(const ConsentBusinessCompensationPlan& plan) {
    return nlohmann::json{{"operationID", encodeJson(plan.operationID())},
                          {"rootReferenceID", encodeJson(plan.rootReferenceID())},
                          {"consentRecordID", encodeJson(plan.consentRecordID())},
                          {"expectedConsentRevision", plan.expectedConsentRevision()},
                          {"businessRecordID", encodeJson(plan.businessRecordID())},
                          {"expectedBusinessRevision", plan.expectedBusinessRevision()},
                          {"strategy", encodeRawEnum(plan.strategy())},
                          {"idempotencyKey", encodeJson(plan.idempotencyKey())}};
}

ConsentBusinessCompensationPlan JsonCoding<ConsentBusinessCompensationPlan>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto operationID = decodeMember<DomainID<CrossRecordOperationDomain>>(object, "operationID");
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    auto consentRecordID = decodeMember<DomainID<RecordDomain>>(object, "consentRecordID");
    const auto consentRevision = object.required("expectedConsentRevision").readUInt64();
    auto businessRecordID = decodeMember<DomainID<RecordDomain>>(object, "businessRecordID");
    const auto businessRevision = object.required("expectedBusinessRevision").readUInt64();
    const auto strategy = decodeRawEnum<CrossRecordCompensationStrategy>(object.required("strategy"));
    const auto storedKey = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    ConsentBusinessCompensationPlan plan(std::move(operationID), std::move(root), std::move(consentRecordID),
                                         consentRevision, std::move(businessRecordID), businessRevision, strategy);
    if (plan.idempotencyKey() != storedKey) throw Error(Error::Case::conflictingReceipt);
    return plan;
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
    if (event.idempotencyKey() != storedKey) throw Error(Error::Case::conflictingReceipt);
    return event;
}

} // namespace tessory::foundation
