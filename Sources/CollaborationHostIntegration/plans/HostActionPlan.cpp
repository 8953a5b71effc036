/*
 * Converts capability snapshots, target snapshots and plans to JSON and back, and computes the
 * digest that identifies a plan. The toJson overloads and the read functions mirror each other key
 * by key, so a field must be added, renamed or removed in both. A plan nests the other two records
 * through their own converters. Encoding passes through toJson and encode; decoding hands a reader
 * to decodeHostDocument, which applies the size limits.
 */
#include "CollaborationHostIntegration/plans/HostActionPlan.hpp"

#include "CollaborationHostIntegration/plans/HostActionJsonFields.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <algorithm>
#include <chrono>

namespace tessory::collaboration {

using namespace hostjson;

// The list of an available fixture is short on purpose of use: isUsable accepts a request for
// postMessage 119 seconds after observedAt, refuses it at 120, and refuses readThread throughout.
HostCapabilitySnapshot HostCapabilitySnapshot::fixture(HostCapabilityAvailability availability, HostTime observedAt) {
    HostCapabilitySnapshot snapshot;
    snapshot.availability = availability;
    snapshot.provenance = HostCapabilityProvenance::syntheticFixture;
    snapshot.observedAt = observedAt;
    snapshot.expiresAt = observedAt + std::chrono::seconds(120);
    if (availability == HostCapabilityAvailability::available) {
        snapshot.capabilities = {HostCapabilityKind::postMessage, HostCapabilityKind::inspectTarget};
    } else {
        snapshot.limitations = {"non_live_" + std::string(platform::toRaw(availability))};
    }
    return snapshot;
}

bool HostCapabilitySnapshot::isUsable(const std::vector<HostCapabilityKind>& required, HostTime now) const {
    if (availability != HostCapabilityAvailability::available) return false;
    if (!(now < expiresAt)) return false;
    // An empty requirement list passes, so an available, unexpired snapshot is then usable. Order
    // and repeats in either list make no difference.
    return std::ranges::all_of(required, [&](HostCapabilityKind kind) {
        return std::ranges::find(capabilities, kind) != capabilities.end();
    });
}

// Takes the same two steps as HostActionEnvelope::wrap, so for an unchanged plan it equals the
// envelope's digest.
std::string HostActionPlan::digest(HostTime) const {
    return HostActionCanonicalJSON::sha256Hex(HostActionCanonicalJSON::encode(*this));
}

// Every inner pair begins with a string, which makes nlohmann build an object and not an array.
// The order written here does not reach the encoded bytes, since encode sorts the keys.
nlohmann::json toJson(const HostCapabilitySnapshot& snapshot) {
    return {{"availability", raw(snapshot.availability)},
            {"provenance", raw(snapshot.provenance)},
            {"observedAt", HostActionCanonicalJSON::dateText(snapshot.observedAt)},
            {"expiresAt", HostActionCanonicalJSON::dateText(snapshot.expiresAt)},
            {"capabilities", rawList(snapshot.capabilities)},
            {"limitations", snapshot.limitations}};
}

nlohmann::json toJson(const HostTargetSnapshot& target) {
    return {{"threadID", target.threadID},
            {"safeTitle", target.safeTitle},
            {"cwdFingerprint", target.cwdFingerprint},
            {"role", raw(target.role)},
            {"status", raw(target.status)},
            {"controllerID", target.controllerID},
            {"dispatchBatchID", target.dispatchBatchID},
            {"isArchived", target.isArchived},
            {"isStale", target.isStale},
            {"observedAt", HostActionCanonicalJSON::dateText(target.observedAt)}};
}

// Writes the schema version the plan holds, not the current one, so a plan with another version
// still encodes and is refused only on import.
nlohmann::json toJson(const HostActionPlan& plan) {
    return {{"schemaVersion", plan.schemaVersion},
            {"actionID", plan.actionID},
            {"idempotencyKey", plan.idempotencyKey},
            {"taskID", plan.taskID},
            {"dispatchBatchID", plan.dispatchBatchID},
            {"controllerID", plan.controllerID},
            {"target", toJson(plan.target)},
            {"capabilitySnapshot", toJson(plan.capabilitySnapshot)},
            {"requiredCapabilities", rawList(plan.requiredCapabilities)},
            {"message", plan.message},
            {"createdAt", HostActionCanonicalJSON::dateText(plan.createdAt)},
            {"expiresAt", HostActionCanonicalJSON::dateText(plan.expiresAt)},
            {"dryRunOnly", plan.dryRunOnly},
            {"redactionPolicyVersion", plan.redactionPolicyVersion}};
}

namespace hostjson {

// A missing key or an unknown raw text fails the read; the member defaults never stand in for
// absent data.
HostCapabilitySnapshot readCapabilitySnapshot(JsonValueReader value) {
    auto object = value.object();
    HostCapabilitySnapshot snapshot;
    snapshot.availability = enumeration<HostCapabilityAvailability>(object, "availability");
    snapshot.provenance = enumeration<HostCapabilityProvenance>(object, "provenance");
    snapshot.observedAt = time(object, "observedAt");
    snapshot.expiresAt = time(object, "expiresAt");
    snapshot.capabilities = enumerations<HostCapabilityKind>(object, "capabilities");
    snapshot.limitations = texts(object, "limitations");
    return snapshot;
}

// Fields are read independently: a status of archived is not compared with isArchived here.
HostTargetSnapshot readTargetSnapshot(JsonValueReader value) {
    auto object = value.object();
    HostTargetSnapshot target;
    target.threadID = text(object, "threadID");
    target.safeTitle = text(object, "safeTitle");
    target.cwdFingerprint = text(object, "cwdFingerprint");
    target.role = enumeration<HostTargetRole>(object, "role");
    target.status = enumeration<HostTargetStatus>(object, "status");
    target.controllerID = text(object, "controllerID");
    target.dispatchBatchID = text(object, "dispatchBatchID");
    target.isArchived = boolean(object, "isArchived");
    target.isStale = boolean(object, "isStale");
    target.observedAt = time(object, "observedAt");
    return target;
}

// Reads the form only. The version, the expiry and the match with the expected target are left to
// importAction and the validator.
HostActionPlan readPlan(JsonValueReader value) {
    auto object = value.object();
    HostActionPlan plan;
    plan.schemaVersion = text(object, "schemaVersion");
    plan.actionID = text(object, "actionID");
    plan.idempotencyKey = text(object, "idempotencyKey");
    plan.taskID = text(object, "taskID");
    plan.dispatchBatchID = text(object, "dispatchBatchID");
    plan.controllerID = text(object, "controllerID");
    plan.target = readTargetSnapshot(object.required("target"));
    plan.capabilitySnapshot = readCapabilitySnapshot(object.required("capabilitySnapshot"));
    plan.requiredCapabilities = enumerations<HostCapabilityKind>(object, "requiredCapabilities");
    plan.message = text(object, "message");
    plan.createdAt = time(object, "createdAt");
    plan.expiresAt = time(object, "expiresAt");
    // Required like the rest: a document without this key fails and does not fall back to the
    // member's default of true.
    plan.dryRunOnly = boolean(object, "dryRunOnly");
    plan.redactionPolicyVersion = text(object, "redactionPolicyVersion");
    return plan;
}

} // namespace hostjson

namespace HostActionCanonicalJSON {

// Both options are part of a plan's identity. Changing the key order or the slash rule would
// change the bytes, and digests issued earlier would no longer match.
std::string encode(const nlohmann::json& value) {
    return platform::canonicalJson(value, {.keyOrder = platform::JsonKeyOrder::utf8Bytes, .escapeSlashes = false});
}

// importAction compares digests as plain text, so an expected digest must use the same letter case
// as this result.
std::string sha256Hex(std::string_view bytes) { return platform::sha256Hex(bytes); }

// Drops fractions of a second, so only whole-second times survive a round trip. This matters on
// import, where targets are compared with observedAt included: an expected target with a fraction
// cannot equal a decoded one.
std::string dateText(HostTime time) { return platform::formatIso8601(time, platform::Iso8601Fraction::none); }

// Passes its own bounds because a plan may be longer than the other records, and an oversized
// message has to decode before validation can report it.
HostActionPlan decodePlan(std::string_view bytes) {
    return decodeHostDocument(bytes, "host action plan", readPlan,
                              {.maximumBytes = kMaximumPlanBytes, .maximumValues = kMaximumPlanValues});
}

// Gives no limits, so the defaults of StrictJsonOptions apply, as they do for target snapshots
// below.
HostCapabilitySnapshot decodeCapabilitySnapshot(std::string_view bytes) {
    return decodeHostDocument(bytes, "host capability snapshot", readCapabilitySnapshot);
}

HostTargetSnapshot decodeTargetSnapshot(std::string_view bytes) {
    return decodeHostDocument(bytes, "host target snapshot", readTargetSnapshot);
}

} // namespace HostActionCanonicalJSON

} // namespace tessory::collaboration
