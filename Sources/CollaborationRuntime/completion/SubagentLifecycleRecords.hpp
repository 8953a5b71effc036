/*
 * Ties an event or a response to the one record that belongs to its case, and holds that pairing
 * by private constructors. A host builds an event with a static function; the receiver switches on
 * kind() and then asks payload() for the matching type, and responses are read the same way.
 * SubagentLifecycleReference names the child in the incoming records, except in a completion
 * event, which holds the two identifiers itself. Receipt, attempt and wake identifiers handed out
 * in wake requests and delivery attempts are the ones that confirmations and acknowledgements have
 * fields for.
 */
#pragma once
// What a host and the lifecycle supervisor say to each other: the reference
// of one child of one parent, the thirteen host events and their records,
// the eleven responses, the supervisor's error, the parent's wake state and
// wake request, and the projection of one child. Plain values; any thread.
// None checks its fields; the supervisor does when it handles an event.

#include "CollaborationRuntime/completion/SubagentCompletionRecords.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessory::collaboration {

// Progress of waking the parent, tracked beside the delivery state. Both enumerations have
// acknowledged and recoveryRequired, but they are separate types and the projection shows both.
enum class SubagentParentWakeState { none, pending, issued, acknowledged, recoveryRequired };

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::SubagentParentWakeState> {
    using E = collaboration::SubagentParentWakeState;
    // Five rows for five enumerators; a new state needs its row and a larger extent together, or
    // its raw value cannot be found.
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::none, "none"},
        {E::pending, "pending"},
        {E::issued, "issued"},
        {E::acknowledged, "acknowledged"},
        {E::recoveryRequired, "recovery_required"},
    }};
};

} // namespace tessory::platform

namespace tessory::collaboration {

// A child is identified by the pair, so the same childTaskID under two parents makes two different
// references. Comparison is by bytes: neither == nor the hash normalizes, so both identifiers have
// to be in one Unicode form before they are compared or used as a key.
struct SubagentLifecycleReference {
    std::string parentTaskID;
    std::string childTaskID;

    friend bool operator==(const SubagentLifecycleReference&, const SubagentLifecycleReference&) = default;
};

} // namespace tessory::collaboration

// Lets a reference be a key in unordered containers. It has to be declared before the first such
// use, which is why the namespace closes right after the struct. It reads the same two strings as
// ==, so equal references hash alike; a field added to one must be added to the other.
template <>
struct std::hash<tessory::collaboration::SubagentLifecycleReference> {
    std::size_t operator()(const tessory::collaboration::SubagentLifecycleReference& reference) const noexcept {
        const std::size_t parent = std::hash<std::string>{}(reference.parentTaskID);
        // The shifts make the result depend on which identifier is the parent. A plain XOR would
        // give 0 whenever the two were equal and the same value when they were swapped. If both
        // hash to 5, this gives 5 ^ (5 + constant + 320 + 1). Unsigned overflow wraps and is
        // harmless. std::hash is only stable within one run, so the result must not be stored.
        return parent ^ (std::hash<std::string>{}(reference.childTaskID) + 0x9e3779b97f4a7c15ULL + (parent << 6) + (parent >> 2));
    }
};

namespace tessory::collaboration {

struct SubagentSpawnRegistration {
    SubagentLifecycleReference reference;
    std::string childName;
    SubagentDate registeredAt;

    friend bool operator==(const SubagentSpawnRegistration&, const SubagentSpawnRegistration&) = default;
};

struct SubagentParentWaitRegistration {
    SubagentLifecycleReference reference;
    SubagentDate registeredAt;

    friend bool operator==(const SubagentParentWaitRegistration&, const SubagentParentWaitRegistration&) = default;
};

// Shared by five events: prepareParentWake, prepareDelivery, markTimedOut, recoverAfterRestart and
// closeChild. The record alone does not say which was meant; only the event's kind does.
struct SubagentLifecycleAction {
    SubagentLifecycleReference reference;
    SubagentDate observedAt;

    friend bool operator==(const SubagentLifecycleAction&, const SubagentLifecycleAction&) = default;
};

struct SubagentHostCompletionObservation {
    SubagentLifecycleReference reference;
    std::string receiptID;
    std::string hostEventID;
    SubagentDate observedAt;

    friend bool operator==(const SubagentHostCompletionObservation&,
                           const SubagentHostCompletionObservation&) = default;
};

// Five identifiers in a row have the same type, counting the two in the reference, so a positional
// initializer with two of them swapped still compiles. Naming the fields avoids that.
struct SubagentTransportDeliveryConfirmation {
    SubagentLifecycleReference reference;
    std::string receiptID;
    std::string attemptID;
    std::string wakeID;
    std::string hostEventID;
    SubagentDate deliveredAt;

