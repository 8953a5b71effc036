/*
 * Declares the value types that carry a host's answer into the console's view. A HostReceipt may
 * be wrapped in a HostActionImportResult, and the projection's constructor condenses plans, import
 * results and the installer's plan into counts and a status as of a given time. The types share no
 * state, and their equality operators compare whole values. The RawValueTable specialisations at
 * the end pair the three enums declared here with their snake_case strings.
 */
#pragma once
// The host receipt (the portable record of what became of one plan), the
// state in which a receipt was taken in, the host-integration installer's
// plan and the console's read-only control-center projection. The system
// builds receipts only by decoding; nothing here validates, stores or sends
// one. Values; any thread.

#include "CollaborationHostIntegration/plans/HostActionPlan.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

// A new state also needs a row in its RawValueTable below and a larger array size there.
enum class HostReceiptDeliveryState { sent, failed, manualFallback, notSent, needsReview };

struct HostReceipt {
    // A default-constructed receipt does not take this value: its schemaVersion starts empty.
    static constexpr std::string_view currentSchemaVersion = "host-receipt.v1";

    std::string schemaVersion;
    std::string receiptID;
    std::string planID;
    std::string idempotencyKey;
    std::string taskID;
    std::string dispatchBatchID;
    std::string controllerID;
    // The defaults describe a receipt for which nothing was sent and whose task is still active.
    HostReceiptDeliveryState deliveryState = HostReceiptDeliveryState::notSent;
    CollaborationTaskStatus taskStatus = CollaborationTaskStatus::active;
    HostTime acknowledgedAt{};
    std::string targetSummary;
    std::string safeErrorSummary;

    // Delivery plays no part in the answer: a receipt whose deliveryState is failed and whose
    // taskStatus is active still shows active.
    CollaborationTaskStatus visibleTaskStatus() const noexcept { return taskStatus; }

    // Compares every field, so two receipts with the same receiptID but different acknowledgedAt
    // values are unequal.
    friend bool operator==(const HostReceipt&, const HostReceipt&) = default;
};

// Runs parallel to HostReceiptDeliveryState, but the first two states have other names and other
// strings: "synthetic_acknowledged" and "host_failed" in place of "sent" and "failed".
enum class HostReceiptImportState { syntheticAcknowledged, hostFailed, manualFallback, notSent, needsReview };

// No JSON form.
struct HostActionImportResult {
    HostReceiptImportState state = HostReceiptImportState::notSent;
    // May be empty, as it is by default, so test it before reading the receipt.
    std::optional<HostReceipt> receipt;
    std::string reason;

    friend bool operator==(const HostActionImportResult&, const HostActionImportResult&) = default;
};

enum class HostIntegrationInstallerStatus { available, notInstalled, staged, gated, rollbackReady };

// Has no default constructor, because the one below suppresses it: a decoder needs the status and
// the summary before it can build a plan.
struct HostIntegrationInstallerPlan {
    HostIntegrationInstallerStatus status = HostIntegrationInstallerStatus::notInstalled;
    std::string previewSummary;
    // Neither flag is a constructor argument; both stay false until a caller sets them on the
    // finished plan.
    bool wouldWriteFiles = false;
    bool wouldModifyHostConfig = false;

    // In each initialiser the outer name is the member and the inner one the parameter of the same
    // name.
    HostIntegrationInstallerPlan(HostIntegrationInstallerStatus status, std::string previewSummary)
        : status(status), previewSummary(std::move(previewSummary)) {}

    friend bool operator==(const HostIntegrationInstallerPlan&, const HostIntegrationInstallerPlan&) = default;
};

// The default constructor of the projection leaves nextGate empty rather than setting this text.
inline constexpr std::string_view kHostIntegrationNextGate =
    "independent review required before Batch 1D-A implementation can be marked complete";

struct HostIntegrationControlCenterProjection {
    // A plain field that is shown and compared; it does not itself prevent a change to the
    // projection.
    bool isReadOnly = true;
    std::int64_t pendingPlanCount = 0;
    std::int64_t syntheticAcknowledgementCount = 0;
    std::int64_t manualFallbackCount = 0;
    HostIntegrationInstallerStatus installerStatus = HostIntegrationInstallerStatus::notInstalled;
    std::string nextGate;

    // Must be declared, since the constructor below would otherwise suppress it.
    HostIntegrationControlCenterProjection() = default;
    // A plan is pending when it validates at `now`; every other plan, and every
    // import result taken in the manual way, is a manual fallback.
    HostIntegrationControlCenterProjection(const std::vector<HostActionPlan>& plans,
                                           const std::vector<HostActionImportResult>& importResults,
                                           const HostIntegrationInstallerPlan& installer, HostTime now);

    friend bool operator==(const HostIntegrationControlCenterProjection&,
                           const HostIntegrationControlCenterProjection&) = default;
};

// Dates as ISO 8601 with whole seconds (the canonical JSON's form).
nlohmann::json toJson(const HostReceipt& receipt);
nlohmann::json toJson(const HostIntegrationInstallerPlan& plan);
nlohmann::json toJson(const HostIntegrationControlCenterProjection& projection);
// Throw HostActionDecodingError.
HostReceipt decodeHostReceipt(std::string_view json);
HostIntegrationInstallerPlan decodeHostIntegrationInstallerPlan(std::string_view json);
HostIntegrationControlCenterProjection decodeHostIntegrationControlCenterProjection(std::string_view json);

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::HostReceiptDeliveryState> {
    using State = collaboration::HostReceiptDeliveryState;
    // The size is fixed at 5: a sixth row without a larger size does not compile, while a larger
    // size without a row adds an entry with an empty string.
    static constexpr std::array<std::pair<State, std::string_view>, 5> entries{{
        {State::sent, "sent"},
        {State::failed, "failed"},
        {State::manualFallback, "manual_fallback"},
        {State::notSent, "not_sent"},
        {State::needsReview, "needs_review"},
    }};
};

template <>
struct RawValueTable<collaboration::HostReceiptImportState> {
    using State = collaboration::HostReceiptImportState;
    // Three strings are the same as in the delivery table, so a string alone does not tell which
    // enum it belongs to.
    static constexpr std::array<std::pair<State, std::string_view>, 5> entries{{
        {State::syntheticAcknowledged, "synthetic_acknowledged"},
        {State::hostFailed, "host_failed"},
        {State::manualFallback, "manual_fallback"},
        {State::notSent, "not_sent"},
        {State::needsReview, "needs_review"},
    }};
};

template <>
struct RawValueTable<collaboration::HostIntegrationInstallerStatus> {
    using Status = collaboration::HostIntegrationInstallerStatus;
    static constexpr std::array<std::pair<Status, std::string_view>, 5> entries{{
        {Status::available, "available"},
        {Status::notInstalled, "not_installed"},
        {Status::staged, "staged"},
        {Status::gated, "gated"},
        {Status::rollbackReady, "rollback_ready"},
    }};
};

} // namespace tessory::platform
