#pragma once
// Private mirrors of the host bridge's action plan and receipt, for the
// bundle validation alone: the same keys, every enumerated value held as
// free text, so an example contract is proved to decode without this
// library depending on the bridge. Dates are RFC 3339 texts to the second
// with a zone. Nothing but the validation uses them; any thread.

#include "TessoryPlatform/json/JsonDate.hpp"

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
};

struct HostCapabilityMirror {
    std::string availability, provenance;
    Instant observedAt, expiresAt;
    std::vector<std::string> capabilities, limitations;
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
};

struct HostReceiptMirror {
    std::string schemaVersion, receiptID, planID, idempotencyKey, taskID, dispatchBatchID, controllerID,
        deliveryState, taskStatus;
    Instant acknowledgedAt;
    std::string targetSummary, safeErrorSummary;
};

// Nothing when the bytes do not decode.
std::optional<HostActionPlanMirror> decodeHostActionPlan(std::string_view json);
std::optional<HostReceiptMirror> decodeHostReceipt(std::string_view json);

} // namespace tessory::hostcompanion::mirrors
