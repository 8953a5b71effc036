#pragma once
// The panel's read-only subagent receipt list: one row per child with a safe
// label, a display state and the counts of the summary line, built from the
// lifecycle supervisor's snapshot, from a fixed preview scenario, or empty;
// and the launch flag that chooses the preview scenario. Pure values; any
// thread.

#include "CollaborationControlCenter/console/CollaborationConsoleState.hpp"

#include "CollaborationRuntime/completion/SubagentLifecycleSupervisor.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

enum class SubagentReceiptDisplayState {
    running,
    completed,
    deliveryPending,
    deliveryPrepared,
    delivered,
    acknowledged,
    recoveryRequired,
};

std::string_view label(SubagentReceiptDisplayState state) noexcept;
CollaborationConsoleState consoleState(SubagentReceiptDisplayState state) noexcept;

struct SubagentReceiptRow {
    std::string id;
    std::string childLabel;
    std::string executionLabel;
    SubagentReceiptDisplayState state = SubagentReceiptDisplayState::running;
    std::int64_t deliveryAttemptCount = 0;

    // The labels pass the safe-label rule ("Subagent", "状态未知" when they fail).
    SubagentReceiptRow(std::string id, std::string_view childLabel, std::string_view executionLabel,
                       SubagentReceiptDisplayState state, std::int64_t deliveryAttemptCount);

    std::string compactSummary() const;

    friend bool operator==(const SubagentReceiptRow&, const SubagentReceiptRow&) = default;
};

enum class PreviewSubagentReceiptScenario { empty, single, multiple, duplicate, ackLost, recovery };

struct SubagentReceiptProjection {
    // At most three, most urgent first.
    std::vector<SubagentReceiptRow> rows;
    std::int64_t totalCount = 0;
    std::int64_t acknowledgedCount = 0;
    std::int64_t pendingCount = 0;
    std::int64_t recoveryCount = 0;
    std::int64_t additionalCount = 0;

    SubagentReceiptProjection() = default;
    SubagentReceiptProjection(std::vector<SubagentReceiptRow> rows, std::optional<std::int64_t> totalCount);

    static SubagentReceiptProjection empty() { return {}; }
    static SubagentReceiptProjection runtime(const SubagentLifecycleSupervisorSnapshot& snapshot);
    static SubagentReceiptProjection synthetic(PreviewSubagentReceiptScenario scenario);

    const SubagentReceiptRow* highestPriorityRow() const noexcept { return rows.empty() ? nullptr : &rows.front(); }
    std::string compactSummary() const;

    friend bool operator==(const SubagentReceiptProjection&, const SubagentReceiptProjection&) = default;
};

// The label, or the fallback when it is empty, longer than 48 bytes, holds a
// control character, or holds a marker of paths, logs or credentials (case
// folded without a locale, so the same label passes or fails everywhere).
std::string subagentReceiptSafeLabel(std::string_view label, std::string_view fallback);

struct PreviewSubagentReceiptLaunchSelection {
    static constexpr std::string_view flag = "--preview-subagent-receipt-scenario=";

    // Absent: no preview, the empty list.
    std::optional<PreviewSubagentReceiptScenario> scenario;

    static PreviewSubagentReceiptLaunchSelection resolve(std::span<const std::string> arguments);

    friend bool operator==(const PreviewSubagentReceiptLaunchSelection&,
                           const PreviewSubagentReceiptLaunchSelection&) = default;
};

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::SubagentReceiptDisplayState> {
    using State = collaboration::SubagentReceiptDisplayState;
    static constexpr std::array<std::pair<State, std::string_view>, 7> entries{{
        {State::running, "running"},
        {State::completed, "completed"},
        {State::deliveryPending, "delivery_pending"},
        {State::deliveryPrepared, "delivery_prepared"},
        {State::delivered, "delivered"},
        {State::acknowledged, "acknowledged"},
        {State::recoveryRequired, "recovery_required"},
    }};
};

template <>
struct RawValueTable<collaboration::PreviewSubagentReceiptScenario> {
    using Scenario = collaboration::PreviewSubagentReceiptScenario;
    static constexpr std::array<std::pair<Scenario, std::string_view>, 6> entries{{
        {Scenario::empty, "empty"},
        {Scenario::single, "single"},
        {Scenario::multiple, "multiple"},
        {Scenario::duplicate, "duplicate"},
        {Scenario::ackLost, "ack-lost"},
        {Scenario::recovery, "recovery"},
    }};
};

} // namespace tessory::platform
