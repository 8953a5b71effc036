#pragma once
// Private mirrors of the host bridge's action plan and receipt, for the
// bundle validation alone: the same keys in the same order, every enumerated
// value held as free text, so an example contract is proved to decode without
// this library depending on the bridge. Dates are RFC 3339 texts to the
// second with a zone. Each record has its coding keys (one per field, in
// field order, the field's name as text) and an encoder that writes every
// field under its key in that order. Nothing but the validation uses them;
// any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::hostcompanion::mirrors {

using Instant = platform::SystemTime;

struct HostTargetMirror {
    std::string threadID, safeTitle, cwdFingerprint, role, status, controllerID, dispatchBatchID;
    bool isArchived = false, isStale = false;
    Instant observedAt;

    enum class CodingKey {
        threadID, safeTitle, cwdFingerprint, role, status, controllerID, dispatchBatchID, isArchived, isStale,
        observedAt,
    };
    friend bool operator==(const HostTargetMirror&, const HostTargetMirror&) = default;
};

struct HostCapabilityMirror {
    std::string availability, provenance;
    Instant observedAt, expiresAt;
    std::vector<std::string> capabilities, limitations;

    enum class CodingKey { availability, provenance, observedAt, expiresAt, capabilities, limitations };
    friend bool operator==(const HostCapabilityMirror&, const HostCapabilityMirror&) = default;
};

struct HostActionPlanMirror {
    std::string schemaVersion, actionID, idempotencyKey, taskID, dispatchBatchID, controllerID;
    HostTargetMirror target;
    HostCapabilityMirror capabilitySnapshot;
    std::vector<std::string> requiredCapabilities;
    std::string message;
    Instant createdAt, expiresAt;
    bool dryRunOnly = false;
    std::string redactionPolicyVersion;

    enum class CodingKey {
        schemaVersion, actionID, idempotencyKey, taskID, dispatchBatchID, controllerID, target, capabilitySnapshot,
        requiredCapabilities, message, createdAt, expiresAt, dryRunOnly, redactionPolicyVersion,
    };
    friend bool operator==(const HostActionPlanMirror&, const HostActionPlanMirror&) = default;
};

struct HostReceiptMirror {
    std::string schemaVersion, receiptID, planID, idempotencyKey, taskID, dispatchBatchID, controllerID,
        deliveryState, taskStatus;
    Instant acknowledgedAt;
    std::string targetSummary, safeErrorSummary;

    enum class CodingKey {
        schemaVersion, receiptID, planID, idempotencyKey, taskID, dispatchBatchID, controllerID, deliveryState,
        taskStatus, acknowledgedAt, targetSummary, safeErrorSummary,
    };
    friend bool operator==(const HostReceiptMirror&, const HostReceiptMirror&) = default;
};

// Nothing when the bytes do not decode.
std::optional<HostActionPlanMirror> decodeHostActionPlan(std::string_view json);
std::optional<HostReceiptMirror> decodeHostReceipt(std::string_view json);

// Every field under its key, in field order; dates as RFC 3339 texts in UTC
// to the second.
nlohmann::ordered_json encode(const HostTargetMirror& target);
nlohmann::ordered_json encode(const HostCapabilityMirror& capabilities);
nlohmann::ordered_json encode(const HostActionPlanMirror& plan);
nlohmann::ordered_json encode(const HostReceiptMirror& receipt);

} // namespace tessory::hostcompanion::mirrors

namespace tessory::platform {

template <>
struct RawValueTable<hostcompanion::mirrors::HostTargetMirror::CodingKey> {
    using Key = hostcompanion::mirrors::HostTargetMirror::CodingKey;
    static constexpr std::array<std::pair<Key, std::string_view>, 10> entries{{
        {Key::threadID, "threadID"},
        {Key::safeTitle, "safeTitle"},
        {Key::cwdFingerprint, "cwdFingerprint"},
        {Key::role, "role"},
        {Key::status, "status"},
        {Key::controllerID, "controllerID"},
        {Key::dispatchBatchID, "dispatchBatchID"},
        {Key::isArchived, "isArchived"},
        {Key::isStale, "isStale"},
        {Key::observedAt, "observedAt"},
    }};
};

template <>
struct RawValueTable<hostcompanion::mirrors::HostCapabilityMirror::CodingKey> {
    using Key = hostcompanion::mirrors::HostCapabilityMirror::CodingKey;
    static constexpr std::array<std::pair<Key, std::string_view>, 6> entries{{
        {Key::availability, "availability"},
        {Key::provenance, "provenance"},
        {Key::observedAt, "observedAt"},
        {Key::expiresAt, "expiresAt"},
        {Key::capabilities, "capabilities"},
        {Key::limitations, "limitations"},
    }};
};

template <>
struct RawValueTable<hostcompanion::mirrors::HostActionPlanMirror::CodingKey> {
    using Key = hostcompanion::mirrors::HostActionPlanMirror::CodingKey;
    static constexpr std::array<std::pair<Key, std::string_view>, 14> entries{{
        {Key::schemaVersion, "schemaVersion"},
        {Key::actionID, "actionID"},
        {Key::idempotencyKey, "idempotencyKey"},
        {Key::taskID, "taskID"},
        {Key::dispatchBatchID, "dispatchBatchID"},
        {Key::controllerID, "controllerID"},
        {Key::target, "target"},
        {Key::capabilitySnapshot, "capabilitySnapshot"},
        {Key::requiredCapabilities, "requiredCapabilities"},
        {Key::message, "message"},
        {Key::createdAt, "createdAt"},
        {Key::expiresAt, "expiresAt"},
        {Key::dryRunOnly, "dryRunOnly"},
        {Key::redactionPolicyVersion, "redactionPolicyVersion"},
    }};
};

template <>
struct RawValueTable<hostcompanion::mirrors::HostReceiptMirror::CodingKey> {
    using Key = hostcompanion::mirrors::HostReceiptMirror::CodingKey;
    static constexpr std::array<std::pair<Key, std::string_view>, 12> entries{{
        {Key::schemaVersion, "schemaVersion"},
        {Key::receiptID, "receiptID"},
        {Key::planID, "planID"},
        {Key::idempotencyKey, "idempotencyKey"},
        {Key::taskID, "taskID"},
        {Key::dispatchBatchID, "dispatchBatchID"},
        {Key::controllerID, "controllerID"},
        {Key::deliveryState, "deliveryState"},
        {Key::taskStatus, "taskStatus"},
        {Key::acknowledgedAt, "acknowledgedAt"},
        {Key::targetSummary, "targetSummary"},
        {Key::safeErrorSummary, "safeErrorSummary"},
    }};
};

} // namespace tessory::platform