    friend bool operator==(const SubagentTransportDeliveryConfirmation&,
                           const SubagentTransportDeliveryConfirmation&) = default;
};

// Names two separate host events: the one for the transport and the one for the parent. The ledger
// entry likewise has a field for each.
struct SubagentCompletionAcknowledgement {
    SubagentLifecycleReference reference;
    std::string receiptID;
    std::string attemptID;
    std::string wakeID;
    std::string transportHostEventID;
    std::string parentHostEventID;
    SubagentDate acknowledgedAt;

    friend bool operator==(const SubagentCompletionAcknowledgement&,
                           const SubagentCompletionAcknowledgement&) = default;
};

// One host event: its case and the record it carries (none for malformed
// and unknown). Built only through the case functions, so the two agree.
class SubagentLifecycleHostEvent {
public:
    // A new case needs a static function below and, if it carries a new type, an alternative in
    // Payload. Payload types must stay distinct, because std::get by type does not compile for a
    // type listed twice.
    enum class Kind {
        registerSpawn,
        registerParentWaiter,
        ingestCompletion,
        observeHostCompletion,
        prepareParentWake,
        prepareDelivery,
        confirmTransportDelivered,
        ingestAcknowledgement,
        markTimedOut,
        recoverAfterRestart,
        closeChild,
        malformed,
        unknown,
    };
    using Payload = std::variant<std::monostate, SubagentSpawnRegistration, SubagentParentWaitRegistration,
                                 SubagentCompletionEvent, SubagentHostCompletionObservation, SubagentLifecycleAction,
                                 SubagentTransportDeliveryConfirmation, SubagentCompletionAcknowledgement>;

    static SubagentLifecycleHostEvent registerSpawn(SubagentSpawnRegistration value) { return {Kind::registerSpawn, std::move(value)}; }
    static SubagentLifecycleHostEvent registerParentWaiter(SubagentParentWaitRegistration value) { return {Kind::registerParentWaiter, std::move(value)}; }
    static SubagentLifecycleHostEvent ingestCompletion(SubagentCompletionEvent value) { return {Kind::ingestCompletion, std::move(value)}; }
    static SubagentLifecycleHostEvent observeHostCompletion(SubagentHostCompletionObservation value) { return {Kind::observeHostCompletion, std::move(value)}; }
    static SubagentLifecycleHostEvent prepareParentWake(SubagentLifecycleAction value) { return {Kind::prepareParentWake, std::move(value)}; }
    static SubagentLifecycleHostEvent prepareDelivery(SubagentLifecycleAction value) { return {Kind::prepareDelivery, std::move(value)}; }
    static SubagentLifecycleHostEvent confirmTransportDelivered(SubagentTransportDeliveryConfirmation value) { return {Kind::confirmTransportDelivered, std::move(value)}; }
    static SubagentLifecycleHostEvent ingestAcknowledgement(SubagentCompletionAcknowledgement value) { return {Kind::ingestAcknowledgement, std::move(value)}; }
    static SubagentLifecycleHostEvent markTimedOut(SubagentLifecycleAction value) { return {Kind::markTimedOut, std::move(value)}; }
    static SubagentLifecycleHostEvent recoverAfterRestart(SubagentLifecycleAction value) { return {Kind::recoverAfterRestart, std::move(value)}; }
    static SubagentLifecycleHostEvent closeChild(SubagentLifecycleAction value) { return {Kind::closeChild, std::move(value)}; }
    // std::monostate stands for no record, so payload() has nothing useful to give for this case
    // and the next.
    static SubagentLifecycleHostEvent malformed() { return {Kind::malformed, std::monostate{}}; }
    static SubagentLifecycleHostEvent unknown() { return {Kind::unknown, std::monostate{}}; }

    Kind kind() const noexcept { return kind_; }
    template <class Record>
    const Record& payload() const {
        // Throws std::bad_variant_access when the event holds another record, so check kind()
        // first; a type that is not in Payload does not compile. The reference points into the
        // event and must not outlive it.
        return std::get<Record>(payload_);
    }

