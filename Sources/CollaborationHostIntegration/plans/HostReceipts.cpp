/*
 * Counts plans and import results for a control centre view, and converts receipts, installer
 * plans and that view to and from JSON. The counting constructor reruns the validator on each plan
 * at the given time, so its numbers hold for that moment and are not updated later. The decoders
 * are independent of it: they fill a record from named fields and do no counting or plan
 * validation. Each toJson here has a decoder that reads the same keys, so the two must change
 * together.
 */
#include "CollaborationHostIntegration/plans/HostReceipts.hpp"

#include "CollaborationHostIntegration/plans/HostActionJsonFields.hpp"
#include "CollaborationHostIntegration/plans/HostActionSafety.hpp"

namespace tessory::collaboration {

using namespace hostjson;

// Takes the installer's status as it stands and a fixed next gate, then adds up the counts. For
// example, three plans of which one has an issue, with two synthetic acknowledgements and one
// manual fallback among the results, give 2 pending, 2 acknowledged and 2 manual fallbacks.
HostIntegrationControlCenterProjection::HostIntegrationControlCenterProjection(
    const std::vector<HostActionPlan>& plans, const std::vector<HostActionImportResult>& importResults,
    const HostIntegrationInstallerPlan& installer, HostTime now)
    : installerStatus(installer.status), nextGate(kHostIntegrationNextGate) {
    for (const auto& plan : plans) {
        // Pending means that the validator finds no issue, with no expected target to compare. The
        // extra usability test behind a manifest's wouldExecute is not part of this count.
        if (HostActionValidator::validate(plan, std::nullopt, now).empty()) {
            ++pendingPlanCount;
        } else {
            ++manualFallbackCount;
        }
    }
    for (const auto& result : importResults) {
        if (result.state == HostReceiptImportState::syntheticAcknowledged) ++syntheticAcknowledgementCount;
        // Adds to the same counter as the plans with issues above, so the total mixes plans and
        // import results. Results in other states change no count.
        if (result.state == HostReceiptImportState::manualFallback) ++manualFallbackCount;
    }
}

nlohmann::json toJson(const HostReceipt& receipt) {
    // Enum values go out as their raw text and the time through the canonical date text, so the
    // stored form does not depend on the order of the enumerators.
    return {{"schemaVersion", receipt.schemaVersion},
            {"receiptID", receipt.receiptID},
            {"planID", receipt.planID},
            {"idempotencyKey", receipt.idempotencyKey},
            {"taskID", receipt.taskID},
            {"dispatchBatchID", receipt.dispatchBatchID},
            {"controllerID", receipt.controllerID},
            {"deliveryState", raw(receipt.deliveryState)},
            {"taskStatus", raw(receipt.taskStatus)},
            {"acknowledgedAt", HostActionCanonicalJSON::dateText(receipt.acknowledgedAt)},
            {"targetSummary", receipt.targetSummary},
            {"safeErrorSummary", receipt.safeErrorSummary}};
}

nlohmann::json toJson(const HostIntegrationInstallerPlan& plan) {
    return {{"status", raw(plan.status)},
            {"previewSummary", plan.previewSummary},
            {"wouldWriteFiles", plan.wouldWriteFiles},
            {"wouldModifyHostConfig", plan.wouldModifyHostConfig}};
}

nlohmann::json toJson(const HostIntegrationControlCenterProjection& projection) {
    // Writes the counts already held; nothing is counted again here.
    return {{"isReadOnly", projection.isReadOnly},
            {"pendingPlanCount", projection.pendingPlanCount},
            {"syntheticAcknowledgementCount", projection.syntheticAcknowledgementCount},
            {"manualFallbackCount", projection.manualFallbackCount},
            {"installerStatus", raw(projection.installerStatus)},
            {"nextGate", projection.nextGate}};
}

HostReceipt decodeHostReceipt(std::string_view json) {
    // The string names the kind of document for the shared decoder, and the lambda reads the
    // fields from its root object.
    return decodeHostDocument(json, "host receipt", [](JsonValueReader value) {
        auto object = value.object();
        HostReceipt receipt;
        receipt.schemaVersion = text(object, "schemaVersion");
        receipt.receiptID = text(object, "receiptID");
        receipt.planID = text(object, "planID");
        receipt.idempotencyKey = text(object, "idempotencyKey");
        receipt.taskID = text(object, "taskID");
        receipt.dispatchBatchID = text(object, "dispatchBatchID");
        receipt.controllerID = text(object, "controllerID");
        receipt.deliveryState = enumeration<HostReceiptDeliveryState>(object, "deliveryState");
        receipt.taskStatus = enumeration<CollaborationTaskStatus>(object, "taskStatus");
        // Counterpart of the dateText call in toJson; the two have to agree on one text form, or a
        // written receipt could not be read back.
        receipt.acknowledgedAt = time(object, "acknowledgedAt");
        receipt.targetSummary = text(object, "targetSummary");
        receipt.safeErrorSummary = text(object, "safeErrorSummary");
        return receipt;
    });
}

HostIntegrationInstallerPlan decodeHostIntegrationInstallerPlan(std::string_view json) {
    return decodeHostDocument(json, "host integration installer plan", [](JsonValueReader value) {
        auto object = value.object();
        // The constructor takes the status and the summary, so both flags are set afterwards. The
        // language does not fix which argument is evaluated first, so with two bad fields either
        // may be met first.
        HostIntegrationInstallerPlan plan(enumeration<HostIntegrationInstallerStatus>(object, "status"),
                                          text(object, "previewSummary"));
        plan.wouldWriteFiles = boolean(object, "wouldWriteFiles");
        plan.wouldModifyHostConfig = boolean(object, "wouldModifyHostConfig");
        return plan;
    });
}

HostIntegrationControlCenterProjection decodeHostIntegrationControlCenterProjection(std::string_view json) {
    return decodeHostDocument(json, "host integration projection", [](JsonValueReader value) {
        auto object = value.object();
        // Starts from the default constructor, not the counting one, so the counts are those in
        // the JSON and no plans are needed.
        HostIntegrationControlCenterProjection projection;
        projection.isReadOnly = boolean(object, "isReadOnly");
        projection.pendingPlanCount = integer(object, "pendingPlanCount");
        projection.syntheticAcknowledgementCount = integer(object, "syntheticAcknowledgementCount");
        projection.manualFallbackCount = integer(object, "manualFallbackCount");
        projection.installerStatus = enumeration<HostIntegrationInstallerStatus>(object, "installerStatus");
        projection.nextGate = text(object, "nextGate");
        return projection;
    });
}

} // namespace tessory::collaboration
