#include "CollaborationHostCompanion/bundle/HostContractMirrors.hpp"

#include <nlohmann/json.hpp>

namespace tessory::hostcompanion::mirrors {

namespace {

using Json = nlohmann::json;
struct Undecodable {};

const Json& field(const Json& object, const char* key) {
    if (!object.is_object()) throw Undecodable{};
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) throw Undecodable{};
    return *found;
}

std::string text(const Json& object, const char* key) {
    const auto& value = field(object, key);
    if (!value.is_string()) throw Undecodable{};
    return value.get<std::string>();
}

bool flag(const Json& object, const char* key) {
    const auto& value = field(object, key);
    if (!value.is_boolean()) throw Undecodable{};
    return value.get<bool>();
}

std::vector<std::string> texts(const Json& object, const char* key) {
    const auto& value = field(object, key);
    if (!value.is_array()) throw Undecodable{};
    std::vector<std::string> result;
    for (const auto& element : value) {
        if (!element.is_string()) throw Undecodable{};
        result.push_back(element.get<std::string>());
    }
    return result;
}

Instant instant(const Json& object, const char* key) {
    platform::Iso8601ParseOptions options;
    options.allowOffset = true;
    const auto parsed = platform::parseIso8601(text(object, key), options);
    if (!parsed) throw Undecodable{};
    return *parsed;
}

template <typename Decode>
auto decodeWith(std::string_view bytes, Decode decode) -> std::optional<decltype(decode(Json{}))> {
    try {
        return decode(Json::parse(bytes));
    } catch (const Undecodable&) {
    } catch (const Json::exception&) {
    }
    return std::nullopt;
}

} // namespace

std::optional<HostActionPlanMirror> decodeHostActionPlan(std::string_view bytes) {
    return decodeWith(bytes, [](const Json& json) {
        HostActionPlanMirror plan;
        plan.schemaVersion = text(json, "schemaVersion");
        plan.actionID = text(json, "actionID");
        plan.idempotencyKey = text(json, "idempotencyKey");
        plan.taskID = text(json, "taskID");
        plan.dispatchBatchID = text(json, "dispatchBatchID");
        plan.controllerID = text(json, "controllerID");
        const auto& target = field(json, "target");
        plan.target = {text(target, "threadID"),      text(target, "safeTitle"), text(target, "cwdFingerprint"),
                       text(target, "role"),          text(target, "status"),    text(target, "controllerID"),
                       text(target, "dispatchBatchID"), flag(target, "isArchived"), flag(target, "isStale"),
                       instant(target, "observedAt")};
        const auto& snapshot = field(json, "capabilitySnapshot");
        plan.capabilitySnapshot = {text(snapshot, "availability"), text(snapshot, "provenance"),
                                   instant(snapshot, "observedAt"), instant(snapshot, "expiresAt"),
                                   texts(snapshot, "capabilities"), texts(snapshot, "limitations")};
        plan.requiredCapabilities = texts(json, "requiredCapabilities");
        plan.message = text(json, "message");
        plan.createdAt = instant(json, "createdAt");
        plan.expiresAt = instant(json, "expiresAt");
        plan.dryRunOnly = flag(json, "dryRunOnly");
        plan.redactionPolicyVersion = text(json, "redactionPolicyVersion");
        return plan;
    });
}

std::optional<HostReceiptMirror> decodeHostReceipt(std::string_view bytes) {
    return decodeWith(bytes, [](const Json& json) {
        HostReceiptMirror receipt;
        receipt.schemaVersion = text(json, "schemaVersion");
        receipt.receiptID = text(json, "receiptID");
        receipt.planID = text(json, "planID");
        receipt.idempotencyKey = text(json, "idempotencyKey");
        receipt.taskID = text(json, "taskID");
        receipt.dispatchBatchID = text(json, "dispatchBatchID");
        receipt.controllerID = text(json, "controllerID");
        receipt.deliveryState = text(json, "deliveryState");
        receipt.taskStatus = text(json, "taskStatus");
        receipt.acknowledgedAt = instant(json, "acknowledgedAt");
        receipt.targetSummary = text(json, "targetSummary");
        receipt.safeErrorSummary = text(json, "safeErrorSummary");
        return receipt;
    });
}

} // namespace tessory::hostcompanion::mirrors
