/*
 * Turns a plan and a time into the two records handed on, and converts those records to and from
 * JSON. Both builds start by validating the plan and differ in what they do with issues: the
 * manifest carries them as blocked reasons and is still returned, while the instruction is
 * refused. The message and the target summary pass through HostActionSafety, with placeholders
 * standing in for text it rejects. The decoders rebuild records from the fields in the JSON and do
 * not validate a plan again.
 */
#include "CollaborationHostIntegration/plans/HostDryRun.hpp"

#include "CollaborationHostIntegration/plans/HostActionJsonFields.hpp"
#include "CollaborationHostIntegration/plans/HostActionSafety.hpp"

#include <algorithm>

namespace tessory::collaboration {

using namespace hostjson;

namespace {

// The comma is added once the result holds something, so an empty list gives an empty string and a
// single entry stands without a comma.
std::string joined(const std::vector<std::string>& texts) {
    std::string result;
    for (const auto& text : texts) {
        if (!result.empty()) result += ',';
        result += text;
    }
    return result;
}

// The values fill the struct by position: required, reason, body. Reason and body are both
// strings, so swapping them would still compile. Serves the standalone decoder and the fallback
// nested in a manifest.
ManualHostFallback readFallback(JsonValueReader value) {
    auto object = value.object();
    return {boolean(object, "required"), text(object, "reason"), text(object, "body")};
}

} // namespace

// Never fails: a plan with issues still yields a manifest that says why. No expected target is
// passed, so the plan's target is not compared with another snapshot.
HostDryRunManifest HostDryRunManifest::build(const HostActionPlan& plan, HostTime now) {
    const auto issues = HostActionValidator::validate(plan, std::nullopt, now);
    HostDryRunManifest manifest;
    manifest.schemaVersion = "host-dry-run.v1";
    manifest.planID = plan.actionID;
    // Both must hold: no issue from the validator, and a snapshot that reports itself usable for
    // the required capabilities at the same now.
    manifest.wouldExecute = issues.empty() && plan.capabilitySnapshot.isUsable(plan.requiredCapabilities, now);
    std::vector<std::string> required;
    for (const auto kind : plan.requiredCapabilities) required.emplace_back(platform::toRaw(kind));
    // Sorts the local copy, so plans that list the same capabilities in a different order get the
    // same summary text.
    std::ranges::sort(required);
    manifest.requiredCapabilitySummary = joined(required);
    manifest.targetSummary = HostActionSafety::safeTargetSummary(plan.target).value_or("redacted-target");
    // A valid message can still be replaced here, because labels stop at 120 characters and
    // messages at 240: one of 150 characters previews as "redacted-message".
    manifest.messagePreview = HostActionSafety::safeLabel(plan.message, "redacted-message");
    for (const auto issue : issues) manifest.blockedReasons.emplace_back(platform::toRaw(issue));
    // Again filled by position. required is the inverse of wouldExecute, which also picks
    // nextAction below, so the two agree. The body falls back to the short report instead of the
    // preview's placeholder, as it is text for a person to post.
    manifest.manualFallback = {!manifest.wouldExecute,
                               manifest.blockedReasons.empty() ? "capability_ready_for_visible_controller_validation"
                                                               : joined(manifest.blockedReasons),
                               HostActionSafety::safeLabel(plan.message, kHostShortReportFallback)};
    // Two outcomes are chosen here; the enum's third value, blocked, is not produced by this
    // build.
    manifest.nextAction =
        manifest.wouldExecute ? HostDryRunNextAction::controllerValidation : HostDryRunNextAction::manualFallback;
    return manifest;
}

// Passing the plan's own target makes the snapshot comparison in validate hold trivially, but the
// plan's controller and batch must still match those of the target.
platform::Expected<ControllerExecutionInstruction, HostActionImportFailure>
ControllerExecutionInstruction::build(const HostActionPlan& plan, HostTime now) {
    if (!HostActionValidator::validate(plan, plan.target, now).empty())
        return platform::unexpected(HostActionImportFailure::validationFailed);
    // validate has already applied the same three checks to these fields, so a valid plan gets a
    // summary. The test guards the dereference further down.
    auto summary = HostActionSafety::safeTargetSummary(plan.target);
    if (!summary) return platform::unexpected(HostActionImportFailure::validationFailed);
    ControllerExecutionInstruction instruction;
    instruction.schemaVersion = "controller-execution-instruction.v1";
    // Derived from the plan alone, so building again for the same plan gives the same ID: "a1"
    // becomes "instruction-a1".
    instruction.instructionID = "instruction-" + plan.actionID;
    instruction.planID = plan.actionID;
    // The identifiers go in as stored, which relies on the validation above having passed them;
    // this list must not be built before it.
    instruction.validationChecklist = {
        "visible controller/runtime owns any live tools",
        "confirm thread id " + plan.target.threadID,
        "confirm title " + HostActionSafety::safeLabel(plan.target.safeTitle, "redacted"),
        "confirm cwd fingerprint " + plan.target.cwdFingerprint,
        "confirm controller " + plan.controllerID,
        "confirm batch " + plan.dispatchBatchID,
        "confirm capability snapshot is fresh",
    };
    instruction.exactTargetSummary = std::move(*summary);
    // The preview follows the label limit too, so a longer valid message appears as the
    // placeholder and the instruction does not hold its text.
    instruction.sendInstruction = "Only a visible controller/runtime with live tools may execute after checklist "
                                  "confirmation. Preview message: " +
                                  HostActionSafety::safeLabel(plan.message, "redacted-message");
    instruction.markFailedInstruction =
        "If any checklist item fails, mark failed in the read-only projection; do not infer sent.";
    instruction.fallbackInstruction = "If live capability is absent, use manual TaskCard/Handoff fallback.";
    return instruction;
}

nlohmann::json toJson(const ManualHostFallback& fallback) {
    return {{"required", fallback.required}, {"reason", fallback.reason}, {"body", fallback.body}};
}

nlohmann::json toJson(const HostDryRunManifest& manifest) {
    // A braced list of pairs that each start with a string becomes a JSON object. The keys must
    // stay the same as those read in decodeHostDryRunManifest.
    return {{"schemaVersion", manifest.schemaVersion},
            {"planID", manifest.planID},
            {"wouldExecute", manifest.wouldExecute},
            {"requiredCapabilitySummary", manifest.requiredCapabilitySummary},
            {"targetSummary", manifest.targetSummary},
            {"messagePreview", manifest.messagePreview},
            {"blockedReasons", manifest.blockedReasons},
            {"manualFallback", toJson(manifest.manualFallback)},
            {"nextAction", raw(manifest.nextAction)}};
}

nlohmann::json toJson(const ControllerExecutionInstruction& instruction) {
    return {{"schemaVersion", instruction.schemaVersion},
            {"instructionID", instruction.instructionID},
            {"planID", instruction.planID},
            {"validationChecklist", instruction.validationChecklist},
            {"exactTargetSummary", instruction.exactTargetSummary},
            {"sendInstruction", instruction.sendInstruction},
            {"markFailedInstruction", instruction.markFailedInstruction},
            {"fallbackInstruction", instruction.fallbackInstruction}};
}

ManualHostFallback decodeManualHostFallback(std::string_view json) {
    return decodeHostDocument(json, "manual host fallback", readFallback);
}

HostDryRunManifest decodeHostDryRunManifest(std::string_view json) {
    return decodeHostDocument(json, "host dry-run manifest", [](JsonValueReader value) {
        auto object = value.object();
        HostDryRunManifest manifest;
        // The fields are taken as the JSON gives them; wouldExecute, the reasons and nextAction
        // are not worked out again or checked against each other.
        manifest.schemaVersion = text(object, "schemaVersion");
        manifest.planID = text(object, "planID");
        manifest.wouldExecute = boolean(object, "wouldExecute");
        manifest.requiredCapabilitySummary = text(object, "requiredCapabilitySummary");
        manifest.targetSummary = text(object, "targetSummary");
        manifest.messagePreview = text(object, "messagePreview");
        manifest.blockedReasons = texts(object, "blockedReasons");
        manifest.manualFallback = readFallback(object.required("manualFallback"));
        manifest.nextAction = enumeration<HostDryRunNextAction>(object, "nextAction");
        return manifest;
    });
}

ControllerExecutionInstruction decodeControllerExecutionInstruction(std::string_view json) {
    // Reads the same eight keys that toJson writes, so a new field has to be added in both places.
    return decodeHostDocument(json, "controller execution instruction", [](JsonValueReader value) {
        auto object = value.object();
        ControllerExecutionInstruction instruction;
        instruction.schemaVersion = text(object, "schemaVersion");
        instruction.instructionID = text(object, "instructionID");
        instruction.planID = text(object, "planID");
        instruction.validationChecklist = texts(object, "validationChecklist");
        instruction.exactTargetSummary = text(object, "exactTargetSummary");
        instruction.sendInstruction = text(object, "sendInstruction");
        instruction.markFailedInstruction = text(object, "markFailedInstruction");
        instruction.fallbackInstruction = text(object, "fallbackInstruction");
        return instruction;
    });
}

} // namespace tessory::collaboration
