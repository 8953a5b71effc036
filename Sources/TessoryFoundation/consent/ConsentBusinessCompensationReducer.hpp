#pragma once
// Follows an operation that writes the consent record and then a business
// record through its states. Each state is reported as an event whose key
// (operation and state) makes a repeated report recognisable; the reducer
// admits only the legal order of steps, each state at most once, with times
// never running backwards. Plain values; errors are ConsentMigrationError or
// the key's validation error.

#include "TessoryFoundation/consent/ConsentBusinessCompensationPlan.hpp"
#include "TessoryFoundation/consent/DurableConsentMigrationReceipt.hpp"

#include <vector>

namespace tessory::foundation {

enum class CrossRecordOperationState {
    planned,
    consentCommitted,
    businessCommitted,
    compensationRequired,
    compensated,
    completed,
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::CrossRecordOperationState> {
    static constexpr std::array<std::pair<foundation::CrossRecordOperationState, std::string_view>, 6> entries{{
        {foundation::CrossRecordOperationState::planned, "planned"},
        {foundation::CrossRecordOperationState::consentCommitted, "consent_committed"},
        {foundation::CrossRecordOperationState::businessCommitted, "business_committed"},
        {foundation::CrossRecordOperationState::compensationRequired, "compensation_required"},
        {foundation::CrossRecordOperationState::compensated, "compensated"},
        {foundation::CrossRecordOperationState::completed, "completed"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

class CrossRecordOperationEvent {
public:
    // Throws the key's FoundationValidationError.
    CrossRecordOperationEvent(DomainID<CrossRecordOperationDomain> operationID, CrossRecordOperationState state,
                              FoundationDate occurredAt);

    const DomainID<CrossRecordOperationDomain>& operationID() const noexcept { return operationID_; }
    CrossRecordOperationState state() const noexcept { return state_; }
    FoundationDate occurredAt() const noexcept { return occurredAt_; }
    const IdempotencyKey& idempotencyKey() const noexcept { return idempotencyKey_; }

    friend bool operator==(const CrossRecordOperationEvent&, const CrossRecordOperationEvent&) = default;

private:
    DomainID<CrossRecordOperationDomain> operationID_;
    CrossRecordOperationState state_;
    FoundationDate occurredAt_;
    IdempotencyKey idempotencyKey_;
};

enum class CrossRecordReducerResult { applied, duplicate };

// Follows one operation through its states: only the legal order of steps is
// admitted, each state at most once, times never running backwards; an exact
// repeat of an applied event is a duplicate. A refused event leaves the
// reducer unchanged. A plain value; its holder applies events one at a time.
class ConsentBusinessCompensationReducer {
public:
    explicit ConsentBusinessCompensationReducer(ConsentBusinessCompensationPlan plan) : plan_(std::move(plan)) {}

    const ConsentBusinessCompensationPlan& plan() const noexcept { return plan_; }
    CrossRecordOperationState state() const noexcept { return state_; }
    const std::vector<CrossRecordOperationEvent>& events() const noexcept { return events_; }

    // Throws ConsentMigrationError: invalidConsentGraph (another operation, an
    // illegal step, an earlier time) or conflictingReceipt (a state reached
    // again with other content).
    CrossRecordReducerResult apply(const CrossRecordOperationEvent& event);

    friend bool operator==(const ConsentBusinessCompensationReducer&,
                           const ConsentBusinessCompensationReducer&) = default;

private:
    ConsentBusinessCompensationPlan plan_;
    CrossRecordOperationState state_ = CrossRecordOperationState::planned;
    std::vector<CrossRecordOperationEvent> events_;
};

template <>
struct JsonCoding<CrossRecordOperationEvent> {
    static nlohmann::json encode(const CrossRecordOperationEvent& event);
    static CrossRecordOperationEvent decode(JsonValueReader reader);
};

} // namespace tessory::foundation
