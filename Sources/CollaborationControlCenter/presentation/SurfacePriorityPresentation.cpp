/*
 * Rates how current the collaboration facts are and picks the single signal for the compact
 * surface. resolve() is a chain of early returns in falling priority, so moving a test changes
 * which signal wins. It asks CollaborationQualityPresentation::make() for the rating only after
 * receipts needing recovery and urgent states are ruled out, and falls back to the selected
 * integration or the presence summary.
 */
#include "CollaborationControlCenter/presentation/SurfacePriorityPresentation.hpp"

#include "CollaborationControlCenter/presentation/IntegrationPresentation.hpp"

namespace tessory::collaboration {

CollaborationQualityPresentation CollaborationQualityPresentation::make(const CollaborationConsoleProjection& projection) {
    using Freshness = CollaborationMetadataFreshness;
    using State = CollaborationConsoleState;
    // Stands when the projection has no freshness and its state is neither stale nor unavailable,
    // so an active projection without freshness is shown as a warning rather than as up to date.
    auto freshness = Freshness::degraded;
    if (projection.freshness) {
        freshness = *projection.freshness;
    } else if (projection.state == State::stale) {
        freshness = Freshness::stale;
    } else if (projection.state == State::unavailable) {
        freshness = Freshness::unknown;
    }
    switch (freshness) {
    case Freshness::fresh:
        return {freshness, "状态已更新", "已更新", "checkmark.circle.fill", CollaborationQualityTone::normal};
    case Freshness::degraded:
        return {freshness, "部分状态不可用", "数据不全", "exclamationmark.triangle.fill", CollaborationQualityTone::warning};
    case Freshness::stale:
        return {freshness, "状态已过期", "已过期", "clock.badge.exclamationmark", CollaborationQualityTone::mutedPurple};
    case Freshness::unknown: break;
    }
    return {Freshness::unknown, "状态未知", "未知", "questionmark.circle", CollaborationQualityTone::secondary};
}

namespace SurfacePriorityPresentation {

SurfacePrioritySignal resolve(const CollaborationConsoleProjection& collaboration,
                              const SubagentReceiptProjection& subagentReceipts,
                              const std::optional<LocalIntegrationRecord>& selectedIntegration) {
    using Kind = SurfacePrioritySignalKind;
    using State = CollaborationConsoleState;
    using Freshness = CollaborationMetadataFreshness;
    const std::string prefix = "协作只读 · ";
    if (subagentReceipts.recoveryCount >= 1)
        return {Kind::collaboration,
                prefix + "Subagent 需恢复 · " + std::to_string(subagentReceipts.recoveryCount) + " 项", State::blocked};
    const auto highest = collaboration.highestPriorityState;
    if (highest == State::awaiting || highest == State::blocked)
        return {Kind::collaboration, prefix + collaboration.highestPriorityNotice, highest};
    // Tested apart from the rating below, because an explicit freshness overrides the state in
    // make(): a highest state of stale wins here even if freshness says fresh.
    if (highest == State::stale) return {Kind::quality, prefix + "状态已过期", State::stale};
    const auto quality = CollaborationQualityPresentation::make(collaboration);
    if (quality.freshness == Freshness::stale) return {Kind::quality, prefix + quality.label, State::stale};
    // Unknown facts are reported as unavailable. A degraded rating has no test of its own, so it
    // lets the integration or presence summary show.
    if (quality.freshness == Freshness::unknown) return {Kind::quality, prefix + quality.label, State::unavailable};
    if (!selectedIntegration) return {Kind::collaboration, collaboration.presenceSummary, highest};
    // Holds only for a condition outside the enum, which then counts as blocked.
    auto state = State::blocked;
    switch (selectedIntegration->hostCondition) {
    case LocalIntegrationHostCondition::installed: state = State::active; break;
    case LocalIntegrationHostCondition::notInstalled: state = State::empty; break;
    case LocalIntegrationHostCondition::metadataUnavailable: state = State::degraded; break;
    case LocalIntegrationHostCondition::incompatible: state = State::blocked; break;
    }
    return {Kind::selectedIntegration, IntegrationSnapshotPresentation::compactSummary(*selectedIntegration), state};
}

} // namespace SurfacePriorityPresentation

} // namespace tessory::collaboration
