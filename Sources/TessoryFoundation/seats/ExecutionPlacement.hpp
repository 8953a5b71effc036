#pragma once
// Where a unit of work may run: what a task needs (ExecutionRequirement),
// what a seat offers (ExecutionSeat) and the placement of one run attempt on
// one seat under one lease (ExecutionPlacement). Pure immutable values with
// their JSON forms; nothing here chooses a seat.
//
// Constructors collapse repeated capabilities and sort them; decoding keeps
// the list exactly as read. Unknown JSON keys are ignored.

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/ProjectScope.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::foundation {

// One thing a task may need and a seat may offer: 1 to 128 UTF-8 bytes with
// neither "/" nor a backslash, otherwise kept as given (no trimming or case
// folding). Equal when canonically equivalent; ordered by the NFC form.
class ExecutionCapability {
public:
    // Throws FoundationValidationError::invalidIdentifier with the text.
    static ExecutionCapability validating(std::string rawValue);
    static bool isValid(std::string_view rawValue);

    const std::string& rawValue() const noexcept { return rawValue_; }

    friend bool operator==(const ExecutionCapability& left, const ExecutionCapability& right) {
        return left.normalized_ == right.normalized_;
    }
    friend std::strong_ordering operator<=>(const ExecutionCapability& left, const ExecutionCapability& right) {
        return left.normalized_ <=> right.normalized_;
    }
    std::size_t hash() const noexcept { return std::hash<std::string>{}(normalized_); }

private:
    explicit ExecutionCapability(std::string rawValue);
    std::string rawValue_;
    std::string normalized_;
};

enum class ExecutionSeatAvailability { available, busy, unavailable, unknown };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::ExecutionSeatAvailability> {
    static constexpr std::array<std::pair<foundation::ExecutionSeatAvailability, std::string_view>, 4> entries{{
        {foundation::ExecutionSeatAvailability::available, "available"},
        {foundation::ExecutionSeatAvailability::busy, "busy"},
        {foundation::ExecutionSeatAvailability::unavailable, "unavailable"},
        {foundation::ExecutionSeatAvailability::unknown, "unknown"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// Removes repeats (canonically equivalent values count as one) and sorts.
std::vector<ExecutionCapability> normalizedCapabilities(std::vector<ExecutionCapability> capabilities);

struct ExecutionRequirement {
    DomainID<TaskDomain> taskID;
    DomainID<ConversationWorkerDomain> conversationWorkerID;
    std::vector<ExecutionCapability> capabilities;
    ProjectContextScopes scopes;

    static ExecutionRequirement make(DomainID<TaskDomain> taskID,
                                     DomainID<ConversationWorkerDomain> conversationWorkerID,
                                     std::vector<ExecutionCapability> capabilities, ProjectContextScopes scopes) {
        return {std::move(taskID), std::move(conversationWorkerID), normalizedCapabilities(std::move(capabilities)),
                std::move(scopes)};
    }

    friend bool operator==(const ExecutionRequirement&, const ExecutionRequirement&) = default;
};

struct ExecutionSeat {
    DomainID<ExecutionSeatDomain> seatID;
    DomainID<IntegrationDomain> integrationID;
    std::optional<DomainID<AIIdentityDomain>> identityID;
    std::vector<ExecutionCapability> capabilities;
    ExecutionSeatAvailability availability;

    static ExecutionSeat make(DomainID<ExecutionSeatDomain> seatID, DomainID<IntegrationDomain> integrationID,
                              std::optional<DomainID<AIIdentityDomain>> identityID,
                              std::vector<ExecutionCapability> capabilities, ExecutionSeatAvailability availability) {
        return {std::move(seatID), std::move(integrationID), std::move(identityID),
                normalizedCapabilities(std::move(capabilities)), availability};
    }

    friend bool operator==(const ExecutionSeat&, const ExecutionSeat&) = default;
};

struct ExecutionPlacement {
    DomainID<TaskDomain> taskID;
    DomainID<ConversationWorkerDomain> conversationWorkerID;
    DomainID<ExecutionSeatDomain> seatID;
    DomainID<RunDomain> runID;
    DomainID<AttemptDomain> attemptID;
    DomainID<LeaseDomain> leaseID;

    // The task and worker of the requirement; nothing of its capabilities or scopes.
    static ExecutionPlacement make(const ExecutionRequirement& requirement, DomainID<ExecutionSeatDomain> seatID,
                                   DomainID<RunDomain> runID, DomainID<AttemptDomain> attemptID,
                                   DomainID<LeaseDomain> leaseID) {
        return {requirement.taskID,   requirement.conversationWorkerID,
                std::move(seatID),    std::move(runID),
                std::move(attemptID), std::move(leaseID)};
    }

    // The next attempt of the same task on the given seat. Throws
    // FoundationValidationError::invalidExecutionRetry when the run, attempt or
    // lease identifier is the current one.
    ExecutionPlacement retry(DomainID<ExecutionSeatDomain> seatID, DomainID<RunDomain> runID,
                             DomainID<AttemptDomain> attemptID, DomainID<LeaseDomain> leaseID) const;

    friend bool operator==(const ExecutionPlacement&, const ExecutionPlacement&) = default;
};

template <>
struct JsonCoding<ExecutionCapability> {
    static nlohmann::json encode(const ExecutionCapability& capability) { return capability.rawValue(); }
    static ExecutionCapability decode(JsonValueReader reader) {
        return ExecutionCapability::validating(reader.readString());
    }
};

template <>
struct JsonCoding<ExecutionRequirement> {
    static nlohmann::json encode(const ExecutionRequirement& requirement);
    static ExecutionRequirement decode(JsonValueReader reader);
};

template <>
struct JsonCoding<ExecutionSeat> {
    static nlohmann::json encode(const ExecutionSeat& seat);
    static ExecutionSeat decode(JsonValueReader reader);
};

template <>
struct JsonCoding<ExecutionPlacement> {
    static nlohmann::json encode(const ExecutionPlacement& placement);
    static ExecutionPlacement decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::ExecutionCapability> {
    std::size_t operator()(const tessory::foundation::ExecutionCapability& capability) const noexcept {
        return capability.hash();
    }
};