    // Comparing the kind matters: prepareParentWake and prepareDelivery with equal actions have
    // equal payloads but are different events.
    friend bool operator==(const SubagentLifecycleHostEvent&, const SubagentLifecycleHostEvent&) = default;

private:
    SubagentLifecycleHostEvent(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

// Shows states, flags and a count, but no identifiers, completion text or dates. Compared with
// SubagentCompletionPublicProjection it adds the waiter and the wake state, and leaves out whether
// a completion is retained and whether the child is closed.
struct SubagentLifecyclePublicProjection {
    SubagentChildExecutionState childExecutionState = SubagentChildExecutionState::spawned;
    SubagentCompletionDeliveryState deliveryState = SubagentCompletionDeliveryState::none;
    bool parentWaiterRegistered = false;
    SubagentParentWakeState wakeState = SubagentParentWakeState::none;
    bool hasReceipt = false;
    std::int64_t deliveryAttemptCount = 0;
    bool requiresRecovery = false;

    friend bool operator==(const SubagentLifecyclePublicProjection&, const SubagentLifecyclePublicProjection&) = default;
};

// Still an aggregate, so one filled in by hand has an empty schemaVersion; make() is what stamps
// it.
struct SubagentParentWakeRequest {
    // Changing this changes what make() writes from then on. Requests already stored keep their
    // old text when read.
    static constexpr std::string_view currentSchemaVersion = "tessory.subagent_parent_wake.v1";

    std::string schemaVersion;
    std::string wakeID;
    std::string parentTaskID;
    std::string childTaskID;
    std::string receiptID;
    SubagentCompletionIdempotencyKey idempotencyKey;
    SubagentDate createdAt;

    // Always of the current schema.
    static SubagentParentWakeRequest make(std::string wakeID, std::string parentTaskID, std::string childTaskID,
                                          std::string receiptID, SubagentCompletionIdempotencyKey idempotencyKey,
                                          SubagentDate createdAt);

    // Takes in createdAt, so two requests with the same wakeID made at different times are not
    // equal. Compare wakeID to ask whether it is the same wake.
    friend bool operator==(const SubagentParentWakeRequest&, const SubagentParentWakeRequest&) = default;
};

// "subagent-wake-", the first 20 characters of the key, "-1": formed once,
// kept when a wake is issued again after recovery.
std::string subagentWakeID(const SubagentCompletionIdempotencyKey& key);

// Two results side by side: what the bridge decided, and the wake state that goes with it. By
// default nothing was resumed and no wake exists.
struct SubagentLifecycleRecoveryOutcome {
    SubagentCompletionRecoveryDecision bridgeDecision = SubagentCompletionRecoveryDecision::noAction;
    SubagentParentWakeState wakeState = SubagentParentWakeState::none;

    friend bool operator==(const SubagentLifecycleRecoveryOutcome&, const SubagentLifecycleRecoveryOutcome&) = default;
};

// Has the same shape as SubagentCompletionIngestOutcome but is a type of its own, which gives it
// its own alternative in the response's Payload.
struct SubagentCompletionIngestedResponse {
    SubagentCompletionReceipt receipt;
    bool duplicateSuppressed = false;
    bool parentWakePending = false;

    friend bool operator==(const SubagentCompletionIngestedResponse&,
                           const SubagentCompletionIngestedResponse&) = default;
};

struct SubagentHostCompletionObservedResponse {
    SubagentCompletionReceipt receipt;
    bool duplicateSuppressed = false;

    friend bool operator==(const SubagentHostCompletionObservedResponse&,
                           const SubagentHostCompletionObservedResponse&) = default;
};

// One response: its case and what it carries.
class SubagentLifecycleHostResponse {
public:
    // Several cases share a payload type: spawnRegistered, parentWaiterRegistered and
    // timeoutRecorded carry a projection, transportDeliveryConfirmed and acknowledgementIngested a
    // receipt. A reader therefore has to go by kind(), not by the type held.
    enum class Kind {
        spawnRegistered,
        parentWaiterRegistered,
        completionIngested,
        hostCompletionObserved,
        parentWakePrepared,
        deliveryPrepared,
        transportDeliveryConfirmed,
        acknowledgementIngested,
        timeoutRecorded,
        restartRecovered,
        childClosed,
    };
    using Payload = std::variant<SubagentLifecyclePublicProjection, SubagentCompletionIngestedResponse,
                                 SubagentHostCompletionObservedResponse, std::optional<SubagentParentWakeRequest>,
                                 std::optional<SubagentCompletionDeliveryAttempt>, SubagentCompletionReceipt,
                                 SubagentLifecycleRecoveryOutcome, SubagentCompletionCloseDecision>;

    static SubagentLifecycleHostResponse spawnRegistered(SubagentLifecyclePublicProjection value) { return {Kind::spawnRegistered, value}; }
    static SubagentLifecycleHostResponse parentWaiterRegistered(SubagentLifecyclePublicProjection value) { return {Kind::parentWaiterRegistered, value}; }
    static SubagentLifecycleHostResponse completionIngested(SubagentCompletionReceipt receipt, bool duplicateSuppressed, bool parentWakePending) {
        return {Kind::completionIngested, SubagentCompletionIngestedResponse{std::move(receipt), duplicateSuppressed, parentWakePending}};
    }
    static SubagentLifecycleHostResponse hostCompletionObserved(SubagentCompletionReceipt receipt, bool duplicateSuppressed) {
        return {Kind::hostCompletionObserved, SubagentHostCompletionObservedResponse{std::move(receipt), duplicateSuppressed}};
    }
    // An empty optional is a valid answer and means there is no request to act on. It is still the
    // alternative held, so ask payload() for std::optional<SubagentParentWakeRequest>, not for the
    // request itself, and then test it. deliveryPrepared works the same way with its attempt.
    static SubagentLifecycleHostResponse parentWakePrepared(std::optional<SubagentParentWakeRequest> value) { return {Kind::parentWakePrepared, std::move(value)}; }
    static SubagentLifecycleHostResponse deliveryPrepared(std::optional<SubagentCompletionDeliveryAttempt> value) { return {Kind::deliveryPrepared, std::move(value)}; }
    static SubagentLifecycleHostResponse transportDeliveryConfirmed(SubagentCompletionReceipt value) { return {Kind::transportDeliveryConfirmed, std::move(value)}; }
    static SubagentLifecycleHostResponse acknowledgementIngested(SubagentCompletionReceipt value) { return {Kind::acknowledgementIngested, std::move(value)}; }
    static SubagentLifecycleHostResponse timeoutRecorded(SubagentLifecyclePublicProjection value) { return {Kind::timeoutRecorded, value}; }
    static SubagentLifecycleHostResponse restartRecovered(SubagentLifecycleRecoveryOutcome value) { return {Kind::restartRecovered, value}; }
    static SubagentLifecycleHostResponse childClosed(SubagentCompletionCloseDecision value) { return {Kind::childClosed, value}; }

    Kind kind() const noexcept { return kind_; }
    template <class Value>
    const Value& payload() const {
        return std::get<Value>(payload_);
    }

    friend bool operator==(const SubagentLifecycleHostResponse&, const SubagentLifecycleHostResponse&) = default;

private:
    SubagentLifecycleHostResponse(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

// unknownChild, identityMismatch, invalidTransition and invalidSnapshot also exist among the
// bridge's cases. Here they are the supervisor's own; the bridge's unknownChild arrives as bridge,
// with unknownChild in bridgeError().
enum class SubagentLifecycleSupervisorErrorCase {
    bridge,
    invalidIdentity,
    duplicateSpawn,
    unknownChild,
    identityMismatch,
    malformedEvent,
    unknownEvent,
    invalidTransition,
    invalidSnapshot,
};

// The supervisor's one error: its case, and for bridge the bridge's error
// unchanged. It carries no message of its own; what() names the case.
class SubagentLifecycleSupervisorError : public std::exception {
public:
    using Case = SubagentLifecycleSupervisorErrorCase;

    // Leaves bridgeError_ empty. An error for the bridge case is made with bridge() instead, which
    // fills in both.
    explicit SubagentLifecycleSupervisorError(Case errorCase) noexcept : case_(errorCase) {}
    static SubagentLifecycleSupervisorError bridge(SubagentCompletionBridgeErrorCase bridgeError) noexcept {
        SubagentLifecycleSupervisorError error(Case::bridge);
        error.bridgeError_ = bridgeError;
        return error;
    }

    Case errorCase() const noexcept { return case_; }
    // Has a value only in errors made by bridge(), so test it before use.
    std::optional<SubagentCompletionBridgeErrorCase> bridgeError() const noexcept { return bridgeError_; }
    const char* what() const noexcept override;

    // Written out because a defaulted comparison would also have to compare the base, and
    // std::exception has no ==, so it would be deleted. A new member must be added here by hand.
    friend bool operator==(const SubagentLifecycleSupervisorError& left,
                           const SubagentLifecycleSupervisorError& right) noexcept {
        return left.case_ == right.case_ && left.bridgeError_ == right.bridgeError_;
    }

private:
    Case case_;
    std::optional<SubagentCompletionBridgeErrorCase> bridgeError_;
};

// JSON forms: every key written and required, unknown keys ignored, nothing
// checked beyond types and raw values.
nlohmann::ordered_json toJson(const SubagentLifecycleReference& value);
nlohmann::ordered_json toJson(const SubagentParentWakeRequest& value);
nlohmann::ordered_json toJson(const SubagentLifecyclePublicProjection& value);
// Functions cannot be overloaded by return type alone, so the readers have a name for each record
// while the writers share toJson.
SubagentLifecycleReference readSubagentLifecycleReference(platform::JsonValueReader value);
SubagentParentWakeRequest readSubagentParentWakeRequest(platform::JsonValueReader value);
SubagentLifecyclePublicProjection readSubagentLifecyclePublicProjection(platform::JsonValueReader value);

} // namespace tessory::collaboration
