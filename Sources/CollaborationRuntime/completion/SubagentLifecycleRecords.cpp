/*
 * Builds the parent's wake request and its identifier, names the supervisor's errors, and converts
 * three records to and from JSON. Writer and reader of a record are a pair: they must use the same
 * key texts, and nothing but their agreement ties them together. Enumerations pass through the raw
 * value tables, and the nested idempotency key is left to the completion records' own writer and
 * reader.
 */
#include "CollaborationRuntime/completion/SubagentLifecycleRecords.hpp"

namespace tessory::collaboration {

SubagentParentWakeRequest SubagentParentWakeRequest::make(std::string wakeID, std::string parentTaskID,
                                                          std::string childTaskID, std::string receiptID,
                                                          SubagentCompletionIdempotencyKey idempotencyKey,
                                                          SubagentDate createdAt) {
    // Designated initializers must follow the order in which the fields are declared, so moving a
    // field in the struct means moving it here as well.
    return {
        .schemaVersion = std::string(currentSchemaVersion),
        .wakeID = std::move(wakeID),
        .parentTaskID = std::move(parentTaskID),
        .childTaskID = std::move(childTaskID),
        .receiptID = std::move(receiptID),
        .idempotencyKey = std::move(idempotencyKey),
        .createdAt = createdAt,
    };
}

std::string subagentWakeID(const SubagentCompletionIdempotencyKey& key) {
    // The same key gives the same identifier each time, with no counter or clock involved. Only
    // the first 20 characters count, so a full key gives 14 + 20 + 2 = 36 characters; substr takes
    // what there is of a shorter one, and "abc" gives "subagent-wake-abc-1".
    return "subagent-wake-" + key.rawValue.substr(0, 20) + "-1";
}

const char* SubagentLifecycleSupervisorError::what() const noexcept {
    // The texts are literals, so the pointer stays valid after the error is gone and nothing here
    // can throw. They are the enumerator names, unlike the bridge error's raw values such as
    // "unknown_child".
    switch (case_) {
    case Case::bridge:
        return "bridge";
    case Case::invalidIdentity:
        return "invalidIdentity";
    case Case::duplicateSpawn:
        return "duplicateSpawn";
    case Case::unknownChild:
        return "unknownChild";
    case Case::identityMismatch:
        return "identityMismatch";
    case Case::malformedEvent:
        return "malformedEvent";
    case Case::unknownEvent:
        return "unknownEvent";
    case Case::invalidTransition:
        return "invalidTransition";
    case Case::invalidSnapshot:
        return "invalidSnapshot";
    }
    // Reached only if the stored value is none of the enumerators. Without a default label in the
    // switch, compilers can warn when a new case is left out.
    return "unknown";
}

nlohmann::ordered_json toJson(const SubagentLifecycleReference& value) {
    nlohmann::ordered_json object;
    object["parentTaskID"] = value.parentTaskID;
    object["childTaskID"] = value.childTaskID;
    return object;
}

nlohmann::ordered_json toJson(const SubagentParentWakeRequest& value) {
    nlohmann::ordered_json object;
    // Written from the value, not from currentSchemaVersion, so a request read with another
    // version keeps it when written again.
    object["schemaVersion"] = value.schemaVersion;
    object["wakeID"] = value.wakeID;
    object["parentTaskID"] = value.parentTaskID;
    object["childTaskID"] = value.childTaskID;
    object["receiptID"] = value.receiptID;
    object["idempotencyKey"] = toJson(value.idempotencyKey);
    // A bare number of seconds. The JSON library prints an infinity or NaN as null, so only a
    // finite date comes out as a number.
    object["createdAt"] = value.createdAt.secondsSinceReferenceDate;
    return object;
}

nlohmann::ordered_json toJson(const SubagentLifecyclePublicProjection& value) {
    nlohmann::ordered_json object;
    object["childExecutionState"] = platform::toRaw(value.childExecutionState);
    object["deliveryState"] = platform::toRaw(value.deliveryState);
    object["parentWaiterRegistered"] = value.parentWaiterRegistered;
    object["wakeState"] = platform::toRaw(value.wakeState);
    object["hasReceipt"] = value.hasReceipt;
    object["deliveryAttemptCount"] = value.deliveryAttemptCount;
    object["requiresRecovery"] = value.requiresRecovery;
    return object;
}

SubagentLifecycleReference readSubagentLifecycleReference(platform::JsonValueReader value) {
    // A reader that fails throws, so the half-filled local is dropped and the caller never sees a
    // partial record.
    auto object = value.object();
    SubagentLifecycleReference reference;
    reference.parentTaskID = object.required("parentTaskID").readString();
    reference.childTaskID = object.required("childTaskID").readString();
    return reference;
}

SubagentParentWakeRequest readSubagentParentWakeRequest(platform::JsonValueReader value) {
    auto object = value.object();
    SubagentParentWakeRequest request;
    // Any text is accepted here; it is not compared with currentSchemaVersion.
    request.schemaVersion = object.required("schemaVersion").readString();
    request.wakeID = object.required("wakeID").readString();
    request.parentTaskID = object.required("parentTaskID").readString();
    request.childTaskID = object.required("childTaskID").readString();
    request.receiptID = object.required("receiptID").readString();
    request.idempotencyKey = readSubagentCompletionIdempotencyKey(object.required("idempotencyKey"));
    request.createdAt = object.required("createdAt").readSwiftDate();
    return request;
}

SubagentLifecyclePublicProjection readSubagentLifecyclePublicProjection(platform::JsonValueReader value) {
    auto object = value.object();
    SubagentLifecyclePublicProjection projection;
    // The reads run from top to bottom, so with several bad fields the first one in this order is
    // the one reported.
    projection.childExecutionState = readSubagentRawValue<SubagentChildExecutionState>(object.required("childExecutionState"));
    projection.deliveryState = readSubagentRawValue<SubagentCompletionDeliveryState>(object.required("deliveryState"));
    projection.parentWaiterRegistered = object.required("parentWaiterRegistered").readBool();
    projection.wakeState = readSubagentRawValue<SubagentParentWakeState>(object.required("wakeState"));
    projection.hasReceipt = object.required("hasReceipt").readBool();
    projection.deliveryAttemptCount = object.required("deliveryAttemptCount").readInt64();
    projection.requiresRecovery = object.required("requiresRecovery").readBool();
    return projection;
}

} // namespace tessory::collaboration
