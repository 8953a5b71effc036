/*
 * Decides what would become of a bridge action and matches returned report text against the active
 * set. A plan passes validation, then the ledger's duplicate check, then the host capability
 * check, and the first stage that objects settles the result. Only an available capability leads
 * to an acknowledgement; otherwise a manual fallback carries the message or a fixed text. The
 * sweeper works separately on report text and yields a proposal, while the projection condenses
 * finished plans into counts and a summary.
 */
#include "CollaborationBridge/bridge/CollaborationBridgeEngine.hpp"

#include "CollaborationBridge/bridge/CollaborationBridgeSafety.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <chrono>
#include <map>

namespace tessory::collaboration {

namespace {

using Issue = CollaborationTargetValidationIssue;

// Keeps a refused message from leaving through the fallback: invalid UTF-8, an overlong text or an
// unsafe marker each swap in the fixed body. Validity is tested first so that characters are
// counted only in well-formed text. A message exactly at the hard limit is still carried.
std::string fallbackBody(const std::string& message) {
    const bool carriable = platform::isValidUtf8(message) &&
                           platform::characterCount(message) <= CollaborationBridgeSafety::messageHardLimit &&
                           !CollaborationBridgeSafety::containsUnsafeMarker(message);
    return carriable ? message : std::string(kBridgeFixedFallbackBody);
}

} // namespace

CollaborationCapabilityEvaluation CollaborationBridgeEngine::evaluate(const CollaborationHostCapabilities& capabilities,
                                                                      CollaborationHostCapabilityKind required,
                                                                      BridgeTime now) {
    using Evaluation = CollaborationCapabilityEvaluation;
    // Comes before the age test, so an unknown host is reported as unknown even when its
    // capabilities are also out of date.
    if (capabilities.hostKind == CollaborationHostKind::unknown) return Evaluation::unknown;
    // Each time counted on its own: far-apart times overflow a difference in nanoseconds.
    const double age = std::chrono::duration<double>(now.time_since_epoch()).count() -
                       std::chrono::duration<double>(capabilities.checkedAt.time_since_epoch()).count();
    // The limit itself is still fresh: with staleAfterSeconds at 60, an age of 60 passes and 60.5
    // is stale.
    if (age > capabilities.staleAfterSeconds) return Evaluation::stale;
    if (capabilities.capabilities.empty()) return Evaluation::unavailable;
    return capabilities.can(required) ? Evaluation::available : Evaluation::unavailable;
}

CollaborationBridgePlan CollaborationBridgeEngine::plan(const CollaborationBridgeAction& action,
                                                        const CollaborationBridgeExpectedTarget& expectedTarget,
                                                        const CollaborationHostCapabilities& capabilities,
                                                        const CollaborationDeliveryLedger& ledger) const {
    auto validation = CollaborationBridgeValidator::validate(action, expectedTarget);
    // Checks expiry against the engine's own clock in addition to the validator. An action
    // expiring exactly now counts as expired, and the contains test keeps the issue from being
    // listed twice.
    if (action.expiresAt <= now() && !validation.contains(Issue::actionExpired))
        validation.issues.push_back(Issue::actionExpired);
    if (!validation.isValid()) {
        // A message problem takes precedence in the reported reason when other issues are present
        // too; the full list still travels in the validation.
        const bool messageRefused =
            validation.contains(Issue::messageRejected) || validation.contains(Issue::messageOversized);
        return {action,
                CollaborationBridgeResult::manualFallback(action, messageRefused
                                                                      ? CollaborationBridgeResultReason::messageRejected
                                                                      : CollaborationBridgeResultReason::validationFailed),
                CollaborationManualFallback{fallbackBody(action.message), "validation_failed_manual_fallback"},
                std::move(validation)};
    }
    // Reached only by valid actions, so an invalid repeat gets a validation fallback and not a
    // duplicate. The ledger is only consulted here: planning the same action twice against an
    // unchanged ledger does not make the second a duplicate.
    if (ledger.containsTerminalOrPending(action.idempotencyKey)) {
        return {action, CollaborationBridgeResult::duplicate(action), std::nullopt, {{Issue::duplicateIdempotency}}};
    }
    const auto evaluation = evaluate(capabilities, CollaborationHostCapabilityKind::postMessage, now());
    if (evaluation == CollaborationCapabilityEvaluation::available) {
        return {action, acknowledge(action, now()), std::nullopt, {}};
    }
    // Stale, unknown and unavailable share one result reason; only the fallback's text, built from
    // the evaluation's raw value, tells them apart.
    return {action,
            CollaborationBridgeResult::manualFallback(action, CollaborationBridgeResultReason::manualFallbackRequired),
            CollaborationManualFallback{fallbackBody(action.message),
                                        "host_capability_" + std::string(platform::toRaw(evaluation)) +
                                            "_manual_fallback"},
            {}};
}

CollaborationBridgePlan CollaborationFakeHostAdapter::submit(const CollaborationBridgeAction& action,
                                                             const CollaborationBridgeExpectedTarget& expectedTarget,
                                                             const CollaborationDeliveryLedger& ledger) const {
    // The engine is built anew for each call from the adapter's clock, so nothing carries over
    // between submissions except what the ledger holds.
    const CollaborationBridgeEngine engine{now_};
    return engine.plan(action, expectedTarget, capabilities_, ledger);
}

namespace CollaborationBridgeReturnSweeper {

namespace {

constexpr std::string_view kFullWidthColon = "：";

// Each code point breaks on its own, so a CR LF pair yields an additional empty line. That is
// harmless to reportFields, which skips lines without a separator.
bool isLineBreak(char32_t codePoint) noexcept {
    return codePoint == U'\n' || codePoint == U'\r' || codePoint == U'\v' || codePoint == U'\f' ||
           codePoint == U'\u0085' || codePoint == U'\u2028' || codePoint == U'\u2029';
}

std::vector<std::string> reportLines(std::string_view text) {
    // Starts with one empty line so that back() is valid for the first character; empty text
    // therefore gives one empty line, not none.
    std::vector<std::string> lines(1);
    platform::forEachCodePoint(text, [&](char32_t codePoint) {
        if (isLineBreak(codePoint)) {
            lines.emplace_back();
        } else {
            platform::appendUtf8(lines.back(), codePoint);
        }
        return true;
    });
    return lines;
}

std::string trimmed(std::string_view text) { return std::string(platform::trimWhitespaceAndNewlines(text)); }

// A full-width colon anywhere in the line takes precedence over an ASCII one, and the split is at
// the first occurrence of the chosen separator. With only ASCII colons, "task: a:b" gives the
// label "task" and the value "a:b". A repeated label keeps its last value.
std::map<std::string, std::string> reportFields(std::string_view text) {
    std::map<std::string, std::string> fields;
    for (const auto& line : reportLines(text)) {
        std::string_view separator;
        if (line.find(kFullWidthColon) != std::string::npos) {
            separator = kFullWidthColon;
        } else if (line.find(':') != std::string::npos) {
            separator = ":";
        } else {
            continue;
        }
        // The label is the first piece; the value the rest with its separators.
        const auto at = line.find(separator);
        // The offset counts bytes: the full-width colon takes three in UTF-8 and the ASCII one a
        // single byte, hence separator.size() and not 1.
        fields[trimmed(std::string_view(line).substr(0, at))] =
            trimmed(std::string_view(line).substr(at + separator.size()));
    }
    return fields;
}

} // namespace

// Validity and size are settled before any parsing. Labels must match exactly after trimming,
// including case, and additional fields are ignored. A report from another controller ends as
// controllerDrift before the active set is looked at, so activeSetMiss always concerns the current
// controller.
CollaborationBridgeSweepProposal propose(std::string_view text, std::string_view currentControllerID,
                                         const CollaborationBridgeActiveSet& activeSet) {
    using Reason = CollaborationBridgeSweepReason;
    if (!platform::isValidUtf8(text)) return {false, Reason::malformed};
    if (platform::characterCount(text) > CollaborationBridgeSafety::actionPreviewHardLimit)
        return {false, Reason::oversized};
    const auto fields = reportFields(text);
    const auto controller = fields.find("controller");
    const auto task = fields.find("task");
    const auto batch = fields.find("batch");
    if (controller == fields.end() || task == fields.end() || batch == fields.end()) return {false, Reason::malformed};
    if (controller->second != currentControllerID) return {false, Reason::controllerDrift};
    // The three identifiers must meet in one entry; a task from one entry with the batch of
    // another is a miss.
    const bool matched = std::ranges::any_of(activeSet.entries, [&](const CollaborationBridgeActiveSet::Entry& entry) {
        return entry.controllerID == controller->second && entry.taskID == task->second &&
               entry.dispatchBatchID == batch->second;
    });
    return matched ? CollaborationBridgeSweepProposal{true, Reason::activeSetMatch}
                   : CollaborationBridgeSweepProposal{false, Reason::activeSetMiss};
}

} // namespace CollaborationBridgeReturnSweeper

CollaborationBridgeProjection::CollaborationBridgeProjection(const std::vector<CollaborationBridgePlan>& plans,
                                                             const CollaborationHostCapabilities& capabilities,
                                                             BridgeTime now) {
    using State = CollaborationShortReportDeliveryState;
    for (const auto& plan : plans) {
        if (plan.result.deliveryState == State::pending) ++pendingActionCount;
        if (plan.result.deliveryState == State::manualFallback) ++manualFallbackCount;
    }
    // Evaluated afresh for the given instant, so it can differ from the state the plans were made
    // under.
    lastCapabilityState =
        CollaborationBridgeEngine::evaluate(capabilities, CollaborationHostCapabilityKind::postMessage, now);
    // Fallbacks take over the summary: three plans with one fallback report only that one.
    // Otherwise the number is that of all plans, duplicates included.
    if (manualFallbackCount > 0) {
        summary = "未发送：" + std::to_string(manualFallbackCount) + " 个 action 需要 manual TaskCard/Handoff fallback";
    } else if (!plans.empty()) {
        summary = "只读 Bridge projection：" + std::to_string(plans.size()) + " 个 synthetic action 已模拟";
    } else {
        summary = "只读 Bridge projection：无 pending action，真实 host integration deferred";
    }
    nextGate = std::string(kBridgeNextGate);
}

} // namespace tessory::collaboration
