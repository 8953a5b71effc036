/*
 * Reduces the supervisor's snapshot, or a fixed preview scenario, to a short sorted list of
 * receipt rows with counts. runtime() joins two lists of the snapshot, displayState() folds three
 * states of a child into one, and the row constructor filters the labels. Both sources end in the
 * projection's constructor, which sorts, counts and then cuts the list, so its counts also cover
 * rows that are no longer shown. The launch selection is separate and yields just the scenario to
 * pass to synthetic().
 */
#include "CollaborationControlCenter/receipts/SubagentReceiptProjection.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <array>
#include <map>

namespace tessory::collaboration {

namespace {

using Display = SubagentReceiptDisplayState;

// Lower ranks come first, and this order decides which three rows survive the cut. Completed and
// deliveryPending tie, leaving their order to the id; acknowledged comes last, as it needs nothing
// more.
int sortRank(Display state) noexcept {
    switch (state) {
    case Display::recoveryRequired: return 0;
    case Display::delivered: return 1;
    case Display::deliveryPrepared: return 2;
    case Display::completed:
    case Display::deliveryPending: return 3;
    case Display::running: return 4;
    case Display::acknowledged: return 5;
    }
    return 4;
}

// Work is done but the parent has not acknowledged it. Running and recoveryRequired are left out,
// so the pending, acknowledged and recovery counts may add up to less than the total.
bool isPending(Display state) noexcept {
    return state == Display::completed || state == Display::deliveryPending || state == Display::deliveryPrepared ||
           state == Display::delivered;
}

// Looked for anywhere in a label and without regard to case, so "Stdout reader" is replaced as
// well as a full path.
constexpr std::array<std::string_view, 8> kReceiptLabelMarkers{
    "/Users/", "/private/", "file://", "auth.json", "CODEX_HOME", "stdout", "stderr", ".log",
};

std::string_view executionText(SubagentChildExecutionState state) noexcept {
    using Execution = SubagentChildExecutionState;
    switch (state) {
    case Execution::spawned:
    case Execution::awaitingCompletion: return "执行中";
    case Execution::completed: return "任务已完成";
    case Execution::timedOut: return "执行超时";
    case Execution::failed: return "执行失败";
    case Execution::cancelled: return "已取消";
    }
    return "执行中";
}

Display displayState(SubagentChildExecutionState execution, SubagentCompletionDeliveryState delivery,
                     SubagentParentWakeState wake) noexcept {
    using Delivery = SubagentCompletionDeliveryState;
    // Recovery on either side wins over everything else: a delivery already acknowledged still
    // shows as recoveryRequired if the parent's wake needs recovery. After this, the execution
    // state matters only while delivery is none.
    if (delivery == Delivery::recoveryRequired || wake == SubagentParentWakeState::recoveryRequired)
        return Display::recoveryRequired;
    switch (delivery) {
    case Delivery::none:
        return execution == SubagentChildExecutionState::completed ? Display::completed : Display::running;
    case Delivery::deliveryPending: return Display::deliveryPending;
    case Delivery::deliveryPrepared: return Display::deliveryPrepared;
    case Delivery::delivered: return Display::delivered;
    case Delivery::acknowledged: return Display::acknowledged;
    case Delivery::recoveryRequired: break;
    }
    return Display::recoveryRequired;
}

SubagentReceiptRow previewRow(int number, std::string_view child, Display state) {
    return {"preview-subagent-" + std::to_string(number), child, state == Display::running ? "执行中" : "任务已完成",
            state, state == Display::recoveryRequired ? 2 : 1};
}

} // namespace

std::string_view label(SubagentReceiptDisplayState state) noexcept {
    switch (state) {
    case Display::running: return "执行中";
    case Display::completed: return "已完成 · 待投递";
    case Display::deliveryPending: return "待投递";
    case Display::deliveryPrepared: return "准备投递";
    case Display::delivered: return "已投递 · 待确认";
    case Display::acknowledged: return "主控已确认";
    case Display::recoveryRequired: return "需恢复";
    }
    return "需恢复";
}

CollaborationConsoleState consoleState(SubagentReceiptDisplayState state) noexcept {
    switch (state) {
    case Display::running: return CollaborationConsoleState::active;
    case Display::acknowledged: return CollaborationConsoleState::receipt;
    case Display::recoveryRequired: return CollaborationConsoleState::blocked;
    // Covers the same four states that isPending() accepts; a new display state would land here
    // silently.
    default: return CollaborationConsoleState::awaiting;
    }
}

std::string subagentReceiptSafeLabel(std::string_view label, std::string_view fallback) {
    // The limit counts bytes, not characters: at three bytes each, 16 Chinese characters fit and
    // 17 do not. Encoding is checked before the code points are walked.
    if (label.empty() || label.size() > 48 || !platform::isValidUtf8(label)) return std::string(fallback);
    bool control = false;
    platform::forEachCodePoint(label, [&](char32_t codePoint) {
        // Assigned anew for each code point, so the result relies on the walk ending once the
        // lambda returns false; otherwise a later ordinary character would clear it.
        control = codePoint < 32 || codePoint == 127;
        return !control;
    });
    if (control) return std::string(fallback);
    for (const auto marker : kReceiptLabelMarkers)
        if (platform::containsIgnoringCase(label, marker)) return std::string(fallback);
    return std::string(label);
}

// Filtering here means that runtime and preview rows alike go through the label rule. A negative
// attempt count becomes 0.
SubagentReceiptRow::SubagentReceiptRow(std::string id, std::string_view childLabel, std::string_view executionLabel,
                                       SubagentReceiptDisplayState state, std::int64_t deliveryAttemptCount)
    : id(std::move(id)), childLabel(subagentReceiptSafeLabel(childLabel, "Subagent")),
      executionLabel(subagentReceiptSafeLabel(executionLabel, "状态未知")), state(state),
      deliveryAttemptCount(std::max<std::int64_t>(deliveryAttemptCount, 0)) {}

std::string SubagentReceiptRow::compactSummary() const { return childLabel + " · " + std::string(label(state)); }

SubagentReceiptProjection::SubagentReceiptProjection(std::vector<SubagentReceiptRow> given,
                                                     std::optional<std::int64_t> total) {
    // Ids are compared as text, so within one rank "subagent-receipt-10" comes before
    // "subagent-receipt-2".
    std::ranges::stable_sort(given, [](const SubagentReceiptRow& left, const SubagentReceiptRow& right) {
        const auto leftRank = sortRank(left.state);
        const auto rightRank = sortRank(right.state);
        return leftRank != rightRank ? leftRank < rightRank : left.id < right.id;
    });
    // Has to run before the cut below, or recovery and pending rows beyond the third would go
    // uncounted.
    for (const auto& row : given) {
        if (row.state == Display::acknowledged) ++acknowledgedCount;
        if (isPending(row.state)) ++pendingCount;
        if (row.state == Display::recoveryRequired) ++recoveryCount;
    }
    const auto count = static_cast<std::int64_t>(given.size());
    // A given total can raise the count but not lower it below the rows at hand: 4 rows with a
    // total of 10 give 10 and 7 additional, a total of 2 gives 4 and 1 additional.
    totalCount = total ? std::max(*total, count) : count;
    // Uses erase because resize would need a default constructor, which the row type lacks.
    if (given.size() > 3) given.erase(given.begin() + 3, given.end());
    rows = std::move(given);
    additionalCount = std::max<std::int64_t>(totalCount - static_cast<std::int64_t>(rows.size()), 0);
}

SubagentReceiptProjection SubagentReceiptProjection::runtime(const SubagentLifecycleSupervisorSnapshot& snapshot) {
    std::map<std::string, const SubagentCompletionBridgeSnapshotEntry*> bridge;
    // The zero byte keeps the two ids apart: without it, "a" with "bc" and "ab" with "c" would
    // share a key. For a repeated key emplace keeps the first entry. The map points into the
    // snapshot, which outlives it.
    for (const auto& entry : snapshot.completionBridge.entries)
        bridge.emplace(entry.parentTaskID + std::string(1, '\0') + entry.childTaskID, &entry);
    std::vector<SubagentReceiptRow> rows;
    for (std::size_t position = 0; position < snapshot.entries.size(); ++position) {
        const auto& lifecycle = snapshot.entries[position];
        const auto found =
            bridge.find(lifecycle.reference.parentTaskID + std::string(1, '\0') + lifecycle.reference.childTaskID);
        // A child without a bridge entry gets no row and is not in the total. Row ids use the
        // position in the snapshot, so a skipped child leaves a gap in the numbers.
        if (found == bridge.end()) continue;
        const auto& entry = *found->second;
        rows.emplace_back("subagent-receipt-" + std::to_string(position), lifecycle.childName,
                          executionText(entry.childExecutionState),
                          displayState(entry.childExecutionState, entry.deliveryState, lifecycle.wakeState),
                          entry.deliveryAttemptCount);
    }
    return {std::move(rows), std::nullopt};
}

SubagentReceiptProjection SubagentReceiptProjection::synthetic(PreviewSubagentReceiptScenario scenario) {
    using Scenario = PreviewSubagentReceiptScenario;
    switch (scenario) {
    case Scenario::empty: return empty();
    case Scenario::single: return {{previewRow(1, "Indexer", Display::deliveryPending)}, std::nullopt};
    case Scenario::multiple:
        // Sorted, this becomes Verifier, Builder, Reporter; acknowledged Research ranks last and
        // is cut. The total is 4, with 1 additional and 1 each for recovery, pending and
        // acknowledged.
        return {{previewRow(1, "Verifier", Display::recoveryRequired), previewRow(2, "Builder", Display::delivered),
                 previewRow(3, "Research", Display::acknowledged), previewRow(4, "Reporter", Display::running)},
                std::nullopt};
    case Scenario::duplicate: return {{previewRow(1, "Verifier", Display::deliveryPending)}, std::nullopt};
    case Scenario::ackLost: return {{previewRow(1, "Verifier", Display::delivered)}, std::nullopt};
    case Scenario::recovery: return {{previewRow(1, "Verifier", Display::recoveryRequired)}, std::nullopt};
    }
    return empty();
}

std::string SubagentReceiptProjection::compactSummary() const {
    if (totalCount < 1) return "暂无 Subagent 回执";
    // Only the most urgent group is named, so the "multiple" scenario reads "1 项需恢复" although one
    // of its rows is pending too.
    if (recoveryCount >= 1) return std::to_string(recoveryCount) + " 项需恢复";
    if (pendingCount >= 1) return std::to_string(pendingCount) + " 项待主控确认";
    return std::to_string(acknowledgedCount) + " 项已确认";
}

PreviewSubagentReceiptLaunchSelection PreviewSubagentReceiptLaunchSelection::resolve(std::span<const std::string> arguments) {
    const std::string* found = nullptr;
    std::size_t matches = 0;
    for (const auto& argument : arguments) {
        if (argument.starts_with(flag)) {
            found = &argument;
            ++matches;
        }
    }
    // The flag includes its "=", so a bare flag is not counted, but giving it twice selects
    // nothing, even with equal values.
    if (matches != 1) return {};
    const auto value = std::string_view(*found).substr(flag.size());
    // The cast matters where char is signed: bytes from 128 up would be negative and never exceed
    // 127.
    if (value.empty() || std::ranges::any_of(value, [](char byte) { return static_cast<unsigned char>(byte) > 127; }))
        return {};
    return {platform::fromRaw<PreviewSubagentReceiptScenario>(value)};
}

} // namespace tessory::collaboration
