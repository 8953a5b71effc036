/*
 * Validates and normalises execution capabilities, derives the placement for a retry, and converts
 * requirements, seats and placements to and from JSON. A capability passes isValid before
 * validating() constructs it with both its raw and its normalised text. The decoders read their
 * members into locals in a fixed order and then build the value from them. A retry gives a new
 * placement and leaves the existing one unchanged.
 */
#include "TessoryFoundation/seats/ExecutionPlacement.hpp"

#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

// Counts bytes, not characters: 64 two-byte characters fit, 65 do not.
constexpr std::size_t kMaximumCapabilityBytes = 128;

} // namespace

// Refuses empty text, invalid UTF-8 and both kinds of slash, so "a/b" fails. The length is tested
// before the scans of the text, which keeps them short.
bool ExecutionCapability::isValid(std::string_view rawValue) {
    return !rawValue.empty() && rawValue.size() <= kMaximumCapabilityBytes && platform::isValidUtf8(rawValue) &&
        rawValue.find('/') == std::string_view::npos && rawValue.find('\\') == std::string_view::npos;
}

// Checks nothing itself; validating() does that first. The normalised form is made from the member
// because the parameter has already been moved from, so rawValue_ must be declared before
// normalized_ in the class.
ExecutionCapability::ExecutionCapability(std::string rawValue)
    : rawValue_(std::move(rawValue)), normalized_(platform::toNFC(rawValue_)) {}

ExecutionCapability ExecutionCapability::validating(std::string rawValue) {
    // The rejected text moves into the error, which is fine because the throw ends its use here.
    if (!isValid(rawValue)) throw FoundationValidationError::invalidIdentifier(std::move(rawValue));
    return ExecutionCapability(std::move(rawValue));
}

// Gives one sorted list without repeats, so the order in which capabilities were named no longer
// matters: b, a, b becomes a, b.
std::vector<ExecutionCapability> normalizedCapabilities(std::vector<ExecutionCapability> capabilities) {
    std::stable_sort(capabilities.begin(), capabilities.end());
    // unique drops only neighbouring equals, hence the sort before it. Of several equal
    // capabilities the one given first remains, as the sort is stable.
    capabilities.erase(std::unique(capabilities.begin(), capabilities.end()), capabilities.end());
    return capabilities;
}

// Keeps the task and the conversation worker and replaces the rest. The new seat is not compared
// with the old one, so a retry may stay on the same seat.
ExecutionPlacement ExecutionPlacement::retry(DomainID<ExecutionSeatDomain> newSeatID, DomainID<RunDomain> newRunID,
                                             DomainID<AttemptDomain> newAttemptID,
                                             DomainID<LeaseDomain> newLeaseID) const {
    // All three identifiers must change. With a new run and a new attempt but the old lease, the
    // retry still fails. The comparison has to come before the moves below.
    if (newRunID == runID || newAttemptID == attemptID || newLeaseID == leaseID) {
        throw FoundationValidationError::invalidExecutionRetry();
    }
    return {taskID,
            conversationWorkerID,
            std::move(newSeatID),
            std::move(newRunID),
            std::move(newAttemptID),
            std::move(newLeaseID)};
}

nlohmann::json JsonCoding<ExecutionRequirement>::encode(const ExecutionRequirement& requirement) {
    return nlohmann::json{{"taskID", encodeJson(requirement.taskID)},
                          {"conversationWorkerID", encodeJson(requirement.conversationWorkerID)},
                          {"capabilities", encodeJson(requirement.capabilities)},
                          {"scopes", encodeJson(requirement.scopes)}};
}

// Reading into locals fixes the order, so when several members are bad, the first one in this
// sequence is reported.
ExecutionRequirement JsonCoding<ExecutionRequirement>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto taskID = decodeMember<DomainID<TaskDomain>>(object, "taskID");
    auto workerID = decodeMember<DomainID<ConversationWorkerDomain>>(object, "conversationWorkerID");
    // The list is passed on as it was stored; nothing in this decoder sorts it or removes repeats.
    auto capabilities = decodeMember<std::vector<ExecutionCapability>>(object, "capabilities");
    auto scopes = decodeMember<ProjectContextScopes>(object, "scopes");
    return {std::move(taskID), std::move(workerID), std::move(capabilities), std::move(scopes)};
}

nlohmann::json JsonCoding<ExecutionSeat>::encode(const ExecutionSeat& seat) {
    nlohmann::json object{{"seatID", encodeJson(seat.seatID)},
                          {"integrationID", encodeJson(seat.integrationID)},
                          {"capabilities", encodeJson(seat.capabilities)},
                          {"availability", encodeRawEnum(seat.availability)}};
    // A seat may have no identity, so this member is written separately and decode reads it back
    // as optional.
    encodeOptionalMember(object, "identityID", seat.identityID);
    return object;
}

ExecutionSeat JsonCoding<ExecutionSeat>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto seatID = decodeMember<DomainID<ExecutionSeatDomain>>(object, "seatID");
    auto integrationID = decodeMember<DomainID<IntegrationDomain>>(object, "integrationID");
    auto identityID = decodeOptionalMember<DomainID<AIIdentityDomain>>(object, "identityID");
    auto capabilities = decodeMember<std::vector<ExecutionCapability>>(object, "capabilities");
    // Goes through the raw text of the enum, matching encodeRawEnum on the writing side, so
    // renaming a raw value would make stored seats unreadable.
    const auto availability = decodeRawEnum<ExecutionSeatAvailability>(object.required("availability"));
    return {std::move(seatID), std::move(integrationID), std::move(identityID), std::move(capabilities), availability};
}

nlohmann::json JsonCoding<ExecutionPlacement>::encode(const ExecutionPlacement& placement) {
    return nlohmann::json{{"taskID", encodeJson(placement.taskID)},
                          {"conversationWorkerID", encodeJson(placement.conversationWorkerID)},
                          {"seatID", encodeJson(placement.seatID)},
                          {"runID", encodeJson(placement.runID)},
                          {"attemptID", encodeJson(placement.attemptID)},
                          {"leaseID", encodeJson(placement.leaseID)}};
}

// All six identifiers are required; a placement has no optional part. The new-identifier rule of
// retry is not applied here, since a single stored placement has nothing to be compared with.
ExecutionPlacement JsonCoding<ExecutionPlacement>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto taskID = decodeMember<DomainID<TaskDomain>>(object, "taskID");
    auto workerID = decodeMember<DomainID<ConversationWorkerDomain>>(object, "conversationWorkerID");
    auto seatID = decodeMember<DomainID<ExecutionSeatDomain>>(object, "seatID");
    auto runID = decodeMember<DomainID<RunDomain>>(object, "runID");
    auto attemptID = decodeMember<DomainID<AttemptDomain>>(object, "attemptID");
    auto leaseID = decodeMember<DomainID<LeaseDomain>>(object, "leaseID");
    return {std::move(taskID), std::move(workerID),  std::move(seatID),
            std::move(runID),  std::move(attemptID), std::move(leaseID)};
}

} // namespace tessory::foundation
